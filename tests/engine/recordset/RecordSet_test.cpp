// Record-set routines against a model (a std::set of record numbers), for set sizes around byte
// boundaries and with bits beyond the maximum that must not count.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/recordset/RecordSet.h"

using namespace engine;

namespace {

struct TModelSet {
    TRecordSet Set;
    std::set<std::uint32_t> Members;  // within 1 .. 8 * size
};

// Fills past the slot count up to the last bit of the last byte: 9 slots give 2 bytes, so records
// 10 to 16 can be set too, and a routine that ignores its maximum is caught. random() % 100 runs
// from 0 to 99, so density 0 sets nothing and 100 sets every bit.
TModelSet RandomSet(std::mt19937& random, std::uint32_t slots, int density) {
    TModelSet m;
    m.Set.assign(RecordSetSize(slots), 0);
    for (std::uint32_t r = 1; r <= m.Set.size() * 8; ++r) {
        if (static_cast<int>(random() % 100) < density) {
            IncludeRecord(m.Set, r);
            m.Members.insert(r);
        }
    }
    return m;
}

}  // namespace

TEST(RecordSetTest, SizeIsSlotsDivEightPlusOne) {
    EXPECT_EQ(RecordSetSize(0), 1u);
    EXPECT_EQ(RecordSetSize(7), 1u);
    EXPECT_EQ(RecordSetSize(8), 2u);
    EXPECT_EQ(RecordSetSize(100000), 12501u);
}

TEST(RecordSetTest, BitOrderIsLeastSignificantFirst) {
    TRecordSet set(3, 0);
    IncludeRecord(set, 1);
    // Record r sits at bit (r - 1) % 8 of byte (r - 1) / 8: record 10 is bit 1 of byte 1, which is
    // 0x02.
    IncludeRecord(set, 10);
    EXPECT_EQ(set[0], 0x01);
    EXPECT_EQ(set[1], 0x02);
    ExcludeRecord(set, 10);
    EXPECT_EQ(set[1], 0x00);
    // Record numbers outside the set are ignored, never written.
    IncludeRecord(set, 0);
    // Three bytes hold records 1 to 24, so 25 is the first number past the end.
    IncludeRecord(set, 25);
    EXPECT_EQ(set, (TRecordSet{0x01, 0, 0}));
    EXPECT_FALSE(RecordInSet(set, 25));
}

TEST(RecordSetTest, CountsAndSearchesMatchTheModel) {
    const unsigned seed = 1234;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (std::uint32_t slots : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 200u}) {
        for (int density : {0, 3, 50, 100}) {
            SCOPED_TRACE("slots " + std::to_string(slots) + " density " + std::to_string(density));
            const TModelSet m = RandomSet(random, slots, density);
            // The maxima are nothing, a cut in the middle, the slot count, and a value that can
            // lie past the set's last bit: 7 slots make 8 bits, while slots + 5 is 12.
            for (std::uint32_t max : {0u, slots / 2, slots, slots + 5}) {
                std::uint32_t expected = 0;
                for (std::uint32_t r : m.Members) expected += r <= max ? 1 : 0;
                EXPECT_EQ(CountSetRecords(m.Set, max), expected) << "max " << max;
                for (std::uint32_t limit = 0; limit <= slots + 1; ++limit) {
                    std::uint32_t upTo = 0;
                    for (std::uint32_t r : m.Members) upTo += r <= std::min(limit, max) ? 1 : 0;
                    ASSERT_EQ(CountSetRecordsUpTo(limit, m.Set, max), upTo) << "limit " << limit;
                }
                for (std::uint32_t pos = 0; pos <= slots + 1; ++pos) {
                    std::uint32_t next = pos;
                    // The search starts after pos, so a member equal to pos is not found again. A
                    // hit above max counts as none, and the position then stays as it was.
                    const auto it = m.Members.upper_bound(pos);
                    const bool hasNext = it != m.Members.end() && *it <= max;
                    ASSERT_EQ(NextSetRecord(m.Set, next, max), hasNext) << "pos " << pos;
                    EXPECT_EQ(next, hasNext ? *it : pos);
                    std::uint32_t prior = pos;
                    const auto lower = m.Members.lower_bound(pos);
                    // lower_bound stops at the first member not below pos, so the one before it is
                    // strictly lower. This search takes no maximum.
                    const bool hasPrior = lower != m.Members.begin();
                    ASSERT_EQ(PriorSetRecord(m.Set, prior), hasPrior) << "pos " << pos;
                    EXPECT_EQ(prior, hasPrior ? *std::prev(lower) : pos);
                }
            }
        }
    }
}

TEST(RecordSetTest, OperationsWorkByteByByte) {
    std::mt19937 random(99);
    TModelSet a = RandomSet(random, 77, 50);
    TModelSet b = RandomSet(random, 77, 50);
    TRecordSet both = a.Set, either = a.Set, notA;
    AndSet(b.Set, both);
    OrSet(b.Set, either);
    NotSet(a.Set, notA);
    // 77 slots make 77 / 8 + 1 = 10 bytes, so the loop runs over 80 records and covers the three
    // spare bits as well.
    for (std::uint32_t r = 1; r <= 80; ++r) {
        const bool inA = a.Members.count(r) > 0, inB = b.Members.count(r) > 0;
        EXPECT_EQ(RecordInSet(both, r), inA && inB) << r;
        EXPECT_EQ(RecordInSet(either, r), inA || inB) << r;
        EXPECT_EQ(RecordInSet(notA, r), !inA) << r;
    }
    NotSet(a.Set, a.Set);  // in place
    EXPECT_EQ(a.Set, notA);
    FillSet(a.Set);
    EXPECT_EQ(CountSetRecords(a.Set, 77), 77u);
    ClearSet(a.Set);
    EXPECT_EQ(CountSetRecords(a.Set, 77), 0u);
    // Sets of different sizes combine over the shorter one.
    TRecordSet small(1, 0xFF), large(4, 0xFF);
    // The second argument is the target and keeps its size: only byte 0 of large is cleared.
    AndSet(TRecordSet(1, 0), large);
    EXPECT_EQ(large, (TRecordSet{0, 0xFF, 0xFF, 0xFF}));
    OrSet(large, small);
    EXPECT_EQ(small, TRecordSet(1, 0xFF));
}
