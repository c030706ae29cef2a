// The journal test program's global operator new, counting for TAllocationWindow.

#include "tests/journal/support/AllocatedBytes.h"

#include <cstdlib>
#include <new>

namespace {

// Kept per thread, so allocations on other threads do not enter an open window's counts.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local std::size_t bytes = 0;

void Count(std::size_t size) {
    if (!counting) return;
    ++allocations;
    bytes += size;
}

void* Allocate(std::size_t size) {
    // Counted before malloc, so a request that fails is counted too.
    Count(size);
    // malloc(0) may return null, which would look like a failure; one byte is asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Does not go through Allocate, because an exception leaving a noexcept function ends the program;
// failure is reported as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    return std::malloc(size == 0 ? 1 : size);
}
// Every form of delete uses free, matching the malloc above, and leaves the counts alone.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace journaltest {

TAllocationWindow::TAllocationWindow() {
    // Cleared before counting starts, so each window begins at zero.
    allocations = 0;
    bytes = 0;
    counting = true;
}

TAllocationWindow::~TAllocationWindow() { counting = false; }

// Reads the calling thread's counter, so ask on the thread that opened the window.
std::size_t TAllocationWindow::Bytes() const { return bytes; }

long TAllocationWindow::Count() const { return allocations; }

}  // namespace journaltest
