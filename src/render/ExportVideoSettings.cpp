#include "render/ExportVideoSettings.h"

#include "export/OutputPixelSize.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace pivora {

std::int64_t ExportVideoSettings::frameCount() const {
    if (!(duration > 0) || frameRateNumerator <= 0 || frameRateDenominator <= 0) return 0;
    return std::llround(duration * frameRateNumerator / frameRateDenominator);
}

double ExportVideoSettings::frameTime(std::int64_t index) const {
    return double(index) * frameRateDenominator / frameRateNumerator;
}

std::optional<std::int64_t> ExportVideoSettings::averageBitRate() const {
    if (codec == VideoCodecType::proRes4444) return std::nullopt;
    const auto preset = uhdOutputSettingsPreset(codec);
    const auto bitsPerPixel = bitsPerPixelPerFrame(preset);
    if (!preset || !bitsPerPixel || !preset->expectedFrameRate || !(*preset->expectedFrameRate > 0))
        throw Error("The movie's video settings could not be made for this codec. Choose another codec and try again.");
    // Pixels × whole frames per second × the reference's bits per pixel and frame, × the fraction...
    const std::int64_t wholeRate = std::int64_t(frameRate());
    const std::int64_t pixelRate = std::int64_t(width) * height * wholeRate;
    const auto base = std::int64_t(double(pixelRate) * *bitsPerPixel);
    const auto wanted = std::int64_t(double(base) * preferredBitrateFraction);
    // ...then scaled again from the reference's frame rate to the export's.
    const auto rate = std::int64_t(double(wanted) * double(wholeRate) / *preset->expectedFrameRate);
    logDebug("ses: bitrate: " + std::to_string(rate));
    return rate;
}

VideoWriterCodec videoWriterCodec(VideoCodecType codec) {
    switch (codec) {
    case VideoCodecType::h264: return VideoWriterCodec::h264;
    case VideoCodecType::hevc: return VideoWriterCodec::hevc;
    case VideoCodecType::hevcWithAlpha: return VideoWriterCodec::hevcWithAlpha;
    case VideoCodecType::proRes4444: return VideoWriterCodec::proRes4444;
    }
    return VideoWriterCodec::h264;
}

VideoWriterSettings ExportVideoSettings::writerSettings() const {
    VideoWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRateNumerator = frameRateNumerator;
    settings.frameRateDenominator = frameRateDenominator;
    settings.codec = videoWriterCodec(codec);
    settings.container = container == VideoContainer::mp4 ? VideoWriterContainer::mp4 : VideoWriterContainer::mov;
    settings.silentAudio = addSilentAudio;
    settings.audioSources = audio;
    settings.duration = double(frameCount()) * frameRateDenominator / frameRateNumerator;
    if (codec != VideoCodecType::hevcWithAlpha) settings.averageBitRate = averageBitRate();
    return settings;
}

}  // namespace pivora
