// A media file described once: its duration, whether it carries video and sound, and how its first
// video track wants to be shown (pixel size, rotation, frame rate). Opening reads the container's
// headers only; nothing is decoded. An asset is immutable after `open` and may be shared by any
// number of threads, players and frame generators, each of which opens its own decoder on the file.
#pragma once

#include "platform/foundation/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct MediaAssetOptions {
    // Measures the duration from the packets themselves instead of trusting the container's header.
    // Slower (the whole file is read once, without decoding), but exact for files whose header
    // rounds or omits the duration.
    bool preferPreciseDurationAndTiming = false;
};

class MediaAsset {
public:
    using Options = MediaAssetOptions;

    // Opens the file at path. Throws pivora::Error for a missing, unreadable or non-media file.
    static std::shared_ptr<const MediaAsset> open(const std::string& path, Options options = {});

    const std::string& path() const { return path_; }
    // Length of the whole asset; zero when the file does not say and could not be measured.
    MediaTime duration() const { return duration_; }
    bool hasVideo() const { return hasVideo_; }
    bool hasAudio() const { return hasAudio_; }

    // Pixel size of the first video track as stored, before its rotation; zero without video.
    Size naturalSize() const { return naturalSize_; }
    // Clockwise rotation in degrees, in (-180, 180], that shows the stored pictures upright, taken
    // from the track's display matrix the way atan2(b, a) reads it (a portrait phone clip reads 90).
    // Exactly 0 for an unrotated track.
    double preferredRotationDegrees() const { return rotationDegrees_; }
    // The rotation as clockwise quarter turns 0...3, rounded to the nearest quarter.
    int preferredQuarterTurns() const;
    // Natural size turned by the rotation, each side positive: what a viewer sees.
    Size presentationSize() const;
    // Frames per second the track declares; 0 when it declares none.
    double nominalFrameRate() const { return frameRate_; }
    // Where the first video track's pictures begin and end, in seconds on the asset's time line;
    // not a number when the container does not say.
    double videoTrackStart() const { return videoStart_; }
    double videoTrackEnd() const { return videoEnd_; }

private:
    MediaAsset() = default;

    std::string path_;
    MediaTime duration_{0, 600};
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    Size naturalSize_;
    double rotationDegrees_ = 0;
    double frameRate_ = 0;
    double videoStart_ = 0;
    double videoEnd_ = 0;
};

// File name extensions (lower case, without the dot) of the movie and sound files this layer
// opens, for file choosers limited to audiovisual files. Only formats whose reader is present in
// the FFmpeg build are listed.
const std::vector<std::string>& audiovisualFileExtensions();

// The duration in seconds of the media file at path, read precisely, when it opens and its duration
// is positive and finite; none otherwise (missing, unreadable or not a media file). Blocks while the
// file is read.
std::optional<double> mediaDurationSeconds(const std::string& path);

}  // namespace pivora
