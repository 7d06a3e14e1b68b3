#include "export/ExportFormats.h"

#include <algorithm>

#include <utility>

namespace pivora {

namespace {
const std::pair<RenderMode, const char*> kModes[] = {
    {RenderMode::mov, "Movie"}, {RenderMode::pngSequence, "Image Sequence"}, {RenderMode::lottieFile, "Web"}};
const std::pair<VideoContainer, const char*> kContainers[] = {{VideoContainer::mp4, "mp4"}, {VideoContainer::mov, "mov"}};
const std::pair<ImageSequenceFormat, const char*> kSequenceFormats[] = {{ImageSequenceFormat::png, "png"},
                                                                        {ImageSequenceFormat::jpg, "jpg"},
                                                                        {ImageSequenceFormat::webp, "webp"},
                                                                        {ImageSequenceFormat::avif, "avif"}};
const std::pair<MovieRenderEngine, const char*> kEngines[] = {{MovieRenderEngine::realtime, "realtime"},
                                                              {MovieRenderEngine::pathtracing, "pathtracing"}};
const std::pair<StillDenoisingQuality, const char*> kDenoising[] = {{StillDenoisingQuality::off, "off"},
                                                                    {StillDenoisingQuality::low, "low"},
                                                                    {StillDenoisingQuality::medium, "medium"},
                                                                    {StillDenoisingQuality::high, "high"}};
const std::pair<StillRenderQuality, const char*> kQualities[] = {{StillRenderQuality::low, "low"},
                                                                 {StillRenderQuality::medium, "medium"},
                                                                 {StillRenderQuality::high, "high"},
                                                                 {StillRenderQuality::xhigh, "xhigh"},
                                                                 {StillRenderQuality::custom, "custom"}};
const std::pair<ResolutionCategory, const char*> kResolutions[] = {
    {ResolutionCategory::tiny, "tiny"},       {ResolutionCategory::thumbnail, "Thumb"},
    {ResolutionCategory::tenEighty, "1080p"}, {ResolutionCategory::twoK, "2K"},
    {ResolutionCategory::sevenTwenty, "720p"}, {ResolutionCategory::uhd, "4K"},
    {ResolutionCategory::eightK, "8K"}};

template <class E, size_t N>
std::string rawOf(E value, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return {};
}
template <class E, size_t N>
std::optional<E> fromRaw(std::string_view raw, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [v, text] : table)
        if (raw == text) return v;
    return std::nullopt;
}
}  // namespace

std::string rawValue(RenderMode v) { return rawOf(v, kModes); }
std::string rawValue(VideoContainer v) { return rawOf(v, kContainers); }
std::string rawValue(ImageSequenceFormat v) { return rawOf(v, kSequenceFormats); }
std::string rawValue(MovieRenderEngine v) { return rawOf(v, kEngines); }
std::string rawValue(StillDenoisingQuality v) { return rawOf(v, kDenoising); }
std::string rawValue(StillRenderQuality v) { return rawOf(v, kQualities); }
std::string rawValue(ResolutionCategory v) { return rawOf(v, kResolutions); }
std::int64_t rawValue(VideoCodecType v) { return static_cast<std::int64_t>(v); }

std::string caseName(RenderMode v) {
    static const char* names[] = {"mov", "pngSequence", "lottieFile"};
    return names[static_cast<int>(v)];
}
std::string caseName(ResolutionCategory v) {
    static const char* names[] = {"tiny", "thumbnail", "tenEighty", "twoK", "sevenTwenty", "uhd", "eightK"};
    return names[static_cast<int>(v)];
}

std::optional<RenderMode> renderModeFromRawValue(std::string_view raw) { return fromRaw(raw, kModes); }
std::optional<VideoContainer> videoContainerFromRawValue(std::string_view raw) { return fromRaw(raw, kContainers); }
std::optional<ImageSequenceFormat> imageSequenceFormatFromRawValue(std::string_view raw) { return fromRaw(raw, kSequenceFormats); }
std::optional<MovieRenderEngine> movieRenderEngineFromRawValue(std::string_view raw) { return fromRaw(raw, kEngines); }
std::optional<StillDenoisingQuality> stillDenoisingQualityFromRawValue(std::string_view raw) { return fromRaw(raw, kDenoising); }
std::optional<StillRenderQuality> stillRenderQualityFromRawValue(std::string_view raw) { return fromRaw(raw, kQualities); }
std::optional<ResolutionCategory> resolutionCategoryFromRawValue(std::string_view raw) { return fromRaw(raw, kResolutions); }
std::optional<VideoCodecType> videoCodecTypeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<VideoCodecType>(raw);
}

const std::vector<VideoCodecType>& allVideoCodecTypes() {
    static const std::vector<VideoCodecType> all{VideoCodecType::hevcWithAlpha, VideoCodecType::h264,
                                                 VideoCodecType::hevc, VideoCodecType::proRes4444};
    return all;
}
const std::vector<ImageSequenceFormat>& allImageSequenceFormats() {
    static const std::vector<ImageSequenceFormat> all{ImageSequenceFormat::png, ImageSequenceFormat::jpg,
                                                      ImageSequenceFormat::webp, ImageSequenceFormat::avif};
    return all;
}

const std::array<std::int64_t, 5>& MoviePathtracingQuality::sampleCounts() {
    static const std::array<std::int64_t, 5> counts{8, 32, 128, 512, 1024};
    return counts;
}

std::int64_t MoviePathtracingQuality::normalizedSamples(std::int64_t n) {
    for (auto c : sampleCounts())
        if (c >= n) return c;
    return 1024;
}

StillRenderPreset stillRenderPreset(StillRenderQuality quality, std::int64_t customSamples,
                                    StillDenoisingQuality customDenoising) {
    switch (quality) {
    case StillRenderQuality::low: return {8, StillDenoisingQuality::high};
    case StillRenderQuality::medium: return {64, StillDenoisingQuality::high};
    case StillRenderQuality::high: return {512, StillDenoisingQuality::medium};
    case StillRenderQuality::xhigh: return {1024, StillDenoisingQuality::low};
    case StillRenderQuality::custom: break;
    }
    return {std::clamp<std::int64_t>(customSamples, 1, 2147483647), customDenoising};
}

}  // namespace pivora
