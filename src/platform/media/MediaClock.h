// The time source of a video player. Players ask their clock for "now" whenever they work out the
// playback position, so a test or a renderer that steps time itself hands the player a manual clock
// and gets exactly reproducible positions.
#pragma once

#include <atomic>
#include <memory>

namespace pivora {

class MediaClock {
public:
    virtual ~MediaClock() = default;
    // Seconds on a monotonic scale; only differences matter.
    virtual double now() const = 0;
    // True when now() follows the wall clock, so that waiting on a timer makes it advance.
    virtual bool isRealTime() const { return false; }

    // The monotonic wall clock, shared.
    static std::shared_ptr<MediaClock> system();
};

// A clock that moves only when told to. Safe to read and set from any thread.
class ManualMediaClock : public MediaClock {
public:
    double now() const override { return now_.load(); }
    void set(double seconds) { now_.store(seconds); }
    void advance(double seconds);

private:
    std::atomic<double> now_{0.0};
};

}  // namespace pivora
