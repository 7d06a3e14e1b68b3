// Reads single pictures out of a video asset at chosen times: still previews, first frames of
// preset movies, and frame-exact reading for export. A generator owns one decoder on the asset's
// file; it is used from one thread at a time and may be made and used on any thread. Reads in
// ascending time order decode forward without seeking, so walking a movie frame by frame is cheap.
#pragma once

#include "platform/media/VideoFrame.h"

#include <memory>

namespace pivora {

class MediaAsset;

class VideoFrameGenerator {
public:
    enum class Tolerance {
        exact,            // the frame shown at the requested time
        nearestKeyframe,  // the key frame at or before the requested time (fast, for rough previews)
    };

    // Throws pivora::Error when the asset has no video track or its video cannot be decoded.
    explicit VideoFrameGenerator(std::shared_ptr<const MediaAsset> asset);
    ~VideoFrameGenerator();
    VideoFrameGenerator(const VideoFrameGenerator&) = delete;
    VideoFrameGenerator& operator=(const VideoFrameGenerator&) = delete;

    void setTolerance(Tolerance tolerance);
    // With exact tolerance: a key frame at most this many seconds before the requested time is
    // taken as it is instead of decoding on to the exact frame (0, the default, is always exact).
    // Key frames alone decode fast, without the pictures between them: for thumbnails.
    void setKeyFrameToleranceBefore(double seconds);
    // When set, pictures come out turned upright by the track's rotation; off by default.
    void setAppliesPreferredTrackTransform(bool applies);
    // When off, pictures of a video with an alpha channel come out opaque; on by default.
    void setPreservesAlpha(bool preserves);
    // Pictures larger than this are scaled down to fit, aspect kept; an empty size means no limit.
    void setMaximumSize(Size size);

    // The frame shown at time: before the first frame gives the first, at or past the end gives the
    // last. Throws pivora::Error when the file cannot be decoded (for example cut short before its
    // first picture).
    VideoFrame frameAt(MediaTime time);
    ImageRef imageAt(MediaTime time) { return frameAt(time).image; }

    const std::shared_ptr<const MediaAsset>& asset() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pivora
