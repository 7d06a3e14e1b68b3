#include "platform/media/MediaClock.h"

#include <chrono>

namespace pivora {

namespace {

class SystemMediaClock : public MediaClock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool isRealTime() const override { return true; }
};

}  // namespace

std::shared_ptr<MediaClock> MediaClock::system() {
    static const std::shared_ptr<MediaClock> clock = std::make_shared<SystemMediaClock>();
    return clock;
}

void ManualMediaClock::advance(double seconds) {
    double current = now_.load();
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
}

}  // namespace pivora
