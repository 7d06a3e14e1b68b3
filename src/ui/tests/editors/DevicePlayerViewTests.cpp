#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/tests/TestVideos.h"
#include "ui/editors/DevicePlayerView.h"
#include "ui/tests/TestApplication.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace pivora {
namespace {

TEST(DevicePlayerView, ShowsThePlayersPictureFittedOnBlackAndMakesAFreshOverlayEachTime) {
    testing::ensureTestApplication();
    const std::string path = testing::makeTempFolder() + "/recording.mp4";
    testing::writeTestVideo({.path = path, .width = 64, .height = 48, .frameCount = 8, .framesPerSecond = 8});
    auto player = VideoPlayer::make(MediaAsset::open(path), std::make_shared<ManualMediaClock>());
    ASSERT_TRUE(player->waitForCurrentFrame(5));

    DevicePlayerView view;
    view.resize(200, 100);
    view.setPlayer(player);
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 50), QColor(Qt::black)) << "the movie is fitted, black beside it";
    const auto expected = testing::frameColor(0);
    const QColor middle = shown.pixelColor(100, 50);
    EXPECT_NEAR(middle.red(), expected.r, 12);
    EXPECT_NEAR(middle.green(), expected.g, 12);
    EXPECT_NEAR(middle.blue(), expected.b, 12);

    QPushButton* first = view.contentOverlayView();
    QPushButton* second = view.contentOverlayView();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->text(), "Hi there");
    EXPECT_EQ(second->text(), "Hi there");
}

}  // namespace
}  // namespace pivora
