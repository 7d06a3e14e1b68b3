// Scene transactions group property changes of nodes. Inside a transaction whose animation duration
// is positive (and whose actions are not disabled) a change of a node's position, Euler angles,
// orientation, scale or opacity does not jump: the node gets an implicit animation from the value
// it shows to the new value over the duration, on the animation clock. Outside a transaction, or
// with actions disabled or a zero duration, changes apply at once.
//
// Transactions nest per thread; the innermost one's settings apply. The animation clock is one
// process-wide time in seconds that the renderer advances; implicit animations and players that do
// not use the scene time base are timed by it.
#pragma once

#include "platform/scenegraph/TimingFunction.h"

namespace pivora {

class Transaction {
public:
    static void begin();
    static void commit();  // ends the innermost transaction; without one it does nothing
    static void flush() {}

    static void setAnimationDuration(double seconds);
    static double animationDuration();
    static void setDisableActions(bool disabled);
    static bool disableActions();
    static void setTimingFunction(const TimingFunction& f);
    static TimingFunction timingFunction();

    // True when a change made now should become an implicit animation.
    static bool animatesChanges();

    static void setAnimationClock(double seconds);
    static double animationClock();
};

// Begins a transaction in its constructor and commits it in its destructor.
class ScopedTransaction {
public:
    explicit ScopedTransaction(double duration = 0, bool disableActions = false);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
};

}  // namespace pivora
