#pragma once
// TLargeTableAllocator: memory for a large table the engine probes at random (a cache's lookup
// table). A table of 2 MB or more is placed on 2 MB boundaries and offered to the system for
// huge pages: probed at random, a table of 4 MB in ordinary 4 KB pages misses the processor's
// address cache on nearly every probe, which costs as much as the probe itself. Where the system
// keeps no huge pages the advice is ignored and the table works as any other memory.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace engine {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

template <class T>
struct TLargeTableAllocator {
    using value_type = T;
    TLargeTableAllocator() noexcept = default;
    template <class U>
    TLargeTableAllocator(const TLargeTableAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        void* memory = std::aligned_alloc(kHugePageBytes, rounded);
        if (memory == nullptr) throw std::bad_alloc();
        ::madvise(memory, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHugePageBytes) ::operator delete(p);
        else std::free(p);
    }
    template <class U>
    bool operator==(const TLargeTableAllocator<U>&) const noexcept { return true; }
};

}  // namespace engine
