// TNumberIndex against a plain map, across the growth that moves its table into the allocation
// for large tables (2 MB and more): spread numbers of a common stride, and consecutive numbers
// kept in runs (as the record cache keeps record numbers), with removals in between, and room
// made ahead for many entries while some are held (as the record cache does for a long read).

#include "engine/base/NumberIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

template <class TIndex>
void AgreesWithAMap(std::uint32_t stride) {
    // 16-byte slots, at most half full: 200,000 entries need 524,288 slots, 8 MB.
    TIndex index;
    std::map<std::uint32_t, std::uint64_t> model;
    std::mt19937 random(8);
    for (std::uint32_t n = 1; n <= 200000; ++n) {
        const std::uint32_t number = n * stride;
        index.Put(number, std::uint64_t{n} << 20);
        model[number] = std::uint64_t{n} << 20;
        // Room ahead, then less room than held (which changes nothing).
        if (n == 1000) index.Reserve(120000);
        if (n == 150000) index.Reserve(10);
        if (random() % 4 == 0) {
            const std::uint32_t gone = (1 + random() % n) * stride;
            index.Remove(gone, model.count(gone) != 0 ? model[gone] : 0);
            model.erase(gone);
        }
    }
    ASSERT_EQ(index.Count(), model.size());
    std::size_t visited = 0;
    index.ForEach([&](std::uint32_t number, std::uint64_t value) {
        ++visited;
        const auto found = model.find(number);
        ASSERT_NE(found, model.end()) << number;
        EXPECT_EQ(value, found->second) << number;
    });
    EXPECT_EQ(visited, model.size());
    for (std::uint32_t n = 1; n <= 200000; ++n) {
        const auto found = model.find(n * stride);
        const std::uint64_t* value = index.Find(n * stride);
        ASSERT_EQ(value != nullptr, found != model.end()) << n;
        if (value != nullptr) {
            EXPECT_EQ(*value, found->second) << n;
        }
        EXPECT_EQ(index.Find(200001 * stride + n), nullptr);
    }
    // A removal that names another value leaves the entry; number 0 is never held.
    const auto [some, value] = *model.begin();
    index.Remove(some, value + 1);
    EXPECT_NE(index.Find(some), nullptr);
    index.Put(0, 1);
    EXPECT_EQ(index.Find(0), nullptr);
    EXPECT_EQ(index.Count(), model.size());
    index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.Find(some), nullptr);
    index.Put(some, 7);
    ASSERT_NE(index.Find(some), nullptr);
    EXPECT_EQ(*index.Find(some), 7u);
}

TEST(NumberIndexTest, AgreesWithAMapWhileItsTableGrowsPastTwoMegabytes) {
    AgreesWithAMap<engine::TNumberIndex<std::uint64_t>>(512);
}

TEST(NumberIndexTest, KeepingRunsOfConsecutiveNumbersAgreesWithAMap) {
    AgreesWithAMap<engine::TNumberIndex<std::uint64_t, 4>>(1);
    AgreesWithAMap<engine::TNumberIndex<std::uint64_t, 4>>(3);
}

}  // namespace
