// The parser's arena: blocks aligned for any type, never overlapping, a megabyte of room taken at
// a time, and a request of more than a quarter of that given a block of its own.
#include "mainapp/export/ParserArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using mainapp::exporting::TParserArena;

TEST(ParserArena, BlocksAreAlignedApartAndTakenAMegabyteAtATime) {
    TParserArena arena;
    std::vector<std::pair<char*, std::size_t>> blocks;
    for (std::size_t size : {1u, 3u, 16u, 17u, 100u, 0u, 4096u}) {
        auto* block = static_cast<char*>(TParserArena::Allocate(&arena, size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, 0x5A, size);
        blocks.push_back({block, size});
    }
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_GE(blocks[i + 1].first, blocks[i].first + blocks[i].second);
    EXPECT_EQ(arena.Reserved(), 1048576u);
    TParserArena::Deallocate(&arena, blocks[0].first);  // given back with the arena only
    // A quarter of a megabyte still comes from the room left; more gets a block of its own.
    TParserArena::Allocate(&arena, 262144);
    EXPECT_EQ(arena.Reserved(), 1048576u);
    TParserArena::Allocate(&arena, 262145);
    EXPECT_EQ(arena.Reserved(), 1048576u + 262160u);
    // When the room left is too small, a new megabyte.
    TParserArena::Allocate(&arena, 262144);
    TParserArena::Allocate(&arena, 262144);
    TParserArena::Allocate(&arena, 262144);
    EXPECT_EQ(arena.Reserved(), 2 * 1048576u + 262160u);
}

}  // namespace
