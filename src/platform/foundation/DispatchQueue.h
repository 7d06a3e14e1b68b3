// Queues that run closures: the main queue (the Qt event loop of the main thread), serial
// background queues with their own thread, and the shared concurrent background queue, plus
// timers on the main thread.
//
// The main queue is the event loop of the QCoreApplication (or QApplication): closures given to it
// run on the thread that made the application, in the order they were submitted, each in its own
// turn of the event loop. Closures submitted before the application exists wait and are handed to it
// when it is made. A closure that throws is reported as a fault in the log; the queue goes on. `asyncAfter` closures run no earlier than their delay; two with the same delay
// run in submission order. Every queue accepts submissions from any thread.
//
// A serial queue runs one closure at a time, in submission order (delayed ones by due time). It is
// held by shared_ptr; when the last owner lets go, the closures already submitted for immediate
// execution still run, and delayed closures not yet due are dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pivora {

// A submitted closure that can be cancelled until it starts.
class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> block);
    void perform();
    void cancel();
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    static DispatchQueue& main();
    // The shared concurrent background queue (a thread pool).
    static DispatchQueue& global();
    static std::shared_ptr<DispatchQueue> makeSerial(const std::string& label);

    virtual void async(std::function<void()> block) = 0;
    void async(const std::shared_ptr<DispatchWorkItem>& item);
    // Runs block after delay seconds; the returned item can cancel it until it starts.
    virtual std::shared_ptr<DispatchWorkItem> asyncAfter(double seconds, std::function<void()> block) = 0;
    void asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item);
    // Runs block on the queue and waits for it. Called on the queue's own thread it runs block at once
    // (instead of deadlocking).
    virtual void sync(std::function<void()> block) = 0;

    virtual const std::string& label() const = 0;
    // True on the thread that made the QCoreApplication (the main thread).
    static bool isMainThread();

protected:
    DispatchQueue() = default;
};

// A timer on the main thread. A scheduled timer keeps itself alive until it has fired (one-shot) or
// until it is invalidated (repeating), so callers may keep only a weak or no reference.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);
    ~Timer();

    void invalidate();
    bool isValid() const;
    double timeInterval() const { return interval_; }
    // Fires the block now; a one-shot timer is then invalidated.
    void fire();

private:
    Timer(double interval, bool repeats, Block block);
    void start();

    double interval_;
    bool repeats_;
    Block block_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pivora
