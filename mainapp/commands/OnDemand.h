#pragma once
// TOnDemand: a window or data module that one command makes, uses and frees. While it lives,
// its reference (a program-wide pointer such as LabelForm, or one of the window's TToolWindows)
// names it; the guard's end clears the reference and frees the object, also when the command's
// work raised. A command that must not run twice at once asks whether the reference is set.
//
// What holds:
// - The reference is set only once the object exists: a constructor that raises leaves it
//   as it was (null).
// - The reference is null again before the object's destructor runs, so nothing reached
//   from that destructor can find a half-freed object through it.
// - Guards end in the reverse order of their making: a dialog made after its module goes
//   first.

#include <memory>
#include <utility>

namespace mainapp {

template <class T>
class TOnDemand {
public:
    // Makes the object from args and sets reference to it.
    template <class... Args>
    explicit TOnDemand(T*& reference, Args&&... args)
        : reference_(reference), object_(std::make_unique<T>(std::forward<Args>(args)...)) {
        reference_ = object_.get();
    }
    ~TOnDemand() {
        reference_ = nullptr;
        object_.reset();
    }
    TOnDemand(const TOnDemand&) = delete;
    TOnDemand& operator=(const TOnDemand&) = delete;

    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_.get(); }
    T* Get() const noexcept { return object_.get(); }

private:
    T*& reference_;
    std::unique_ptr<T> object_;
};

}  // namespace mainapp
