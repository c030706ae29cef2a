// The bit set under every word list and search result: counts stay exact, padding bits above Max
// stay clear through every operation, and nothing writes outside 0..Max.

#include <gtest/gtest.h>

#include <random>

#include "tests/search/support/BitsTestSupport.h"
#include "platform/core/files/Streams.h"
#include "search/words/StBits.h"

namespace search {
namespace {

using testing::BitsOf;
using testing::ContainerCode;
using testing::SetAll;

// Count and padding agree with the storage bytes, counted here bit by bit.
void ExpectConsistent(const TStBits& bits) {
    int ones = 0;
    for (std::int32_t i = 0; i < bits.ByteSize(); ++i)
        for (int bit = 0; bit < 8; ++bit) ones += (bits.Storage()[i] >> bit) & 1;
    EXPECT_EQ(bits.Count(), ones);
    // Max is the highest valid bit number, not the count, so Max % 8 is the last used bit of the
    // last byte. For Max 10 that is 2, and 0xFF >> 5 gives 0x07: bits 8, 9 and 10 are valid and
    // the upper five are padding. For Max 7 the mask is 0xFF and there is no padding.
    const unsigned valid = 0xFFu >> (7 - bits.Max() % 8);
    EXPECT_EQ(bits.Storage()[bits.ByteSize() - 1] & ~valid, 0u) << "padding bit set";
}

TEST(StBits, BitNumbersOutsideTheSetAreRefused) {
    // A set made with 10 holds bits 0 to 10, which makes 11 the first number refused at the top.
    TStBits bits(10);
    for (std::int32_t n : {-1, 11, 1 << 30}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ContainerCode([&] { bits.SetBit(n); }), stscBadIndex);
        EXPECT_EQ(ContainerCode([&] { bits.ClearBit(n); }), stscBadIndex);
        EXPECT_EQ(ContainerCode([&] { bits.TestBit(n); }), stscBadIndex);
    }
    // A refused SetBit must not have changed the count before it threw.
    EXPECT_EQ(bits.Count(), 0);
    EXPECT_EQ(ContainerCode([] { TStBits negative(-1); }), stscBadSize);
}

TEST(StBits, SearchesFindNeighboursAcrossWordBoundaries) {
    TStBits bits(200);
    SetAll(bits, {0, 63, 64, 130, 200});
    EXPECT_EQ(bits.FirstSet(), 0);
    EXPECT_EQ(bits.LastSet(), 200);
    // The search starts after the given number, so bit 0 being set doesn't make it its own
    // neighbour. PrevSet leaves out its start in the same way.
    EXPECT_EQ(bits.NextSet(0), 63);
    EXPECT_EQ(bits.NextSet(64), 130);
    EXPECT_EQ(bits.NextSet(200), -1);
    // Unlike SetBit, the searches accept a start outside the set: -5 searches from the bottom, and
    // 999 below searches from the top.
    EXPECT_EQ(bits.NextSet(-5), 0);
    EXPECT_EQ(bits.PrevSet(130), 64);
    EXPECT_EQ(bits.PrevSet(63), 0);
    EXPECT_EQ(bits.PrevSet(0), -1);
    EXPECT_EQ(bits.PrevSet(999), 200);
    EXPECT_EQ(bits.FirstClear(), 1);
    // Bits 63 and 64 are both set, so the answer lies past the border between two eight-byte
    // blocks.
    EXPECT_EQ(bits.NextClear(62), 65);

    TStBits empty(1000);
    EXPECT_EQ(empty.FirstSet(), -1);
    EXPECT_EQ(empty.LastSet(), -1);
    empty.SetBits();
    // Max 1000 leaves seven clear padding bits in the last byte. They must not be reported as a
    // clear bit 1001.
    EXPECT_EQ(empty.FirstClear(), -1);
}

TEST(StBits, SearchesAgreeWithTestBitOnRandomSets) {
    const unsigned seed = 4711;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (std::int32_t max : {0, 5, 64, 333, 4097}) {
        TStBits bits(max);
        // The modulus max + 1u makes max itself reachable and gives 0 for a set of one bit. Draws
        // may repeat: with max 0 both of them hit bit 0, and the count must still be 1.
        for (int i = 0; i < max / 20 + 2; ++i) bits.SetBit(static_cast<std::int32_t>(random() % (max + 1u)));
        std::vector<std::int32_t> expected;
        for (std::int32_t n = 0; n <= max; ++n)
            if (bits.TestBit(n)) expected.push_back(n);
        EXPECT_EQ(BitsOf(bits), expected);
        std::vector<std::int32_t> backwards;
        // PrevSet returns -1 when nothing is left, which ends the loop. Inserting at the front
        // turns the descending walk into the ascending order of expected.
        for (std::int32_t n = bits.LastSet(); n >= 0; n = bits.PrevSet(n)) backwards.insert(backwards.begin(), n);
        EXPECT_EQ(backwards, expected);
        ExpectConsistent(bits);
    }
}

TEST(StBits, FillInvertAndResizeKeepPaddingClear) {
    // Max 6 leaves one padding bit, 7 fills its byte exactly, and 8 opens a second byte with seven
    // padding bits.
    for (std::int32_t max : {0, 6, 7, 8, 100}) {
        SCOPED_TRACE(max);
        TStBits bits(max);
        bits.SetBits();
        EXPECT_EQ(bits.Count(), max + 1);
        ExpectConsistent(bits);
        // With only bit 0 clear, inverting must leave only bit 0 set. An invert that flipped whole
        // bytes without masking the last one would also turn the padding bits on.
        bits.ClearBit(0);
        bits.InvertBits();
        EXPECT_EQ(BitsOf(bits), std::vector<std::int32_t>{0});
        ExpectConsistent(bits);
    }
    TStBits bits(20);
    bits.SetBits();
    // Shrinking from 20 to 9 keeps two bytes, and the old bits 10 to 15 sit in the second one as
    // padding. They must be cleared now, or growing to 40 below would bring them back as set bits.
    bits.SetMax(9);
    EXPECT_EQ(bits.Count(), 10);
    ExpectConsistent(bits);
    bits.SetMax(40);
    EXPECT_EQ(bits.Count(), 10);
    EXPECT_EQ(bits.LastSet(), 9);
    ExpectConsistent(bits);
}

TEST(StBits, CombiningNeedsTheSameSize) {
    TStBits a(50);
    TStBits b(50);
    SetAll(a, {1, 2, 3, 40});
    SetAll(b, {2, 3, 4});
    TStBits x = a;
    x.AndBits(b);
    EXPECT_EQ(BitsOf(x), (std::vector<std::int32_t>{2, 3}));
    x = a;
    x.OrBits(b);
    EXPECT_EQ(BitsOf(x), (std::vector<std::int32_t>{1, 2, 3, 4, 40}));
    x = a;
    x.SubBits(b);
    EXPECT_EQ(BitsOf(x), (std::vector<std::int32_t>{1, 40}));
    EXPECT_EQ(x.Count(), 2);
    x.CopyBits(b);
    EXPECT_EQ(BitsOf(x), BitsOf(b));

    // Max 50 and Max 51 both need seven bytes, so a comparison of byte sizes would let this pair
    // through. The refusal has to compare Max itself.
    TStBits other(51);
    for (auto op : {&TStBits::AndBits, &TStBits::OrBits, &TStBits::SubBits, &TStBits::CopyBits})
        EXPECT_EQ(ContainerCode([&] { (x.*op)(other); }), stscBadSize);
    // None of the four refused calls may have changed the target.
    EXPECT_EQ(BitsOf(x), BitsOf(b));
    // Assign takes over the other set's size, where CopyBits demands an equal one.
    x.Assign(other);
    EXPECT_EQ(x.Max(), 51);
}

// And, or, and-not and invert, word by word, against the same done bit by bit: the bits and the
// count, on sets of sizes around the eight-byte steps.
TEST(StBits, CombiningAgreesWithBitByBitOnRandomSets) {
    std::mt19937 random(20261218);
    // Max 63 fills exactly eight bytes, 62 leaves one padding bit there, and 64 starts a ninth
    // byte.
    for (std::int32_t max : {0, 7, 8, 62, 63, 64, 65, 127, 200, 1031, 4100}) {
        SCOPED_TRACE(max);
        for (int round = 0; round < 30; ++round) {
            // b dense, thin, or a few bits: a word's list among many leaves whole blocks empty.
            const unsigned bOneIn = round % 3 == 0 ? 2 : round % 3 == 1 ? 9 : 700;
            TStBits a(max), b(max);
            // x and y are plain models of a and b: element n stands for bit n. The expected
            // results come from these alone, so an error in the set can't hide in its own answer.
            std::vector<bool> x(static_cast<std::size_t>(max) + 1), y(x.size());
            for (std::int32_t n = 0; n <= max; ++n) {
                // The comma keeps both assignments under the one if, so set and model change
                // together.
                if (random() % 3 == 0) a.SetBit(n), x[static_cast<std::size_t>(n)] = true;
                if (random() % bOneIn == 0) b.SetBit(n), y[static_cast<std::size_t>(n)] = true;
            }
            // Pairs each combining method with its truth function for a single bit. The lambdas
            // capture nothing and so convert to plain function pointers.
            const struct {
                void (TStBits::*op)(const TStBits&);
                bool (*bit)(bool, bool);
            } ops[] = {{&TStBits::AndBits, [](bool p, bool q) { return p && q; }},
                       {&TStBits::OrBits, [](bool p, bool q) { return p || q; }},
                       {&TStBits::SubBits, [](bool p, bool q) { return p && !q; }}};
            for (const auto& o : ops) {
                // The operations change their target, so each one starts from a new copy of a.
                TStBits r = a;
                (r.*o.op)(b);
                std::vector<std::int32_t> expected;
                for (std::size_t n = 0; n < x.size(); ++n)
                    if (o.bit(x[n], y[n])) expected.push_back(static_cast<std::int32_t>(n));
                EXPECT_EQ(BitsOf(r), expected);
                EXPECT_EQ(r.Count(), static_cast<std::int32_t>(expected.size()));
            }
            TStBits inverted = a;
            inverted.InvertBits();
            std::int32_t clear = 0;
            for (std::size_t n = 0; n < x.size(); ++n) {
                EXPECT_EQ(inverted.TestBit(static_cast<std::int32_t>(n)), !x[n]);
                clear += x[n] ? 0 : 1;
            }
            // The count after inverting must equal the clear bits within 0..Max; padding bits
            // counted as set would make it too high.
            EXPECT_EQ(inverted.Count(), clear);
            ExpectConsistent(inverted);
        }
    }
}

TEST(StBitsStream, RoundTripsAndRefusesDamage) {
    TStBits bits(77);
    SetAll(bits, {0, 7, 77});
    std::vector<std::uint8_t> stream;
    bits.StoreToBytes(stream);
    ASSERT_EQ(stream.size(), bits.StreamSize());

    // The target starts with a different size, which loading must replace along with the bits.
    TStBits loaded(3);
    loaded.LoadFromBytes(stream.data(), stream.size());
    EXPECT_EQ(loaded.Max(), 77);
    EXPECT_EQ(BitsOf(loaded), BitsOf(bits));

    struct Damage {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    // The header is three 32-bit numbers: Max at 0, the count at 4 and the byte size at 8. Some
    // entries adjust a second value so that only one check can catch them. The wrong byte size 11
    // gets an extra byte, so the length still agrees with it, but 77 div 8 + 1 is 10. The padding
    // entry raises the count from 3 to 4 to match the extra bit; bit 77 is bit 5 of the last byte,
    // so 0x80 lies above Max.
    const Damage damages[] = {
        {"truncated", [](auto& s) { s.pop_back(); }},
        {"too long", [](auto& s) { s.push_back(0); }},
        {"negative Max", [](auto& s) { engine::WriteI32(s.data(), -1); }},
        {"byte size not Max div 8 + 1", [](auto& s) { engine::WriteI32(s.data() + 8, 11); s.push_back(0); }},
        {"count differs", [](auto& s) { engine::WriteI32(s.data() + 4, 4); }},
        {"padding bit set", [](auto& s) { s.back() |= 0x80; engine::WriteI32(s.data() + 4, 4); }},
        {"shorter than its header", [](auto& s) { s.resize(11); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        auto damaged = stream;
        d.apply(damaged);
        // The target holds a set of its own, to show that a refused load leaves both size and bits
        // as they were. The loader therefore has to check everything before it changes anything.
        TStBits target(9);
        target.SetBit(4);
        EXPECT_EQ(ContainerCode([&] { target.LoadFromBytes(damaged.data(), damaged.size()); }), wiInconsistentBlobSize);
        EXPECT_EQ(target.Max(), 9);
        EXPECT_EQ(BitsOf(target), std::vector<std::int32_t>{4});
    }
}

TEST(StBitsStream, GoesThroughAStream) {
    TStBits bits(300);
    SetAll(bits, {2, 299});
    platform::TMemoryStream stream;
    bits.StoreToStream(stream);
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(bits.StreamSize()));
    // Storing leaves the position behind the written bytes, so loading needs it set back to the
    // start.
    stream.SetPosition(0);
    TStBits loaded(1);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Max(), 300);
    EXPECT_EQ(BitsOf(loaded), (std::vector<std::int32_t>{2, 299}));

    platform::TMemoryStream empty;
    // A stream with nothing to read gets the same error as a damaged one, and the set loaded
    // before stays intact.
    EXPECT_EQ(ContainerCode([&] { loaded.LoadFromStream(empty); }), wiInconsistentBlobSize);
    EXPECT_EQ(loaded.Max(), 300);
}

TEST(WordIndexErrors, EveryMessageCarriesItsNumber) {
    EXPECT_STREQ(WordIndexMessage(30464), "General error");
    EXPECT_STREQ(WordIndexMessage(30466), "Inconsistent Blob size");
    EXPECT_STREQ(WordIndexMessage(30492), "Decompress buffer too small");
    EXPECT_STREQ(WordIndexMessage(30505), "DataSet does not contain IndexFieldName");
    // A number without a message of its own falls back to the general text.
    EXPECT_STREQ(WordIndexMessage(12), "General error");
    const EExpression e(wiMissingQuote);
    EXPECT_EQ(e.ErrorCode(), 30497);
    EXPECT_EQ(e.Message(), "Missing quote");
}

}  // namespace
}  // namespace search
