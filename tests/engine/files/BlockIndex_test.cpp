// The blob cache's block index: its answers (runs, single offsets) against a plain set of the
// offsets indexed.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "engine/files/BlockIndex.h"

using engine::TBlockIndex;

namespace {

constexpr std::uint32_t kFirst = 512;
constexpr std::uint32_t kSize = 100;

std::uint32_t At(std::uint32_t block) { return kFirst + block * kSize; }

// What a look-up per block answers.
std::uint32_t RunBySet(const std::set<std::uint32_t>& held, std::uint32_t offset, std::uint32_t count) {
    std::uint32_t run = 0;
    while (run < count && !held.count(offset + run * kSize)) ++run;
    return run;
}

}  // namespace

TEST(BlockIndexTest, RunStopsBeforeTheFirstHeldBlockAcrossWordEdges) {
    // Held blocks at the edges of the 64-bit words the bits are kept in, and far beyond them.
    const std::vector<std::uint32_t> held = {0, 63, 64, 127, 200, 5000};
    TBlockIndex<int> index;
    index.SetGrid(kFirst, kSize);
    for (std::uint32_t block : held) index.Put(At(block), 1);
    struct TCase {
        std::uint32_t From;
        std::uint32_t Count;
        std::uint32_t Run;
    };
    const TCase cases[] = {
        {0, 10, 0},      // held itself
        {1, 62, 62},     // ends just before 63
        {1, 63, 62},     // reaches 63
        {1, 200, 62},
        {65, 62, 62},    // ends just before 127
        {65, 63, 62},
        {128, 72, 72},   // up to 199
        {128, 73, 72},   // reaches 200
        {201, 4799, 4799},
        {201, 4800, 4799},
        {5001, 100000, 100000},  // past every word held
        {300, 0, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(index.UnheldRun(At(c.From), c.Count), c.Run) << c.From << " " << c.Count;
    }
}

TEST(BlockIndexTest, EveryChangeKeepsTheRunAnswerOfALookUpPerBlock) {
    TBlockIndex<std::uint32_t> index;
    index.SetGrid(kFirst, kSize);
    std::set<std::uint32_t> held;
    std::mt19937 random(27);
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t block = random() % 700;
        switch (random() % 8) {
        case 0: case 1: case 2:
            index.Put(At(block), block);
            held.insert(At(block));
            break;
        case 3: {
            // Removed only where it is indexed at the place named.
            const std::uint32_t* place = index.Find(At(block));
            if (place != nullptr && random() % 2 == 0) {
                index.Remove(At(block), *place + 1);
            } else {
                if (place != nullptr) index.Remove(At(block), *place);
                held.erase(At(block));
            }
            break;
        }
        case 4: {
            // Moved to another offset, as a block reused for a neighbour read around a value.
            std::uint32_t place = 0;
            const bool had = index.Take(At(block), place);
            EXPECT_EQ(had, held.erase(At(block)) > 0);
            const std::uint32_t to = random() % 700;
            if (had) {
                if (!index.Contains(At(to))) index.Put(At(to), place);
                held.insert(At(to));
            }
            break;
        }
        case 5:
            if (random() % 50 == 0) {
                index.Clear();
                held.clear();
            }
            break;
        default: {
            const std::uint32_t count = random() % 300;
            ASSERT_EQ(index.UnheldRun(At(block), count), RunBySet(held, At(block), count)) << "step " << step;
            ASSERT_EQ(index.Contains(At(block)), held.count(At(block)) > 0) << "step " << step;
        }
        }
        ASSERT_EQ(index.Count(), held.size());
    }
}

TEST(BlockIndexTest, AnOffsetOffTheGridStillGivesExactRuns) {
    TBlockIndex<int> index;
    index.SetGrid(kFirst, kSize);
    index.Put(At(10), 1);
    index.Put(At(3) + 1, 2);  // off the grid: never held as a bit
    EXPECT_EQ(index.UnheldRun(At(0), 20), 10u);
    EXPECT_EQ(index.UnheldRun(At(3) + 1, 20), 0u);
    EXPECT_TRUE(index.Contains(At(3) + 1));
    EXPECT_TRUE(index.Contains(At(10)));
    EXPECT_FALSE(index.Contains(At(3)));
    index.Clear();
    EXPECT_EQ(index.UnheldRun(At(0), 20), 20u);
    // A new grid empties the index.
    index.Put(At(1), 1);
    index.SetGrid(kFirst, 2 * kSize);
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.UnheldRun(kFirst, 5), 5u);
}
