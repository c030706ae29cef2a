// The index cursor against a model over a sorted array: random ranges and rejected records,
// First, Last, MoveBy, FindKey and SetRecordNumber; Position, BOF, EOF and the current key are
// compared after every step. Physical order and the fixed cases of the ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/files/IndexFile.h"
#include "tests/engine/support/IndexFixture.h"

using namespace engine;
using enginetest::IntKey;

namespace {

constexpr std::uint16_t kKey = 200;  // 19 entries per leaf and per inner page: a deep tree

// The cursor's rules, over the entries' values (ascending) and record numbers.
class TCursorModel {
public:
    std::vector<std::uint32_t> Values;
    std::vector<std::uint32_t> Records;
    std::function<bool(std::uint32_t)> Accept = [](std::uint32_t) { return true; };
    bool Range = false;
    std::uint32_t Start = 0, End = 0;
    std::uint32_t RangeStart = 1, RangeEnd = 0;
    int At = -1;
    bool Bof = true, Eof = true;

    int N() const { return static_cast<int>(Values.size()); }
    bool Ok(int i) const { return Accept(Records[static_cast<std::size_t>(i)]); }
    bool Above(int i) const { return Range && Values[static_cast<std::size_t>(i)] > End; }
    bool Below(int i) const { return Range && Values[static_cast<std::size_t>(i)] < Start; }
    void None() { At = -1, Bof = Eof = true; }
    int LowerBound(std::uint32_t v) const {
        return static_cast<int>(std::lower_bound(Values.begin(), Values.end(), v) - Values.begin());
    }
    int LastNotAbove(std::uint32_t v) const {
        return static_cast<int>(std::upper_bound(Values.begin(), Values.end(), v) - Values.begin()) - 1;
    }
    void ComputeRange() {
        if (!Range) {
            RangeStart = 1, RangeEnd = static_cast<std::uint32_t>(N());
            return;
        }
        const int s = LowerBound(Start);
        const int e = LastNotAbove(End);
        if (Start > End || s >= N() || e < 0 || s > e) {
            RangeStart = RangeEnd = 0;
            return;
        }
        RangeStart = static_cast<std::uint32_t>(s + 1), RangeEnd = static_cast<std::uint32_t>(e + 1);
    }
    std::uint32_t Count() const { return Range ? (RangeStart > 0 ? RangeEnd - RangeStart + 1 : 0) : static_cast<std::uint32_t>(N()); }
    std::uint32_t Position() const {
        if (At < 0) return 0;
        const std::int64_t p = At + 1 - static_cast<std::int64_t>(Range ? RangeStart : 1) + 1;
        return p > 0 ? static_cast<std::uint32_t>(p) : 0;
    }
    bool Settle(bool backward) {
        for (;;) {
            if (Ok(At)) return true;
            At += backward ? -1 : 1;
            if (At < 0 || At >= N() || (backward ? Below(At) : Above(At))) {
                None();
                return false;
            }
        }
    }
    void First() {
        if (Count() == 0) return None();
        Bof = Eof = false;
        At = Range ? LowerBound(Start) : 0;
        if (At >= N() || Above(At)) return None();
        while (!Ok(At))
            if (++At >= N() || Above(At)) return None();
    }
    void Last() {
        if (Count() == 0) return None();
        Bof = Eof = false;
        At = Range ? LastNotAbove(End) : N() - 1;
        if (At < 0 || Below(At)) return None();
        while (!Ok(At))
            if (--At < 0 || Below(At)) return None();
    }
    void MoveBy(int d) {
        if (d == 0) return;
        if (At < 0) return None();
        Bof = Eof = false;
        const bool fwd = d > 0;
        int remaining = std::abs(d);
        while (remaining > 0) {
            const int j = At + (fwd ? 1 : -1);
            if (j < 0 || j >= N()) {
                (fwd ? Eof : Bof) = true;
                Settle(fwd);
                return;
            }
            At = j;
            if (fwd ? Above(At) : Below(At)) {
                (fwd ? Eof : Bof) = true;
                Settle(fwd);
                return;
            }
            if (Ok(At)) --remaining;
        }
    }
    bool FindKey(std::uint32_t v, bool nearest, bool restoreEnds) {
        if (Count() == 0) {
            None();
            return false;
        }
        const bool wasBof = Bof, wasEof = Eof;
        bool result = false;
        if (Range && v < Start) {
            First();
        } else if (Range && v > End) {
            Last();
        } else {
            const int saved = At;
            Bof = Eof = false;
            const int lb = LowerBound(v);
            const bool any = lb < N();
            At = any ? lb : N() - 1;
            if (any && Values[static_cast<std::size_t>(At)] == v && Ok(At)) {
                result = true;
            } else if (!nearest) {
                At = saved;
            } else if (!any) {
                Eof = true;
                Settle(true);
            } else {
                for (;;) {
                    if (Above(At)) {
                        Eof = true;
                        Settle(true);
                        break;
                    }
                    if (Ok(At)) break;
                    if (At + 1 >= N()) {
                        Eof = true;
                        Settle(true);
                        break;
                    }
                    ++At;
                }
            }
        }
        if (restoreEnds) {
            if (wasBof) {
                MoveBy(-1);
                if (!Bof) MoveBy(1);
            } else {
                Bof = false;
            }
            if (wasEof) {
                MoveBy(1);
                if (!Eof) MoveBy(-1);
            } else {
                if (Eof && At >= 0 && Above(At)) MoveBy(-1);
                Eof = false;
            }
        }
        return result;
    }
    void SetRecordNumber(std::uint32_t n) {
        if (Count() == 0) return None();
        First();
        if (At < 0) return;
        if (static_cast<std::int64_t>(n) < static_cast<std::int64_t>(At) + 1 - RangeStart + 1) {
            Bof = true, Eof = false;
            return;
        }
        Last();
        if (At < 0) return;
        if (static_cast<std::int64_t>(n) > static_cast<std::int64_t>(At) + 1 - RangeStart + 1) {
            Eof = true, Bof = false;
            return;
        }
        At = static_cast<int>((Range ? RangeStart : 1) + n - 2);
        Bof = Eof = false;
        while (!Ok(At)) ++At;
    }
};

class IndexCursorTest : public enginetest::IndexFixture {
protected:
    // An index of count entries with values 3, 6, 9, ... and record numbers in a shuffled order.
    void Build(int count, std::mt19937& rng, bool compressed = false) {
        std::vector<std::uint32_t> values(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = 3u * static_cast<std::uint32_t>(i + 1);
        Build(values, rng, compressed, kKey, compressed ? "C" : "T");
    }
    // An index of the given ascending values, keys of keySize bytes, inserted in a shuffled order
    // with record numbers in a shuffled order.
    void Build(const std::vector<std::uint32_t>& values, std::mt19937& rng, bool compressed, std::uint16_t keySize,
               const std::string& table) {
        const int count = static_cast<int>(values.size());
        keySize_ = keySize;
        file_ = Create(table);
        DefinePrimary(*file_, keySize, compressed);
        std::vector<std::uint32_t> records(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) records[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i + 1);
        std::shuffle(records.begin(), records.end(), rng);
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), rng);
        model_ = TCursorModel{};
        model_.Values = values;
        model_.Records = records;
        for (int i : order)
            Insert(*file_, model_.Values[static_cast<std::size_t>(i)], records[static_cast<std::size_t>(i)], keySize);
    }
    void Expect(const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(file_->AtBOF(), model_.Bof);
        ASSERT_EQ(file_->AtEOF(), model_.Eof);
        ASSERT_EQ(file_->GetPosition(), model_.Position());
        if (model_.At < 0) {
            ASSERT_EQ(file_->GetRecordNumber(), 0u);
        } else {
            ASSERT_EQ(file_->GetRecordNumber(), model_.Records[static_cast<std::size_t>(model_.At)]);
            ASSERT_EQ(std::vector<std::uint8_t>(file_->CurrentKey(), file_->CurrentKey() + keySize_),
                      IntKey(model_.Values[static_cast<std::size_t>(model_.At)], keySize_));
        }
    }

    std::unique_ptr<TIndexFile> file_;
    TCursorModel model_;
    std::uint16_t keySize_ = kKey;
};

class RandomCursorTest : public IndexCursorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RandomCursorTest, WalksMatchTheModel) {
    const std::uint32_t seed = GetParam() ? 77124u : 77123u;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    const int count = 900;
    Build(count, rng, GetParam());
    const std::uint32_t top = 3u * count + 6;
    for (int round = 0; round < 24; ++round) {
        // A rejection predicate (none in some rounds, nearly everything in one) and a range.
        const std::uint32_t modulus = round % 6 == 0 ? 1 : 2 + rng() % 7;
        const std::uint32_t keep = round == 5 ? 1000 : modulus;
        const bool rejectAll = round == 11;
        model_.Accept = [=](std::uint32_t r) { return !rejectAll && (modulus == 1 || r % keep != 0 || r % modulus == 1); };
        if (round == 5) model_.Accept = [](std::uint32_t r) { return r % 97 == 0; };
        owner_.Accept = model_.Accept;
        model_.Range = round % 4 != 0;
        if (model_.Range) {
            std::uint32_t a = rng() % top, b = rng() % top;
            if (round % 7 != 3 && a > b) std::swap(a, b);  // sometimes start above end
            model_.Start = a, model_.End = b;
            file_->SetRangeStartKey(IntKey(a, kKey).data());
            file_->SetRangeEndKey(IntKey(b, kKey).data());
            file_->ActivateRange();
        } else {
            file_->ClearRange();
        }
        file_->ComputeRangePositions();
        model_.ComputeRange();
        ASSERT_EQ(file_->RangeStartPosition(), model_.Range ? model_.RangeStart : 1u);
        ASSERT_EQ(file_->GetRecordCount(), model_.Count());
        file_->First();
        model_.First();
        Expect("First round " + std::to_string(round));
        for (int step = 0; step < 150; ++step) {
            const int what = static_cast<int>(rng() % 10);
            std::string name;
            if (what == 0) {
                file_->First(), model_.First(), name = "First";
            } else if (what == 1) {
                file_->Last(), model_.Last(), name = "Last";
            } else if (what <= 4) {
                const int d = static_cast<int>(rng() % 41) - 20;
                file_->MoveBy(d), model_.MoveBy(d), name = "MoveBy " + std::to_string(d);
            } else if (what <= 7) {
                const std::uint32_t v = rng() % top;
                const bool nearest = rng() % 2, restore = rng() % 3 == 0;
                const bool found = file_->FindKey(IntKey(v, kKey).data(), nearest, restore);
                ASSERT_EQ(found, model_.FindKey(v, nearest, restore)) << v;
                name = "FindKey " + std::to_string(v) + (nearest ? " nearest" : "") + (restore ? " restore" : "");
            } else {
                const std::uint32_t n = rng() % (model_.Count() + 3);
                file_->SetRecordNumber(n), model_.SetRecordNumber(n), name = "SetRecordNumber " + std::to_string(n);
            }
            Expect(name + " round " + std::to_string(round) + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Leaves, RandomCursorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compressed" : "Plain"; });

// Key searches close to where the cursor stands (in its leaf, the next leaf, just before it), as
// a walk in key order makes them, answered from the cursor's leaf: the same entry, position and
// ends as the model's, with ranges and rejected records, and after entries were deleted (which
// drops the cursor's leaf).
TEST_P(RandomCursorTest, SearchesNearTheCursorMatchTheModel) {
    std::mt19937 rng(GetParam() ? 51235u : 51234u);
    const int count = 900;
    Build(count, rng, GetParam());
    const std::uint32_t top = 3u * count + 6;
    for (int round = 0; round < 12; ++round) {
        const std::uint32_t modulus = round % 3 == 0 ? 1 : 2 + rng() % 5;
        model_.Accept = [=](std::uint32_t r) { return modulus == 1 || r % modulus != 0; };
        owner_.Accept = model_.Accept;
        model_.Range = round % 4 == 1;
        if (model_.Range) {
            const std::uint32_t a = rng() % (top / 2);
            model_.Start = a, model_.End = a + top / 3;
            file_->SetRangeStartKey(IntKey(model_.Start, kKey).data());
            file_->SetRangeEndKey(IntKey(model_.End, kKey).data());
            file_->ActivateRange();
        } else {
            file_->ClearRange();
        }
        file_->ComputeRangePositions();
        model_.ComputeRange();
        if (round % 4 == 3) {
            // Deletions change the tree: the cursor's leaf goes with them.
            for (int i = 0; i < 20 && model_.N() > 100; ++i) {
                const std::size_t at = rng() % model_.Values.size();
                file_->DeleteKey(IntKey(model_.Values[at], kKey).data());
                file_->DecRecordCount();
                model_.Values.erase(model_.Values.begin() + static_cast<std::ptrdiff_t>(at));
                model_.Records.erase(model_.Records.begin() + static_cast<std::ptrdiff_t>(at));
            }
            file_->ComputeRangePositions();
            model_.ComputeRange();
        }
        file_->First();
        model_.First();
        Expect("First round " + std::to_string(round));
        for (int step = 0; step < 200; ++step) {
            const std::uint32_t here = model_.At >= 0 ? model_.Values[static_cast<std::size_t>(model_.At)] : rng() % top;
            // Mostly a little past the entry the cursor stands on; sometimes before it, or far off.
            const int what = static_cast<int>(rng() % 10);
            std::int64_t v = here;
            if (what < 6) v += rng() % 40;
            else if (what < 8) v += 40 + rng() % 80;
            else if (what < 9) v -= rng() % 60;
            else v = rng() % top;
            v = std::clamp<std::int64_t>(v, 0, top);
            const bool nearest = rng() % 4 != 0, restore = rng() % 5 == 0;
            const auto key = static_cast<std::uint32_t>(v);
            const bool found = file_->FindKey(IntKey(key, kKey).data(), nearest, restore);
            ASSERT_EQ(found, model_.FindKey(key, nearest, restore)) << key;
            Expect("FindKey " + std::to_string(key) + (nearest ? " nearest" : "") + (restore ? " restore" : "") + " round " +
                   std::to_string(round) + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }
}

// Walks upwards over indexes of short keys, which compare as numbers and whose search in the
// cursor's leaf starts where the distance in value from the cursor's entry points: values with
// no gaps, with a regular gap, and in runs with holes of every size; keys of four bytes (the
// distance counts entries) and of five and eight (it counts far more). Keys are sought present
// and absent, a few entries on, past the leaf, sometimes back, with and without nearest.
TEST_F(IndexCursorTest, WalksOverShortKeysMatchTheModel) {
    struct TCase {
        const char* Name;
        std::uint16_t KeySize;
        int Gaps;  // 0 none, 1 every third value, 2 runs and holes
    };
    const TCase cases[] = {{"no gaps, 4 bytes", 4, 0},    {"every third, 4 bytes", 4, 1}, {"runs and holes, 4 bytes", 4, 2},
                           {"runs and holes, 5 bytes", 5, 2}, {"no gaps, 8 bytes", 8, 0}};
    int table = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mt19937 rng(60613u + static_cast<std::uint32_t>(table));
        std::vector<std::uint32_t> values;
        std::uint32_t v = 1000;
        for (int i = 0; i < 3000; ++i) {
            values.push_back(v);
            v += c.Gaps == 0 ? 1 : c.Gaps == 1 ? 3 : (rng() % 4 == 0 ? 2 + rng() % 300 : 1);
        }
        Build(values, rng, false, c.KeySize, "S" + std::to_string(table++));
        owner_.Accept = model_.Accept;
        file_->ClearRange();
        file_->ComputeRangePositions();
        model_.ComputeRange();
        file_->First();
        model_.First();
        Expect("First");
        const std::uint32_t top = values.back() + 10;
        for (int step = 0; step < 800; ++step) {
            const std::size_t at = model_.At >= 0 ? static_cast<std::size_t>(model_.At) : 0;
            const int what = static_cast<int>(rng() % 10);
            std::int64_t target;
            if (what < 4) target = values[std::min(values.size() - 1, at + 1 + rng() % 4)];
            else if (what < 6) target = values[std::min(values.size() - 1, at + 1 + rng() % 400)];
            else if (what < 8) target = static_cast<std::int64_t>(values[at]) + 1 + rng() % 600;  // often absent
            else if (what < 9) target = static_cast<std::int64_t>(values[at]) - static_cast<std::int64_t>(rng() % 50);
            else target = rng() % top;
            const auto key = static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, top));
            const bool nearest = rng() % 4 != 0;
            const bool found = file_->FindKey(IntKey(key, keySize_).data(), nearest, false);
            ASSERT_EQ(found, model_.FindKey(key, nearest, false)) << key;
            Expect("FindKey " + std::to_string(key) + (nearest ? " nearest" : "") + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }
}

// Without rejection, going to the n-th record and asking the position gives n, for every n,
// also after random deletions (the counts stay right).
TEST_F(IndexCursorTest, RecordNumberAndPositionAgree) {
    std::mt19937 rng(5);
    Build(700, rng);
    for (int i = 0; i < 250; ++i) {
        const std::size_t at = rng() % model_.Values.size();
        file_->DeleteKey(IntKey(model_.Values[at], kKey).data());
        file_->DecRecordCount();
        model_.Values.erase(model_.Values.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::uint32_t count = file_->GetRecordCount();
    ASSERT_EQ(count, 450u);
    for (std::uint32_t n = 1; n <= count; ++n) {
        file_->SetRecordNumber(n);
        ASSERT_EQ(file_->GetPosition(), n);
        ASSERT_EQ(std::vector<std::uint8_t>(file_->CurrentKey(), file_->CurrentKey() + kKey), IntKey(model_.Values[n - 1], kKey));
    }
}

TEST_F(IndexCursorTest, EndsAndEmptyRanges) {
    std::mt19937 rng(9);
    Build(100, rng);
    // Nearest search above every key: EOF on the last record.
    EXPECT_FALSE(file_->FindKey(IntKey(10000, kKey).data(), true, false));
    EXPECT_TRUE(file_->AtEOF());
    EXPECT_EQ(file_->GetPosition(), 100u);
    // An absent key without Nearest leaves the cursor where it was.
    file_->SetRecordNumber(40);
    EXPECT_FALSE(file_->FindKey(IntKey(61, kKey).data(), false, false));
    EXPECT_EQ(file_->GetPosition(), 40u);
    EXPECT_TRUE(file_->FindKey(IntKey(60, kKey).data(), false, false));
    EXPECT_EQ(file_->GetPosition(), 20u);
    // Start above end: nothing to reach.
    file_->SetRangeStartKey(IntKey(200, kKey).data());
    file_->SetRangeEndKey(IntKey(100, kKey).data());
    file_->ActivateRange();
    file_->ComputeRangePositions();
    EXPECT_EQ(file_->GetRecordCount(), 0u);
    file_->First();
    EXPECT_EQ(file_->CurrentPage(), nullptr);
    EXPECT_TRUE(file_->AtBOF() && file_->AtEOF());
    // Everything rejected: Nearest ends without a current entry.
    file_->ClearRange();
    owner_.Accept = [](std::uint32_t) { return false; };
    EXPECT_FALSE(file_->FindKey(IntKey(10000, kKey).data(), true, false));
    EXPECT_EQ(file_->GetRecordNumber(), 0u);
    EXPECT_TRUE(file_->AtBOF() && file_->AtEOF());
    owner_.Accept = nullptr;
}

TEST_F(IndexCursorTest, CountRunFollowsConsecutiveRecords) {
    file_ = Create();
    DefinePrimary(*file_, 8, false);
    const std::uint32_t records[] = {5, 6, 7, 9, 10, 3};
    for (std::uint32_t i = 0; i < 6; ++i) Insert(*file_, i, records[i], 8);
    file_->First();
    EXPECT_EQ(file_->CountRun(10, engine::TWalkDirection::Forward), 3u);
    EXPECT_EQ(file_->CountRun(2, engine::TWalkDirection::Forward), 2u);
    file_->MoveBy(4);
    EXPECT_EQ(file_->CountRun(10, engine::TWalkDirection::Backward), 2u);
    EXPECT_EQ(file_->CountRun(10, engine::TWalkDirection::Forward), 1u);
}

TEST_F(IndexCursorTest, CountRunFromEveryEntryInBothDirections) {
    // Entries in key order hold records 5, 6, 7, 9, 10, 3.
    file_ = Create();
    DefinePrimary(*file_, 8, false);
    const std::uint32_t records[] = {5, 6, 7, 9, 10, 3};
    for (std::uint32_t i = 0; i < 6; ++i) Insert(*file_, i, records[i], 8);
    using engine::TWalkDirection;
    const struct {
        std::int32_t Entry;  // moves from the first entry
        TWalkDirection Direction;
        std::uint32_t Maximum;
        std::uint32_t Run;
    } cases[] = {
        {2, TWalkDirection::Backward, 10, 3},  // 7, 6, 5: from the middle back to the first entry
        {2, TWalkDirection::Backward, 2, 2},
        {2, TWalkDirection::Forward, 10, 1},   // 9 does not follow 7
        {1, TWalkDirection::Backward, 10, 2},  // 6, 5
        {4, TWalkDirection::Backward, 10, 2},  // 10, 9
        {3, TWalkDirection::Forward, 10, 2},   // 9, 10
        {3, TWalkDirection::Backward, 10, 1},  // 7 does not precede 9
        {5, TWalkDirection::Backward, 10, 1},  // 10 does not precede 3
        {5, TWalkDirection::Forward, 10, 1},   // the last entry
        {0, TWalkDirection::Backward, 10, 1},  // the first entry
        {2, TWalkDirection::Backward, 0, 0},
    };
    for (const auto& c : cases) {
        file_->First();
        file_->MoveBy(c.Entry);
        EXPECT_EQ(file_->CountRun(c.Maximum, c.Direction), c.Run)
            << "entry " << c.Entry << (c.Direction == TWalkDirection::Forward ? " forward" : " backward") << " at most "
            << c.Maximum;
    }
}

TEST_F(IndexCursorTest, StepsToEachNextKeyFindItAlsoInTheNextLeaf) {
    // Every entry's next key sought from the entry: at each leaf's end the search steps into the
    // next leaf (keys of 4 and 5 bytes, some 500 and 450 entries to a leaf) and finds the key
    // from that leaf's first key, also where values are missing before it.
    const struct {
        const char* Name;
        std::uint16_t KeySize;
        std::uint32_t Gap;  // every seventh value lies this far past the one before
    } cases[] = {{"no gaps, 4 bytes", 4, 1}, {"gaps, 4 bytes", 4, 40}, {"gaps, 5 bytes", 5, 3}};
    int table = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mt19937 rng(7411u + static_cast<std::uint32_t>(table));
        std::vector<std::uint32_t> values;
        for (std::uint32_t i = 0, v = 50; i < 2000; ++i, v += i % 7 == 0 ? c.Gap : 1) values.push_back(v);
        Build(values, rng, false, c.KeySize, "N" + std::to_string(table++));
        file_->First();
        for (std::size_t i = 0; i + 1 < values.size(); ++i) {
            // The entry before the sought one, the key between them (absent), then the key.
            ASSERT_TRUE(file_->FindKey(IntKey(values[i], keySize_).data(), false, false)) << values[i];
            if (values[i + 1] > values[i] + 1) {
                ASSERT_FALSE(file_->FindKey(IntKey(values[i] + 1, keySize_).data(), false, false)) << values[i] + 1;
            }
            ASSERT_TRUE(file_->FindKey(IntKey(values[i + 1], keySize_).data(), false, false)) << values[i + 1];
            ASSERT_EQ(file_->GetRecordNumber(), model_.Records[i + 1]) << values[i + 1];
            ASSERT_EQ(file_->GetPosition(), static_cast<std::uint32_t>(i + 2)) << values[i + 1];
        }
    }
}

TEST_F(IndexCursorTest, LookAheadNamesRecordsWithinTheLeaf) {
    // One leaf whose entries in key order hold records 5, 6, 7, 9, 10, 3.
    file_ = Create();
    DefinePrimary(*file_, 8, false);
    const std::uint32_t records[] = {5, 6, 7, 9, 10, 3};
    for (std::uint32_t i = 0; i < 6; ++i) Insert(*file_, i, records[i], 8);
    const struct {
        std::int32_t Entry;  // moves from the first entry
        int RecordAhead, SlotAhead, EntryAhead;
        std::uint32_t Record, Slot;
    } cases[] = {
        {0, 1, 2, 3, 6, 7},
        {0, 5, 4, 0, 3, 10},   // the leaf's last entry
        {3, 2, 3, 4, 3, 0},    // one past the leaf's end names nothing
        {5, 1, 1, 1, 0, 0},    // from the last entry
        {2, 0, -1, -2, 0, 0},  // distances below 1
        {1, 99, 2, 99, 0, 9},
    };
    for (const auto& c : cases) {
        file_->First();
        file_->MoveBy(c.Entry);
        std::uint32_t numbers[2] = {77, 77};
        file_->LookAhead(c.RecordAhead, c.SlotAhead, c.EntryAhead, numbers);
        EXPECT_EQ(numbers[0], c.Record) << "entry " << c.Entry << " record ahead " << c.RecordAhead;
        EXPECT_EQ(numbers[1], c.Slot) << "entry " << c.Entry << " slot ahead " << c.SlotAhead;
        // A hint: the cursor stays on its entry.
        EXPECT_EQ(file_->GetRecordNumber(), records[c.Entry]);
    }
}

TEST_F(IndexCursorTest, LookAheadNamesRecordsOfTheNextLeafTheCacheHolds) {
    // Entries of records 1 to 2,000 over several leaves, all in the cache: from every entry the
    // records one to three entries on are named, across the end of the cursor's leaf too, and
    // nothing past the last entry.
    file_ = Create();
    DefinePrimary(*file_, 8, false);
    const std::uint32_t count = 2000;
    for (std::uint32_t i = 0; i < count; ++i) Insert(*file_, i, i + 1, 8);
    file_->First();
    for (std::uint32_t at = 1; at <= count; ++at) {
        ASSERT_EQ(file_->GetRecordNumber(), at);
        const struct {
            int RecordAhead, SlotAhead;
        } cases[] = {{1, 2}, {3, 1}, {2, 3}};
        for (const auto& c : cases) {
            std::uint32_t numbers[2] = {77, 77};
            file_->LookAhead(c.RecordAhead, c.SlotAhead, c.SlotAhead + 1, numbers);
            const auto named = [&](int ahead) { return at + ahead <= count ? at + static_cast<std::uint32_t>(ahead) : 0u; };
            ASSERT_EQ(numbers[0], named(c.RecordAhead)) << "entry " << at << " record ahead " << c.RecordAhead;
            ASSERT_EQ(numbers[1], named(c.SlotAhead)) << "entry " << at << " slot ahead " << c.SlotAhead;
        }
        ASSERT_EQ(file_->GetRecordNumber(), at);
        file_->MoveBy(1);
    }
}

TEST_F(IndexCursorTest, PhysicalOrderWalksVisibleRecords) {
    file_ = Create();
    DefinePrimary(*file_, 8, false);
    owner_.SlotCount = 10;
    owner_.Live = [](std::uint32_t r) { return r != 4 && r != 10; };
    owner_.Accept = [](std::uint32_t r) { return r != 7; };
    file_->SetCurrentIndex(255);
    EXPECT_EQ(file_->GetRecordCount(), 7u);
    file_->First();
    EXPECT_EQ(file_->GetRecordNumber(), 1u);
    file_->MoveBy(3);
    EXPECT_EQ(file_->GetRecordNumber(), 5u);
    EXPECT_EQ(file_->GetPosition(), 4u);
    file_->MoveBy(5);
    EXPECT_TRUE(file_->AtEOF());
    EXPECT_EQ(file_->GetRecordNumber(), 9u);
    file_->GotoPhysicalRecord(7);
    EXPECT_EQ(file_->GetRecordNumber(), 8u);
    EXPECT_EQ(file_->GetPosition(), 6u);
    file_->SetRecordNumber(10);
    EXPECT_EQ(file_->GetRecordNumber(), 9u);
    file_->Last();
    EXPECT_EQ(file_->GetRecordNumber(), 9u);
    EXPECT_EQ(file_->CountRun(5, engine::TWalkDirection::Backward), 2u);  // 9, 8 (7 is rejected)
    EXPECT_FALSE(file_->FindKey(IntKey(1, 8).data(), false, false));
}

}  // namespace
