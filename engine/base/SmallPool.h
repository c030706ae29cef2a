#pragma once
// TSmallPool: pieces of memory of up to kMaxPooledBytes, carved from 64 KB slabs and kept, once
// given back, in a free list per size (rounded up to 16 bytes) for the next piece of that size.
// TPoolAllocator hands a container's nodes and buffers out of it.
//
// Why: a blob file's block cache fills with tens of thousands of small pieces (a block, its
// bytes, its place in the recency list). Taken one by one from the general allocator after a
// large job freed much memory, each costs a scattered walk of its free lists; carved from a slab
// they lie one after another.
//
// Guarantees: thread-safe; a piece is reused only for a piece of the same size class; larger
// requests go to the general allocator. Memory of the slabs is kept for the life of the process
// (it serves the next pieces of its sizes), never handed back. Under the address sanitizer the
// pieces are the general allocator's, so that a piece used after it was given back is reported.

#include <cstddef>
#include <new>

namespace engine {

inline constexpr std::size_t kMaxPooledBytes = 256;

class TSmallPool {
public:
    // A piece of at least bytes (bytes <= kMaxPooledBytes), aligned for any standard type.
    static void* Take(std::size_t bytes);
    // Gives back a piece taken with the same bytes.
    static void Give(void* piece, std::size_t bytes) noexcept;
};

template <class T>
struct TPoolAllocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "pieces are aligned for standard types only");
    using value_type = T;
    TPoolAllocator() noexcept = default;
    template <class U>
    TPoolAllocator(const TPoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes <= kMaxPooledBytes) return static_cast<T*>(TSmallPool::Take(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes <= kMaxPooledBytes)
            TSmallPool::Give(p, bytes);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const TPoolAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace engine
