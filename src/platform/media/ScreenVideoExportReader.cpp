#include "platform/media/ScreenVideoExportReader.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrameGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

namespace pivora {

namespace {
constexpr int64_t kTicksPerSecond = 600000;
}

std::optional<VideoSourceBounds> videoSourceBounds(const MediaAsset& asset) {
    if (!asset.hasVideo()) return std::nullopt;
    double start = asset.videoTrackStart();
    if (std::isnan(start)) start = 0;
    // Away from zero on the tick grid, as track times are counted.
    start = (start < 0 ? std::floor(start * kTicksPerSecond) : std::ceil(start * kTicksPerSecond)) / kTicksPerSecond;
    double end = asset.videoTrackEnd();
    const double duration = asset.duration().seconds();
    if (std::isnan(end)) end = duration;
    if (!std::isfinite(start)) return std::nullopt;
    if (duration > 0) end = std::min(end, duration);
    if (!std::isfinite(end)) return std::nullopt;
    start = std::max(start, 0.0);
    if (!(end > start)) return std::nullopt;
    return VideoSourceBounds{start, end};
}

struct ScreenVideoExportReader::Impl {
    std::shared_ptr<const MediaAsset> asset;
    bool preservesAlpha = false;
    Size maximumSize;
    std::optional<VideoSourceBounds> bounds;

    std::mutex mutex;
    std::unique_ptr<VideoFrameGenerator> generator;
    bool closed = false;
    bool failed = false;
    std::string failure;

    // The request time clamped into the source: not before its start, not past its last tick.
    double target(double t) const {
        const double end = bounds->end;
        double lastTick = 0;
        if (std::isfinite(end) && end > 0) {
            const auto v = static_cast<int64_t>(std::llround(end * kTicksPerSecond));
            int64_t n = v - 1;
            while (n >= 1 && static_cast<double>(n) / kTicksPerSecond >= end) --n;
            lastTick = n >= 1 ? static_cast<double>(n) / kTicksPerSecond : 0;
        } else {
            return 0;
        }
        const double requested = t >= 0 ? t : 0;  // not a number fails the comparison too
        return std::max(bounds->start, std::min(lastTick, requested));
    }
};

ScreenVideoExportReader::ScreenVideoExportReader(std::shared_ptr<const MediaAsset> asset, bool preservesAlpha,
                                                 Size maximumSize)
    : impl_(std::make_unique<Impl>()) {
    impl_->asset = std::move(asset);
    impl_->preservesAlpha = preservesAlpha;
    impl_->maximumSize = maximumSize;
    if (impl_->asset) impl_->bounds = videoSourceBounds(*impl_->asset);
}

ScreenVideoExportReader::~ScreenVideoExportReader() = default;

VideoFrame ScreenVideoExportReader::frame(double seconds) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.closed || d.failed || !d.bounds) return {};
    try {
        if (!d.generator) {
            d.generator = std::make_unique<VideoFrameGenerator>(d.asset);
            d.generator->setTolerance(VideoFrameGenerator::Tolerance::exact);
            d.generator->setAppliesPreferredTrackTransform(true);
            d.generator->setMaximumSize(d.maximumSize);
            d.generator->setPreservesAlpha(d.preservesAlpha);
        }
        const double t = d.target(seconds);
        return d.generator->frameAt(MediaTime{static_cast<int64_t>(std::llround(t * kTicksPerSecond)), kTicksPerSecond});
    } catch (const Error& error) {
        // A damaged file fails the same way on every later request: remember it once.
        d.failed = true;
        d.failure = error.message();
        d.generator.reset();
        logDebug("screen video export: no frame:", d.failure);
        return {};
    }
}

void ScreenVideoExportReader::close() {
    std::lock_guard lock(impl_->mutex);
    impl_->closed = true;
    impl_->generator.reset();
}

std::optional<VideoSourceBounds> ScreenVideoExportReader::sourceBounds() const { return impl_->bounds; }

std::string ScreenVideoExportReader::failureMessage() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failure;
}

}  // namespace pivora
