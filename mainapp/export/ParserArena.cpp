/*
 * Serves small requests by advancing next_ through a shared block while left_ counts down, so most
 * need no system allocation.
 */
#include "mainapp/export/ParserArena.h"

namespace mainapp::exporting {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);

// With an alignment of 16, a size of 17 becomes 32, which keeps next_ aligned for the following
// request.
std::size_t Aligned(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

}  // namespace

void* TParserArena::Allocate(void* arena, std::size_t size) { return static_cast<TParserArena*>(arena)->Take(size); }

void TParserArena::Deallocate(void*, void*) {}

void* TParserArena::Take(std::size_t size) {
    // A request for zero bytes still gets an address of its own.
    size = Aligned(size == 0 ? 1 : size);
    if (size > kArenaBlockBytes / 4) {
        // A block of its own; the room left in the last block stays for the next requests.
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        reserved_ += size;
        return blocks_.back().get();
    }
    // The room abandoned here is smaller than size, so under a quarter of a block.
    if (size > left_) {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kArenaBlockBytes));
        reserved_ += kArenaBlockBytes;
        next_ = blocks_.back().get();
        left_ = kArenaBlockBytes;
    }
    void* block = next_;
    next_ += size;
    left_ -= size;
    return block;
}

}  // namespace mainapp::exporting
