#include "engine/base/SmallPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <vector>

namespace engine {
namespace {

// Pieces of every size handed out at once never overlap, are aligned for any type, keep what
// was written into them while others come and go (pieces given back serve later ones); sizes
// across slab boundaries (many pieces) are included.
TEST(SmallPoolTest, PiecesNeverOverlapAndKeepTheirBytes) {
    std::mt19937 random(7);
    std::map<std::uintptr_t, std::pair<std::size_t, std::uint8_t>> live;  // start -> size, fill byte
    auto check = [](const std::pair<const std::uintptr_t, std::pair<std::size_t, std::uint8_t>>& piece) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.first);
        for (std::size_t i = 0; i < piece.second.first; ++i)
            if (bytes[i] != piece.second.second) return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            auto it = live.begin();
            std::advance(it, static_cast<long>(random() % live.size()));
            ASSERT_TRUE(check(*it));
            TSmallPool::Give(reinterpret_cast<void*>(it->first), it->second.first);
            live.erase(it);
            continue;
        }
        const std::size_t size = 1 + random() % kMaxPooledBytes;
        void* piece = TSmallPool::Take(size);
        const auto at = reinterpret_cast<std::uintptr_t>(piece);
        ASSERT_EQ(at % alignof(std::max_align_t), 0u);
        auto next = live.lower_bound(at);
        if (next != live.end()) {
            ASSERT_LE(at + size, next->first);
        }
        if (next != live.begin()) {
            ASSERT_LE(std::prev(next)->first + std::prev(next)->second.first, at);
        }
        const auto fill = static_cast<std::uint8_t>(random());
        std::memset(piece, fill, size);
        live[at] = {size, fill};
    }
    for (const auto& piece : live) {
        EXPECT_TRUE(check(piece));
        TSmallPool::Give(reinterpret_cast<void*>(piece.first), piece.second.first);
    }
}

// Containers over the allocator behave as over the standard one, also with buffers larger than
// the pool serves.
TEST(SmallPoolTest, ContainersOverTheAllocator) {
    std::list<int, TPoolAllocator<int>> list;
    std::vector<std::uint8_t, TPoolAllocator<std::uint8_t>> bytes;
    for (int i = 0; i < 5000; ++i) {
        list.push_back(i);
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    std::list<int, TPoolAllocator<int>> other;
    other.splice(other.begin(), list, std::next(list.begin(), 10), list.end());
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(other.size(), 4990u);
    EXPECT_EQ(other.front(), 10);
    EXPECT_EQ(other.back(), 4999);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(bytes[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i));
}

}  // namespace
}  // namespace engine
