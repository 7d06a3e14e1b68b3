// Exact frames of one video for exports: asked for the frame at a source time, it answers the very
// picture a player or a scrub shows at that time (the last picture starting at or before it),
// decoded straight from the file. Requests come mostly in increasing time order, one per exported
// frame: the reader decodes forward, keeps one picture of look-ahead, hands out the same converted
// picture object while requests stay within one frame, and seeks only when a request goes back.
//
// Pictures come out upright (the track's rotation applied) and no larger than the maximum size. With
// `preservesAlpha` a video with an alpha channel (ProRes 4444) keeps it; otherwise every picture is
// opaque.
//
// Requests and `close` are serialised on the reader's own lock; a reader may be used from any thread.
// An absent answer is the only failure signal; `failureMessage` then holds the sentence for the user.
#pragma once

#include "platform/media/VideoFrame.h"

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class MediaAsset;

// The playable stretch of an asset's first video track, in seconds on the asset's time line.
struct VideoSourceBounds {
    double start = 0;
    double end = 0;
    friend bool operator==(const VideoSourceBounds&, const VideoSourceBounds&) = default;
};

// Where the video track's pictures begin (not before 0) and end (not past the asset's duration);
// none without a video track or when the stretch is empty or unknown.
std::optional<VideoSourceBounds> videoSourceBounds(const MediaAsset& asset);

class ScreenVideoExportReader {
public:
    ScreenVideoExportReader(std::shared_ptr<const MediaAsset> asset, bool preservesAlpha, Size maximumSize = {});
    ~ScreenVideoExportReader();
    ScreenVideoExportReader(const ScreenVideoExportReader&) = delete;
    ScreenVideoExportReader& operator=(const ScreenVideoExportReader&) = delete;

    // The frame shown at source time `seconds`, clamped into the source bounds and to one tick
    // (1/600000 s) before their end; not a number or negative counts as 0. Empty without a video
    // track, after close, or when the video cannot be decoded.
    VideoFrame frame(double seconds);
    // Releases the decoder; every later request answers empty.
    void close();

    std::optional<VideoSourceBounds> sourceBounds() const;
    // Empty unless a request failed to decode; then the sentence that says why.
    std::string failureMessage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pivora
