// Private to the media layer: one FFmpeg demuxer and decoder on the first video track of a file,
// read forward picture by picture, with backward seeking to key frames and conversion of a decoded
// picture to RGBA. Used by one thread at a time (the frame generator's caller, or a player's
// decoding thread).
#pragma once

#include "platform/media/VideoFrame.h"

#include <memory>
#include <optional>
#include <string>

struct AVFrame;

namespace pivora {

class MediaAsset;

namespace media_detail {

// A decoded picture still in the codec's pixel format, with its times in seconds from the start
// of the asset.
struct DecodedPicture {
    std::shared_ptr<AVFrame> frame;
    double start = 0;
    double duration = 0;   // as the stream says; the reader of the next picture knows better
    bool keyFrame = false;
    explicit operator bool() const { return frame != nullptr; }
};

// Seconds to a media time on a scale that counts every common frame rate exactly.
MediaTime mediaTimeFromSeconds(double seconds);

// Largest picture the layer decodes: 8K and a little more on either side, and no more pixels
// than a 8192 x 8192 square.
constexpr int kMaximumVideoSide = 16384;
constexpr double kMaximumVideoPixels = 8192.0 * 8192.0;

// Decoding threads for a picture size: one for small pictures, FFmpeg's own choice (0) otherwise.
int decoderThreadCount(int width, int height);

class VideoDecoder {
public:
    // Opens the file and the decoder of its first video track. Throws pivora::Error.
    explicit VideoDecoder(const MediaAsset& asset);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Moves the read position to the key frame at or before seconds (the start for 0 or less).
    void seek(double seconds);
    // Moves to the key frame at or before seconds and reads its packet without decoding it; gives the
    // key frame's start, or none when no key frame can be read there. Until decodeHeldKeyFrame, a
    // caller can compare the start with a picture it already has and skip the decode.
    std::optional<double> readKeyFrame(double seconds);
    // Decodes the packet readKeyFrame held, on its own and quickly (without the loop filter: the
    // picture is for small previews). Afterwards the read position is lost: seek before decodeNext.
    DecodedPicture decodeHeldKeyFrame();

    // The next picture in presentation order, or an empty one at the end of the stream. Packets the
    // codec rejects are skipped, as players do; throws pivora::Error when the file cannot be read.
    DecodedPicture decodeNext();

    // RGBA8888 copy of a picture, turned clockwise by rotationDegrees (0 keeps the stored
    // orientation) and scaled down to fit maxSize as shown (no limit when empty). The picture's start
    // and the given duration become the frame's time and duration.
    // With opaque set, a picture with an alpha channel comes out with full alpha everywhere.
    VideoFrame convert(const DecodedPicture& picture, double duration, double rotationDegrees, Size maxSize,
                       bool opaque = false);

    // Frame duration to assume when the stream gives none.
    double nominalFrameDuration() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace media_detail
}  // namespace pivora
