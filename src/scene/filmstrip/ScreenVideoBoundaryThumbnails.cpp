#include "scene/filmstrip/ScreenVideoBoundaryThumbnails.h"

#include "platform/foundation/Geometry.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrameGenerator.h"
#include "scene/devices/DeviceScreenSupport.h"

#include <atomic>
#include <cmath>

namespace pivora {

struct ScreenVideoBoundaryImageRenderer::State {
    double maximumSize = 1920;
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::makeSerial("app.pivora.screen-boundary-thumbnails");
    // Touched on the queue only.
    std::unique_ptr<VideoFrameGenerator> generator;
    std::optional<std::string> sourceURL;
    double frameRate = 60;
    // Renders queued before the latest cancel fail without decoding.
    std::atomic<std::uint64_t> cancels{0};
};

ScreenVideoBoundaryImageRenderer::ScreenVideoBoundaryImageRenderer(double maximumSize)
    : state_(std::make_shared<State>()) {
    state_->maximumSize = maximumSize;
}

ScreenVideoBoundaryImageRenderer::~ScreenVideoBoundaryImageRenderer() { cancel(); }

void ScreenVideoBoundaryImageRenderer::cancel() { ++state_->cancels; }

void ScreenVideoBoundaryImageRenderer::render(const ScreenVideoBoundaryPreviewRequest& request,
                                              std::function<void(ScreenVideoBoundaryResult)> completion) {
    const std::uint64_t cancelsWhenAsked = state_->cancels.load();
    state_->queue->async([state = state_, request, cancelsWhenAsked, completion = std::move(completion)] {
        if (state->cancels.load() != cancelsWhenAsked) {
            completion(Error("The frames were cancelled."));
            return;
        }
        if (state->sourceURL != request.url) {
            state->generator.reset();
            state->frameRate = 60;
            try {
                auto asset = MediaAsset::open(localPathFromURL(request.url));
                const double rate = asset->nominalFrameRate();
                if (rate > 0 && std::isfinite(rate)) state->frameRate = rate;
                state->generator = std::make_unique<VideoFrameGenerator>(asset);
                state->generator->setAppliesPreferredTrackTransform(true);
                state->generator->setTolerance(VideoFrameGenerator::Tolerance::exact);
                state->generator->setMaximumSize(Size{state->maximumSize, state->maximumSize});
            } catch (const Error&) {
                state->generator.reset();
            }
            state->sourceURL = request.url;
        }
        if (!state->generator) {
            completion(Error(unavailable));
            return;
        }
        try {
            const ImageRef start = state->generator->imageAt(MediaTime::fromSeconds(request.start, 600000));
            const ImageRef end = request.end == request.start
                                     ? start
                                     : state->generator->imageAt(MediaTime::fromSeconds(request.end, 600000));
            if (!start || !end) {
                completion(Error(unavailable));
                return;
            }
            completion(ScreenVideoBoundaryImagePair{start, end, state->frameRate});
        } catch (const Error& error) {
            completion(error);
        }
    });
}

std::pair<double, double> cameraRetimeBoundaryTimes(double spanStart, double spanEnd, double lower, double upper,
                                                    double durationScale) {
    const double unit = (spanEnd - spanStart) / (1 - upper + lower + (upper - lower) * durationScale);
    const double in = spanStart + lower * unit;
    return {in, in + (upper - lower) * durationScale * unit};
}

}  // namespace pivora
