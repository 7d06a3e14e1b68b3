#include "export/OutputRatio.h"
#include "export/ExportFormats.h"
#include "export/SnapshotConfig.h"

#include <gtest/gtest.h>

using namespace pivora;

TEST(SnapshotConfig, OlderQualityKeys) {
    struct Case {
        const char* json;
        StillRenderQuality quality;
        std::int64_t samples;
        StillDenoisingQuality denoising;
    } cases[] = {
        {R"({"format":2,"jpegCompressionFactor":0.8,"preferredResolution":"4K","sampleQuality":"high","denoising":"medium"})",
         StillRenderQuality::custom, 2048, StillDenoisingQuality::medium},
        {R"({"format":2,"jpegCompressionFactor":0.8,"preferredResolution":"4K","sampleQuality":"low","denoising":"medium"})",
         StillRenderQuality::high, 512, StillDenoisingQuality::medium},
        {R"({"format":2,"jpegCompressionFactor":0.8,"preferredResolution":"4K","sampleQuality":"medium"})",
         StillRenderQuality::custom, 1024, StillDenoisingQuality::off},
        {R"({"format":2,"jpegCompressionFactor":0.8,"preferredResolution":"4K"})", StillRenderQuality::medium, 64,
         StillDenoisingQuality::high},
        {R"({"format":2,"jpegCompressionFactor":0.8,"preferredResolution":"4K","quality":"custom","customSamples":0})",
         StillRenderQuality::custom, 1, StillDenoisingQuality::high},
    };
    for (const auto& c : cases) {
        auto config = SnapshotConfig::fromRawValue(c.json);
        ASSERT_TRUE(config) << c.json;
        EXPECT_EQ(config->quality, c.quality) << c.json;
        EXPECT_EQ(config->customSamples, c.samples) << c.json;
        EXPECT_EQ(config->customDenoising, c.denoising) << c.json;
    }
    EXPECT_FALSE(SnapshotConfig::fromRawValue(R"({"jpegCompressionFactor":0.8,"preferredResolution":"4K"})"));
}

TEST(SnapshotConfig, RememberedSettingsComeBackRealtime) {
    SnapshotConfig stored;
    stored.renderer = StillRenderEngine::pathtracing;
    stored.format = SnapshotFormat::jpeg;
    auto loaded = SnapshotConfig::loadFromStoredText(stored.rawValue());
    EXPECT_EQ(loaded.renderer, StillRenderEngine::realtime);
    EXPECT_EQ(loaded.format, SnapshotFormat::jpeg);
    EXPECT_EQ(SnapshotConfig::loadFromStoredText(std::nullopt), SnapshotConfig{});
    EXPECT_EQ(SnapshotConfig{}.preferredResolution, ResolutionCategory::uhd);
    EXPECT_FALSE(snapshotFormatFromRawValue(0));
    EXPECT_FALSE(snapshotFormatFromRawValue(7));
}

TEST(AspectRatio, CustomSizeTextAndIdentity) {
    auto custom = AspectRatio::fromCustomSizeText(" 2000 x 100 ");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->width, 2000);
    EXPECT_TRUE(custom->forceSnapshotSize);
    EXPECT_EQ(custom->displayName, "Custom");
    for (const char* bad : {"2000X100", "1x2x3", "x100", "9x100", "100x20001", "+-5x100"})
        EXPECT_FALSE(AspectRatio::fromCustomSizeText(bad)) << bad;
    AspectRatio dribbble("Dribbble", std::nullopt, std::nullopt, 3200, 2400, false, AspectCategory::social, false);
    EXPECT_EQ(dribbble.id(), "Dribbblen43200.0x2400.0");
    EXPECT_EQ(displayName(AspectCategory::appStoreIpad), "App Store screenshots — iPad");
    EXPECT_EQ(MoviePathtracingQuality::normalizedSamples(100), 128);
    EXPECT_EQ(MoviePathtracingQuality::normalizedSamples(5000), 1024);
    EXPECT_EQ(videoCodecTypeFromRawValue(1), VideoCodecType::hevcWithAlpha);
    EXPECT_FALSE(videoContainerFromRawValue("MOV"));
}
