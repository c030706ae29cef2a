#pragma once
// TScopeExit: runs a step on every way out of a scope, a normal end, a return or an exception.
//
// For a plain "do this at the end" (put a flag back, end an update, release a cursor) written
// where it is needed, beside the step it undoes:
//     busy_ = true;
//     TScopeExit idle{[this] { busy_ = false; }};
// A class that owns a resource (a descriptor, a lock, memory) stays a class of its own; this is
// for the steps that own nothing.
//
// The step runs once, when the guard goes. It must not throw: a destructor runs it, also while
// another exception unwinds. Guards in one scope run in the reverse order of their making.

#include <utility>

namespace platform {

template <class TStep>
class [[nodiscard]] TScopeExit {
public:
    explicit TScopeExit(TStep step) : step_(std::move(step)) {}
    ~TScopeExit() { step_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    TStep step_;
};

template <class TStep>
TScopeExit(TStep) -> TScopeExit<TStep>;

}  // namespace platform
