#include "export/OutputPixelSize.h"

#include "export/OutputRatio.h"
#include "platform/foundation/Log.h"

namespace pivora {

PixelSize baseSize(ResolutionCategory category) {
    switch (category) {
    case ResolutionCategory::tiny: return {150, 84.375};
    case ResolutionCategory::thumbnail: return {320, 180};
    case ResolutionCategory::tenEighty: return {1920, 1080};
    case ResolutionCategory::twoK: return {2048, 1152};
    case ResolutionCategory::sevenTwenty: return {1280, 720};
    case ResolutionCategory::uhd: return {3840, 2160};
    case ResolutionCategory::eightK: return {7680, 4320};
    }
    return {1920, 1080};
}

PixelSize pixelSize(ResolutionCategory category, const AspectRatio* aspect) {
    const PixelSize base = baseSize(category);
    if (!aspect) return base;
    if (aspect->forceSnapshotSize)
        return aspect->flipped ? PixelSize{aspect->height, aspect->width} : PixelSize{aspect->width, aspect->height};
    const double ratio = aspect->width / aspect->height;
    const double h = base.height;
    return aspect->flipped ? PixelSize{h, ratio * h} : PixelSize{ratio * h, h};
}

std::optional<OutputSettingsPreset> uhdOutputSettingsPreset(VideoCodecType codec) {
    // The encoders' reference rates at 3840 × 2160 and 30 frames per second: H.264 45 Mb/s, HEVC
    // (with or without alpha) 30 Mb/s. ProRes follows its profile and has no average rate.
    switch (codec) {
    case VideoCodecType::hevc: return OutputSettingsPreset{"HEVC3840x2160", 3840, 2160, 30'000'000, 30.0};
    case VideoCodecType::h264: return OutputSettingsPreset{"H264_3840x2160", 3840, 2160, 45'000'000, 30.0};
    case VideoCodecType::hevcWithAlpha:
        return OutputSettingsPreset{"HEVC3840x2160WithAlpha", 3840, 2160, 30'000'000, 30.0};
    case VideoCodecType::proRes4444: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> bitsPerPixelPerFrame(const std::optional<OutputSettingsPreset>& preset) {
    if (!preset) {
        logDebug("|vs no assist");
        return std::nullopt;
    }
    if (!preset->width || !preset->height || !preset->averageBitRate || !preset->expectedFrameRate) {
        logDebug("|vs whbfps");
        return std::nullopt;
    }
    return double(*preset->averageBitRate) /
           (double(*preset->width) * double(*preset->height) * *preset->expectedFrameRate);
}

}  // namespace pivora
