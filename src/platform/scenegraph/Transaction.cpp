#include "platform/scenegraph/Transaction.h"

#include <atomic>
#include <vector>

namespace pivora {

namespace {

struct TransactionState {
    double duration = 0;
    bool disableActions = false;
    TimingFunction timing = TimingFunction::defaultCurve();
};

thread_local std::vector<TransactionState> t_stack;
std::atomic<double> g_clock{0};

}  // namespace

void Transaction::begin() {
    // A nested transaction starts from its parent's settings.
    t_stack.push_back(t_stack.empty() ? TransactionState{} : t_stack.back());
}

void Transaction::commit() {
    if (!t_stack.empty()) t_stack.pop_back();
}

void Transaction::setAnimationDuration(double seconds) {
    if (!t_stack.empty()) t_stack.back().duration = seconds;
}

double Transaction::animationDuration() {
    return t_stack.empty() ? 0 : t_stack.back().duration;
}

void Transaction::setDisableActions(bool disabled) {
    if (!t_stack.empty()) t_stack.back().disableActions = disabled;
}

bool Transaction::disableActions() {
    return !t_stack.empty() && t_stack.back().disableActions;
}

void Transaction::setTimingFunction(const TimingFunction& f) {
    if (!t_stack.empty()) t_stack.back().timing = f;
}

TimingFunction Transaction::timingFunction() {
    return t_stack.empty() ? TimingFunction::defaultCurve() : t_stack.back().timing;
}

bool Transaction::animatesChanges() {
    return !t_stack.empty() && !t_stack.back().disableActions && t_stack.back().duration > 0;
}

void Transaction::setAnimationClock(double seconds) {
    g_clock.store(seconds);
}

double Transaction::animationClock() {
    return g_clock.load();
}

ScopedTransaction::ScopedTransaction(double duration, bool disableActions) {
    Transaction::begin();
    Transaction::setAnimationDuration(duration);
    Transaction::setDisableActions(disableActions);
}

ScopedTransaction::~ScopedTransaction() {
    Transaction::commit();
}

}  // namespace pivora
