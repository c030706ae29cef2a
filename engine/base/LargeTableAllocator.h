#pragma once
// TLargeTableAllocator: memory for a large table the engine probes at random (a cache's lookup
// table). A table of 2 MB or more is placed on 2 MB boundaries, so that where the system backs
// all memory with huge pages, the table lies in whole huge pages: probed at random, a table of
// 4 MB in ordinary 4 KB pages misses the processor's address cache on nearly every probe, and
// under a virtual machine each such miss costs a walk through two sets of page tables (some
// 100 ns, as much again as the memory access itself). With Huge the table also asks for huge
// pages. Where the system makes room for them only when asked, the asking process may wait while
// memory is compacted: only a table that is large and lives long asks (the record cache's, which
// doubles, so it is made again only a few times while its cache grows), where a wait stays rare
// against the misses it saves.

#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace engine {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// bytes (a multiple of kHugePageBytes) on a huge-page boundary, asked to be backed by huge pages;
// given back with std::free.
inline void* AllocateHugePages(std::size_t bytes) {
    void* memory = std::aligned_alloc(kHugePageBytes, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    // A hint: refused (an older system, huge pages switched off), the memory stays as it is.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

template <class T, bool Huge = false>
struct TLargeTableAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = TLargeTableAllocator<U, Huge>;
    };
    TLargeTableAllocator() noexcept = default;
    template <class U>
    TLargeTableAllocator(const TLargeTableAllocator<U, Huge>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        if (Huge) return static_cast<T*>(AllocateHugePages(rounded));
        void* memory = std::aligned_alloc(kHugePageBytes, rounded);
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHugePageBytes) ::operator delete(p);
        else std::free(p);
    }
    template <class U>
    bool operator==(const TLargeTableAllocator<U, Huge>&) const noexcept { return true; }
};

}  // namespace engine
