// The foundation tests need a QCoreApplication: the main queue, timers and the undo manager's
// automatic groups run on its event loop.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// With PIVORA_TEST_QUEUE_BEFORE_APP set the binary only checks that work submitted to the main
// queue before the application exists runs, in order, once it does (exit code 0).
static int runQueueBeforeApplication(int argc, char** argv) {
    std::string order;
    pivora::DispatchQueue::main().async([&] { order += "a"; });
    pivora::DispatchQueue::main().asyncAfter(0.01, [&] { order += "c"; });
    pivora::DispatchQueue::main().async([&] { order += "b"; });
    QCoreApplication app(argc, argv);
    pivora::DispatchQueue::main().async([&] { order += "d"; });  // after the earlier ones
    QElapsedTimer clock;
    clock.start();
    while (order.size() < 4 && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (order != "abdc") std::fprintf(stderr, "order: %s\n", order.c_str());
    return order == "abdc" ? 0 : 1;
}

int main(int argc, char** argv) {
    if (std::getenv("PIVORA_TEST_QUEUE_BEFORE_APP")) return runQueueBeforeApplication(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
