// The small value types of export settings: output kind, codec, container and sequence format of a
// timeline export, the movie engine and path-tracing quality, still render quality and denoising,
// resolution classes, and where an export was started. Raw values are what settings store.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

enum class RenderMode { mov, pngSequence, lottieFile };                   // "Movie", "Image Sequence", "Web"
enum class VideoCodecType : std::int64_t { hevcWithAlpha = 1, h264 = 0, hevc = 2, proRes4444 = 3 };
enum class VideoContainer { mp4, mov };
enum class ImageSequenceFormat { png, jpg, webp, avif };
enum class MovieRenderEngine { realtime, pathtracing };
enum class StillDenoisingQuality { off, low, medium, high };
enum class StillRenderQuality { low, medium, high, xhigh, custom };
enum class ResolutionCategory { tiny, thumbnail, tenEighty, twoK, sevenTwenty, uhd, eightK };

std::string rawValue(RenderMode value);
std::string rawValue(VideoContainer value);
std::string rawValue(ImageSequenceFormat value);
std::string rawValue(MovieRenderEngine value);
std::string rawValue(StillDenoisingQuality value);
std::string rawValue(StillRenderQuality value);
std::string rawValue(ResolutionCategory value);  // "tiny", "Thumb", "1080p", "2K", "720p", "4K", "8K"
std::int64_t rawValue(VideoCodecType value);
// The case name as written in code ("tenEighty"), for descriptions in logs.
std::string caseName(RenderMode value);
std::string caseName(ResolutionCategory value);

std::optional<RenderMode> renderModeFromRawValue(std::string_view raw);
std::optional<VideoContainer> videoContainerFromRawValue(std::string_view raw);
std::optional<ImageSequenceFormat> imageSequenceFormatFromRawValue(std::string_view raw);
std::optional<MovieRenderEngine> movieRenderEngineFromRawValue(std::string_view raw);
std::optional<StillDenoisingQuality> stillDenoisingQualityFromRawValue(std::string_view raw);
std::optional<StillRenderQuality> stillRenderQualityFromRawValue(std::string_view raw);
std::optional<ResolutionCategory> resolutionCategoryFromRawValue(std::string_view raw);
std::optional<VideoCodecType> videoCodecTypeFromRawValue(std::int64_t raw);

// Declaration order: hevcWithAlpha, h264, hevc, proRes4444.
const std::vector<VideoCodecType>& allVideoCodecTypes();
const std::vector<ImageSequenceFormat>& allImageSequenceFormats();

// The samples a pixel and the denoising level a still quality stands for: the four presets fixed,
// custom from the stored custom values (samples kept within 1 ... 2,147,483,647).
struct StillRenderPreset {
    std::int64_t samples = 64;
    StillDenoisingQuality denoising = StillDenoisingQuality::high;
    friend bool operator==(const StillRenderPreset&, const StillRenderPreset&) = default;
};
StillRenderPreset stillRenderPreset(StillRenderQuality quality, std::int64_t customSamples,
                                    StillDenoisingQuality customDenoising);

struct MoviePathtracingQuality {
    std::int64_t samples = 512;
    StillDenoisingQuality denoising = StillDenoisingQuality::high;

    static MoviePathtracingQuality defaultQuality() { return {}; }
    static const std::array<std::int64_t, 5>& sampleCounts();  // 8, 32, 128, 512, 1024
    // The first allowed count not below n; 1024 above every count.
    static std::int64_t normalizedSamples(std::int64_t n);

    friend bool operator==(const MoviePathtracingQuality&, const MoviePathtracingQuality&) = default;
};

// Where an export was started, for analytics.
enum class ExportLocation {
    cli,
    mcp,
    commandPalette,
    unknown,
    figmaServer,
    toolbarDropdown,
    toolbar,
    formatInspector,
    animationInspector,
    photoInspector,
    keyframeInspector,
    pasteboard,
    timeline,
    exportPanel,
    renderDialog,
    splash,
    sidebarSceneSelector
};

struct ExportAnalyticsContext {
    struct CLIMetadata {
        std::optional<std::string> preset;
        bool customized = false;
        std::vector<std::string> customizedSettings;
        std::string screenMediaMode;
        std::int64_t screenMediaOverrideCount = 0;
        std::int64_t text2DOverrideCount = 0;
        std::int64_t image2DOverrideCount = 0;
        friend bool operator==(const CLIMetadata&, const CLIMetadata&) = default;
    };
    ExportLocation location = ExportLocation::renderDialog;
    std::optional<CLIMetadata> cli;
    friend bool operator==(const ExportAnalyticsContext&, const ExportAnalyticsContext&) = default;
};

}  // namespace pivora
