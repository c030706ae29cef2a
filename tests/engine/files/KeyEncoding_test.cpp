/*
 * Tests the byte encoding of index keys: integers, doubles and strings become byte strings whose
 * unsigned, first-byte-first order is meant to match the order of the values. The property tests
 * encode edge and random values, then compare the keys of every ordered pair with CompareBytes,
 * plain and inverted. The tests after them pin exact bytes, so a change that kept the order but
 * altered the key format would still fail. The remaining cases cover the helpers that change a key
 * in place, mostly with guard bytes to show that nothing outside the given length is written.
 */
#include "engine/files/KeyEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The copy into a vector lets keys of different widths be compared with plain byte lists; vector
// equality checks the length as well as the bytes.
template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// For every pair of values: the order of their keys is the order of the values, and inverted
// keys give the reverse order.
template <typename T, typename Encode>
void ExpectKeyOrderMatchesValueOrder(const std::vector<T>& values, Encode encode) {
    for (const T a : values) {
        for (const T b : values) {
            auto ka = encode(a);
            auto kb = encode(b);
            // Equal values must give equal keys. This matters for -0.0 and 0.0, which compare
            // equal although their bits differ. A NaN must not be among the values: it would count
            // as equal to everything here.
            const int expected = a < b ? -1 : (b < a ? 1 : 0);
            ASSERT_EQ(CompareBytes(ka.data(), kb.data(), ka.size(), false), expected)
                << "values " << a << " and " << b;
            // Both keys are inverted in place, which is why they are encoded afresh for each pair.
            InvertBytes(ka.data(), ka.size());
            InvertBytes(kb.data(), kb.size());
            ASSERT_EQ(CompareBytes(ka.data(), kb.data(), ka.size(), false), -expected)
                << "inverted keys of " << a << " and " << b;
        }
    }
}

// Values spread over the whole range, plus a cluster around zero where neighbours differ only in
// the low bytes.
template <typename T>
std::vector<T> RandomIntegers(std::mt19937_64& random, std::vector<T> values) {
    std::uniform_int_distribution<T> all(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    // Signed types draw from -150 to 150 and so cross the sign change; unsigned ones draw from 0
    // to 300 and cross the carry from 255 to 256. Both ranges fit 16 bits, so the cast to T loses
    // nothing.
    const int low = std::numeric_limits<T>::is_signed ? -150 : 0;
    std::uniform_int_distribution<int> nearZero(low, low + 300);
    for (int i = 0; i < 120; ++i) values.push_back(all(random));
    for (int i = 0; i < 30; ++i) values.push_back(static_cast<T>(nearZero(random)));
    return values;
}

// Each test starts from the same generator state, whichever other tests run before it, so a
// failure can be repeated.
class KeyOrderProperty : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSeed = 20261214;
    void SetUp() override {
        std::cout << "random seed " << kSeed << "\n";
        random_.seed(kSeed);
    }
    std::mt19937_64 random_;
};

}  // namespace

TEST_F(KeyOrderProperty, Integer) {
    using L = std::numeric_limits<std::int32_t>;
    ExpectKeyOrderMatchesValueOrder(RandomIntegers<std::int32_t>(random_, {L::min(), L::min() + 1, -1, 0, 1, L::max()}),
                                    EncodeIntegerKey);
}

TEST_F(KeyOrderProperty, SmallInt) {
    using L = std::numeric_limits<std::int16_t>;
    ExpectKeyOrderMatchesValueOrder(RandomIntegers<std::int16_t>(random_, {L::min(), -1, 0, 1, L::max()}),
                                    EncodeSmallIntKey);
}

TEST_F(KeyOrderProperty, Word) {
    // 255 and 256 catch a wrong byte order: high byte first they are 00 FF and 01 00, while low
    // byte first they would be FF 00 and 00 01 and sort the wrong way round.
    ExpectKeyOrderMatchesValueOrder(RandomIntegers<std::uint16_t>(random_, {0, 1, 255, 256, 65535}),
                                    EncodeWordKey);
}

TEST_F(KeyOrderProperty, Int64) {
    using L = std::numeric_limits<std::int64_t>;
    ExpectKeyOrderMatchesValueOrder(RandomIntegers<std::int64_t>(random_, {L::min(), -1, 0, 1, L::max()}),
                                    EncodeInt64Key);
}

TEST_F(KeyOrderProperty, DoubleWithZerosInfinitiesAndSubnormals) {
    using L = std::numeric_limits<double>;
    std::vector<double> values = {-L::infinity(), -L::max(), -1.0, -L::min(), -L::denorm_min(),
                                  -0.0, 0.0, L::denorm_min(), L::min(), 0.5, 1.0, L::max(),
                                  L::infinity()};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Drawing the exponent evenly spreads the magnitudes; an even draw over the values themselves
    // would almost never give a small one. Results below 2^-1022 are subnormal, and the top
    // exponent keeps every result finite.
    std::uniform_int_distribution<int> exponent(-1070, 1020);
    for (int i = 0; i < 150; ++i) values.push_back(std::ldexp(unit(random_), exponent(random_)));
    ExpectKeyOrderMatchesValueOrder(values, EncodeDoubleKey);
}

TEST(KeyEncoding, KnownKeys) {
    // Signed keys are the two's complement bytes, high byte first, with the sign bit flipped: -1
    // is FF FF FF FF and becomes 7F FF FF FF, just below the key of 0.
    EXPECT_EQ(ToBytes(EncodeIntegerKey(-1)), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ToBytes(EncodeIntegerKey(0)), (Bytes{0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ToBytes(EncodeIntegerKey(1)), (Bytes{0x80, 0x00, 0x00, 0x01}));
    EXPECT_EQ(ToBytes(EncodeSmallIntKey(-2)), (Bytes{0x7F, 0xFE}));
    EXPECT_EQ(ToBytes(EncodeWordKey(0x1234)), (Bytes{0x12, 0x34}));
    EXPECT_EQ(ToBytes(EncodeInt64Key(1502)), (Bytes{0x80, 0, 0, 0, 0, 0, 0x05, 0xDE}));
    EXPECT_EQ(ToBytes(EncodeDoubleKey(0.0)), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
    // Negative zero needs the key of 0.0. Inverting its bits as for other negatives would give 7F
    // FF and so on, a different key for an equal value.
    EXPECT_EQ(ToBytes(EncodeDoubleKey(-0.0)), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ToBytes(EncodeDoubleKey(1.0)), (Bytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    // A negative double has all its bits inverted, so that larger magnitudes sort lower: -0.5 is
    // BF E0 00..., which becomes 40 1F FF.... A positive one only gets its sign bit set, as 1.0
    // shows: 3F F0 becomes BF F0.
    EXPECT_EQ(ToBytes(EncodeDoubleKey(-0.5)), (Bytes{0x40, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(KeyEncoding, IntegerKeysDecodeToTheirValues) {
    const struct {
        std::int32_t value;
        Bytes key;
    } cases[] = {
        {0, {0x80, 0x00, 0x00, 0x00}},
        {1, {0x80, 0x00, 0x00, 0x01}},
        {-1, {0x7F, 0xFF, 0xFF, 0xFF}},
        {0x12345678, {0x92, 0x34, 0x56, 0x78}},
        {-2147483647 - 1, {0x00, 0x00, 0x00, 0x00}},
        {2147483647, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeIntegerKey(c.key.data()), c.value) << c.value;
        EXPECT_EQ(ToBytes(EncodeIntegerKey(c.value)), c.key) << c.value;
    }
}

TEST(KeyEncoding, IncrementAndDecrementSaturate) {
    struct Case {
        Bytes in;
        Bytes incremented;
        Bytes decremented;
    };
    // The last byte is the least significant: 12 FF FF carries through two bytes to 13 00 00. At
    // all FF or all 00 the key stays put, since wrapping round would move it to the other end of
    // the order.
    const Case cases[] = {
        {{0x00, 0xFF}, {0x01, 0x00}, {0x00, 0xFE}},
        {{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFE}},
        {{0x01, 0x00}, {0x01, 0x01}, {0x00, 0xFF}},
        {{0x00, 0x00}, {0x00, 0x01}, {0x00, 0x00}},
        {{0x12, 0xFF, 0xFF}, {0x13, 0x00, 0x00}, {0x12, 0xFF, 0xFE}},
    };
    for (const auto& c : cases) {
        Bytes up = c.in, down = c.in;
        IncrementKey(up.data(), up.size());
        DecrementKey(down.data(), down.size());
        EXPECT_EQ(up, c.incremented);
        EXPECT_EQ(down, c.decremented);
    }
}

TEST(KeyEncoding, ByteHelpersStayInsideTheirRange) {
    // A guard byte after the given length must survive every helper.
    Bytes b{1, 2, 3, 4, 0xAA};
    // The arguments are a start and an end, not a start and a count: 2 and 4 set bytes 2 and 3
    // only.
    FillHigh(b.data(), 2, 4);
    EXPECT_EQ(b, (Bytes{1, 2, 0xFF, 0xFF, 0xAA}));
    FillLow(b.data(), 1, 4);
    EXPECT_EQ(b, (Bytes{1, 0, 0, 0, 0xAA}));
    // A start at or past the end must do nothing; with 5 and 4, an unsigned end minus start would
    // wrap to a huge count.
    FillLow(b.data(), 4, 4);
    FillHigh(b.data(), 5, 4);
    EXPECT_EQ(b, (Bytes{1, 0, 0, 0, 0xAA}));
    InvertBytes(b.data(), 2);
    EXPECT_EQ(b, (Bytes{0xFE, 0xFF, 0, 0, 0xAA}));
    // The third byte lies outside the length of 2, so saturation has to be decided from the first
    // two bytes alone.
    Bytes all{0xFF, 0xFF, 0x00};
    IncrementKey(all.data(), 2);
    EXPECT_EQ(all, (Bytes{0xFF, 0xFF, 0x00}));
    Bytes none{0x00, 0x00, 0xFF};
    DecrementKey(none.data(), 2);
    EXPECT_EQ(none, (Bytes{0x00, 0x00, 0xFF}));
}

TEST(KeyEncoding, CompareBytes) {
    const std::uint8_t a[] = {1, 2, 0x80};
    const std::uint8_t b[] = {1, 2, 0x7F};
    EXPECT_EQ(CompareBytes(a, b, 3, false), 1);  // unsigned: 0x80 > 0x7F
    EXPECT_EQ(CompareBytes(b, a, 3, false), -1);
    // The last argument reverses the result, as for a descending order; equal or empty ranges
    // still give 0.
    EXPECT_EQ(CompareBytes(a, b, 3, true), -1);
    EXPECT_EQ(CompareBytes(a, b, 2, false), 0);
    EXPECT_EQ(CompareBytes(a, b, 0, true), 0);
}

// Every length up to past the short keys, the first difference at every place, the bytes after
// it ordered the other way (a compare that looked past the first difference would answer
// wrongly), against the standard library's order of the bytes.
TEST(KeyEncoding, CompareBytesOrdersByTheFirstDifferenceAtEveryLengthAndPlace) {
    for (std::size_t length = 1; length <= 12; ++length) {
        // The pass where the place equals the length leaves both strings identical and covers the
        // equal case.
        for (std::size_t at = 0; at <= length; ++at) {
            Bytes a(length, 0x41), b(length, 0x41);
            if (at < length) {
                a[at] = 0x80;
                b[at] = 0x7F;
                for (std::size_t i = at + 1; i < length; ++i) {
                    a[i] = 0x00;
                    b[i] = 0xFF;
                }
            }
            // The library call only answers "less", so it is asked both ways round to get 1, -1 or
            // 0.
            const int expected = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end())   ? 1
                                 : std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1
                                                                                                        : 0;
            SCOPED_TRACE("length " + std::to_string(length) + ", first difference at " + std::to_string(at));
            EXPECT_EQ(CompareBytes(a.data(), b.data(), length, false), expected);
            EXPECT_EQ(CompareBytes(b.data(), a.data(), length, false), -expected);
            EXPECT_EQ(CompareBytes(a.data(), b.data(), length, true), -expected);
        }
    }
}

TEST(KeyEncoding, Negate) {
    EXPECT_EQ(Negate(5), -5);
    EXPECT_EQ(Negate(-7), 7);
    EXPECT_EQ(Negate(0), 0);
    // The lowest value has no positive counterpart in 32 bits, so it must come back unchanged.
    EXPECT_EQ(Negate(std::numeric_limits<std::int32_t>::min()), std::numeric_limits<std::int32_t>::min());
}

TEST(KeyEncoding, StringKeys) {
    struct Case {
        const char* text;
        std::uint16_t language;
        std::uint16_t sort;
        bool caseInsensitive;
        Bytes key;  // size 6
    };
    // The sharp s literal is split in two because a hex escape would otherwise take the following
    // "e" as another digit.
    const Case cases[] = {
        // Without a locale only a-z change.
        {"ab\xE9", 0, 0, false, {'a', 'b', 0xE9, 0, 0, 0}},
        {"ab\xE9", 0, 0, true, {'A', 'B', 0xE9, 0, 0, 0}},
        // Under a locale the fixed case table maps accented letters too.
        {"ab\xE9", 0x0409, 0, true, {'A', 'B', 0xC9, 0, 0, 0}},
        {"ab\xE9", 0x0407, 1, false, {'a', 'b', 0xE9, 0, 0, 0}},
        // "straße" keeps its length: ß has no single-letter capital.
        {"stra\xDF" "e", 0x0407, 0, true, {'S', 'T', 'R', 'A', 0xDF, 'E'}},
        // Cut to the field's size; the text ends at its first zero byte.
        {"abcdefgh", 0, 0, false, {'a', 'b', 'c', 'd', 'e', 'f'}},
    };
    for (const auto& c : cases) {
        // The EE filling shows that short texts are padded with zeros by the call itself, and the
        // seventh byte guards the end of the field.
        Bytes key(7, 0xEE);
        MapStringKey(c.text, key.data(), 6, c.language, c.sort, c.caseInsensitive);
        EXPECT_EQ(Bytes(key.begin(), key.begin() + 6), c.key) << c.text;
        EXPECT_EQ(key[6], 0xEE) << "wrote past the field";
    }
    Bytes key(6, 0xEE);
    // The explicit length of 5 carries the inner zero and "cd" into the call; a plain C string
    // would have ended before them.
    MapStringKey(std::string_view("ab\0cd", 5), key.data(), 6, 0, 0, false);
    EXPECT_EQ(key, (Bytes{'a', 'b', 0, 0, 0, 0}));
}
