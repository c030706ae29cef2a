#include "engine/base/Scrambler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Scrambled(Bytes b, TSeedPair seeds) {
    ScrambleBuffer(b.data(), b.size(), seeds);
    return b;
}

const Bytes kPlain{'D', 'r', 'a', 'v', 'o', 'n', 'a', '!'};

}  // namespace

// Files written by one build are read by the next only when these bytes never change.
TEST(Scrambler, GoldenBytesOfBothSeedPairs) {
    EXPECT_EQ(Scrambled(kPlain, TextSeedPair),
              (Bytes{0xDD, 0xEB, 0xFC, 0xEB, 0x8E, 0x8F, 0xBC, 0xFC}));
    EXPECT_EQ(Scrambled(Bytes(8, 0), TextSeedPair),
              (Bytes{0x99, 0x99, 0x9D, 0x9D, 0xE1, 0xE1, 0xDD, 0xDD}));
    EXPECT_EQ(Scrambled(kPlain, RecordSeedPair),
              (Bytes{0xBF, 0x81, 0x92, 0x85, 0x9C, 0x95, 0x9A, 0xDA}));
    EXPECT_EQ(Scrambled(Bytes(8, 0), RecordSeedPair),
              (Bytes{0xFB, 0xF3, 0xF3, 0xF3, 0xF3, 0xFB, 0xFB, 0xFB}));
}

TEST(Scrambler, TwiceRestoresAndUnscrambleUndoes) {
    for (const TSeedPair seeds : {TextSeedPair, RecordSeedPair}) {
        EXPECT_EQ(Scrambled(Scrambled(kPlain, seeds), seeds), kPlain);
        Bytes b = Scrambled(kPlain, seeds);
        UnscrambleBuffer(b.data(), b.size(), seeds.First, seeds.Second);
        EXPECT_EQ(b, kPlain);
    }
}

TEST(Scrambler, ZeroLengthChangesNothing) {
    Bytes b = kPlain;
    ScrambleBuffer(b.data(), 0, RecordSeedPair);
    EXPECT_EQ(b, kPlain);
}

TEST(Scrambler, EveryRunStartsTheCountersAfresh) {
    Bytes twoCalls = kPlain;
    ScrambleBuffer(twoCalls.data(), 3, RecordSeedPair);
    ScrambleBuffer(twoCalls.data() + 3, 5, RecordSeedPair);
    EXPECT_NE(twoCalls, Scrambled(kPlain, RecordSeedPair));
    // The second call's bytes are those of a run starting at its own first byte.
    const Bytes tail = Scrambled(Bytes(kPlain.begin() + 3, kPlain.end()), RecordSeedPair);
    EXPECT_EQ(Bytes(twoCalls.begin() + 3, twoCalls.end()), tail);
}

// The definitions block of a table with many fields is one run of more than 65,535 bytes; every
// byte of it must be scrambled, with the counters running on (their period is 256).
TEST(Scrambler, LongRunKeepsCounting) {
    const std::size_t size = 66048;
    for (const TSeedPair seeds : {TextSeedPair, RecordSeedPair}) {
        Bytes zeros(size, 0);
        ScrambleBuffer(zeros.data(), size, seeds);
        const Bytes head = Scrambled(Bytes(256, 0), seeds);
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_NE(zeros[i], 0) << "byte " << i << " left plain";
            ASSERT_EQ(zeros[i], head[i % 256]) << "byte " << i;
        }
        UnscrambleBuffer(zeros.data(), size, seeds);
        EXPECT_EQ(zeros, Bytes(size, 0));
    }
}
