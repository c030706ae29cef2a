// A compressed leaf's prefixes and bytes used, kept up to date by each change, against a count
// of the whole leaf: the page is stored as it stands and once more after counting afresh, and
// both images must be equal and load back.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/IndexPage.h"

using namespace engine;

namespace {

constexpr std::uint16_t kKeySize = 12;

std::vector<std::uint8_t> Key(const std::string& text) {
    std::vector<std::uint8_t> key(kKeySize, 0);
    for (std::size_t i = 0; i < text.size() && i < kKeySize; ++i) key[i] = static_cast<std::uint8_t>(text[i]);
    return key;
}

// A leaf holding the given keys in that order, records 1, 2, ...
void Fill(TPage& page, const std::vector<std::string>& keys) {
    page.SetPageType(kPageLeaf);
    for (std::size_t i = 0; i < keys.size(); ++i)
        page.InsertEntry(static_cast<int>(i), Key(keys[i]).data(), static_cast<std::uint32_t>(i + 1), 0);
}

std::vector<std::uint8_t> Stored(TPage& page) {
    std::vector<std::uint8_t> image(kIndexPageSize);
    page.Store(image.data());
    return image;
}

struct TCase {
    const char* name;
    std::function<void(TPage&, TPage&)> change;  // on the page (and a neighbour for moves)
};

TEST(IndexPage, PrefixesKeptByEachChangeEqualACountOfTheWholeLeaf) {
    const std::vector<std::string> start = {"apple", "applet", "apply", "banana", "band", "bandana", "can"};
    const std::vector<TCase> cases = {
        {"nothing changed", [](TPage&, TPage&) {}},
        {"insert first, sharing with the old first", [](TPage& p, TPage&) { p.InsertEntry(0, Key("app").data(), 90, 0); }},
        {"insert between two that share", [](TPage& p, TPage&) { p.InsertEntry(1, Key("applea").data(), 90, 0); }},
        {"insert last", [](TPage& p, TPage&) { p.InsertEntry(p.Count(), Key("candle").data(), 90, 0); }},
        {"insert a key equal to its neighbour", [](TPage& p, TPage&) { p.InsertEntry(4, Key("band").data(), 90, 0); }},
        {"delete first", [](TPage& p, TPage&) { p.DeleteEntry(0); }},
        {"delete between two that share more than with it",
         [](TPage& p, TPage&) { p.DeleteEntry(4); }},
        {"delete last", [](TPage& p, TPage&) { p.DeleteEntry(p.Count() - 1); }},
        {"delete every entry", [](TPage& p, TPage&) { while (p.Count() > 0) p.DeleteEntry(0); }},
        {"a key changed in place", [](TPage& p, TPage&) { p.SetKey(3, Key("bandit").data()); }},
        {"entries moved out to a neighbour",
         [](TPage& p, TPage& other) {
             other.SetPageType(kPageLeaf);
             other.TakeEntries(p, 4, 3, 0);
         }},
        {"entries moved in from a neighbour",
         [](TPage& p, TPage& other) {
             Fill(other, {"cat", "catalog", "cattle"});
             p.TakeEntries(other, 0, 3, p.Count());
         }},
        {"a root leaf becomes an inner root and a leaf again",
         [](TPage& p, TPage&) {
             p.SetPageType(kPageInnerRoot);
             p.SetKey(2, Key("applz").data());
             p.SetPageType(kPageLeafRoot);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPage page(nullptr, kKeySize, true);
        TPage other(nullptr, kKeySize, true);
        Fill(page, start);
        c.change(page, other);
        const std::vector<std::uint8_t> kept = Stored(page);
        page.RecalcPrefixes();
        EXPECT_EQ(kept, Stored(page));
        TPage loaded(nullptr, kKeySize, true);
        EXPECT_NO_THROW(loaded.Load(kept.data(), 0, 1u << 30));
        EXPECT_EQ(loaded.Count(), page.Count());
        EXPECT_EQ(loaded.BytesUsed(), page.BytesUsed());
        for (int i = 0; i < page.Count(); ++i)
            EXPECT_EQ(std::vector<std::uint8_t>(loaded.Key(i), loaded.Key(i) + kKeySize),
                      std::vector<std::uint8_t>(page.Key(i), page.Key(i) + kKeySize))
                << "entry " << i;
    }
}

// An inner page's slots carry no prefixes; when the page turns into a leaf (the last level of
// a tree collapsing into its root) its entries are counted when it is stored.
TEST(IndexPage, AnInnerPageTurnedLeafIsCountedWhenStored) {
    TPage page(nullptr, kKeySize, true);
    page.SetPageType(kPageInnerRoot);
    const std::vector<std::string> keys = {"north", "northern", "northwest", "south"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        page.InsertEntry(static_cast<int>(i), Key(keys[i]).data(), static_cast<std::uint32_t>(i + 1), 7);
    EXPECT_EQ(page.BytesUsed(), 0);
    page.SetPageType(kPageLeafRoot);
    const std::vector<std::uint8_t> image = Stored(page);
    // 4 whole entries less "north" that "northern" and "northwest" share with the key before.
    EXPECT_EQ(page.BytesUsed(), 4 * (kKeySize + 6) - 10);
    TPage loaded(nullptr, kKeySize, true);
    EXPECT_NO_THROW(loaded.Load(image.data(), 0, 1u << 30));
    EXPECT_EQ(loaded.BytesUsed(), page.BytesUsed());
}

// Two neighbouring keys share exactly as many bytes as they have alike from the first, on each
// side of eight bytes (the prefix is measured eight bytes at a time) and up to the whole key.
TEST(IndexPage, APrefixCountsTheBytesAKeySharesWithTheOneBefore) {
    struct TShared {
        const char* first;
        const char* second;
        int shared;
    };
    const std::vector<TShared> cases = {
        {"Xbcdefghijkl", "Ybcdefghijkl", 0},  {"abcdefgX", "abcdefgY", 7},
        {"abcdefghX", "abcdefghY", 8},        {"abcdefghiX", "abcdefghiY", 9},
        {"abcdefghijkX", "abcdefghijkY", 11}, {"abcdefghijkl", "abcdefghijkl", 12},
    };
    for (const TShared& c : cases) {
        SCOPED_TRACE(c.second);
        TPage page(nullptr, kKeySize, true);
        Fill(page, {c.first, c.second});
        EXPECT_EQ(page.BytesUsed(), 2 * (kKeySize + 6) - c.shared);
        page.RecalcPrefixes();
        EXPECT_EQ(page.BytesUsed(), 2 * (kKeySize + 6) - c.shared);
    }
}

}  // namespace
