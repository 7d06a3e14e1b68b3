#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/tests/TestVideos.h"
#include "ui/export/TransparencyVideoPlayerModel.h"
#include "ui/tests/TestApplication.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

void runMainQueue() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct PreviewModelTest : ::testing::Test {
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>();
    std::shared_ptr<VideoPlayer> player;

    void SetUp() override {
        testing::ensureTestApplication();
        const std::string path = testing::makeTempFolder() + "/rendered.mp4";
        testing::writeTestVideo({.path = path, .frameCount = 16, .framesPerSecond = 8, .counter = true});
        player = VideoPlayer::make(MediaAsset::open(path), clock);
        player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::pause);
    }
};

TEST_F(PreviewModelTest, PlaysFromTheStartOnceTheDurationIsKnownAndFollowsThePlayer) {
    auto model = TransparencyVideoPlayerModel::make(player);
    EXPECT_FALSE(model->duration.get());
    EXPECT_FALSE(player->isPlaying()) << "nothing plays before the duration is known";
    runMainQueue();
    ASSERT_TRUE(model->duration.get());
    EXPECT_NEAR(*model->duration.get(), 2.0, 1e-6);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(model->isPlaying.get());

    clock->advance(0.75);
    model->observeTime();
    EXPECT_NEAR(model->currentTime.get(), 0.75, 1e-6);

    model->togglePlayPause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(model->isPlaying.get());
}

TEST_F(PreviewModelTest, DraggingTheSliderSeeksExactlyAndLettingGoPauses) {
    auto model = TransparencyVideoPlayerModel::make(player);
    runMainQueue();
    model->isEditingCurrentTime = true;
    model->currentTime = 1.25;
    EXPECT_NEAR(player->currentTime().seconds(), 1.25, 1e-6);
    clock->advance(0.5);
    model->observeTime();
    EXPECT_EQ(model->currentTime.get(), 1.25) << "the followed position is not written while dragging";

    ASSERT_TRUE(player->isPlaying());
    model->isEditingCurrentTime = false;
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(model->isPlaying.get());
    model->currentTime = 0.5;
    EXPECT_GT(player->currentTime().seconds(), 1.2) << "without a drag a change of the value does not seek";
}

TEST_F(PreviewModelTest, ToggleAtTheEndStartsOver) {
    auto model = TransparencyVideoPlayerModel::make(player);
    runMainQueue();
    clock->advance(5);
    model->observeTime();
    EXPECT_FALSE(model->isPlaying.get()) << "the movie stopped at its end";
    ASSERT_EQ(model->currentTime.get(), *model->duration.get());
    model->togglePlayPause();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime().seconds(), 0, 1e-6);
}

TEST(TransparencyVideoPlayerModel, WithoutAMovieOnlyTheToggleWorksAndTimesReadAsMinutesAndSeconds) {
    testing::ensureTestApplication();
    auto player = VideoPlayer::make();
    auto model = TransparencyVideoPlayerModel::make(player);
    runMainQueue();
    EXPECT_FALSE(model->duration.get());
    EXPECT_FALSE(player->isPlaying());
    model->togglePlayPause();
    EXPECT_TRUE(player->isPlaying());
    model->togglePlayPause();
    EXPECT_FALSE(player->isPlaying());

    const std::pair<double, const char*> cases[] = {{0, "00:00"}, {125.9, "02:05"}, {59.99, "00:59"}, {3700, "61:40"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(TransparencyVideoPlayerModel::timeText(seconds), text) << seconds;
}

}  // namespace
}  // namespace pivora
