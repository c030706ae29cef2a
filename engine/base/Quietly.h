#pragma once
// Quietly: runs a clean-up step whose own failure must not hide the failure being handled, or
// undo a result already reached. Whatever the step raises is dropped; the step itself says in
// its caller why that is safe (a close frees what a refused unlock keeps, a failed discard is
// followed by the file's own recovery at the next open).

#include <utility>

namespace engine {

template <typename F>
void Quietly(F&& step) noexcept {
    try {
        std::forward<F>(step)();
    } catch (...) {
    }
}

}  // namespace engine
