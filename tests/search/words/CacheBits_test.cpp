// The word dictionary and the word cache: lookups with move-to-front, insertion after a failed
// lookup, growth, iteration that releases nodes, bit changes on plain and packed entries, and
// the memory accounting the memory limit relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <random>
#include <set>

#include "tests/search/support/BitsTestSupport.h"
#include "search/words/CacheBits.h"

namespace search {
namespace {

using testing::BitsOf;
using testing::ContainerCode;
using testing::SetAll;

// Checks the chained hash table of names first and then the cache that keeps a block of bits
// behind each name. Both follow one protocol: a failed Find remembers where the name belongs, and
// InsertFound or AddEntry then adds it there. The cache works through a separate bit list that may
// be attached to the current entry's memory, so tests detach it before reusing it for something
// else. Blocks change between plain, packed and growing forms, and the expected memory figures
// follow from each form's header and rounding up to 16 bytes.
std::vector<std::string> Order(TwiDictionary& d) {
    std::vector<std::string> names;
    d.Iterate([&](TwiDictionary&, TwiDictNode& n) {
        names.push_back(n.Name());
        return true;
    });
    return names;
}

TEST(TwiDictionary, HashRotatesEachByteByItsPosition) {
    EXPECT_EQ(TwiDictionary::HashOf(""), 0u);
    EXPECT_EQ(TwiDictionary::HashOf("A"), 65u);
    // Position 1 rotates by one: 66 becomes 132, and 65 xor 132 is 197.
    EXPECT_EQ(TwiDictionary::HashOf("AB"), 65u ^ (66u << 1));
    // Position 32 rotates by 0 again; position 31 wraps the top bit around.
    std::string name(33, '\0');
    name[31] = '\x03';
    name[32] = '\x01';
    // 03 rotated by 31 gives the top bit and bit 0; the 01 at position 32 cancels bit 0, so the
    // hash is 80000000 in hex.
    EXPECT_EQ(TwiDictionary::HashOf(name), 0x80000001u ^ 1u);
}

TEST(TwiDictionary, FindMovesTheNodeToTheFrontOfItsChain) {
    // One chain holds every name, so Order shows that chain from front to back, the newest node
    // first.
    TwiDictionary d(1);
    d.Add("A", 1);
    d.Add("B", 2);
    d.Add("C", 3);
    EXPECT_EQ(Order(d), (std::vector<std::string>{"C", "B", "A"}));
    TNodeData data = 0;
    ASSERT_TRUE(d.Find("A", data));
    EXPECT_EQ(data, 1u);
    EXPECT_EQ(d.CurrentNode()->Name(), "A");
    EXPECT_EQ(Order(d), (std::vector<std::string>{"A", "C", "B"}));
    ASSERT_TRUE(d.Find("A", data));
    EXPECT_EQ(Order(d), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_TRUE(d.Exists("B", data));
    EXPECT_EQ(Order(d), (std::vector<std::string>{"A", "C", "B"})) << "Exists moves nothing";
    EXPECT_FALSE(d.Find("a", data)) << "names compare case-sensitively";
    // A failed Find leaves no current node, so nothing can be changed by mistake through the
    // earlier one.
    EXPECT_EQ(d.CurrentNode(), nullptr);
}

TEST(TwiDictionary, InsertFoundAddsOnlyAfterAFailedFind) {
    TwiDictionary d(7);
    TNodeData data = 0;
    EXPECT_FALSE(d.Find("WATER", data));
    TwiDictNode& node = d.InsertFound("WATER", 5);
    EXPECT_EQ(d.CurrentNode(), &node);
    ASSERT_TRUE(d.Find("WATER", data));
    // The last Find succeeded, so there is no remembered place to insert at and the name counts as
    // a duplicate.
    EXPECT_EQ(ContainerCode([&] { d.InsertFound("WATER", 6); }), stscDupNode);
    EXPECT_EQ(ContainerCode([&] { d.Add("WATER", 6); }), stscDupNode);
    EXPECT_EQ(d.Count(), 1);
    d.SetCurrentData("WATER", 9);
    EXPECT_TRUE(d.Exists("WATER", data));
    EXPECT_EQ(data, 9u);
}

TEST(TwiDictionary, GrowsWhileANodeIsCurrent) {
    // Two chains at the start and three more at each growth: the size goes 2, 5, 8 as the count
    // reaches 2 and then 5.
    TwiDictionary d(2, 3);
    TNodeData data = 0;
    for (const char* name : {"ONE", "TWO"}) {
        ASSERT_FALSE(d.Find(name, data));
        d.InsertFound(name, 1);
    }
    EXPECT_EQ(d.HashSize(), 5);  // the count reached the hash size
    ASSERT_EQ(d.CurrentNode()->Name(), "TWO");
    // AddGrowing may rehash but leaves the current node alone, unlike InsertFound, which makes its
    // new node current.
    d.AddGrowing("THREE", 3);
    d.AddGrowing("FOUR", 4);
    d.AddGrowing("FIVE", 5);
    d.AddGrowing("SIX", 6);
    EXPECT_EQ(d.HashSize(), 8);
    // The current node survived both rehashes and can still be changed and found.
    ASSERT_NE(d.CurrentNode(), nullptr);
    EXPECT_EQ(d.CurrentNode()->Name(), "TWO");
    d.SetCurrentData("TWO", 22);
    EXPECT_TRUE(d.Delete("TWO"));
    // Deleting the current node must clear it, or CurrentNode would point to freed memory.
    EXPECT_EQ(d.CurrentNode(), nullptr);
    for (const char* name : {"ONE", "THREE", "FOUR", "FIVE", "SIX"}) EXPECT_TRUE(d.Find(name, data)) << name;
    EXPECT_EQ(d.Count(), 5);
}

TEST(TwiDictionary, AHashSizeBelowOneIsOne) {
    TwiDictionary small(0);
    EXPECT_EQ(small.HashSize(), 1);
    small.Add("X", 1);
    small.Add("Y", 2);
    EXPECT_EQ(small.Count(), 2);
}

TEST(TwiDictionary, IterateMayDeleteTheNodeItVisits) {
    TwiDictionary d(3);
    for (int i = 0; i < 20; ++i) d.Add("W" + std::to_string(i), static_cast<TNodeData>(i));
    int visited = 0;
    // The visited node may be gone when the callback returns, so Iterate cannot read its successor
    // from it afterwards. The 20 visits show that no node is skipped or met twice.
    d.Iterate([&](TwiDictionary& owner, TwiDictNode& node) {
        ++visited;
        if (node.Data() % 2 == 0) owner.Delete(node.Name());
        return true;
    });
    EXPECT_EQ(visited, 20);
    EXPECT_EQ(d.Count(), 10);
    // Returning false ends the walk, and Iterate answers the node it stopped at. W7 has odd data
    // and so survived the deletions.
    TwiDictNode* stop = d.Iterate([](TwiDictionary&, TwiDictNode& node) { return node.Name() != "W7"; });
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->Name(), "W7");
}

// Every upper-case word of three letters; short words of letters are what a word cache holds most.
std::vector<std::string> ThreeLetterWords() {
    std::vector<std::string> words;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            for (char c = 'A'; c <= 'Z'; ++c) words.push_back({a, b, c});
    return words;
}

TEST(TwiDictionary, SpreadHashingGivesShortWordsDistinctValues) {
    std::set<std::uint32_t> rotated, spread;
    const std::vector<std::string> words = ThreeLetterWords();
    for (const std::string& w : words) {
        rotated.insert(TwiDictionary::HashOf(w));
        spread.insert(TwiDictionary::SpreadHashOf(w));
    }
    // A capital letter takes 7 bits; shifted by 0, 1 and 2 places, three of them fit into 9 bits,
    // which allows at most 512 values.
    EXPECT_LT(rotated.size(), 1000u);  // the rotated bytes overlap: few values, long chains
    // There are 26 x 26 x 26 = 17576 words. Evenly spread over 32 bits they would hardly ever
    // collide, so a loss of ten is already generous.
    EXPECT_GE(spread.size(), words.size() - 10);
    // The length counts: names that differ only by trailing zero bytes differ.
    EXPECT_NE(TwiDictionary::SpreadHashOf(std::string_view("AB", 2)), TwiDictionary::SpreadHashOf(std::string_view("AB\0", 3)));
    EXPECT_NE(TwiDictionary::SpreadHashOf(""), TwiDictionary::SpreadHashOf(std::string_view("\0", 1)));
}

TEST(TwiDictionary, ASpreadTableKeepsEveryNodeThroughGrowthAndDeletes) {
    TwiDictionary d(8, 8, THashing::Spread);
    const std::vector<std::string> words = ThreeLetterWords();
    TNodeData data = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        ASSERT_FALSE(d.Find(words[i], data));
        d.InsertFound(words[i], i + 1);
        // Setting the increment to the present size doubles the table at each growth, from 8 to
        // 32768 in 12 rehashes. With the fixed step of 8 it would take about 2200.
        d.SetGrowthIncrement(d.HashSize());
    }
    EXPECT_EQ(d.Count(), static_cast<std::int32_t>(words.size()));
    EXPECT_GE(d.HashSize(), d.Count());
    // Longer names take the eight-byte steps.
    d.Add("ABCDEFGHIJKLMNOPQ", 1);
    // Both names have 17 letters: two steps of eight bytes are equal, and just the byte left over
    // differs.
    d.Add("ABCDEFGHIJKLMNOPR", 2);
    EXPECT_TRUE(d.Exists("ABCDEFGHIJKLMNOPR", data));
    EXPECT_EQ(data, 2u);
    EXPECT_EQ(ContainerCode([&] { d.Add("ABCDEFGHIJKLMNOPQ", 3); }), stscDupNode);
    // Deletes the words at even positions, so a word must be found below exactly when its index is
    // odd.
    for (std::size_t i = 0; i < words.size(); i += 2) ASSERT_TRUE(d.Delete(words[i])) << words[i];
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool found = d.Find(words[i], data);
        ASSERT_EQ(found, i % 2 == 1) << words[i];
        if (found) {
            EXPECT_EQ(data, i + 1);
        }
    }
    const std::vector<std::string> left = Order(d);
    // Half of the words, 8788, and the two long names.
    EXPECT_EQ(left.size(), words.size() / 2 + 2);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()).size(), left.size()) << "each node visited once";
}

// ---- the cache ----

class CacheFixture : public ::testing::Test {
protected:
    // Max 99 means bits 0 to 99 in 13 bytes. The list is declared first because packBuffer takes
    // its size from it and the cache keeps a pointer to it.
    TwiBits work{99};
    TCacheBits cache{8};
    std::vector<std::uint8_t> packBuffer = std::vector<std::uint8_t>(work.PackBufferSize());

    CacheFixture() { cache.SetWorkBits(&work); }
    // The cache does not free blocks still in use when it is destroyed; it reports them on
    // std::clog, so they are released here first.
    ~CacheFixture() override { cache.ReleaseAll(); }

    // Adds name with the given bits and value; the node becomes current.
    TwiDictNode* Add(const std::string& name, const std::vector<std::int32_t>& bits, std::int32_t value) {
        // Without detaching, Clear would wipe the bits of the entry the list is still attached to.
        work.Detach();
        work.Clear();
        SetAll(work, bits);
        TNodeData data = 0;
        // The failed Find is needed: AddEntry puts the name where that search ended.
        EXPECT_FALSE(cache.Find(name, data));
        cache.AddEntry(name, value);
        return cache.CurrentNode();
    }
    // A node's data is the address of its block, or 0 for a word without one. The entry's value is
    // at offset 4 in the plain, packed and growing forms alike.
    const std::uint8_t* Block(TwiDictNode* node) { return reinterpret_cast<const std::uint8_t*>(node->Data()); }
};

TEST_F(CacheFixture, AddEntryAfterASuccessfulFindRaises54AndAllocatesNothing) {
    Add("DREAM", {1}, 1);
    TNodeData data = 0;
    ASSERT_TRUE(cache.Find("DREAM", data));
    const auto inUse = cache.MemoryInUse();
    EXPECT_EQ(ContainerCode([&] { cache.AddEntry("DREAM", 2); }), stscDupNode);
    // The duplicate has to be noticed before a block is allocated, otherwise that block would
    // belong to no node.
    EXPECT_EQ(cache.MemoryInUse(), inUse);
    EXPECT_EQ(cache.Count(), 1);
}

TEST_F(CacheFixture, PlainEntriesChangeInPlace) {
    TwiDictNode* node = Add("SEA", {3, 4}, 10);
    EXPECT_EQ(cache.MemoryInUse(), 32);  // 13 bytes of bits + 12, rounded up to 16
    cache.ChangeBit(50, true, 11);
    cache.ChangeBit(3, false, 12);
    EXPECT_TRUE(work.Attached());
    // Two bits, plus bit 50, minus bit 3: the stored count follows each change without a recount
    // by the caller.
    EXPECT_EQ(engine::ReadI32(Block(node)), 2);
    EXPECT_EQ(engine::ReadI32(Block(node) + 4), 12);
    // Detaching and loading again proves that the changes reached the entry and not just the
    // working list.
    work.Detach();
    cache.SetCurrent(node);
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{4, 50}));
}

TEST_F(CacheFixture, PackedEntryIsPlainAgainAfterChangeBit) {
    TwiDictNode* node = Add("BOAT", {10, 20, 30, 40, 90}, 7);
    cache.PackEntry(node, packBuffer.data(), packBuffer.size());
    // Packing replaces the block, so a list still attached would point into released memory.
    EXPECT_FALSE(work.Attached());
    ASSERT_TRUE(TCacheBits::IsPacked(Block(node)));
    EXPECT_EQ(engine::ReadI32(Block(node) + 4), 7) << "the entry's value moves into the packed form";
    EXPECT_EQ(cache.MemoryInUse(), 48);  // 24 + 12 coded bytes = 36 -> 48

    cache.SetCurrent(node);
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{10, 20, 30, 40, 90}));
    // A packed block cannot be changed in place. The change leaves a new plain block with the new
    // value, and the memory falls from 48 back to 32 bytes.
    cache.ChangeBit(11, true, 8);
    ASSERT_FALSE(TCacheBits::IsPacked(Block(node)));
    EXPECT_EQ(engine::ReadI32(Block(node) + 4), 8);
    EXPECT_EQ(cache.MemoryInUse(), 32);
    cache.LoadCurrent();
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{10, 11, 20, 30, 40, 90}));
}

// A plain list packed into the growing form keeps its bits and value, grows at its end by a few
// coded bytes, changes anywhere else too, and writes exactly the packed form of its bits.
TEST_F(CacheFixture, AListPackedToGrowingKeepsItsBitsAndGrowsWithoutUnpacking) {
    TwiDictNode* node = Add("RIVER", {3, 9, 10}, 5);
    // Bit 3 makes byte 0 equal to 08, and bits 9 and 10 make byte 1 equal to 06; these two are the
    // coded bytes.
    cache.PackToGrowing(node);
    EXPECT_FALSE(work.Attached());
    EXPECT_EQ(engine::ReadI32(Block(node)), 3);
    EXPECT_EQ(engine::ReadI32(Block(node) + 4), 5);
    EXPECT_EQ(engine::ReadI32(Block(node) + 8), -1) << "the mark of the growing form";
    EXPECT_EQ(cache.MemoryInUse(), 48);  // 32-byte header + 2 coded bytes (08 06), rounded up
    // Compares the entry in two ways: loaded into the working list, and written by StorePacked,
    // whose bytes must equal those of an ordinary list with the same bits.
    auto expect = [&](const std::vector<std::int32_t>& bits) {
        cache.SetCurrent(node);
        EXPECT_EQ(BitsOf(work), bits);
        // Written as the words table stores it: the same bytes as the list packed from a set.
        TwiBits reference(99);
        SetAll(reference, bits);
        std::vector<std::uint8_t> expected(reference.PackBufferSize()), scratch;
        const std::int32_t size = reference.Pack(expected.data(), expected.size(), 0);
        // Starts at a value no list can have, so the check below shows that StorePacked sets it
        // even for an empty list.
        std::int32_t count = -1;
        const std::int32_t stored = cache.StorePacked(*node, packBuffer.data(), packBuffer.size(), scratch, count);
        EXPECT_EQ(count, static_cast<std::int32_t>(bits.size()));
        EXPECT_EQ(testing::Hex(packBuffer.data(), static_cast<std::size_t>(stored)),
                  testing::Hex(expected.data(), static_cast<std::size_t>(size)));
    };
    expect({3, 9, 10});
    cache.ChangeBit(95, true, 6);  // beyond the last: 00 09 (nine empty bytes), then 80
    EXPECT_EQ(engine::ReadI32(Block(node) + 4), 6);
    EXPECT_EQ(cache.MemoryInUse(), 48) << "three coded bytes more fit the block";
    expect({3, 9, 10, 95});
    // The three changes turn byte 11 from 80 to C0, byte 0 from 08 to 0A and byte 1 from 06 to 04.
    // Each touches a byte that is already coded, so no run of empty bytes has to be split.
    cache.ChangeBit(94, true, 7);  // into the last byte
    cache.ChangeBit(1, true, 8);   // before the first
    cache.ChangeBit(9, false, 9);
    expect({1, 3, 10, 94, 95});
    // Twelve bits from 11 to 88 land mostly inside the run of empty bytes, which must be split
    // again and again.
    for (std::int32_t bit = 11; bit < 94; bit += 7) cache.ChangeBit(bit, true, 10);
    expect({1, 3, 10, 11, 18, 25, 32, 39, 46, 53, 60, 67, 74, 81, 88, 94, 95});
    for (std::int32_t bit : {1, 3, 10, 11, 18, 25, 32, 39, 46, 53, 60, 67, 74, 81, 88, 94, 95})
        cache.ChangeBit(bit, false, 11);
    expect({});
    // An emptied list must still accept a first bit.
    cache.ChangeBit(42, true, 12);
    expect({42});
    EXPECT_EQ(ContainerCode([&] { cache.ChangeBit(-1, true, 13); }), wiInvalidParameter);
    // A bit beyond the working list's Max does not load.
    cache.ChangeBit(200, true, 14);
    // The growing entry itself takes bit 200; loading is what fails, as the working list ends at
    // 99.
    EXPECT_EQ(ContainerCode([&] { cache.LoadCurrent(); }), wiDecompressBufferTooSmall);
}

// A growing list that grew past its block doubles it; packed again, it gives the room back and
// keeps every bit.
TEST(GrowingCache, AListThatGrewPastItsBlockDoublesItAndPackingGivesTheRoomBack) {
    TwiBits work(999);
    TCacheBits cache(8);
    cache.SetWorkBits(&work);
    std::vector<std::uint8_t> packBuffer(work.PackBufferSize());
    work.SetBit(0);
    TNodeData data = 0;
    ASSERT_FALSE(cache.Find("TIDE", data));
    cache.AddEntry("TIDE", 1);
    TwiDictNode* node = cache.CurrentNode();
    cache.PackToGrowing(node);
    EXPECT_EQ(cache.MemoryInUse(), 48);  // 32-byte header + the coded byte 01
    // Every second byte: three coded bytes a bit (00 01, then the byte).
    std::vector<std::int32_t> bits{0};
    // Bits 16 to 544 are 34 bits, each the lowest of its byte with one empty byte before it.
    for (std::int32_t bit = 16; bit < 560; bit += 16) {
        cache.ChangeBit(bit, true, bit);
        bits.push_back(bit);
        // At bit 80 the list has 1 + 5 x 3 = 16 coded bytes, which fill the 48-byte block together
        // with the header. Bit 96 brings it to 32 + 19 = 51 bytes.
        if (bit == 96) {
            EXPECT_EQ(cache.MemoryInUse(), 64) << "19 coded bytes: the block doubled";
        }
    }
    EXPECT_EQ(cache.MemoryInUse(), 256) << "1 + 34 x 3 = 103 coded bytes, in a block doubled to 256";
    // Here PackEntry trims the block and keeps the growing form: 144 bytes fit the 32-byte header,
    // while the 24-byte header of the packed form would give 128.
    cache.PackEntry(node, packBuffer.data(), packBuffer.size());
    EXPECT_EQ(cache.MemoryInUse(), 144) << "32 + 103 bytes, rounded up to 16";
    // The loop passed each bit number as the value too, so the last one, 544, must have moved into
    // the trimmed block.
    EXPECT_EQ(engine::ReadI32(reinterpret_cast<const std::uint8_t*>(node->Data()) + 4), 544);
    cache.SetCurrent(node);
    EXPECT_EQ(BitsOf(work), bits);
    cache.ReleaseAll();
    EXPECT_EQ(cache.MemoryInUse(), 0);
}

// A list started in the growing form is, byte for byte, the one-bit plain list packed to it, for
// bits at either end of a byte; it grows on as that one does.
TEST_F(CacheFixture, AGrowingEntryStartsAsThePlainOnePackedToGrowing) {
    // Bits 0 and 7 are the two ends of the first byte, 8 starts the second, and 98 lies behind a
    // run of empty bytes.
    for (std::int32_t bit : {0, 7, 8, 98}) {
        SCOPED_TRACE(bit);
        TwiDictNode* plain = Add("PLAIN", {bit}, 3);
        cache.PackToGrowing(plain);
        const auto inUse = cache.MemoryInUse();
        TNodeData data = 0;
        ASSERT_FALSE(cache.Find("GROWING", data));
        cache.AddGrowingEntry("GROWING", bit, 3);
        TwiDictNode* growing = cache.CurrentNode();
        ASSERT_EQ(growing->Name(), "GROWING");
        EXPECT_EQ(cache.MemoryInUse() - inUse, 48);
        // Compares whole blocks, so the unused room behind the coded bytes has to match as well.
        EXPECT_EQ(testing::Hex(Block(growing), 48), testing::Hex(Block(plain), 48));
        // Bit 98 is already set in the last round, so there is nothing to grow.
        if (bit < 98) {
            cache.ChangeBit(98, true, 4);
            // The new entry is current after AddGrowingEntry; the plain one must be selected
            // before its own change.
            cache.SetCurrent(plain);
            cache.ChangeBit(98, true, 4);
            EXPECT_EQ(testing::Hex(Block(growing), 48), testing::Hex(Block(plain), 48));
        }
        // ReleaseAll drops the words along with their blocks; otherwise the next round's Find
        // would succeed and nothing could be added.
        cache.ReleaseAll();
        EXPECT_EQ(cache.MemoryInUse(), 0);
    }
    // After a successful Find, or with a negative bit, nothing is added or allocated.
    Add("DREAM", {1}, 1);
    TNodeData data = 0;
    ASSERT_TRUE(cache.Find("DREAM", data));
    const auto inUse = cache.MemoryInUse();
    EXPECT_EQ(ContainerCode([&] { cache.AddGrowingEntry("DREAM", 2, 2); }), stscDupNode);
    ASSERT_FALSE(cache.Find("NIGHT", data));
    // A failed Find went before, so it is the negative bit alone that is refused here.
    EXPECT_EQ(ContainerCode([&] { cache.AddGrowingEntry("NIGHT", -1, 2); }), wiInvalidParameter);
    EXPECT_EQ(cache.MemoryInUse(), inUse);
    EXPECT_EQ(cache.Count(), 1);
}

TEST_F(CacheFixture, EmptyAndOmittedEntries) {
    TwiDictNode* empty = Add("EMPTY", {}, 1);
    cache.PackEntry(empty, packBuffer.data(), packBuffer.size());
    EXPECT_FALSE(TCacheBits::IsPacked(Block(empty))) << "an empty list packed would read as plain";
    cache.SetCurrent(empty);
    EXPECT_EQ(work.Count(), 0);

    TNodeData data = 0;
    ASSERT_FALSE(cache.Find("THE", data));
    cache.InsertFound("THE", 0);  // an omitted word
    work.Detach();
    // Leaves a stale bit in the working list, so that an empty result below proves the load
    // cleared it.
    work.SetBit(1);
    cache.LoadCurrent();
    EXPECT_EQ(work.Count(), 0) << "an omitted word loads as an empty list";
    // An omitted word has data 0 and no block, so there is nothing to change or pack.
    EXPECT_EQ(ContainerCode([&] { cache.ChangeBit(1, true, 0); }), wiInvalidParameter);
    EXPECT_EQ(ContainerCode([&] { cache.PackEntry(cache.CurrentNode(), packBuffer.data(), packBuffer.size()); }),
              wiInvalidParameter);
    EXPECT_EQ(ContainerCode([&] { cache.PackEntry(empty, nullptr, 0); }), wiInvalidParameter);
    EXPECT_FALSE(cache.Find("NOWHERE", data));
    // After a failed Find there is no current entry, which is a different error from a current
    // entry without a block.
    EXPECT_EQ(ContainerCode([&] { cache.LoadCurrent(); }), wiInvalidCacheAddress);
    EXPECT_EQ(ContainerCode([&] { cache.ReleaseCurrent(); }), wiInvalidCacheAddress);
}

TEST_F(CacheFixture, ReleasingTheCurrentEntryKeepsTheWord) {
    Add("SKY", {1, 2}, 1);
    cache.ReleaseCurrent();
    EXPECT_EQ(cache.MemoryInUse(), 0);
    // Starts at 1 so that the 0 read below must come from the node. The word stays in the
    // dictionary, now without a block.
    TNodeData data = 1;
    ASSERT_TRUE(cache.Find("SKY", data));
    EXPECT_EQ(data, 0u);
}

TEST_F(CacheFixture, IterateMayReleaseAndDeleteItsNode) {
    for (int i = 0; i < 30; ++i) Add("W" + std::to_string(i), {i}, i);
    cache.Iterate([this](TwiDictionary& owner, TwiDictNode& node) {
        if (engine::ReadI32(Block(&node) + 4) % 3 == 0) {
            // The block goes before the node, because the node holds its address and Delete does
            // not free it.
            cache.ReleaseEntry(node.Data());
            owner.Delete(node.Name());
        }
        return true;
    });
    EXPECT_EQ(cache.Count(), 20);
    // Each entry left takes 12 + 13 bytes, rounded up to 32.
    EXPECT_EQ(cache.MemoryInUse(), 20 * 32);
}

TEST(CacheMemory, AltMemMgrReusesBlocksBySizeClass) {
    TCacheBits cache(4);
    cache.SetAltMemMgr(true);
    std::uint8_t* keep = cache.Alloc(100);
    std::uint8_t* block = cache.Alloc(40);
    const auto inUse = cache.MemoryInUse();
    // Fills the whole rounded block, 48 bytes for a request of 40, so that reuse has something to
    // clear.
    std::memset(block, 0xAB, 48);
    std::uint8_t* freed = block;
    cache.Release(block, 40);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(cache.FreeListMemory(), 48);
    // 33 also rounds to 48, so it takes the freed block, which must come back zeroed.
    std::uint8_t* again = cache.Alloc(33);
    EXPECT_EQ(again, freed);
    EXPECT_EQ(std::vector<std::uint8_t>(again, again + 48), std::vector<std::uint8_t>(48, 0));
    EXPECT_EQ(cache.MemoryInUse(), inUse);
    EXPECT_EQ(cache.FreeListMemory(), 0);

    // Large blocks are reused by their exact size.
    std::uint8_t* large = cache.Alloc(1000);
    std::uint8_t* largeAddress = large;
    // 1000 rounds to 1008, and the block waits in the chains under that size.
    cache.Release(large, 1000);
    std::uint8_t* other = cache.Alloc(1020);  // rounds to 1024, not 1008
    EXPECT_NE(other, largeAddress);
    std::uint8_t* same = cache.Alloc(1008);
    EXPECT_EQ(same, largeAddress);

    cache.Release(again, 33);
    cache.Release(other, 1020);
    EXPECT_GT(cache.FreeListMemory(), 0);
    const auto stillInUse = cache.MemoryInUse();
    // Turning the chains off gives their memory back but leaves live blocks counted; they can
    // still be released afterwards, as the next lines do.
    cache.SetAltMemMgr(false);
    EXPECT_EQ(cache.FreeListMemory(), 0);
    EXPECT_EQ(cache.MemoryInUse(), stillInUse);
    cache.Release(same, 1008);
    cache.Release(keep, 100);
    EXPECT_EQ(cache.MemoryInUse(), 0);
}

TEST(CacheMemory, CountersFollowARandomSequence) {
    const unsigned seed = 1312;
    std::printf("seed %u\n", seed);
    // Sizes on both sides of the largest block a slab gives; each live block holds a tag of its
    // own, so a block handed out twice or overlapping another shows.
    struct TMode {
        bool Alt;
        bool Slabs;
    };
    for (const TMode mode : {TMode{false, false}, TMode{true, false}, TMode{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "alt " << mode.Alt << " slabs " << mode.Slabs);
        const bool alt = mode.Alt;
        // Seeded again for each mode, so the three modes go through the same allocations and
        // releases.
        std::mt19937 random(seed);
        TCacheBits cache(4);
        cache.SetAltMemMgr(alt);
        if (mode.Slabs) cache.UseSlabs();
        struct TLive {
            std::uint8_t* Block;
            std::int32_t Size;
            std::uint8_t Tag;
        };
        std::vector<TLive> live;
        // A model of the chains: together with inUse, freeList and peak it predicts every counter
        // of the cache.
        std::map<std::int32_t, int> freeBlocks;  // rounded size -> blocks in the chains
        std::int64_t inUse = 0;
        std::int64_t freeList = 0;
        std::int64_t peak = 0;
        const auto release = [&](std::size_t at) {
            const TLive gone = live[at];
            // The entry is erased before its bytes are checked. A failed check leaves just this
            // lambda, and the closing loop still comes to an end because the list has become
            // shorter.
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            for (std::int32_t i = 0; i < gone.Size; ++i) ASSERT_EQ(gone.Block[i], gone.Tag) << "byte " << i;
            std::uint8_t* block = gone.Block;
            cache.Release(block, gone.Size);
            const std::int32_t rounded = TCacheBits::RoundedSize(gone.Size);
            inUse -= rounded;
            // Asks the cache and not alt: after the chains are switched off at the end, released
            // blocks no longer count as free-list memory.
            if (cache.AltMemMgr()) {
                ++freeBlocks[rounded];
                freeList += rounded;
            }
        };
        for (int step = 0; step < 3000; ++step) {
            // Three steps in five allocate, so about 600 blocks are live by the end.
            if (live.empty() || random() % 5 < 3) {
                const std::int32_t size = 1 + static_cast<std::int32_t>(random() % 2400);
                const std::int32_t rounded = TCacheBits::RoundedSize(size);
                std::uint8_t* block = cache.Alloc(size);
                // Checks the rounded size, so reused blocks must be cleared beyond the bytes asked
                // for.
                ASSERT_EQ(std::count(block, block + rounded, 0), rounded);
                // Tags run from 1 to 255 and are never 0, so a block cleared while still in use is
                // noticed.
                const auto tag = static_cast<std::uint8_t>(1 + step % 255);
                std::memset(block, tag, static_cast<std::size_t>(size));
                live.push_back({block, size, tag});
                inUse += rounded;
                if (alt && freeBlocks[rounded] > 0) {
                    --freeBlocks[rounded];
                    freeList -= rounded;
                }
            } else {
                release(random() % live.size());
            }
            // The peak includes freed blocks waiting in the chains, since that memory is still
            // held.
            peak = std::max(peak, inUse + freeList);
            ASSERT_EQ(cache.MemoryInUse(), inUse) << "step " << step;
            ASSERT_EQ(cache.FreeListMemory(), freeList) << "step " << step;
            ASSERT_EQ(cache.PeakMemory(), peak) << "step " << step;
        }
        // The rest goes after the chains are given back, as the build writes its words.
        cache.SetAltMemMgr(false);
        freeList = 0;
        EXPECT_EQ(cache.FreeListMemory(), 0);
        while (!live.empty()) release(live.size() - 1);
        EXPECT_EQ(cache.MemoryInUse(), 0);
        EXPECT_EQ(cache.FreeListMemory(), 0);
    }
}

TEST(CacheMemory, FreeingWithMemoryInUseWritesADiagnostic) {
    std::ostringstream out;
    // The message is written by the cache's destructor, so std::clog is redirected around the
    // inner scope and restored before out goes away.
    std::streambuf* old = std::clog.rdbuf(out.rdbuf());
    std::uint8_t* block = nullptr;
    {
        TCacheBits cache(1);
        block = cache.Alloc(10);
    }
    std::clog.rdbuf(old);
    ::operator delete(block);  // the owner's block, which it failed to release
    EXPECT_NE(out.str().find("16 bytes still in use"), std::string::npos) << out.str();
}

TEST(DynamicCache, EntriesFollowTheGrowingList) {
    TwiBits work(7);
    TDynamicCacheBits cache(4);
    cache.SetWorkBits(&work);
    SetAll(work, {0, 3, 7});
    TNodeData data = 0;
    ASSERT_FALSE(cache.Find("OLD", data));
    cache.AddEntry("OLD", 1);
    TwiDictNode* node = cache.CurrentNode();
    // Max 7 needs one byte, so the plain entry has 12 + 1 = 13 bytes, rounded up to 16.
    EXPECT_EQ(cache.MemoryInUse(), 16);

    work.Detach();
    work.SetMax(99);
    work.SetBits();  // stale content of the working list must not leak into the entry
    // Selecting the entry resizes it to the list's 13 bytes: 12 + 13 = 25, rounded up to 32, with
    // the new bytes zero.
    cache.SetCurrent(node);
    EXPECT_EQ(work.ByteSize(), 13);
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{0, 3, 7}));
    EXPECT_EQ(cache.MemoryInUse(), 32);
    // Bit 99 did not exist when the entry was added; it fits now because the entry was resized.
    cache.ChangeBit(99, true, 2);
    work.Detach();
    cache.SetCurrent(node);
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{0, 3, 7, 99}));

    // Packing resizes too, and the packed list reads back under the larger list.
    work.Detach();
    work.SetMax(199);
    // The buffer is made after SetMax, as a size taken from the smaller list might not hold the
    // packed entry.
    std::vector<std::uint8_t> buffer(work.PackBufferSize());
    cache.PackEntry(node, buffer.data(), buffer.size());
    cache.SetCurrent(node);
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{0, 3, 7, 99}));
    cache.ReleaseAll();
    EXPECT_EQ(cache.MemoryInUse(), 0);
}

TEST(DynamicCache, AShrunkListDropsTheBitsBeyondIt) {
    TwiBits work(99);
    TDynamicCacheBits cache(4);
    cache.SetWorkBits(&work);
    SetAll(work, {1, 5, 60});
    TNodeData data = 0;
    ASSERT_FALSE(cache.Find("W", data));
    cache.AddEntry("W", 1);
    // Detached first, so that the new Max changes the working list and not an entry it may be
    // attached to.
    work.Detach();
    work.SetMax(9);
    cache.LoadCurrent();
    EXPECT_EQ(BitsOf(work), (std::vector<std::int32_t>{1, 5}));
    // The count must be taken again after the cut; the entry was stored with three bits, and 60
    // lies beyond Max 9.
    EXPECT_EQ(work.Count(), 2);
    cache.ReleaseAll();
}

}  // namespace
}  // namespace search
