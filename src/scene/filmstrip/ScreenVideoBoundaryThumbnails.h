// The in and out frames of a retimed section, shown side by side on the canvas while the section is
// edited. ScreenVideoBoundaryImageRenderer decodes the exact frames of a video at two source times
// on its own serial queue, keeping one generator per file. RetimeBoundaryPreviewModel schedules
// renders for the panels: at most one in flight, only the newest request waiting behind it, results
// of an older generation dropped after a reset, presentations delivered on the main thread.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pivora {

struct ScreenVideoBoundaryPreviewRequest {
    std::string url;     // the source video (URL text)
    double start = 0;    // source time of the in frame
    double end = 0;      // source time of the out frame
    friend bool operator==(const ScreenVideoBoundaryPreviewRequest&, const ScreenVideoBoundaryPreviewRequest&) = default;
};

struct ScreenVideoBoundaryImagePair {
    ImageRef start;
    ImageRef end;
    double frameRate = 60;
};

// Success with a pair, or the error that stopped it.
using ScreenVideoBoundaryResult = std::variant<ScreenVideoBoundaryImagePair, Error>;

class ScreenVideoBoundaryImageRenderer {
public:
    static constexpr const char* unavailable = "The frames of this video are unavailable.";
    // `maximumSize`: the largest picture side decoded (the canvas passes 1920).
    explicit ScreenVideoBoundaryImageRenderer(double maximumSize);
    ~ScreenVideoBoundaryImageRenderer();
    // Returns at once; completion runs once, on the renderer's queue.
    void render(const ScreenVideoBoundaryPreviewRequest& request, std::function<void(ScreenVideoBoundaryResult)> completion);
    // Fails the renders queued and not yet started.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The in and out times of a camera retime section: fractions lower and upper of the span s0...s1,
// with the section stretched by its duration scale.
std::pair<double, double> cameraRetimeBoundaryTimes(double spanStart, double spanEnd, double lower, double upper,
                                                    double durationScale);

template <class Request>
class RetimeBoundaryPreviewModel : public std::enable_shared_from_this<RetimeBoundaryPreviewModel<Request>> {
public:
    struct Presentation {
        Request request;
        ImageRef start;
        ImageRef end;
        double frameRate = 60;
    };
    using Publish = std::function<void(const std::optional<Presentation>&)>;
    using Render = std::function<void(const Request&, std::function<void(ScreenVideoBoundaryResult)>)>;

    RetimeBoundaryPreviewModel(Render render, std::function<void()> cancelRenderer)
        : render_(std::move(render)), cancelRenderer_(std::move(cancelRenderer)) {}
    ~RetimeBoundaryPreviewModel() {
        if (cancelRenderer_) cancelRenderer_();
    }

    void request(const Request& request, Publish publish) {
        publish_ = std::move(publish);
        if (current_ && *current_ == request) return;
        if (!current_ && publish_) publish_(Presentation{request, nullptr, nullptr, 60});
        current_ = request;
        pending_ = Work{request, generation_};
        startNext();
    }

    void reset() {
        ++generation_;
        current_.reset();
        pending_.reset();
        if (publish_) {
            auto publish = std::move(publish_);
            publish_ = nullptr;
            publish(std::nullopt);
        }
        if (cancelRenderer_) cancelRenderer_();
    }

    bool isRendering() const { return active_; }

private:
    struct Work {
        Request request;
        std::uint64_t generation = 0;
    };

    void startNext() {
        if (active_ || !pending_) return;
        Work work = *pending_;
        pending_.reset();
        active_ = true;
        std::weak_ptr<RetimeBoundaryPreviewModel> weak = this->weak_from_this();
        render_(work.request, [weak, work](ScreenVideoBoundaryResult result) {
            DispatchQueue::main().async([weak, work, result = std::move(result)] {
                if (auto self = weak.lock()) self->finish(work, result);
            });
        });
    }

    void finish(const Work& work, const ScreenVideoBoundaryResult& result) {
        const auto* pair = std::get_if<ScreenVideoBoundaryImagePair>(&result);
        if (work.generation == generation_ && current_ && pair && publish_)
            publish_(Presentation{work.request, pair->start, pair->end, pair->frameRate});
        active_ = false;
        startNext();
    }

    Render render_;
    std::function<void()> cancelRenderer_;
    std::optional<Request> current_;
    std::optional<Work> pending_;
    bool active_ = false;
    std::uint64_t generation_ = 0;
    Publish publish_;
};

}  // namespace pivora
