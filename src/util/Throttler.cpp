#include "util/Throttler.h"

#include <chrono>
#include <limits>

#include "platform/foundation/DispatchQueue.h"

namespace pivora {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Throttler::Throttler(double minimumDelay, DispatchQueue& queue, Clock clock)
    : workItem_(std::make_shared<DispatchWorkItem>([] {})),
      previousRun_(-std::numeric_limits<double>::infinity()),
      queue_(queue),
      minimumDelay_(minimumDelay),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)) {}

Throttler::~Throttler() = default;

void Throttler::throttle(std::function<void()> block) {
    workItem_->cancel();
    std::weak_ptr<Throttler> weakSelf = weak_from_this();
    Clock clock = clock_;
    workItem_ = std::make_shared<DispatchWorkItem>([weakSelf, clock, block = std::move(block)] {
        if (auto self = weakSelf.lock()) self->previousRun_.store(clock());
        block();
    });
    const double delay = clock_() - previousRun_.load() > minimumDelay_ ? 0 : minimumDelay_;
    queue_.asyncAfter(delay, workItem_);
}

}  // namespace pivora
