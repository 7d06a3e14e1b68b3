#include "platform/media/VideoFrameGenerator.h"

#include "platform/foundation/Error.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/detail/FFmpegSupport.h"
#include "platform/media/detail/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

using media_detail::DecodedPicture;
using media_detail::VideoDecoder;

namespace {
// Times closer than this count as equal: far below any frame duration, far above rounding.
constexpr double kEpsilon = 1e-6;
// A target this far past the current picture is reached by decoding on rather than seeking.
constexpr double kForwardWindow = 1.0;
}  // namespace

struct VideoFrameGenerator::Impl {
    std::shared_ptr<const MediaAsset> asset;
    std::unique_ptr<VideoDecoder> decoder;
    Tolerance tolerance = Tolerance::exact;
    double keyFrameToleranceBefore = 0;
    bool upright = false;
    bool preservesAlpha = true;
    Size maximumSize;

    DecodedPicture current;   // the picture last settled on
    DecodedPicture next;      // the one after it, once read
    bool atEnd = false;       // nothing follows `current`
    bool startsAtBeginning = false;  // `current` is the first picture of the stream
    bool detached = false;    // `current` was decoded alone: the decoder must seek before reading on
    VideoFrame converted;     // `current` as RGBA, for repeated reads of one picture

    void reset() {
        current = {};
        next = {};
        atEnd = false;
        startsAtBeginning = false;
        detached = false;
        converted = {};
    }

    void seekTo(double seconds) {
        reset();
        decoder->seek(seconds);
        startsAtBeginning = seconds <= 0;
        current = decoder->decodeNext();
        if (!current) throw Error(noPictureSentence());
    }

    std::string noPictureSentence() const {
        return "The video \"" + media_detail::displayName(asset->path()) +
               "\" has no picture that can be decoded; the file may be damaged or cut short. Choose another copy of the movie.";
    }

    // Reads ahead until `current` is the last picture starting at or before t.
    void advanceTo(double t) {
        while (true) {
            if (!next && !atEnd) {
                next = decoder->decodeNext();
                if (!next) atEnd = true;
            }
            if (!next || next.start > t + kEpsilon) return;
            current = std::move(next);
            next = {};
            startsAtBeginning = false;
            converted = {};
        }
    }

    // The key frame at or before t when it starts no more than `tolerance` before t; reuses the
    // picture in hand when it is that key frame. False when an exact read is needed.
    bool settleOnKeyFrame(double t, double tolerance) {
        const double target = std::max(0.0, t);
        auto start = decoder->readKeyFrame(target);
        if (!start || *start < target - tolerance - kEpsilon) {
            // The decoder's position now lies at that key frame: an exact read must seek again.
            if (current) detached = true;
            return false;
        }
        if (current && std::abs(current.start - *start) < kEpsilon) {
            detached = true;
            return true;
        }
        DecodedPicture picture = decoder->decodeHeldKeyFrame();
        if (!picture) return false;
        reset();
        current = std::move(picture);
        detached = true;
        return true;
    }

    bool currentCovers(double t) const {
        if (!current || detached) return false;
        bool afterStart = current.start <= t + kEpsilon || startsAtBeginning;
        return afterStart && (atEnd || (next && t + kEpsilon < next.start));
    }

    double currentDuration() const {
        if (next) return std::max(0.0, next.start - current.start);
        return current.duration > 0 ? current.duration : decoder->nominalFrameDuration();
    }
};

VideoFrameGenerator::VideoFrameGenerator(std::shared_ptr<const MediaAsset> asset) : impl_(std::make_unique<Impl>()) {
    if (!asset) throw Error("There is no movie to read pictures from. Choose a movie file.");
    impl_->asset = std::move(asset);
    impl_->decoder = std::make_unique<VideoDecoder>(*impl_->asset);
}

VideoFrameGenerator::~VideoFrameGenerator() = default;

void VideoFrameGenerator::setTolerance(Tolerance tolerance) { impl_->tolerance = tolerance; }

void VideoFrameGenerator::setKeyFrameToleranceBefore(double seconds) {
    impl_->keyFrameToleranceBefore = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
}

void VideoFrameGenerator::setAppliesPreferredTrackTransform(bool applies) {
    if (applies != impl_->upright) impl_->converted = {};
    impl_->upright = applies;
}

void VideoFrameGenerator::setPreservesAlpha(bool preserves) {
    if (preserves != impl_->preservesAlpha) impl_->converted = {};
    impl_->preservesAlpha = preserves;
}

void VideoFrameGenerator::setMaximumSize(Size size) {
    if (!(size == impl_->maximumSize)) impl_->converted = {};
    impl_->maximumSize = size;
}

const std::shared_ptr<const MediaAsset>& VideoFrameGenerator::asset() const { return impl_->asset; }

VideoFrame VideoFrameGenerator::frameAt(MediaTime time) {
    Impl& d = *impl_;
    double t = std::max(0.0, time.seconds());
    const double keyTolerance = d.tolerance == Tolerance::nearestKeyframe ? std::numeric_limits<double>::infinity()
                                                                          : d.keyFrameToleranceBefore;
    if (!d.currentCovers(t)) {
        bool canWalkForward = d.tolerance == Tolerance::exact && d.current && !d.detached &&
                              d.current.start <= t + kEpsilon &&
                              t - d.current.start < kForwardWindow;
        bool settled = !canWalkForward && keyTolerance > 0 && d.settleOnKeyFrame(t, keyTolerance);
        if (!settled) {
            if (!canWalkForward) d.seekTo(t);
            if (d.tolerance == Tolerance::exact) d.advanceTo(t);
        }
    }
    if (!d.converted) {
        double rotation = d.upright ? d.asset->preferredRotationDegrees() : 0;
        d.converted = d.decoder->convert(d.current, d.currentDuration(), rotation, d.maximumSize, !d.preservesAlpha);
    }
    return d.converted;
}

}  // namespace pivora
