#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "util/Throttler.h"

using namespace pivora;

namespace {

// A queue on a virtual clock: nothing runs until the test advances time, and then the due
// closures run in order of due time (submission order among equals), the clock set to each.
class ManualQueue : public DispatchQueue {
public:
    using DispatchQueue::async;
    using DispatchQueue::asyncAfter;

    double now = 100;

    void async(std::function<void()> block) override { pending_.push_back({now, sequence_++, std::move(block)}); }
    std::shared_ptr<DispatchWorkItem> asyncAfter(double seconds, std::function<void()> block) override {
        auto item = std::make_shared<DispatchWorkItem>(std::move(block));
        pending_.push_back({now + seconds, sequence_++, [item] { item->perform(); }});
        return item;
    }
    void sync(std::function<void()> block) override { block(); }
    const std::string& label() const override { return label_; }

    void advance(double seconds) {
        const double until = now + seconds;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == pending_.end() || next->due > until) break;
            Entry entry = std::move(*next);
            pending_.erase(next);
            now = std::max(now, entry.due);
            entry.block();
        }
        now = until;
    }
    Throttler::Clock clock() {
        return [this] { return now; };
    }

private:
    struct Entry {
        double due;
        long sequence;
        std::function<void()> block;
    };
    std::vector<Entry> pending_;
    long sequence_ = 0;
    std::string label_ = "manual";
};

struct QueueRun {
    std::string name;
    double at;
};

}  // namespace

TEST(Throttler, FirstRequestRunsAtOnceAndABurstRunsOnlyItsNewestAfterTheDelay) {
    ManualQueue queue;
    auto throttler = std::make_shared<Throttler>(0.2, queue, queue.clock());
    std::vector<QueueRun> runs;
    auto record = [&](std::string name) { return [&, name] { runs.push_back({name, queue.now}); }; };

    throttler->throttle(record("first"));
    queue.advance(0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].at, 100);
    EXPECT_EQ(throttler->previousRun(), 100);

    // Three requests within 0.1 s, the first 0.05 s after the previous run began.
    queue.advance(0.05);
    throttler->throttle(record("a"));
    queue.advance(0.05);
    throttler->throttle(record("b"));
    queue.advance(0.05);
    throttler->throttle(record("c"));
    const double submittedC = queue.now;
    queue.advance(1);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].name, "c");
    EXPECT_DOUBLE_EQ(runs[1].at, submittedC + 0.2);

    // 0.3 s after the previous run began: at once.
    queue.now = runs[1].at + 0.3;
    throttler->throttle(record("late"));
    queue.advance(0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_DOUBLE_EQ(runs[2].at, runs[1].at + 0.3);
}

TEST(Throttler, ARequestDuringARunIsHeldBackAndDoesNotStopTheRun) {
    ManualQueue queue;
    auto throttler = std::make_shared<Throttler>(0.2, queue, queue.clock());
    std::vector<QueueRun> runs;
    throttler->throttle([&] {
        runs.push_back({"outer", queue.now});
        throttler->throttle([&] { runs.push_back({"inner", queue.now}); });
        runs.push_back({"outer finished", queue.now});
    });
    queue.advance(1);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].name, "outer finished");
    EXPECT_EQ(runs[2].name, "inner");
    EXPECT_DOUBLE_EQ(runs[2].at, runs[0].at + 0.2);
}

TEST(Throttler, ZeroDelayCancelsOnlyWhatHasNotStarted) {
    ManualQueue queue;
    auto throttler = std::make_shared<Throttler>(0, queue, queue.clock());
    std::vector<std::string> runs;
    throttler->throttle([&] { runs.push_back("a"); });
    queue.advance(0.01);
    throttler->throttle([&] { runs.push_back("b"); });
    throttler->throttle([&] { runs.push_back("c"); });  // b has not started: cancelled
    queue.advance(0.01);
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "c"}));
}

TEST(Throttler, APendingRunOutlivesItsThrottler) {
    ManualQueue queue;
    auto throttler = std::make_shared<Throttler>(0.2, queue, queue.clock());
    int runs = 0;
    throttler->throttle([&] { ++runs; });
    queue.advance(0);
    throttler->throttle([&] { ++runs; });
    throttler.reset();
    queue.advance(0.1);
    EXPECT_EQ(runs, 1);
    queue.advance(0.2);
    EXPECT_EQ(runs, 2);
}

TEST(Throttler, RunsOnItsQueueWithTheSystemClock) {
    auto queue = DispatchQueue::makeSerial("throttler-test");
    auto throttler = std::make_shared<Throttler>(0.05, *queue);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> runs;
    bool ranOnCaller = false;
    const auto caller = std::this_thread::get_id();
    auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            ranOnCaller = ranOnCaller || std::this_thread::get_id() == caller;
            runs.push_back(name);
            changed.notify_all();
        };
    };
    auto waitFor = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return runs.size() >= count; });
    };
    throttler->throttle(record("first"));
    ASSERT_TRUE(waitFor(1));
    throttler->throttle(record("a"));
    throttler->throttle(record("b"));
    ASSERT_TRUE(waitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(mutex);
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "b"}));
    EXPECT_FALSE(ranOnCaller);
}

TEST(Once, OnlyTheFirstClaimSucceeds) {
    Once once;
    EXPECT_FALSE(once.hasRun);
    EXPECT_TRUE(once.claim());
    EXPECT_TRUE(once.hasRun);
    EXPECT_FALSE(once.claim());
}
