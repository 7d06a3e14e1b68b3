// The media cards' previews: the reduced still image and the hover video preview's held frame, task
// key and hover behaviour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "TestVideos.h"
#include "platform/media/VideoPlayer.h"
#include "ui/editors/DownsampledScreenImage.h"
#include "ui/editors/HoverVideoPreview.h"
#include "ui/tests/TestApplication.h"

namespace pivora {
namespace {

ImageRef imageOf(int width, int height, double pixelRatio = 1) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setDevicePixelRatio(pixelRatio);
    return makeImageRef(image);
}

TEST(DownsampledScreenImage, LongSidesAreReducedToEightHundredPixels) {
    struct Case {
        int width, height;
        double ratio;
        int expectedWidth, expectedHeight;
        bool same;
    };
    for (const Case& c : {Case{800, 600, 1, 800, 600, true}, Case{4000, 3000, 1, 800, 600, false},
                          Case{1200, 2400, 1, 400, 800, false},
                          // 700 × 500 points at 2x: small enough in points, drawn as it is.
                          Case{1400, 1000, 2, 1400, 1000, true}}) {
        const auto image = imageOf(c.width, c.height, c.ratio);
        const auto reduced = DownsampledScreenImage::downsample(image);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced == image, c.same) << c.width << "x" << c.height;
        EXPECT_EQ(reduced->width(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(reduced->height(), c.expectedHeight) << c.width << "x" << c.height;
    }
    EXPECT_EQ(DownsampledScreenImage::downsample(nullptr), nullptr);
}

TEST(DownsampledScreenImage, ShowsNothingUntilTheReductionRanAndANewerImageWins) {
    testing::ensureTestApplication();
    DownsampledScreenImage view;
    const auto first = imageOf(4000, 3000);
    const auto second = imageOf(3000, 4000);
    view.setImage(first);
    EXPECT_FALSE(view.thumbnail());
    view.setImage(second);
    QApplication::processEvents();
    ASSERT_TRUE(view.thumbnail());
    EXPECT_EQ(view.thumbnail()->size(), QSize(600, 800));
    // The same object again is not reduced again.
    const auto thumbnail = view.thumbnail();
    view.setImage(second);
    QApplication::processEvents();
    EXPECT_EQ(view.thumbnail(), thumbnail);
}

TEST(HoverVideoPreview, HeldFramesStandJustBeforeTheEndOfTheClipOnTheTimeline) {
    using Endpoint = ScreenVideoHold::Endpoint;
    struct Case {
        double file;
        std::optional<double> clip;
        Endpoint endpoint;
        int64_t ticks;
    };
    for (const Case& c : {Case{10, 4.0, Endpoint::last, 4 * 600000 - 1}, Case{10, 4.0, Endpoint::first, 0},
                          Case{10, 12.0, Endpoint::last, 10 * 600000 - 1}, Case{10, std::nullopt, Endpoint::last, 5999999},
                          Case{std::nan(""), 4.0, Endpoint::last, 0}, Case{0, std::nullopt, Endpoint::last, 0}}) {
        const MediaTime time = HoverVideoPreviewModel::heldFrameTime(c.file, c.clip, c.endpoint);
        EXPECT_EQ(time.timescale, 600000);
        EXPECT_EQ(time.value, c.ticks) << c.file << " " << c.clip.value_or(-1);
    }
    EXPECT_EQ(HoverVideoPreview::taskKey("/a.mp4", std::nullopt, std::nullopt), "/a.mp4-active-0.0");
    EXPECT_EQ(HoverVideoPreview::taskKey("/a.mp4", Endpoint::last, 4.5), "/a.mp4-last-4.5");
}

TEST(HoverVideoPreview, PlaysOnlyWhileHoveredAndNeverWhenHeld) {
    testing::ensureTestApplication();
    const std::string path = testing::makeTempFolder() + "/hover.mp4";
    testing::TestVideoSpec spec;
    spec.path = path;
    testing::writeTestVideo(spec);

    HoverVideoPreview preview;
    preview.resize(194, 120);
    preview.show();
    preview.setClip(path, std::nullopt, std::nullopt);
    const auto& player = preview.model()->player();
    ASSERT_TRUE(player->currentItem());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(preview.showsBadge());
    preview.setHovering(true);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(preview.showsBadge());
    EXPECT_TRUE(preview.scrubber()->isVisible());
    // The same clip again keeps it playing; a held clip stops and shows neither badge nor bar.
    preview.setClip(path, std::nullopt, std::nullopt);
    EXPECT_TRUE(player->isPlaying());
    preview.setClip(path, ScreenVideoHold::Endpoint::last, 1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(preview.showsBadge());
    EXPECT_FALSE(preview.scrubber()->isVisible());
    EXPECT_EQ(preview.model()->loadGeneration(), 2);
    preview.setHovering(false);
    preview.setHovering(true);
    EXPECT_FALSE(player->isPlaying());
    // Hidden: the clip is dropped and loads afresh when shown again.
    preview.hide();
    EXPECT_FALSE(player->currentItem());
    preview.show();
    EXPECT_TRUE(player->currentItem());
}

}  // namespace
}  // namespace pivora
