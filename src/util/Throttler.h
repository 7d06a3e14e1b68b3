// Throttler turns a burst of requests into few runs of the newest one: the first request after a
// quiet spell runs at once; requests within `minimumDelay` of the start of the previous run are
// held back, each replacing the one held before it, and the newest runs `minimumDelay` seconds
// after it was submitted. Closures always run on the throttler's queue.
//
// Hold a Throttler in a std::shared_ptr (std::make_shared): a pending run holds it weakly, so the
// throttler can go away with a run still pending; that run still happens at its time and records
// nothing. Submit from one thread or serial queue at a time. The queue must outlive pending runs.
//
// Once is a run-once flag: `claim()` is true for the first caller only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace pivora {

class DispatchQueue;
class DispatchWorkItem;

class Throttler : public std::enable_shared_from_this<Throttler> {
public:
    // Seconds on a monotonic clock; the default is the steady system clock. Tests pass their own.
    using Clock = std::function<double()>;

    Throttler(double minimumDelay, DispatchQueue& queue, Clock clock = {});
    ~Throttler();

    void throttle(std::function<void()> block);

    double minimumDelay() const { return minimumDelay_; }
    // When a submitted closure last started, on the clock; minus infinity before the first run.
    double previousRun() const { return previousRun_.load(); }

private:
    std::shared_ptr<DispatchWorkItem> workItem_;
    // Written on the queue when a closure starts, read by the submitting thread.
    std::atomic<double> previousRun_;
    DispatchQueue& queue_;
    const double minimumDelay_;
    Clock clock_;
};

class Once {
public:
    std::atomic<bool> hasRun{false};

    // True exactly once: for the first caller, which also sets hasRun.
    bool claim() { return !hasRun.exchange(true); }
};

}  // namespace pivora
