// The packed and plain forms of the word index's bit lists, byte for byte, and the run-length
// code they use; damaged stored records must be refused, never read out of bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/search/support/BitsTestSupport.h"
#include "search/words/GrowingForm.h"
#include "search/words/WiBits.h"

namespace search {
namespace {

using testing::BitsOf;
using testing::ContainerCode;
using testing::Hex;
using testing::SetAll;

std::vector<std::uint8_t> Packed(const TwiBits& bits, std::int32_t value = 0) {
    std::vector<std::uint8_t> buffer(bits.PackBufferSize());
    const std::int32_t size = bits.Pack(buffer.data(), buffer.size(), value);
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

std::vector<std::int32_t> Dwords(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(engine::ReadI32(bytes.data() + 4 * i));
    return out;
}

// ---- run-length code ----

std::vector<std::uint8_t> Repeat(std::uint8_t value, std::size_t n) { return std::vector<std::uint8_t>(n, value); }
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct PackCase {
    const char* name;
    std::vector<std::uint8_t> source;
    const char* coded;  // null: coding fails
};

TEST(RunLengthPack, CodesTheKnownVectors) {
    const PackCase cases[] = {
        {"ten zeros then one", Join({Repeat(0, 10), {1}}), "8A 00 01 01"},
        {"200 zeros split at 127", Repeat(0, 200), "FF 00 C9 00"},
        {"literal, run, literal", Join({{0x11}, Repeat(0, 20), {0x80}}), "01 11 94 00 01 80"},
        {"127 equal bytes are one group", Repeat(7, 127), "FF 07"},
        {"128 equal bytes end in a literal", Repeat(7, 128), "FF 07 01 07"},
        {"literals join one group", Join({Repeat(0, 9), {1, 2, 3, 4, 5}}), "89 00 05 01 02 03 04 05"},
        {"saving one byte is not enough", {0, 0, 0, 5}, nullptr},
        {"two different bytes", {1, 2}, nullptr},
        {"one byte", {9}, nullptr},
        {"no run at all", {1, 2, 3, 4, 5, 6}, nullptr},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> dest(c.source.size() + 1, 0xEE);
        const std::int32_t n = RunLengthPack(c.source.data(), static_cast<std::int32_t>(c.source.size()), dest.data());
        if (c.coded == nullptr) {
            EXPECT_EQ(n, -1);
        } else {
            ASSERT_GT(n, 0);
            EXPECT_EQ(Hex(dest.data(), static_cast<std::size_t>(n)), c.coded);
        }
        EXPECT_EQ(dest.back(), 0xEE) << "wrote past n bytes";
    }
}

TEST(RunLengthPack, LongLiteralGroupsSplitAt127) {
    // 300 distinct-neighbour bytes then a long run that makes coding pay.
    std::vector<std::uint8_t> source;
    for (int i = 0; i < 300; ++i) source.push_back(static_cast<std::uint8_t>(i % 2 ? 1 : 2));
    source.insert(source.end(), 100, 0);
    std::vector<std::uint8_t> dest(source.size());
    const std::int32_t n = RunLengthPack(source.data(), static_cast<std::int32_t>(source.size()), dest.data());
    ASSERT_GT(n, 0);
    EXPECT_EQ(dest[0], 127);
    EXPECT_EQ(dest[128], 127);
    EXPECT_EQ(dest[256], 300 - 254);
    std::vector<std::uint8_t> back(source.size());
    EXPECT_EQ(RunLengthUnpack(dest.data(), n, back.data(), static_cast<std::int32_t>(back.size())),
              static_cast<std::int32_t>(source.size()));
    EXPECT_EQ(back, source);
}

// The coding as the word index's stored lists define it, one byte at a time: the reference the
// packer (which scans eight bytes at a time) must equal byte for byte.
std::int32_t ReferencePack(const std::vector<std::uint8_t>& source, std::vector<std::uint8_t>& dest) {
    const auto n = static_cast<std::int32_t>(source.size());
    if (n <= 1) return -1;
    dest.clear();
    std::int32_t literalControl = -1;
    for (std::int32_t i = 0; i < n;) {
        if (i + 1 < n && source[static_cast<std::size_t>(i) + 1] == source[static_cast<std::size_t>(i)]) {
            std::int32_t run = 1;
            while (run < 127 && i + run < n && source[static_cast<std::size_t>(i + run)] == source[static_cast<std::size_t>(i)]) ++run;
            dest.push_back(static_cast<std::uint8_t>(128 + run));
            dest.push_back(source[static_cast<std::size_t>(i)]);
            literalControl = -1;
            i += run;
        } else {
            if (literalControl < 0 || dest[static_cast<std::size_t>(literalControl)] >= 127) {
                literalControl = static_cast<std::int32_t>(dest.size());
                dest.push_back(0);
            }
            ++dest[static_cast<std::size_t>(literalControl)];
            dest.push_back(source[static_cast<std::size_t>(i++)]);
        }
        if (static_cast<std::int32_t>(dest.size()) >= n - 1) return -1;
    }
    return static_cast<std::int32_t>(dest.size());
}

TEST(RunLengthPack, EqualsTheByteByByteCodingOnRandomLists) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        // Dense, sparse and run-heavy byte patterns, of lengths around the eight-byte steps and
        // the 127-byte groups.
        const std::size_t n = 1 + random() % (round % 3 == 0 ? 20 : 700);
        const int kind = round % 4;
        std::vector<std::uint8_t> source(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t r = random();
            source[i] = kind == 0   ? static_cast<std::uint8_t>(r)
                        : kind == 1 ? static_cast<std::uint8_t>(r % 9 == 0 ? r >> 8 : 0)
                        : kind == 2 ? static_cast<std::uint8_t>(r % 3)
                                    : static_cast<std::uint8_t>(i > 0 && r % 4 != 0 ? source[i - 1] : r);
        }
        std::vector<std::uint8_t> expected;
        const std::int32_t want = ReferencePack(source, expected);
        std::vector<std::uint8_t> dest(n + 1, 0xEE);
        const std::int32_t got = RunLengthPack(source.data(), static_cast<std::int32_t>(n), dest.data());
        ASSERT_EQ(got, want) << "round " << round;
        EXPECT_EQ(dest[n], 0xEE) << "round " << round << " wrote past n bytes";
        if (got > 0) {
            ASSERT_EQ(std::vector<std::uint8_t>(dest.begin(), dest.begin() + got), expected) << "round " << round;
        }
    }
}

// Storage bytes of a random list, in parts that each end with a set bit. kind 0: gaps of empty
// bytes (from gaps); 1: single bytes; 2: runs of empty or full bytes; 3: short runs of one byte;
// 4: gaps and short runs mixed.
template <std::size_t N>
std::vector<std::uint8_t> RandomSpan(std::mt19937& random, int kind, std::size_t parts, const std::uint32_t (&gaps)[N]) {
    std::vector<std::uint8_t> span;
    for (std::size_t p = 0; p < parts; ++p) {
        const std::uint32_t r = random();
        if (kind == 0 || (kind == 4 && r % 2 == 0)) span.insert(span.end(), gaps[r % N], 0);
        else if (kind == 1) span.push_back(static_cast<std::uint8_t>(r));
        else if (kind == 2) span.insert(span.end(), 1 + r % 300, r % 3 == 0 ? 0xFF : 0);
        else span.insert(span.end(), 1 + r % 4, static_cast<std::uint8_t>(r >> 8));
        span.push_back(static_cast<std::uint8_t>(1u << (r % 8)));
    }
    return span;
}

// A list kept in the growing form packs to the bytes its storage bytes pack to: sparse lists
// with gaps around the 127-byte runs, dense ones, runs of full bytes, lists too dense to code,
// and up to three bits (no coded bytes).
TEST(PackGrowing, EqualsThePackOfTheStorageBytes) {
    std::mt19937 random(20261216);
    const std::uint32_t gaps[] = {1, 2, 125, 126, 127, 128, 129, 253, 254, 255, 256, 381, 1000};
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> span = RandomSpan(random, round % 5, 1 + random() % 40, gaps);
        // The list's storage bytes begin and end with a set bit.
        if (span.front() == 0) span.front() = 0x10;
        if (span.back() == 0) span.back() = 0x01;
        if (round % 50 == 0) {
            span.assign(1 + random() % 3, 0);
            span.front() = 0x21;
            span.back() |= 0x80;
        }
        std::int32_t count = 0;
        for (std::uint8_t b : span) count += __builtin_popcount(b);
        const std::int32_t firstByte = static_cast<std::int32_t>(random() % 50);
        const std::int32_t first = firstByte * 8 + __builtin_ctz(span.front());
        const std::int32_t last = (firstByte + static_cast<std::int32_t>(span.size()) - 1) * 8 + 31 - __builtin_clz(span.back());
        const std::int32_t byteSize = firstByte + static_cast<std::int32_t>(span.size()) + 3;
        std::vector<std::uint8_t> coded;
        growingform::Encode(span.data(), span.size(), coded);
        const std::size_t size = PackedSize(count, first, last);
        std::vector<std::uint8_t> want(size), got(size + 1, 0xEE), scratch;
        const std::int32_t n = PackSpan(span.data(), count, first, last, byteSize, 7, want.data(), want.size());
        const std::int32_t m = PackGrowing(coded.data(), coded.size(), count, first, last, byteSize, 7, got.data(), size, scratch);
        ASSERT_EQ(m, n) << "round " << round;
        ASSERT_EQ(Hex(std::vector<std::uint8_t>(got.begin(), got.begin() + m)), Hex(std::vector<std::uint8_t>(want.begin(), want.begin() + n)))
            << "round " << round;
        EXPECT_EQ(got[size], 0xEE) << "round " << round << " wrote past the buffer";
    }
}

// A list changed in one bit, packed again from its old packing around the change, is packed
// byte for byte as Pack packs it whole. Lists of runs near the 127-byte group limits, literal
// stretches, full bytes and mixtures, each changed many times in a row (each packing the next
// one's old); where the answer is -1, Pack is the way and nothing is compared.
TEST(TwiBitsRepackChanged, EqualsThePackOfTheWholeList) {
    std::mt19937 random(20261216);
    const std::uint32_t gaps[] = {1, 2, 3, 125, 126, 127, 128, 129, 253, 254, 255, 256, 1000};
    int answered = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> span = RandomSpan(random, round % 5, 2 + random() % 60, gaps);
        const std::int32_t firstByte = static_cast<std::int32_t>(random() % 20);
        TwiBits bits(static_cast<std::int32_t>((firstByte + span.size() + 2) * 8));
        for (std::size_t i = 0; i < span.size(); ++i)
            for (int b = 0; b < 8; ++b)
                if (span[i] & (1u << b)) bits.SetBit((firstByte + static_cast<std::int32_t>(i)) * 8 + b);
        std::vector<std::uint8_t> old = Packed(bits);
        for (int change = 0; change < 40; ++change) {
            // Mostly bits near others (where the coding around them changes), some anywhere.
            std::int32_t bit = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(bits.Max() + 1));
            if (change % 3 != 0 && bits.Count() > 0) {
                bit = bits.FirstSet();
                for (std::uint32_t skip = random() % 64; skip > 0 && bits.NextSet(bit) >= 0; --skip) bit = bits.NextSet(bit);
                bit = std::clamp(bit + static_cast<std::int32_t>(random() % 17) - 8, 0, bits.Max());
            }
            bits.ToggleBit(bit);
            const std::vector<std::uint8_t> want = Packed(bits, 3);
            std::vector<std::uint8_t> got(bits.PackBufferSize() + 1, 0xEE);
            const std::int32_t size = bits.RepackChanged(old.data(), old.size(), bit, got.data(), got.size() - 1, 3);
            if (size >= 0) {
                ++answered;
                ASSERT_EQ(got[got.size() - 1], 0xEE) << "round " << round << " wrote past the buffer";
                got.resize(static_cast<std::size_t>(size));
                ASSERT_EQ(Hex(got), Hex(want)) << "round " << round << " change " << change << " bit " << bit;
            }
            old = Packed(bits);
        }
    }
    // The shortcut is taken for most changes of these lists, not only refused.
    EXPECT_GT(answered, 4000);
}

// A change that moves the first or the last bit: a bit before the first (in its byte, the byte
// before, or far before, over runs of empty bytes), the first taken away (the next in its byte,
// in the next byte, or far on), a bit after the last (a text added at the end), the last taken
// away. Each is packed from the old packing, byte for byte as Pack packs the whole list, over a
// sparse list, one of dense clusters and one of literal stretches.
TEST(TwiBitsRepackChanged, AFirstOrLastBitMovedIsPackedFromTheOldPacking) {
    struct Case {
        const char* what;
        std::int32_t bit;  // toggled: set where clear, cleared where set
    };
    const Case cases[] = {
        {"a bit before the first, in its byte", 2000},
        {"a bit before the first, in the byte before", 1996},
        {"a bit before the first, far before", 40},
        {"the first taken away", 2001},
        {"a bit after the last, in its byte", 6006},
        {"a bit after the last, in the byte after", 6012},
        {"a bit after the last, far after", 9000},
        {"the last taken away", 6005},
    };
    // Each list: bits from 2001 to 6005 a step of its pattern apart (clusters with gaps between
    // them in the second), coded rather than raw.
    const std::vector<std::vector<std::int32_t>> steps = {{700, 300, 1000}, {1, 2, 1, 3, 200}, {9, 1, 17, 2, 5, 40}};
    int answered = 0;
    for (const auto& pattern : steps) {
        TwiBits bits(10000);
        std::size_t k = 0;
        for (std::int32_t b = 2001; b < 6005; b += pattern[k++ % pattern.size()]) bits.SetBit(b);
        bits.SetBit(6005);
        const std::vector<std::uint8_t> old = Packed(bits);
        ASSERT_GT(engine::ReadI32(old.data() + 8), 0);  // coded, not raw
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", pattern of " + std::to_string(pattern.size()) + " steps");
            TwiBits changed = bits;
            changed.ToggleBit(c.bit);
            std::vector<std::uint8_t> got(changed.PackBufferSize() + 1, 0xEE);
            const std::int32_t size = changed.RepackChanged(old.data(), old.size(), c.bit, got.data(), got.size() - 1, 7);
            const std::vector<std::uint8_t> want = Packed(changed, 7);
            if (size < 0) {
                // Only a coding that no longer pays is refused: Pack then writes raw bytes.
                EXPECT_LT(engine::ReadI32(want.data() + 8), 0);
                continue;
            }
            ++answered;
            EXPECT_EQ(got[got.size() - 1], 0xEE) << "wrote past the buffer";
            got.resize(static_cast<std::size_t>(size));
            EXPECT_EQ(Hex(got), Hex(want));
        }
    }
    EXPECT_GE(answered, 20);
}

// Where the answer cannot be worked out from the old packing, -1: too few bits, raw data, a
// count that did not move by one, a bit whose value shows it was not the one changed, a buffer
// too small.
TEST(TwiBitsRepackChanged, RefusesWhatItCannotWorkOut) {
    TwiBits bits(1000);
    for (std::int32_t b : {100, 200, 300, 400, 500}) bits.SetBit(b);
    const std::vector<std::uint8_t> old = Packed(bits);
    std::vector<std::uint8_t> buffer(bits.PackBufferSize());
    auto repack = [&](const TwiBits& now, std::int32_t bit, std::size_t size = 0) {
        return now.RepackChanged(old.data(), old.size(), bit, buffer.data(), size == 0 ? buffer.size() : size, 0);
    };
    TwiBits changed = bits;
    changed.SetBit(250);
    EXPECT_GT(repack(changed, 250), 0);
    EXPECT_EQ(repack(changed, 250, buffer.size() - 1), -1);
    EXPECT_EQ(repack(bits, 250), -1);  // the count did not change
    EXPECT_EQ(repack(changed, 260), -1);  // a bit still clear cannot be the one a bit was added at
    TwiBits fewer = bits;
    fewer.ClearBit(300);
    fewer.ClearBit(400);
    std::vector<std::uint8_t> three = Packed(fewer);
    fewer.SetBit(350);
    EXPECT_EQ(fewer.RepackChanged(three.data(), three.size(), 350, buffer.data(), buffer.size(), 0), -1);
    TwiBits dense(80);
    for (std::int32_t b = 0; b <= 80; b += 3) dense.SetBit(b);
    const std::vector<std::uint8_t> raw = Packed(dense);
    ASSERT_LT(engine::ReadI32(raw.data() + 8), 0);
    dense.SetBit(40);
    EXPECT_EQ(dense.RepackChanged(raw.data(), raw.size(), 40, buffer.data(), buffer.size(), 0), -1);
}

TEST(PackGrowing, RefusesCodedDataOfAnotherLength) {
    // Bits 0, 9, 17, 25 and 40: the six storage bytes 01 02 02 02 00 01, coded 01 02 02 02 00 01 01.
    const std::vector<std::uint8_t> span = {0x01, 0x02, 0x02, 0x02, 0x00, 0x01};
    std::vector<std::uint8_t> coded;
    growingform::Encode(span.data(), span.size(), coded);
    std::vector<std::uint8_t> buffer(PackedSize(5, 0, 40)), scratch;
    auto pack = [&](const std::vector<std::uint8_t>& data) {
        return ContainerCode([&] { PackGrowing(data.data(), data.size(), 5, 0, 40, 8, 0, buffer.data(), buffer.size(), scratch); });
    };
    EXPECT_EQ(pack(coded), 0);
    std::vector<std::uint8_t> longer = coded;
    longer.push_back(0x04);
    std::vector<std::uint8_t> shorter(coded.begin(), coded.end() - 1);
    std::vector<std::uint8_t> cut = {0x01, 0x02, 0x02, 0x02, 0x00};  // a run's count missing
    for (const auto& damaged : {longer, shorter, cut}) EXPECT_EQ(pack(damaged), wiInvalidCacheAddress) << Hex(damaged);
    EXPECT_EQ(ContainerCode([&] { PackGrowing(coded.data(), coded.size(), 5, 0, 40, 8, 0, buffer.data(), buffer.size() - 1, scratch); }),
              wiInvalidParameter);
}

struct UnpackCase {
    const char* name;
    std::vector<std::uint8_t> coded;
    std::int32_t capacity;
    std::int32_t result;
    const char* decoded;
};

TEST(RunLengthUnpack, DecodesAndRefusesOverruns) {
    const UnpackCase cases[] = {
        {"run and literal", {0x8A, 0x00, 0x01, 0x01}, 11, 11, "00 00 00 00 00 00 00 00 00 00 01"},
        {"control 00 gives nothing", {0x00, 0x82, 0x05}, 2, 2, "05 05"},
        {"control 80 consumes its byte", {0x80, 0x09, 0x01, 0x07}, 1, 1, "07"},
        {"empty input", {}, 10, -1, ""},
        {"run past the capacity", {0x85, 0x01}, 4, -1, ""},
        {"literal past the capacity", {0x03, 1, 2, 3}, 2, -1, ""},
        {"literal past the input", {0x03, 1, 2}, 10, -1, ""},
        {"run without its value byte", {0x01, 0x05, 0x83}, 10, -1, ""},
        {"exact capacity", {0x83, 0x04}, 3, 3, "04 04 04"},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> dest(static_cast<std::size_t>(c.capacity) + 1, 0xEE);
        const std::int32_t n = RunLengthUnpack(c.coded.data(), static_cast<std::int32_t>(c.coded.size()),
                                               dest.data(), c.capacity);
        EXPECT_EQ(n, c.result);
        if (n >= 0) {
            EXPECT_EQ(Hex(dest.data(), static_cast<std::size_t>(n)), c.decoded);
        }
        EXPECT_EQ(dest.back(), 0xEE) << "wrote past the capacity";
    }
}

// ---- packed layouts ----

struct LayoutCase {
    const char* name;
    std::int32_t max;
    std::vector<std::int32_t> bits;
    std::int32_t size;                   // total packed size
    std::vector<std::int32_t> header;    // the six header dwords
};

TEST(TwiBitsPack, WritesTheStoredLayout) {
    const LayoutCase cases[] = {
        {"empty", 99, {}, 24, {0, 77, 0, 13, 0, 0}},
        {"one bit", 99, {42}, 24, {-1, 77, 0, 13, 42, 42}},
        {"two bits", 99, {3, 90}, 24, {-2, 77, 0, 13, 3, 90}},
        {"three bits", 99, {3, 50, 90}, 28, {-3, 77, 4, 13, 3, 90}},
        {"three bits, the middle in the first's byte", 99, {1, 6, 90}, 28, {-3, 77, 4, 13, 1, 90}},
        {"three bits, the first ending its byte", 99, {7, 8, 90}, 28, {-3, 77, 4, 13, 7, 90}},
        {"three bits, the middle far past the first", 99999, {5, 70001, 99990}, 28, {-3, 77, 4, 12500, 5, 99990}},
        {"three bits, the middle in the last's byte", 999, {2, 993, 995}, 28, {-3, 77, 4, 125, 2, 995}},
        {"four bits in one byte", 99, {16, 17, 19, 23}, 25, {-4, 77, -1, 13, 16, 23}},
        {"bit 0 and Max", 7, {0, 7}, 24, {-2, 77, 0, 1, 0, 7}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwiBits bits(c.max);
        SetAll(bits, c.bits);
        const auto packed = Packed(bits, 77);
        ASSERT_EQ(static_cast<std::int32_t>(packed.size()), c.size);
        EXPECT_EQ(Dwords(packed, 6), c.header);
        if (c.bits.size() == 3) {
            EXPECT_EQ(engine::ReadI32(packed.data() + 24), c.bits[1]);
        }
        if (c.bits.size() == 4) {
            EXPECT_EQ(packed[24], 0x8B);
        }
    }
}

TEST(TwiBitsPack, SparseListsAreRunLengthCodedAndDenseOnesRaw) {
    TwiBits sparse(99999);
    SetAll(sparse, {1000, 1001, 50000, 99999});
    const auto s = Packed(sparse);
    const std::int32_t coded = engine::ReadI32(s.data() + 8);
    EXPECT_GT(coded, 0);
    EXPECT_LT(coded, 250);  // about 97 runs of 127 zero bytes, two bytes each
    EXPECT_EQ(s.size(), 24u + static_cast<std::size_t>(coded));

    TwiBits dense(9999);
    std::mt19937 random(7);
    for (std::int32_t n = 0; n <= 9999; ++n)
        if (random() % 2) dense.SetBit(n);
    const auto d = Packed(dense);
    const std::int32_t span = dense.LastSet() / 8 - dense.FirstSet() / 8 + 1;
    EXPECT_EQ(engine::ReadI32(d.data() + 8), -span);
    EXPECT_EQ(0, std::memcmp(d.data() + 24, dense.Storage() + dense.FirstSet() / 8, static_cast<std::size_t>(span)));
}

TEST(TwiBitsPack, RefusesABufferTooSmallWithoutWriting) {
    TwiBits bits(999);
    SetAll(bits, {1, 3, 5, 7, 900});
    std::vector<std::uint8_t> buffer(30, 0xEE);
    EXPECT_EQ(ContainerCode([&] { bits.Pack(buffer.data(), buffer.size(), 0); }), wiInvalidParameter);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(30, 0xEE));
}

// ---- round trips ----

enum class Shape { Sparse, Dense, Clustered };

void Fill(TwiBits& bits, Shape shape, std::mt19937& random) {
    const std::int32_t max = bits.Max();
    switch (shape) {
        case Shape::Sparse:
            for (int i = 0; i < 1 + static_cast<int>(random() % 12); ++i) bits.SetBit(static_cast<std::int32_t>(random() % (max + 1u)));
            break;
        case Shape::Dense:
            for (std::int32_t n = 0; n <= max; ++n)
                if (random() % 3) bits.SetBit(n);
            break;
        case Shape::Clustered: {
            const std::int32_t start = static_cast<std::int32_t>(random() % (max + 1u));
            const std::int32_t length = 1 + static_cast<std::int32_t>(random() % 200);
            for (std::int32_t n = start; n <= max && n < start + length; ++n)
                if (random() % 8) bits.SetBit(n);
            break;
        }
    }
}

TEST(TwiBitsRoundTrip, RandomListsSurvivePackAndUnpack) {
    const unsigned seed = 20261214;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const std::int32_t maxima[] = {1, 7, 8, 31, 100, 1000, 12345, 100000};
    for (std::int32_t max : maxima)
        for (Shape shape : {Shape::Sparse, Shape::Dense, Shape::Clustered})
            for (int round = 0; round < 4; ++round) {
                TwiBits bits(max);
                Fill(bits, shape, random);
                const auto packed = Packed(bits, 5);
                TwiBits back(max);
                back.SetBit(max);  // stale content must go
                EXPECT_EQ(back.Unpack(packed.data(), packed.size()), bits.ByteSize());
                ASSERT_EQ(BitsOf(back), BitsOf(bits)) << "Max " << max << " shape " << int(shape);
                EXPECT_EQ(back.Count(), bits.Count());
            }
}

TEST(TwiBitsRoundTrip, UnpackKeepsALargerMaxAndRefusesASmallerOne) {
    TwiBits bits(1000);
    SetAll(bits, {10, 20, 30, 40, 999});
    const auto packed = Packed(bits);

    TwiBits larger(5000);
    larger.Unpack(packed.data(), packed.size());
    EXPECT_EQ(larger.Max(), 5000);
    EXPECT_EQ(BitsOf(larger), BitsOf(bits));

    TwiBits smaller(500);
    SetAll(smaller, {1, 2});
    EXPECT_EQ(ContainerCode([&] { smaller.Unpack(packed.data(), packed.size()); }), wiDecompressBufferTooSmall);
    EXPECT_EQ(BitsOf(smaller), (std::vector<std::int32_t>{1, 2}));
}

// ---- damaged records ----

// A valid record to damage: header dwords and data.
struct Record {
    std::vector<std::uint8_t> bytes;
    void Set(std::size_t offset, std::int32_t v) { engine::WriteI32(bytes.data() + offset, v); }
};

Record Valid(const std::vector<std::int32_t>& numbers, std::int32_t max = 199) {
    TwiBits bits(max);
    SetAll(bits, numbers);
    return Record{Packed(bits)};
}

struct DamageCase {
    const char* name;
    std::function<Record()> make;
    bool leavesSetEmpty;  // found while decoding (else found in the header: set unchanged)
};

TEST(TwiBitsUnpack, RefusesDamagedRecords) {
    const std::vector<std::int32_t> runList = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 100};
    const std::vector<std::int32_t> rawList = {3, 9, 18, 30};
    const DamageCase cases[] = {
        {"shorter than a header", [] { Record r = Valid({5}); r.bytes.resize(23); return r; }, false},
        {"length beyond the packed length", [] { Record r = Valid({5}); r.bytes.push_back(0); return r; }, false},
        {"length short of the packed length", [&] { Record r = Valid(runList); r.bytes.pop_back(); return r; }, false},
        {"positive first dword (plain form)", [] { Record r = Valid({5}); r.Set(0, 1); return r; }, false},
        {"negative first bit", [] { Record r = Valid({5}); r.Set(16, -5); r.Set(20, -5); return r; }, false},
        {"first above last", [] { Record r = Valid({5, 9}); r.Set(16, 10); return r; }, false},
        {"byte size cannot hold last", [] { Record r = Valid({5, 150}); r.Set(12, 18); return r; }, false},
        {"byte size negative", [] { Record r = Valid({5}); r.Set(12, -1); return r; }, false},
        {"two bits with data length", [] { Record r = Valid({5, 9}); r.Set(8, 4); r.bytes.resize(28); return r; }, false},
        {"one bit, first differs from last", [] { Record r = Valid({5}); r.Set(20, 6); return r; }, false},
        {"no bit, first differs from last", [] { Record r = Valid({}); r.Set(20, 6); return r; }, false},
        {"two bits, first equals last", [] { Record r = Valid({5, 9}); r.Set(20, 5); return r; }, false},
        {"three bits without length 4", [] { Record r = Valid({5, 7, 9}); r.Set(8, 0); r.bytes.resize(24); return r; }, false},
        {"three bits, middle not between", [] { Record r = Valid({5, 7, 9}); r.Set(24, 9); return r; }, false},
        {"four bits without data", [&] { Record r = Valid(rawList); r.Set(8, 0); r.bytes.resize(24); return r; }, false},
        {"count exceeds the span", [&] { Record r = Valid(rawList); r.Set(0, -40); return r; }, false},
        {"raw data of the wrong span", [&] { Record r = Valid(rawList); r.Set(20, 100); r.Set(12, 25); return r; }, false},
        {"run-length data over-runs", [&] { Record r = Valid(runList); r.bytes[24] = 0xFF; return r; }, true},
        {"run-length data decodes short", [&] { Record r = Valid(runList); r.Set(20, 150); return r; }, true},
        {"decoded count differs", [&] { Record r = Valid(runList); r.Set(0, -18); return r; }, true},
        {"decoded first differs", [&] { Record r = Valid(rawList); r.Set(16, 2); return r; }, true},
        {"decoded last differs", [&] { Record r = Valid(rawList); r.Set(20, 29); return r; }, true},
        {"raw bits past last in its byte", [&] { Record r = Valid({3, 9, 18, 30}); r.bytes.back() |= 0x80; r.Set(0, -5); return r; }, true},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Record r = c.make();
        TwiBits bits(199);
        SetAll(bits, {1, 2, 3, 4, 150});
        const std::vector<std::int32_t> before = BitsOf(bits);
        EXPECT_EQ(ContainerCode([&] { bits.Unpack(r.bytes.data(), r.bytes.size()); }), wiInconsistentBlobSize);
        if (c.leavesSetEmpty) {
            EXPECT_EQ(bits.Count(), 0);
            EXPECT_EQ(bits.FirstSet(), -1);
        } else {
            EXPECT_EQ(BitsOf(bits), before);
            EXPECT_EQ(bits.Count(), 5);
        }
    }
}

TEST(TwiBitsUnpack, DamagedHeaderWinsOverASmallMax) {
    // A record whose header is inconsistent reports the damage, not the retryable size error.
    Record r = Valid({5, 150});
    r.Set(12, 18);
    TwiBits bits(20);
    EXPECT_EQ(ContainerCode([&] { bits.Unpack(r.bytes.data(), r.bytes.size()); }), wiInconsistentBlobSize);
}

// ---- plain form and attaching ----

TEST(TwiBitsPlain, StoresAndAttachesInPlace) {
    TwiBits bits(20);
    SetAll(bits, {0, 20});
    ASSERT_EQ(bits.PlainSize(), 15);
    std::vector<std::uint8_t> block(16);
    bits.StorePlain(block.data(), block.size(), 9);
    EXPECT_EQ(Hex(block), "02 00 00 00 09 00 00 00 03 00 00 00 01 00 10 00");

    TwiBits work(20);
    work.SetBit(5);
    work.Attach(block.data());
    EXPECT_TRUE(work.Attached());
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{0, 20}));
    work.SetBit(9);
    EXPECT_EQ(block[13], 0x02);  // the change lands in the block
    EXPECT_EQ(work.Count(), 3);
    work.Detach();
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{5}));
    work.Detach();  // nothing when not attached
    EXPECT_EQ(work.Count(), 1);
}

TEST(TwiBitsPlain, AttachRefusesAnotherByteSizeAndResizeDetaches) {
    TwiBits small(7);
    std::vector<std::uint8_t> block(16);
    small.StorePlain(block.data(), block.size(), 0);
    TwiBits other(100);
    EXPECT_EQ(ContainerCode([&] { other.Attach(block.data()); }), wiInvalidBlockSize);
    EXPECT_FALSE(other.Attached());

    TwiBits work(7);
    work.Attach(block.data());
    work.SetMax(100);
    EXPECT_FALSE(work.Attached());
    work.SetBit(100);
    EXPECT_EQ(engine::ReadI32(block.data() + 8), 1);  // the block was left alone
}

}  // namespace
}  // namespace search
