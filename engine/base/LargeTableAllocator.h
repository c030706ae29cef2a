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
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace engine {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Memory about to be written whole (a run of images for a write, a block of new records) is
// backed now, in one call, where the system would otherwise stop the writer at the first byte
// of every 4 KB page to back it (under a virtual machine some 1.5 us a page, where the one call
// takes less than half of that). Only the whole pages within the bytes are asked for. A hint:
// where the system lacks the call, or refuses it, the pages are backed as they are written.
inline constexpr std::size_t kPrefaultFromBytes = 32u << 10;  // below this, the faults are few
inline void PrefaultForWriting(void* memory, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23;
#endif
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < kPrefaultFromBytes) return;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kPage - 1);
    if (last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
}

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
        // The table is filled whole as soon as it is made.
        if (bytes < kHugePageBytes) {
            void* memory = ::operator new(bytes);
            PrefaultForWriting(memory, bytes);
            return static_cast<T*>(memory);
        }
        const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        if (Huge) return static_cast<T*>(AllocateHugePages(rounded));
        void* memory = std::aligned_alloc(kHugePageBytes, rounded);
        if (memory == nullptr) throw std::bad_alloc();
        PrefaultForWriting(memory, bytes);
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
