#pragma once
// The memory of the outgoing page's HTML5 parser (mainapp/export/OutgoingHtml.h) while it reads
// one piece of a text: handed out from blocks of kArenaBlockBytes (a larger request gets a block
// of its own), never given back one by one, and released all at once with the arena. The parser
// asks for a few small blocks for every element and text it reads and frees almost none before
// the end; the general allocator spent half the reading time finding room for them.
//
// REQUIRES: the parser's output is not used, nor destroyed, after the arena is gone.

#include <cstddef>
#include <memory>
#include <vector>

namespace mainapp::exporting {

inline constexpr std::size_t kArenaBlockBytes = 1 << 20;

class TParserArena {
public:
    TParserArena() = default;
    TParserArena(const TParserArena&) = delete;
    TParserArena& operator=(const TParserArena&) = delete;

    // The parser's allocator and deallocator, with the arena as their user data.
    static void* Allocate(void* arena, std::size_t size);
    static void Deallocate(void* arena, void* block);

    // The bytes taken from the system so far.
    std::size_t Reserved() const { return reserved_; }

private:
    void* Take(std::size_t size);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;  // the free room of the last block
    std::size_t left_ = 0;
    std::size_t reserved_ = 0;
};

}  // namespace mainapp::exporting
