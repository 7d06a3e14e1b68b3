// The document's scene plays and stops from the Timeline menu and the space bar's handler.
#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"

namespace pivora {
namespace {

using testing::drainMainQueue;
using testing::runUntil;
using testing::windowOf;
using S = PivoraState::AnimationStates;

// The "Play/Pause" item of the window's menus, validated as when its menu opens.
QAction* playPauseItem(WindowController* window) { return testing::validatedMenuItem(window, "playPause"); }

class ScenePlaybackWindowTest : public testing::AppWindowTest {};

TEST_F(ScenePlaybackWindowTest, PlayPauseRunsTheSceneTimeAndStopsItWhereItIs) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = windowOf(document);
    window->window()->resize(640, 420);  // a small canvas keeps the frames quick
    window->window()->show();
    drainMainQueue();
    auto state = document->shared()->pivoraState();
    ASSERT_GT(state->totalDuration(), 1.0);

    auto* item = playPauseItem(window);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled()) << "a new document's scene can play";
    item->trigger();
    EXPECT_EQ(state->animationState(), S::playback);
    ASSERT_TRUE(runUntil([&] { return state->sceneTime() > 0.2; })) << "the playhead runs";

    item = playPauseItem(window);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(state->animationState(), S::editable);
    drainMainQueue();
    const double stoppedAt = state->sceneTime();
    EXPECT_GT(stoppedAt, 0.2) << "it stops where it is";
    drainMainQueue();
    EXPECT_DOUBLE_EQ(state->sceneTime(), stoppedAt);

    // The space bar's handler toggles the same way; while presenting it leaves the key alone.
    EXPECT_TRUE(window->togglePlayback());
    EXPECT_EQ(state->animationState(), S::playback);
    EXPECT_TRUE(window->togglePlayback());
    EXPECT_EQ(state->animationState(), S::editable);
    state->setAnimationState(S::presenting);
    EXPECT_FALSE(window->togglePlayback());
    EXPECT_EQ(state->animationState(), S::presenting);
    EXPECT_FALSE(playPauseItem(window)->isEnabled());
    state->setAnimationState(S::editable);
}

}  // namespace
}  // namespace pivora
