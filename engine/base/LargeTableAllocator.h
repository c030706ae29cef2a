#pragma once
// TLargeTableAllocator: memory for a large table the engine probes at random (a cache's lookup
// table). A table of 2 MB or more is placed on 2 MB boundaries, so that where the system backs
// all memory with huge pages, the table lies in whole huge pages: probed at random, a table of
// 4 MB in ordinary 4 KB pages misses the processor's address cache on nearly every probe. It does
// not ask for huge pages: where the system makes room for them only when asked, the asking
// process waits while memory is compacted, and a cache table that doubles while a transaction
// inserts thousands of records would wait at each doubling.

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
