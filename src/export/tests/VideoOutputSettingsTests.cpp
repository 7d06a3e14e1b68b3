#include "export/MediaFileTypes.h"
#include "export/OutputPixelSize.h"
#include "export/VideoOutputSettings.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

namespace K = VideoSettingsKey;

VideoOutputSettings settings(std::int64_t width, std::int64_t height, double fps, std::int64_t rate) {
    return {{K::width, width},
            {K::height, height},
            {K::compressionProperties, {{K::expectedSourceFrameRate, fps}, {K::averageBitRate, rate}}}};
}

TEST(VideoOutputSettings, BitRatesScaleWithPixelsAndFrames) {
    struct Case {
        VideoOutputSettings old, now;
        std::optional<std::int64_t> rate;
    } cases[] = {
        {settings(1920, 1080, 30, 10'000'000), settings(3840, 2160, 60, 0), 80'000'000},
        {settings(1920, 1080, 30, 10'000'000), settings(1920, 1080, 30, 0), 10'000'000},
        // The reference presets: 3840 × 2160 at 30 fps, scaled to 1080p at 60.
        {settings(3840, 2160, 30, 45'000'000), settings(1920, 1080, 60, 0), 22'500'000},
        {settings(3840, 2160, 30, 30'000'000), settings(1280, 720, 30, 0), 3'333'333},
        {settings(0, 1080, 30, 10'000'000), settings(1920, 1080, 30, 0), std::nullopt},
        {settings(1920, 1080, 0, 10'000'000), settings(1920, 1080, 30, 0), std::nullopt},
        {VideoOutputSettings{{K::width, 1920}, {K::height, 1080}}, settings(1920, 1080, 30, 0), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scaledVideoAverageBitRate(c.old, c.now), c.rate) << c.old.dump();

    // The built-in presets carry the reference rates of the encoders.
    const auto h264 = uhdOutputSettingsPreset(VideoCodecType::h264);
    ASSERT_TRUE(h264);
    EXPECT_EQ(scaledVideoAverageBitRate(settings(*h264->width, *h264->height, *h264->expectedFrameRate, *h264->averageBitRate),
                                        settings(1920, 1080, 30, 0)),
              11'250'000);
}

TEST(VideoOutputSettings, WritersKeepTheirShape) {
    auto s = settings(1920, 1080, 30, 10'000'000);
    setVideoSettingsExpectedFrameRate(s, 60.0);
    EXPECT_EQ(videoSettingsExpectedFrameRate(s), 60.0);
    EXPECT_EQ(s[K::compressionProperties][K::maxKeyFrameInterval], 60.0);
    EXPECT_EQ(videoSettingsAverageBitRate(s), 20'000'000);
    setVideoSettingsExpectedFrameRate(s, std::nullopt);
    EXPECT_FALSE(videoSettingsExpectedFrameRate(s));
    EXPECT_FALSE(videoSettingsAverageBitRate(s));  // no frame rate left to scale from

    // Without compression properties nothing is added.
    VideoOutputSettings bare{{K::width, 1920}, {K::height, 1080}};
    const auto before = bare;
    setVideoSettingsAverageBitRate(bare, 5);
    setVideoSettingsExpectedFrameRate(bare, 30.0);
    EXPECT_EQ(bare, before);

    // A value of another type counts as absent.
    VideoOutputSettings typed{{K::width, "1920"}, {K::compressionProperties, {{K::averageBitRate, 1.5}}}};
    EXPECT_FALSE(videoSettingsWidth(typed));
    EXPECT_FALSE(videoSettingsAverageBitRate(typed));

    s[K::colorProperties] = {{"other", "kept?"}};
    setVideoSettingsRec709Color(s);
    EXPECT_EQ(s[K::colorProperties].size(), 3u);
    EXPECT_EQ(s[K::colorProperties][K::transferFunction], K::rec709);
}

TEST(MediaFileTypes, ListsAreMadeOnceAndAgree) {
    EXPECT_EQ(&Util::shared(), &Util::shared());
    EXPECT_EQ(Util::audioFileTypes(), Util::audiovisualTypes());
    EXPECT_NE(std::find(Util::audiovisualTypes().begin(), Util::audiovisualTypes().end(), "mov"), Util::audiovisualTypes().end());
    EXPECT_EQ(&Util::imageTypes(), &Util::imageTypes());
}

}  // namespace
}  // namespace pivora
