#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/tests/TestVideos.h"
#include "ui/editors/HoverVideoPreview.h"
#include "ui/tests/TestApplication.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>

namespace pivora {
namespace {

std::shared_ptr<VideoPlayer> twoSecondClip() {
    static const std::string path = [] {
        const std::string p = testing::makeTempFolder() + "/hover.mp4";
        testing::writeTestVideo({.path = p, .frameCount = 16, .framesPerSecond = 8});
        return p;
    }();
    return VideoPlayer::make(MediaAsset::open(path), std::make_shared<ManualMediaClock>());
}

void mouse(QWidget& widget, QEvent::Type type, double x) {
    const QPointF at(x, widget.height() / 2.0);
    const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(HoverVideoScrubber, AClickScrubsAndTheReleaseResumesOnlyAHoveredClipThatIsNotHeld) {
    testing::ensureTestApplication();
    struct Case {
        const char* name;
        bool hovering;
        std::optional<ScreenVideoHold::Endpoint> hold;
        bool playsAfter;
    } cases[] = {
        {"hovered, playing clip", true, std::nullopt, true},
        {"the pointer left", false, std::nullopt, false},
        {"held on its last frame", true, ScreenVideoHold::Endpoint::last, false},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<HoverVideoPreviewModel>(twoSecondClip());
        model->setWantsHoverPlayback(true);
        HoverVideoScrubber bar(model);
        bar.resize(200, 12);
        ASSERT_TRUE(model->player()->isPlaying()) << c.name;

        mouse(bar, QEvent::MouseButtonPress, 50);
        EXPECT_TRUE(model->isScrubbing) << c.name;
        EXPECT_FALSE(model->player()->isPlaying()) << c.name << ": paused while dragging";
        EXPECT_DOUBLE_EQ(model->progress.get(), 0.25) << c.name;
        EXPECT_NEAR(model->player()->currentTime().seconds(), 0.5, 1e-6) << c.name;

        model->setWantsHoverPlayback(c.hovering);
        model->heldEndpoint = c.hold;
        EXPECT_FALSE(model->player()->isPlaying()) << c.name << ": hovering never plays during a drag";
        mouse(bar, QEvent::MouseButtonRelease, 50);
        EXPECT_FALSE(model->isScrubbing) << c.name;
        EXPECT_EQ(model->player()->isPlaying(), c.playsAfter) << c.name;
    }
}

TEST(HoverVideoScrubber, DragsArePinnedToTheClipAndNarrowTracksDivideByOne) {
    testing::ensureTestApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, width, progress;
    } cases[] = {{-30, 200, 0}, {260, 200, 1}, {100, 200, 0.5}, {0.4, 0, 0.4}, {3, 0.5, 1}, {nan, 200, 0}};
    for (const auto& c : cases) {
        HoverVideoPreviewModel model(twoSecondClip());
        HoverVideoScrubber::dragChanged(model, c.x, c.width);
        EXPECT_DOUBLE_EQ(model.progress.get(), c.progress) << c.x << " on " << c.width;
        EXPECT_NEAR(model.player()->currentTime().seconds(), 2 * c.progress, 1e-6) << c.x << " on " << c.width;
    }

    // Without a clip only the position shown changes, and the release still decides play or pause.
    HoverVideoPreviewModel empty(VideoPlayer::make());
    empty.setWantsHoverPlayback(true);
    HoverVideoScrubber::dragChanged(empty, 30, 60);
    EXPECT_DOUBLE_EQ(empty.progress.get(), 0.5);
    EXPECT_FALSE(empty.player()->isPlaying());
    HoverVideoScrubber::dragEnded(empty);
    EXPECT_TRUE(empty.player()->isPlaying());

    // The periodic observer leaves a dragged position alone and follows the player otherwise.
    HoverVideoPreviewModel model(twoSecondClip());
    HoverVideoScrubber::dragChanged(model, 150, 200);
    model.player()->seek(MediaTime::fromSeconds(0.5, 600));
    model.observeTime();
    EXPECT_DOUBLE_EQ(model.progress.get(), 0.75);
    HoverVideoScrubber::dragEnded(model);
    model.observeTime();
    EXPECT_DOUBLE_EQ(model.progress.get(), 0.25);
}

}  // namespace
}  // namespace pivora
