#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "ui/export/ExportTexts.h"

#include "ui/tests/TestApplication.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace pivora {
namespace {

TEST(ExportStatistics, Texts) {
    struct Speed {
        std::optional<double> value;
        const char* text;
    } speeds[] = {{2.5, "2.50×"}, {0.004, "0.004×"}, {0, "—"}, {-1, "—"}, {std::nullopt, "—"}};
    for (const auto& s : speeds) EXPECT_EQ(speedText(s.value), s.text);
    struct Pixels {
        std::optional<double> value;
        const char* text;
    } pixels[] = {{2073600000, "2.07B"}, {12441600, "12.4M"}, {921600, "922K"}, {500, "500"}, {-5, "0"}, {std::nullopt, "—"}};
    for (const auto& p : pixels) EXPECT_EQ(pixelsText(p.value), p.text);
    struct Stem {
        std::optional<std::string> name;
        const char* stem;
    } stems[] = {{"clip.final.mp4", "clip.final"}, {"clip.mp4", "clip"}, {"clip", ""}, {std::nullopt, "-"}};
    for (const auto& s : stems) EXPECT_EQ(destinationNameStem(s.name), s.stem);
    EXPECT_EQ(imageCountLabel(ImageSequenceFormat::webp), "WEBPs");
    EXPECT_EQ(codecLabel(VideoCodecType::proRes4444), "Apple ProRes4444");
    EXPECT_EQ(codecLabel(VideoCodecType::hevcWithAlpha), "HEVC With Alpha");
}

TEST(ExportStatistics, AlternatingCellAndImageCount) {
    // Both known: speed for 3 s, then pixels for 3 s.
    EXPECT_TRUE(alternatingCellShowsSpeed(1, false, 2.0, 1e6));
    EXPECT_FALSE(alternatingCellShowsSpeed(4, false, 2.0, 1e6));
    EXPECT_TRUE(alternatingCellShowsSpeed(7, false, 2.0, 1e6));
    EXPECT_TRUE(alternatingCellShowsSpeed(-3, false, 2.0, 1e6));
    // Only the speed known: always speed. Finished without a speed: pixels in even slots too.
    EXPECT_TRUE(alternatingCellShowsSpeed(4, false, 2.0, std::nullopt));
    EXPECT_FALSE(alternatingCellShowsSpeed(1, true, std::nullopt, 1e6));
    EXPECT_FALSE(alternatingCellShown(true, std::nullopt, std::nullopt));
    EXPECT_TRUE(alternatingCellShown(false, std::nullopt, std::nullopt));

    const auto folder = std::filesystem::temp_directory_path() / ("pivora-count-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(imageCountText(folder), "Calculating");
    EXPECT_EQ(imageCountText(std::nullopt), "Calculating");
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 120; ++i) std::ofstream(folder / ("frame" + std::to_string(i) + ".png")) << "x";
    EXPECT_EQ(imageCountText(folder), "120 images");
    std::filesystem::remove_all(folder);
}

TEST(ExportForm, CodecCheckForTheBackground) {
    struct Case {
        bool transparent;
        VideoCodecType before;
        VideoContainer container;
        VideoCodecType after;
        VideoContainer containerAfter;
    } cases[] = {
        {true, VideoCodecType::h264, VideoContainer::mp4, VideoCodecType::hevcWithAlpha, VideoContainer::mov},
        {true, VideoCodecType::hevc, VideoContainer::mp4, VideoCodecType::hevcWithAlpha, VideoContainer::mov},
        {true, VideoCodecType::proRes4444, VideoContainer::mp4, VideoCodecType::proRes4444, VideoContainer::mp4},
        {false, VideoCodecType::hevcWithAlpha, VideoContainer::mp4, VideoCodecType::h264, VideoContainer::mp4},
        {false, VideoCodecType::hevc, VideoContainer::mp4, VideoCodecType::hevc, VideoContainer::mp4},
    };
    for (const auto& c : cases) {
        RenderConfig config(RenderDefaultsKind::movie);
        config.codec = c.before;
        config.container = c.container;
        enforceCodecForBackground(config, c.transparent);
        EXPECT_EQ(config.codec.get(), c.after);
        EXPECT_EQ(config.container.get(), c.containerAfter);
    }
    EXPECT_EQ(saveFileTypes(VideoCodecType::proRes4444), std::vector<std::string>{"mov"});
    EXPECT_EQ(saveFileTypes(VideoCodecType::hevcWithAlpha), (std::vector<std::string>{"mp4", "mov"}));
}

TEST(ExportForm, FileSizeEstimate) {
    RenderConfig config(RenderDefaultsKind::movie);
    config.fps = 30;
    auto wide = std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false, AspectCategory::generic, false);
    const double p = 45e6 / (3840.0 * 2160 * 30);
    const auto bits = static_cast<std::int64_t>(1920.0 * 1080 * 30 * p);
    EXPECT_EQ(estimatedFileSize(config, wide.get(), 10), std::int64_t(10 * double(bits / 8)) + 300000);
    config.codec = VideoCodecType::proRes4444;
    EXPECT_FALSE(estimatedFileSize(config, wide.get(), 10));
    config.codec = VideoCodecType::h264;
    config.fps = 1e300;
    EXPECT_FALSE(estimatedFileSize(config, wide.get(), 10)) << "too large a figure gives no estimate";
}

TEST(ExportForm, FrameRatesAndNames) {
    testing::ensureTestApplication();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(frameRateFromValue(120), FrameRate::fps120);
    EXPECT_FALSE(frameRateFromValue(120.5));
    EXPECT_FALSE(frameRateFromValue(29.97));
    struct Case {
        double fps;
        const char* text;
    } cases[] = {{24, "24"}, {59.94, "59.94"}, {23.976, "23.98"}, {120, "120"}, {29.5, "29.5"}};
    for (const auto& c : cases) EXPECT_EQ(formatFrameRate(c.fps), c.text);
    EXPECT_EQ(displayNameWithoutSizeSuffix("Mac App Preview · 1920×1080"), "Mac App Preview");
    EXPECT_EQ(displayNameWithoutSizeSuffix("Banner · 1500 x 500"), "Banner");
    EXPECT_EQ(displayNameWithoutSizeSuffix("YouTube Video 16:9"), "YouTube Video 16:9");
    EXPECT_EQ(formatPixelSize({607.5, 1080}), "608 × 1080");
}

TEST(StillSavePanel, NamesRenderersAndQuality) {
    struct Name {
        const char* before;
        SnapshotFormat format;
        const char* after;
    } names[] = {{"shot.png", SnapshotFormat::webp, "shot.webp"},
                 {"shot", SnapshotFormat::webp, "shot.webp"},
                 {"a.b.png", SnapshotFormat::webp, "a.b.webp"},
                 {"shot.png", SnapshotFormat::jpeg, "shot.jpg"}};
    for (const auto& n : names) EXPECT_EQ(fileNameWithFormatExtension(n.before, n.format), n.after);
    SnapshotConfig config;
    EXPECT_EQ(availableStillRenderers(config, false),
              (std::vector<StillRenderEngine>{StillRenderEngine::realtime, StillRenderEngine::pathtracing}));
    EXPECT_EQ(availableStillRenderers(config, true).size(), 3u);
    config.renderer = StillRenderEngine::cycles;
    EXPECT_EQ(availableStillRenderers(config, false).back(), StillRenderEngine::cycles);
    EXPECT_EQ(stillQualitySummary(StillRenderQuality::medium), "64 samples · High denoising");
    EXPECT_EQ(stillQualitySummary(StillRenderQuality::xhigh), "1024 samples · Low denoising");
    EXPECT_EQ(clampedCustomSamples(0), 1);
    EXPECT_EQ(clampedCustomSamples(-7), 1);
    EXPECT_EQ(clampedCustomSamples(1e12), 2147483647);
    EXPECT_EQ(clampedCustomSamples(300), 300);
    EXPECT_EQ(stillQualityLabel(StillRenderQuality::custom), "Custom…");
    EXPECT_EQ(imageSequenceFormatLabel(ImageSequenceFormat::jpg, true), "jpg (without transparency)");
    EXPECT_EQ(imageSequenceFormatLabel(ImageSequenceFormat::jpg, false), "jpg");
    EXPECT_EQ(jitterLabel(RenderMode::mov), "Jittering");
    EXPECT_EQ(jitterLabel(RenderMode::lottieFile), "Antialiasing");
}

TEST(ExportResults, SentencesAndFileNames) {
    RenderConfig sequence(RenderDefaultsKind::pngSequence);
    EXPECT_EQ(savedTitle(&sequence), "Your PNG sequence has been saved");
    EXPECT_EQ(savedTitle(nullptr), "Your image has been saved");
    EXPECT_EQ(dragHintSentence(&sequence), "You can also drag individual images from the grid.");
    EXPECT_EQ(dragHintSentence(nullptr), "You can also drag the image itself onto another app.");
    const std::regex quick("Pivora Image [0-9A-F]{4}\\.png");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::regex_match(quickExportFileName(), quick));
    EXPECT_EQ(heroImageDestination("/home/u", std::nullopt), "/home/u/Downloads/device/heroImage/Device front view.png");
    EXPECT_EQ(heroImageDestination("/home/u", std::string("Studio Display")),
              "/home/u/Downloads/studio-display/heroImage/Studio Display front view.png");
}

}  // namespace
}  // namespace pivora
