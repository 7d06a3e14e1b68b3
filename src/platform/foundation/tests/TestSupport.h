// Helpers for tests that need the main queue to turn.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace pivora::test {

// Runs the event loop until done() holds or timeoutMs passes; returns done().
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Lets every event already posted run (one or more turns of the main queue).
inline void drainMainQueue() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace pivora::test
