// ExportVideoSettings: what one movie export asks of the video writer, built from the document's
// export settings: size, duration, exact frame rate, codec and bit-rate fraction. H.264 and HEVC take
// their average bit rate from the codec's 3840 × 2160 reference (bits per pixel and frame), scaled to
// the export's pixels and frame rate and then once more by the frame rate over the reference's; ProRes
// 4444 follows its profile and has no bit rate.
#pragma once

#include "export/ExportFormats.h"
#include "platform/media/VideoWriter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pivora {

struct ExportVideoSettings {
    bool addSilentAudio = false;
    double duration = 0;  // seconds
    int frameRateNumerator = 30;
    int frameRateDenominator = 1;
    VideoCodecType codec = VideoCodecType::h264;
    VideoContainer container = VideoContainer::mov;
    int width = 0;
    int height = 0;
    double preferredBitrateFraction = 1.0;
    // The document's sound, mixed into the movie's AAC track.
    std::vector<AudioMixSource> audio;

    // Frames per second as a number (29.97 for 30000/1001).
    double frameRate() const { return double(frameRateNumerator) / frameRateDenominator; }
    // round(frame rate × duration): frame i is shown at i / frame rate.
    std::int64_t frameCount() const;
    // Seconds at which frame i is shown, exact to the rational rate.
    double frameTime(std::int64_t index) const;
    // Bits per second for H.264 and HEVC; none for ProRes 4444. Throws pivora::Error when the
    // codec's reference settings are incomplete (no movie is written with made-up settings).
    std::optional<std::int64_t> averageBitRate() const;
    // The writer's settings (frame rate exact, BT.709, rate control from averageBitRate()).
    VideoWriterSettings writerSettings() const;
};

VideoWriterCodec videoWriterCodec(VideoCodecType codec);

}  // namespace pivora
