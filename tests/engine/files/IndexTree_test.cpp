// The B+-tree under long random sequences of inserts and deletes, against a sorted model, with
// the invariant checker after every batch; keys, deletion errors and the locale order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyEncoding.h"
#include "tests/engine/support/IndexFixture.h"

using namespace engine;
using enginetest::ErrorCode;
using enginetest::IntKey;

namespace {

using TKey = std::vector<std::uint8_t>;

class IndexTreeTest : public enginetest::IndexFixture {};

// Keys with long shared prefixes: a few leading bytes from a small alphabet, a unique tail.
TKey RandomKey(std::mt19937& rng, std::uint16_t size, std::uint32_t unique) {
    TKey key(size, 0);
    std::uniform_int_distribution<int> small(0, 2);
    const std::size_t head = size > 4 ? size - 4u : 0u;
    const std::size_t varied = std::min<std::size_t>(head, 6);
    for (std::size_t i = 0; i < varied; ++i) key[i] = static_cast<std::uint8_t>('a' + small(rng));
    for (std::size_t i = varied; i < head; ++i) key[i] = 'x';  // shared by every key
    for (int i = 0; i < 4; ++i) key[head + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(unique >> (24 - 8 * i));
    return key;
}

// Key number unique of keys that all share their head, in the order of unique (keySize >= 4).
TKey AppendedKey(std::uint16_t size, std::uint32_t unique) {
    TKey key(size, 'x');
    for (int i = 0; i < 4; ++i) key[size - 4u + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(unique >> (24 - 8 * i));
    return key;
}

struct TreeCase {
    std::uint16_t keySize;
    bool compressed;
    bool descending;
    int operations;
    // Every insert lands after the last key of the index (IDs, a table filled in key order):
    // the splits at the end of the last page.
    bool appending = false;
};

class RandomTreeTest : public IndexTreeTest, public ::testing::WithParamInterface<TreeCase> {
protected:
    // The index holds the model's keys with their records, in its order, and checks out.
    template <typename Model>
    static void ExpectHolds(TIndexFile& file, const Model& model) {
        const auto check = enginetest::CheckIndex(file, 0);
        ASSERT_TRUE(check.Ok()) << check.Report();
        ASSERT_EQ(check.Keys.size(), model.size());
        std::size_t i = 0;
        for (const auto& [key, record] : model) {
            ASSERT_EQ(check.Keys[i], key) << "at " << i;
            ASSERT_EQ(check.Records[i], record) << "at " << i;
            ++i;
        }
        ASSERT_EQ(Problems(file), "");
    }
};

std::string TreeCaseName(const ::testing::TestParamInfo<TreeCase>& info) {
    return "Key" + std::to_string(info.param.keySize) + (info.param.compressed ? "Compressed" : "Plain") +
           (info.param.descending ? "Descending" : "") + (info.param.appending ? "Appending" : "");
}

TEST_P(RandomTreeTest, MatchesTheModel) {
    const TreeCase c = GetParam();
    const std::uint32_t seed = 20261214u + c.keySize * 7u + (c.compressed ? 1u : 0u) + (c.descending ? 2u : 0u) + (c.appending ? 4u : 0u);
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    auto file = Create();
    DefinePrimary(*file, c.keySize, c.compressed, c.descending);
    ASSERT_EQ(file->Compressed(), c.compressed);
    auto less = [&](const TKey& a, const TKey& b) { return CompareBytes(a.data(), b.data(), a.size(), c.descending) < 0; };
    std::map<TKey, std::uint32_t, decltype(less)> model(less);
    std::vector<TKey> present;
    std::uint32_t next = 1;
    auto verify = [&](const char* when) {
        SCOPED_TRACE(when);
        ExpectHolds(*file, model);
    };
    const int batch = std::max(c.operations / 12, 1);
    for (int op = 1; op <= c.operations; ++op) {
        // Grow for the first half, shrink for the second.
        const int insertPercent = op < c.operations / 2 ? 65 : 35;
        if (present.empty() || static_cast<int>(rng() % 100) < insertPercent) {
            // Appending: a shared head and a tail that follows the index's order.
            TKey key = c.appending ? AppendedKey(c.keySize, c.descending ? 0xFFFFFFFFu - next : next)
                                   : RandomKey(rng, c.keySize, next * 2654435761u);
            file->InsertKey(key.data(), next);
            model.emplace(key, next);
            present.push_back(key);
            ++next;
        } else {
            const std::size_t at = rng() % present.size();
            file->DeleteKey(present[at].data());
            model.erase(present[at]);
            present[at] = present.back();
            present.pop_back();
        }
        if (op % batch == 0) {
            verify("batch");
            if (::testing::Test::HasFatalFailure()) return;
            if (op % (batch * 3) == 0) {
                // Through the disk: written, forgotten, read back.
                Save(*file);
                file->InvalidatePages();
            }
        }
    }
    for (const TKey& key : present) file->DeleteKey(key.data());
    model.clear();
    verify("emptied");
    EXPECT_EQ(file->GetRootOffset(), 0u);
    std::vector<std::string> problems;
    EXPECT_EQ(enginetest::FreeChain(*file, 0, problems).size(), (file->GetEndOffset() - 4096) / 4096);
}

// Keys inserted and deleted in runs (DeleteKeys, InsertKeys): mostly neighbours in the index's
// order, as a mark given to a journal's entries brings them, sometimes scattered; each run must
// leave the tree as the same keys one by one would.
class RunsOfKeysTest : public RandomTreeTest {};

TEST_P(RunsOfKeysTest, MatchTheModel) {
    const TreeCase c = GetParam();
    const std::uint32_t seed = 20261216u + c.keySize * 7u + (c.compressed ? 1u : 0u) + (c.descending ? 2u : 0u);
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    auto file = Create();
    DefinePrimary(*file, c.keySize, c.compressed, c.descending);
    auto less = [&](const TKey& a, const TKey& b) { return CompareBytes(a.data(), b.data(), a.size(), c.descending) < 0; };
    std::map<TKey, std::uint32_t, decltype(less)> model(less);
    std::uint32_t next = 1;
    auto verify = [&] { ExpectHolds(*file, model); };
    // The keys lie a few bytes more than their size apart, as in a buffer of wider slots.
    const std::size_t stride = c.keySize + 3u;
    auto flat = [&](const std::vector<TKey>& keys) {
        std::vector<std::uint8_t> bytes(keys.size() * stride, 0xEE);
        for (std::size_t i = 0; i < keys.size(); ++i) std::memcpy(bytes.data() + i * stride, keys[i].data(), c.keySize);
        return bytes;
    };
    int done = 0;
    for (int round = 1; done < c.operations; ++round) {
        const std::size_t run = 1 + rng() % 60;
        const bool inOrder = rng() % 4 != 0;
        std::vector<TKey> keys;
        if (done < c.operations / 2 || model.size() < run) {
            for (std::size_t i = 0; i < run; ++i) keys.push_back(RandomKey(rng, c.keySize, (next + i) * 2654435761u));
            if (inOrder) std::sort(keys.begin(), keys.end(), less);
            std::vector<std::uint32_t> records;
            for (const TKey& key : keys) {
                records.push_back(next);
                model.emplace(key, next++);
            }
            file->InsertKeys(flat(keys).data(), stride, records.data(), keys.size());
        } else {
            // Neighbours from a random place on, or keys from anywhere.
            auto from = model.begin();
            std::advance(from, static_cast<long>(rng() % (model.size() - run + 1)));
            for (std::size_t i = 0; i < run; ++i) {
                if (inOrder) {
                    keys.push_back((from++)->first);
                } else {
                    auto any = model.begin();
                    std::advance(any, static_cast<long>(rng() % model.size()));
                    if (std::find(keys.begin(), keys.end(), any->first) == keys.end()) keys.push_back(any->first);
                }
            }
            file->DeleteKeys(flat(keys).data(), stride, keys.size());
            for (const TKey& key : keys) model.erase(key);
        }
        done += static_cast<int>(run);
        SCOPED_TRACE("round " + std::to_string(round));
        verify();
        if (::testing::Test::HasFatalFailure()) return;
        if (round % 7 == 0) {
            Save(*file);
            file->InvalidatePages();
        }
    }
    std::vector<TKey> rest;
    for (const auto& entry : model) rest.push_back(entry.first);
    file->DeleteKeys(flat(rest).data(), stride, rest.size());
    model.clear();
    verify();
    EXPECT_EQ(file->GetRootOffset(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Trees, RandomTreeTest,
                         ::testing::Values(TreeCase{4, false, true, 4000}, TreeCase{5, false, false, 6000},
                                           TreeCase{5, true, false, 6000}, TreeCase{8, true, false, 4000},
                                           TreeCase{9, false, true, 4000},
                                           TreeCase{16, false, false, 6000}, TreeCase{16, true, true, 6000},
                                           TreeCase{200, true, false, 3000}, TreeCase{200, false, true, 3000},
                                           TreeCase{1038, false, false, 600}, TreeCase{1038, true, false, 600},
                                           TreeCase{5, false, false, 6000, true}, TreeCase{16, true, false, 6000, true},
                                           TreeCase{16, false, true, 6000, true}, TreeCase{200, true, true, 3000, true},
                                           TreeCase{1038, false, false, 600, true}),
                         TreeCaseName);

INSTANTIATE_TEST_SUITE_P(Trees, RunsOfKeysTest,
                         ::testing::Values(TreeCase{5, false, false, 6000}, TreeCase{5, true, false, 6000},
                                           TreeCase{16, false, false, 6000}, TreeCase{16, true, true, 6000},
                                           TreeCase{200, true, false, 3000}, TreeCase{200, false, true, 3000},
                                           TreeCase{1038, false, false, 600}, TreeCase{1038, true, false, 600}),
                         TreeCaseName);

TEST_F(IndexTreeTest, DeleteReplaceAndDuplicates) {
    auto file = Create();
    DefinePrimary(*file, 8, false);
    for (std::uint32_t v = 10; v <= 50; v += 10) file->InsertKey(IntKey(v, 8).data(), v);
    EXPECT_EQ(ErrorCode([&] { file->DeleteKey(IntKey(15, 8).data()); }), kErrKeyNotFound);
    EXPECT_EQ(ErrorCode([&] { file->ReplaceKey(IntKey(15, 8).data(), IntKey(16, 8).data(), 1); }), kErrKeyNotFound);
    EXPECT_TRUE(file->FindExactKey(IntKey(30, 8).data()));
    EXPECT_FALSE(file->FindExactKey(IntKey(31, 8).data()));
    EXPECT_EQ(ErrorCode([&] { file->CheckDuplicateKey(IntKey(30, 8).data()); }), kErrDuplicateKey);
    EXPECT_EQ(ErrorCode([&] { file->CheckDuplicateKey(IntKey(31, 8).data()); }), 0);
    file->ReplaceKey(IntKey(30, 8).data(), IntKey(5, 8).data(), 99);
    const auto check = enginetest::CheckIndex(*file, 0);
    EXPECT_EQ(check.Records, (std::vector<std::uint32_t>{99, 10, 20, 40, 50}));
    // A run of keys stops at the first the index does not hold, the keys before it deleted,
    // as one by one.
    std::vector<std::uint8_t> run;
    for (std::uint32_t v : {10u, 20u, 25u, 40u}) {
        const TKey key = IntKey(v, 8);
        run.insert(run.end(), key.begin(), key.end());
    }
    EXPECT_EQ(ErrorCode([&] { file->DeleteKeys(run.data(), 8, 4); }), kErrKeyNotFound);
    EXPECT_EQ(enginetest::CheckIndex(*file, 0).Records, (std::vector<std::uint32_t>{99, 40, 50}));
    // A secondary index that is not unique takes equal keys without complaint.
    const std::uint16_t one[] = {2};
    file->AddSecondaryIndex("Loose", 8, 1, one, nullptr, false, false, false);
    file->InsertKey(IntKey(1, 8).data(), 1);
    EXPECT_EQ(ErrorCode([&] { file->CheckDuplicateKey(IntKey(1, 8).data()); }), 0);
}

// With the largest keys a page holds three entries and underflows only when empty. An emptied
// first page whose right neighbour is full takes an entry from it: the parent's entry for the
// page then holds the page's new first key.
TEST_F(IndexTreeTest, AnEmptiedFirstPageTakesItsNeighboursFirstKeyUp) {
    struct Case {
        const char* name;
        std::uint32_t inserted;  // 1 to inserted, ascending
        std::uint32_t deleted;   // 1 to deleted
    };
    for (const Case c : {Case{"two pages", 5, 2}, Case{"three pages", 6, 3}, Case{"three levels", 40, 3}}) {
        SCOPED_TRACE(c.name);
        auto file = Create();
        DefinePrimary(*file, 1038, false);
        for (std::uint32_t v = 1; v <= c.inserted; ++v) file->InsertKey(IntKey(v, 1038).data(), v);
        for (std::uint32_t v = 1; v <= c.deleted; ++v) file->DeleteKey(IntKey(v, 1038).data());
        EXPECT_EQ(Problems(*file), "");
        std::vector<std::uint32_t> left;
        for (std::uint32_t v = c.deleted + 1; v <= c.inserted; ++v) left.push_back(v);
        EXPECT_EQ(enginetest::CheckIndex(*file, 0).Records, left);
        EXPECT_FALSE(file->FindExactKey(IntKey(c.deleted, 1038).data()));
        EXPECT_TRUE(file->FindExactKey(IntKey(c.deleted + 1, 1038).data()));
    }
}

// Keys arriving at an index's end (ascending IDs) are looked for at the end first; keys that
// then arrive elsewhere, and searches for keys inside, above and below the run, still land where
// the order puts them. Deep trees (200-byte keys), plain and compressed, ascending and
// descending.
TEST_F(IndexTreeTest, KeysArrivingAtTheEndAndThenElsewhere) {
    struct Case {
        bool compressed;
        bool descending;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.compressed ? "compressed" : "plain") + (c.descending ? " descending" : ""));
        auto file = Create();
        DefinePrimary(*file, 200, c.compressed, c.descending);
        auto key = [](std::uint32_t v) { return IntKey(v, 200); };
        auto less = [&](std::uint32_t a, std::uint32_t b) { return c.descending ? a > b : a < b; };
        std::map<std::uint32_t, std::uint32_t, decltype(less)> model(less);
        auto insert = [&](std::uint32_t v) {
            file->InsertKey(key(v).data(), v);
            model.emplace(v, v);
        };
        // 10, 20, ... 4000 in the index's order: every insert lands behind the last key.
        for (std::uint32_t i = 1; i <= 400; ++i) insert(c.descending ? 4010 - 10 * i : 10 * i);
        const std::uint32_t last = c.descending ? 10 : 4000;
        const std::uint32_t beyond = c.descending ? 5 : 4005;
        const std::uint32_t before = c.descending ? 4005 : 5;
        struct Probe {
            std::uint32_t value;
            bool present;
        };
        const std::vector<Probe> probes = {{last, true}, {beyond, false}, {2000, true}, {2005, false},
                                           {10, true}, {4000, true}, {before, false}};
        auto probe = [&](const char* when) {
            SCOPED_TRACE(when);
            for (const Probe& p : probes) {
                const bool present = model.count(p.value) != 0;
                EXPECT_EQ(file->FindExactKey(key(p.value).data()), present) << p.value;
                EXPECT_EQ(ErrorCode([&] { file->CheckDuplicateKey(key(p.value).data()); }), present ? kErrDuplicateKey : 0) << p.value;
            }
        };
        probe("after the run");
        for (const Probe& p : probes) EXPECT_EQ(model.count(p.value) != 0, p.present) << p.value;
        // Now elsewhere: before the first key, inside, then at the end again, then inside.
        insert(before);
        probe("after a key before the first");
        insert(2005);
        insert(beyond);
        insert(1995);
        probe("after keys inside and beyond");
        const auto check = enginetest::CheckIndex(*file, 0);
        ASSERT_TRUE(check.Ok()) << check.Report();
        ASSERT_EQ(check.Records.size(), model.size());
        std::size_t i = 0;
        for (const auto& [value, record] : model) {
            EXPECT_EQ(check.Keys[i], key(value)) << "at " << i;
            EXPECT_EQ(check.Records[i], record) << "at " << i;
            ++i;
        }
        EXPECT_EQ(Problems(*file), "");
    }
}

// A fill in key order (FillPagesInOrder) fills each page before the next is begun: the tree has
// the fewest pages that hold the keys on every level, for counts ending on and just past the end
// of a leaf, of an inner page and of a level. Compressed leaves hold them in no more pages. The
// keys inserted afterwards elsewhere and the deletes keep the tree as they keep any other.
TEST_F(IndexTreeTest, KeysFilledInOrderFillEveryPageBehindThem) {
    constexpr std::uint16_t kKey = 200;
    const std::uint32_t leaf = LeafCapacity(kKey), inner = InnerCapacity(kKey);
    // The pages of each level of a tree whose leaves are full (the last may hold fewer).
    auto fewest = [&](std::uint32_t keys) {
        std::size_t pages = 0;
        std::uint32_t level = (keys + leaf - 1) / leaf;
        for (pages += level; level > 1; pages += level) level = (level + inner - 1) / inner;
        return pages;
    };
    for (const bool compressed : {false, true}) {
        for (const std::uint32_t n : {leaf, leaf + 1, leaf * inner, leaf * inner + 1, leaf * inner * inner,
                                      leaf * inner * inner + 1}) {
            SCOPED_TRACE(std::string(compressed ? "compressed " : "plain ") + std::to_string(n) + " keys");
            auto file = Create();
            DefinePrimary(*file, kKey, compressed);
            file->FillPagesInOrder(true);
            for (std::uint32_t v = 1; v <= n; ++v) file->InsertKey(IntKey(2 * v, kKey).data(), v);
            file->FillPagesInOrder(false);
            auto check = enginetest::CheckIndex(*file, 0);
            ASSERT_TRUE(check.Ok()) << check.Report();
            ASSERT_EQ(check.Keys.size(), n);
            for (std::uint32_t v = 1; v <= n; ++v) {
                ASSERT_EQ(check.Keys[v - 1], IntKey(2 * v, kKey)) << v;
                ASSERT_EQ(check.Records[v - 1], v) << v;
            }
            if (compressed)
                EXPECT_LE(check.Pages.size(), fewest(n));
            else
                EXPECT_EQ(check.Pages.size(), fewest(n));
            EXPECT_EQ(Problems(*file), "");
            // Into the full pages and out of them again: every other key deleted, new keys
            // between and after the old ones.
            std::map<TKey, std::uint32_t> model;
            for (std::uint32_t v = 1; v <= n; ++v) model[IntKey(2 * v, kKey)] = v;
            for (std::uint32_t v = 1; v <= n + 3; ++v) {
                if (v % 2 == 0 && v <= n) {
                    file->DeleteKey(IntKey(2 * v, kKey).data());
                    model.erase(IntKey(2 * v, kKey));
                }
                const TKey between = IntKey(2 * v + 1, kKey);
                if (v % 3 == 0) {
                    file->InsertKey(between.data(), v);
                    model[between] = v;
                }
            }
            check = enginetest::CheckIndex(*file, 0);
            ASSERT_TRUE(check.Ok()) << check.Report();
            ASSERT_EQ(check.Keys.size(), model.size());
            std::size_t i = 0;
            for (const auto& [key, record] : model) {
                ASSERT_EQ(check.Keys[i], key) << i;
                ASSERT_EQ(check.Records[i++], record);
            }
            EXPECT_EQ(Problems(*file), "");
        }
    }
}

// Keys in order given at once to an empty index filled in key order (InsertKeys while
// FillPagesInOrder) make the very tree their inserts one by one make: level by level the same
// pages in the same order with the same entries, keys and records; the checker finds nothing.
// Counts ending on and just past a leaf, an inner page and a level; plain and compressed
// leaves; equal keys in the order given. Keys out of order go in as before.
TEST_F(IndexTreeTest, KeysGivenAtOnceToAnEmptyIndexMakeTheTreeOfInsertsOneByOne) {
    constexpr std::uint16_t kKey = 200;
    const std::uint32_t leaf = LeafCapacity(kKey), inner = InnerCapacity(kKey);
    // Each level from the root down, its pages left to right as "type:entries", the inner
    // entries with the keys below them.
    auto shape = [](TIndexFile& file) {
        std::string text;
        std::uint32_t first = file.GetRootOffset();
        while (first != 0) {
            std::uint32_t below = 0;
            for (std::uint32_t offset = first; offset != 0;) {
                TPageRef page = file.GetPage(offset);
                text += std::to_string(page->PageType()) + ":" + std::to_string(page->Count());
                if (!page->IsLeaf())
                    for (int i = 0; i < page->Count(); ++i) text += "/" + std::to_string(page->SubCount(i));
                text += " ";
                if (offset == first && !page->IsLeaf()) below = page->Ref(0);
                offset = page->NextPage();
            }
            text += "|";
            first = below;
        }
        return text;
    };
    for (const bool compressed : {false, true}) {
        for (const std::uint32_t equal : {1u, 3u}) {
            for (const std::uint32_t n : {1u, leaf, leaf + 1, leaf * inner, leaf * inner + 1, leaf * inner * inner + 1}) {
                SCOPED_TRACE(std::string(compressed ? "compressed " : "plain ") + std::to_string(n) + " keys, " +
                             std::to_string(equal) + " alike");
                std::vector<std::uint8_t> keys;
                std::vector<std::uint32_t> records;
                for (std::uint32_t v = 1; v <= n; ++v) {
                    const TKey key = IntKey(2 * ((v + equal - 1) / equal), kKey);
                    keys.insert(keys.end(), key.begin(), key.end());
                    records.push_back(v);
                }
                auto oneByOne = Create("OneByOne");
                DefinePrimary(*oneByOne, kKey, compressed);
                oneByOne->FillPagesInOrder(true);
                for (std::uint32_t v = 0; v < n; ++v) oneByOne->InsertKey(keys.data() + v * kKey, records[v]);
                auto atOnce = Create("AtOnce");
                DefinePrimary(*atOnce, kKey, compressed);
                atOnce->FillPagesInOrder(true);
                atOnce->InsertKeys(keys.data(), kKey, records.data(), n);
                const auto expected = enginetest::CheckIndex(*oneByOne, 0);
                const auto check = enginetest::CheckIndex(*atOnce, 0);
                ASSERT_TRUE(check.Ok()) << check.Report();
                EXPECT_EQ(check.Keys, expected.Keys);
                EXPECT_EQ(check.Records, expected.Records);
                EXPECT_EQ(check.Depth, expected.Depth);
                EXPECT_EQ(shape(*atOnce), shape(*oneByOne));
                EXPECT_EQ(Problems(*atOnce), "");
                // Written and read back, the tree stays as it was made.
                Save(*atOnce);
                atOnce->InvalidatePages();
                EXPECT_EQ(shape(*atOnce), shape(*oneByOne));
                EXPECT_EQ(Problems(*atOnce), "");
            }
        }
        // Out of order into an empty index: the keys go in one by one.
        auto file = Create();
        DefinePrimary(*file, kKey, compressed);
        file->FillPagesInOrder(true);
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> records;
        for (std::uint32_t v = 3 * leaf; v >= 1; --v) {
            const TKey key = IntKey(v, kKey);
            keys.insert(keys.end(), key.begin(), key.end());
            records.push_back(v);
        }
        file->InsertKeys(keys.data(), kKey, records.data(), records.size());
        const auto check = enginetest::CheckIndex(*file, 0);
        ASSERT_TRUE(check.Ok()) << check.Report();
        ASSERT_EQ(check.Records.size(), 3 * leaf);
        for (std::uint32_t v = 1; v <= 3 * leaf; ++v) ASSERT_EQ(check.Records[v - 1], v);
        EXPECT_EQ(Problems(*file), "");
    }
}

// A long run of keys in order given at once (InsertKeys) between two keys of a filled index, as a
// mark given to most of a journal brings them, fills the leaves it passes through: the tree grows
// by about the pages the run alone takes when loaded in order, where splitting each overfull leaf
// in halves left twice as many pages, each half empty. Plain and compressed leaves.
TEST_F(IndexTreeTest, ARunOfKeysInsideAnIndexFillsItsLeaves) {
    constexpr std::uint16_t kKey = 16;
    const std::uint32_t leaf = LeafCapacity(kKey);
    const std::uint32_t run = 10 * leaf;
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> records;
        for (std::uint32_t v = 1; v <= run; ++v) {
            const TKey key = IntKey(100000 * leaf + v, kKey);
            keys.insert(keys.end(), key.begin(), key.end());
            records.push_back(v);
        }
        // The pages of the run's keys alone, each leaf filled before the next.
        auto alone = Create("Alone");
        DefinePrimary(*alone, kKey, compressed);
        alone->FillPagesInOrder(true);
        alone->InsertKeys(keys.data(), kKey, records.data(), run);
        const std::size_t least = enginetest::CheckIndex(*alone, 0).Pages.size();

        auto file = Create();
        DefinePrimary(*file, kKey, compressed);
        std::map<TKey, std::uint32_t> model;
        for (std::uint32_t v = 1; v <= 3 * leaf; ++v) {
            const TKey key = IntKey(100000 * v, kKey);
            file->InsertKey(key.data(), run + v);
            model[key] = run + v;
        }
        const std::size_t before = enginetest::CheckIndex(*file, 0).Pages.size();
        file->InsertKeys(keys.data(), kKey, records.data(), run);
        for (std::uint32_t v = 1; v <= run; ++v) model[IntKey(100000 * leaf + v, kKey)] = v;
        const auto check = enginetest::CheckIndex(*file, 0);
        ASSERT_TRUE(check.Ok()) << check.Report();
        ASSERT_EQ(check.Keys.size(), model.size());
        std::size_t i = 0;
        for (const auto& [key, record] : model) {
            ASSERT_EQ(check.Keys[i], key) << i;
            ASSERT_EQ(check.Records[i++], record) << i;
        }
        EXPECT_LE(check.Pages.size() - before, least + 2);
        EXPECT_EQ(Problems(*file), "");
    }
}

// Keys appended to an index descend along the pages they went down last, as long as those pages
// are still the cached pages of the tree's last entries. Between runs of appends the pages come and
// go every way they can: evicted and their objects reused by a cache of a few pages, written and
// forgotten, freed by deletes at the end, split by a key inside, the caches freed, a second index
// appended to in turn. The tree always holds the model's keys, and every key is found where the
// order puts it.
TEST_F(IndexTreeTest, AppendsFollowTheLastPagesWhilePagesComeAndGo) {
    struct Case {
        bool compressed;
        std::int32_t room;  // the cache's room outside transactions
    };
    for (const Case c : {Case{false, kPageCacheRoom}, Case{true, kPageCacheRoom}, Case{false, 6}, Case{true, 6}}) {
        SCOPED_TRACE(std::string(c.compressed ? "compressed" : "plain") + " room " + std::to_string(c.room));
        constexpr std::uint16_t kKeySize = 16;
        auto file = Create();
        DefinePrimary(*file, kKeySize, c.compressed);
        const std::uint16_t second[] = {2};
        file->AddSecondaryIndex("Second", 8, 1, second, nullptr, false, false, false);
        file->SelectIndexByName("");
        file->SetNormalCacheRoom(c.room);
        std::map<std::uint32_t, std::uint32_t> model;  // key value -> record, primary index
        std::map<std::uint32_t, std::uint32_t> secondModel;
        std::uint32_t next = 100000;  // appended keys, four apart
        std::uint32_t shift = 0;      // keys inside lie between them, shift after one
        auto append = [&](int count) {
            for (int i = 0; i < count; ++i, next += 4) {
                file->InsertKey(IntKey(next, kKeySize).data(), next);
                model.emplace(next, next);
            }
        };
        auto verify = [&](const char* when) {
            SCOPED_TRACE(when);
            file->SelectIndexByName("");
            const auto check = enginetest::CheckIndex(*file, 0);
            ASSERT_TRUE(check.Ok()) << check.Report();
            ASSERT_EQ(check.Records.size(), model.size());
            std::size_t i = 0;
            for (const auto& [value, record] : model) {
                ASSERT_EQ(check.Keys[i], IntKey(value, kKeySize)) << "at " << i;
                ASSERT_EQ(check.Records[i], record) << "at " << i;
                ++i;
            }
            const std::uint32_t last = model.rbegin()->first;
            EXPECT_TRUE(file->FindExactKey(IntKey(last, kKeySize).data()));
            EXPECT_FALSE(file->FindExactKey(IntKey(last + 1, kKeySize).data()));
            const auto other = enginetest::CheckIndex(*file, 1);
            ASSERT_TRUE(other.Ok()) << other.Report();
            ASSERT_EQ(other.Records.size(), secondModel.size());
            ASSERT_EQ(Problems(*file), "");
        };
        using TStep = std::pair<const char*, std::function<void()>>;
        const std::vector<TStep> steps = {
            {"written and forgotten", [&] { Save(*file); file->InvalidatePages(); }},
            {"the last keys deleted", [&] {
                 for (int i = 0; i < 150 && model.size() > 1; ++i) {
                     file->DeleteKey(IntKey(model.rbegin()->first, kKeySize).data());
                     model.erase(std::prev(model.end()));
                 }
             }},
            {"keys inside", [&] {
                 shift = shift % 3 + 1;
                 for (std::uint32_t v = 1; v <= 120; ++v) {
                     const std::uint32_t inside = model.begin()->first / 4 * 4 + v * 7 % 97 * 4 + shift;
                     if (model.count(inside)) continue;
                     file->InsertKey(IntKey(inside, kKeySize).data(), inside);
                     model.emplace(inside, inside);
                 }
             }},
            {"caches freed", [&] { file->FreePageCaches(); }},
            {"the other index appended to", [&] {
                 file->SelectIndexByName("Second");
                 for (std::uint32_t v = 0; v < 300; ++v) {
                     const std::uint32_t value = static_cast<std::uint32_t>(secondModel.size()) + 1;
                     file->InsertKey(IntKey(value, 8).data(), value);
                     secondModel.emplace(value, value);
                 }
                 file->SelectIndexByName("");
             }},
        };
        append(400);
        verify("first appends");
        if (HasFatalFailure()) return;
        for (int round = 0; round < 3; ++round)
            for (const auto& [name, step] : steps) {
                step();
                append(250);
                verify(name);
                if (HasFatalFailure()) return;
            }
    }
}

// With a locale, string fields follow the table's collation; case-insensitive indexes see keys
// that the key builder upper-cased.
TEST_F(IndexTreeTest, LocaleOrder) {
    owner_.Locale = 0x0407;  // German
    owner_.Fields = {{1, 11}, {6, 4}};
    const std::uint16_t fields[] = {1, 2};
    auto textKey = [](const std::string& text, std::uint32_t id, bool upper, bool invert = false) {
        TKey key(1 + 11 + 1 + 4, 0);
        key[0] = 1;
        MapStringKey(text, key.data() + 1, 11, 0x0407, 0, upper);
        if (invert) InvertBytes(key.data() + 1, 11);
        key[12] = 1;
        const auto id4 = EncodeIntegerKey(static_cast<std::int32_t>(id));
        std::memcpy(key.data() + 13, id4.data(), 4);
        return key;
    };
    struct Case {
        bool caseInsensitive;
        bool fieldDescending;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {false, false, {"a", "A", "\xE4", "\xC4", "b", "B"}},   // a A ä Ä b B
        {false, true, {"B", "b", "\xC4", "\xE4", "A", "a"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto file = Create("L" + std::to_string(n++));
        const bool desc[] = {c.fieldDescending, false};
        file->DefinePrimaryIndex(17, 2, fields, desc, c.caseInsensitive, false);
        std::uint32_t id = 1;
        for (const char* t : {"b", "\xC4", "a", "B", "A", "\xE4"})
            file->InsertKey(textKey(t, 7, false, c.fieldDescending).data(), id++);
        const auto check = enginetest::CheckIndex(*file, 0);
        ASSERT_TRUE(check.Ok()) << check.Report();
        std::vector<std::string> order;
        for (const auto& key : check.Keys) {
            std::string text(reinterpret_cast<const char*>(key.data() + 1), 11);
            if (c.fieldDescending) InvertBytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
            order.push_back(text.c_str());
        }
        EXPECT_EQ(order, c.expected);
    }
    // Case-insensitive: the upper-cased keys of "ä" and "Ä" are one key.
    auto file = Create("LI");
    file->DefinePrimaryIndex(17, 2, fields, nullptr, true, false);
    file->InsertKey(textKey("\xE4rger", 7, true).data(), 1);
    EXPECT_TRUE(file->FindExactKey(textKey("\xC4RGER", 7, true).data()));
    EXPECT_EQ(file->CompareKeys(textKey("abc", 7, true).data(), textKey("ABC", 7, true).data(), 17), 0);
    EXPECT_LT(file->CompareKeys(textKey("abc", 7, true).data(), textKey("abc", 8, true).data(), 17), 0);
}

}  // namespace
