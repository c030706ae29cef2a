#pragma once
// The global operator new and delete of a test program that counts with TAllocationWindow
// (tests/support/AllocationWindow.h). Include this header in exactly one source file of the
// program: it defines the replacements and the counters.

#include <cstdlib>
#include <new>

#include "tests/support/AllocationWindow.h"

namespace testsupport::allocation {

thread_local bool counting = false;
thread_local long calls = 0;
thread_local std::size_t bytes = 0;

inline void Count(std::size_t size) {
    if (!counting) return;
    ++calls;
    bytes += size;
}

inline void* Allocate(std::size_t size) {
    Count(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

inline void* AllocateOrNull(std::size_t size) noexcept {
    Count(size);
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace testsupport::allocation

void* operator new(std::size_t size) { return testsupport::allocation::Allocate(size); }
void* operator new[](std::size_t size) { return testsupport::allocation::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::allocation::AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::allocation::AllocateOrNull(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
