#pragma once
// What the threads that help a dictionary's own thread share: whether one may pay, and the wait
// of a thread that hands work to another and back through a counter (first a spin of up to some
// 100 us, since a batch of texts is read or checked in less and a sleeping thread takes about as
// long to wake, then asleep until the counter moves).

#include <atomic>
#include <chrono>
#include <cstdint>

#include <sched.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search {

// Whether the process may run on more than one processor.
inline bool SeveralProcessors() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

// Returns once value differs from old. The thread that changes it must notify (notify_one) after
// the change, for a waiter that went to sleep.
inline void AwaitChange(const std::atomic<std::uint32_t>& value, std::uint32_t old) noexcept {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    for (int spins = 1; value.load(std::memory_order_acquire) == old; ++spins) {
#if defined(__SSE2__)
        _mm_pause();
#endif
        if (spins % 64 == 0 && std::chrono::steady_clock::now() > end) {
            value.wait(old, std::memory_order_acquire);
            return;
        }
    }
}

}  // namespace search
