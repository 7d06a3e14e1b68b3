// A value an editor reads and writes without owning it: a getter and a setter into its owner's
// value. The owner decides what a write means (which operation runs, which undo step it leaves).
#pragma once

#include <functional>

namespace pivora {

template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // The current value; a default value when nothing is bound.
    T operator()() const { return get ? get() : T{}; }
    void write(const T& value) const {
        if (set) set(value);
    }
};

}  // namespace pivora
