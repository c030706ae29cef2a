#include "engine/base/SmallPool.h"

#include <cstdlib>
#include <mutex>

// Under the address sanitizer every piece is the general allocator's, so that a piece used after
// it was given back is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define DRAVONA_SMALL_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVONA_SMALL_POOL_PLAIN 1
#endif
#endif

namespace engine {
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kMaxPooledBytes / kGrain;
constexpr std::size_t kSlabBytes = 64 * 1024;

struct TFreePiece {
    TFreePiece* Next;
};

struct TPoolState {
    std::mutex Lock;
    TFreePiece* Free[kClasses] = {};
    char* SlabAt = nullptr;  // the rest of the newest slab
    std::size_t SlabLeft = 0;
};

TPoolState& PoolState() {
    // Never destroyed: blocks of tables closed during the process's exit still give theirs back.
    static TPoolState* state = new TPoolState;
    return *state;
}

std::size_t ClassOf(std::size_t bytes) noexcept { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

}  // namespace

void* TSmallPool::Take(std::size_t bytes) {
#ifdef DRAVONA_SMALL_POOL_PLAIN
    return ::operator new(bytes);
#endif
    const std::size_t k = ClassOf(bytes);
    const std::size_t size = (k + 1) * kGrain;
    TPoolState& s = PoolState();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (TFreePiece* piece = s.Free[k]) {
        s.Free[k] = piece->Next;
        return piece;
    }
    if (s.SlabLeft < size) {
        // What is left of the old slab goes to the free lists of the sizes it still fits.
        while (s.SlabLeft >= kGrain) {
            const std::size_t c = ClassOf(s.SlabLeft < kMaxPooledBytes ? s.SlabLeft : kMaxPooledBytes);
            const std::size_t fit = (c + 1) * kGrain <= s.SlabLeft ? c : c - 1;
            auto* rest = reinterpret_cast<TFreePiece*>(s.SlabAt);
            rest->Next = s.Free[fit];
            s.Free[fit] = rest;
            s.SlabAt += (fit + 1) * kGrain;
            s.SlabLeft -= (fit + 1) * kGrain;
        }
        s.SlabAt = static_cast<char*>(std::malloc(kSlabBytes));
        if (s.SlabAt == nullptr) {
            s.SlabLeft = 0;
            throw std::bad_alloc();
        }
        s.SlabLeft = kSlabBytes;
    }
    void* piece = s.SlabAt;
    s.SlabAt += size;
    s.SlabLeft -= size;
    return piece;
}

void TSmallPool::Give(void* piece, std::size_t bytes) noexcept {
    if (piece == nullptr) return;
#ifdef DRAVONA_SMALL_POOL_PLAIN
    ::operator delete(piece);
    return;
#endif
    const std::size_t k = ClassOf(bytes);
    TPoolState& s = PoolState();
    std::lock_guard<std::mutex> guard(s.Lock);
    auto* free = static_cast<TFreePiece*>(piece);
    free->Next = s.Free[k];
    s.Free[k] = free;
}

}  // namespace engine
