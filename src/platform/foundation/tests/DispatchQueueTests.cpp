#include "platform/foundation/DispatchQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace pivora;

TEST(MainQueue, AsyncAfterRunsByDueTimeAndAsyncInOrder) {
    std::vector<std::string> order;
    DispatchQueue::main().asyncAfter(0.06, [&] { order.push_back("late"); });
    DispatchQueue::main().asyncAfter(0.02, [&] { order.push_back("early"); });
    DispatchQueue::main().asyncAfter(0.02, [&] { order.push_back("early2"); });
    auto cancelled = DispatchQueue::main().asyncAfter(0.01, [&] { order.push_back("cancelled"); });
    cancelled->cancel();
    DispatchQueue::main().async([&] { order.push_back("now1"); });
    DispatchQueue::main().async([&] { order.push_back("now2"); });
    EXPECT_TRUE(order.empty());  // nothing runs before the loop turns
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 5; }));
    test::drainMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"now1", "now2", "early", "early2", "late"}));
}

TEST(MainQueue, WorkFromBackgroundRunsOnMainThread) {
    std::atomic<bool> onMain{false}, done{false};
    std::thread worker([&] {
        EXPECT_FALSE(DispatchQueue::isMainThread());
        DispatchQueue::main().asyncAfter(0.01, [&] {
            onMain = DispatchQueue::isMainThread();
            done = true;
        });
    });
    worker.join();
    ASSERT_TRUE(test::spinUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain.load());
    EXPECT_TRUE(DispatchQueue::isMainThread());
}

TEST(SerialQueue, RunsOneAtATimeInOrderOffTheMainThread) {
    auto queue = DispatchQueue::makeSerial("com.pivora.test");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 50; ++i)
        queue->async([&, i] {
            if (++running > 1) overlapped = true;
            EXPECT_FALSE(DispatchQueue::isMainThread());
            order.push_back(i);
            --running;
        });
    queue->asyncAfter(0.03, [&] { order.push_back(101); });
    queue->asyncAfter(0.01, [&] { order.push_back(100); });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 52u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(order[50], 100);
    EXPECT_EQ(order[51], 101);
    EXPECT_EQ(queue->label(), "com.pivora.test");
}

TEST(SerialQueue, SyncPassesExceptionsAndReleasingDrainsSubmittedWork) {
    auto queue = DispatchQueue::makeSerial("q");
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) queue->async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    queue.reset();
    EXPECT_EQ(ran.load(), 10);
}

TEST(GlobalQueue, RunsWorkInBackground) {
    std::atomic<int> count{0};
    for (int i = 0; i < 8; ++i) DispatchQueue::global().async([&] { ++count; });
    DispatchQueue::global().asyncAfter(0.01, [&] { ++count; });
    ASSERT_TRUE(test::spinUntil([&] { return count.load() == 9; }));
}

TEST(Timer, OneShotAndRepeating) {
    int oneShot = 0, repeats = 0;
    std::weak_ptr<Timer> weakOneShot = Timer::scheduledTimer(0.01, false, [&](Timer&) { ++oneShot; });
    EXPECT_FALSE(weakOneShot.expired());  // keeps itself alive while scheduled
    std::weak_ptr<Timer> weakRepeating = Timer::scheduledTimer(0.005, true, [&](Timer& t) {
        if (++repeats == 3) t.invalidate();
    });
    ASSERT_TRUE(test::spinUntil([&] { return oneShot == 1 && repeats == 3; }));
    test::spinUntil([] { return false; }, 40);
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeats, 3);
    EXPECT_TRUE(weakOneShot.expired());
    EXPECT_TRUE(weakRepeating.expired());

    auto invalidated = Timer::scheduledTimer(0.005, false, [&](Timer&) { ++oneShot; });
    invalidated->invalidate();
    EXPECT_FALSE(invalidated->isValid());
    test::spinUntil([] { return false; }, 30);
    EXPECT_EQ(oneShot, 1);
}

TEST(MainQueue, WorkSubmittedBeforeTheApplicationRunsOnceItStarts) {
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PIVORA_TEST_QUEUE_BEFORE_APP", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);
}
