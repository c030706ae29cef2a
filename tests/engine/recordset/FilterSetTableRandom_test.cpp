// Randomized differential test of the record sets on real tables: records inserted, changed
// and deleted through the data file (keys by its key builder), random filter trees on a text
// primary key, an integer index (ascending or descending), a text index (case-sensitive or
// -insensitive) and an unindexed small integer, optional range; without locale and German. The
// visible set must equal evaluation of the stored records over live records inside the range
// (index-answered orderings exclude nulls, as an index keeps null keys apart).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>

#include "engine/files/KeyEncoding.h"
#include "engine/filter/FilterEval.h"
#include "engine/recordset/Filter.h"
#include "engine/recordset/FilterSet.h"
#include "engine/recordset/IndexFileConnector.h"
#include "tests/engine/support/RandomFilterTables.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

namespace {

using namespace engine;
using filtertables::kName;
using filtertables::kRank;
using filtertables::TRandomFilters;
using filtertables::TShape;

class FilterSetTableRandomTest : public records_test::RecordTableTest {
protected:
    std::mt19937 random_;
    // The rows and trees of the table at hand.
    std::optional<TRandomFilters> gen_;
    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // A table of that shape, created anew; its rows and trees come from gen_.
    void CreateTable(const TShape& shape) {
        files_.clear();
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) std::filesystem::remove(Table() + extension);
        Create(filtertables::Definition(shape));
        gen_.emplace(random_, shape);
    }
    // A random record with the name of id.
    std::vector<std::uint8_t> Record(TDataFile& file, int id) { return filtertables::RecordOf(file, gen_->Row(id)); }

    void Run(bool german, unsigned seed, int tables) {
        std::printf("record-set differential test on real tables (%s): seed %u\n", german ? "German" : "binary", seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_.seed(seed);
        for (int round = 0; round < tables; ++round) {
            SCOPED_TRACE("table " + std::to_string(round));
            const TShape shape{german, Chance(50), Chance(50)};
            CreateTable(shape);
            TDataFile& file = Open();
            TIndexFile& index = records_test::IndexOf(file);
            TFilterSet& sets = dynamic_cast<TIndexFileConnector&>(*file.IndexFile()).Filters();
            const int count = 40 + Pick(120);
            for (int i = 0; i < count; ++i) {
                auto record = Record(file, i);
                file.InsertRecord(record.data());
            }
            for (std::uint32_t r = 1; r <= file.GetSlotCount(); ++r) {
                if (!Chance(20)) continue;
                records_test::MakeCurrent(file, r);
                file.DeleteRecord();
            }
            const int indexNo = Pick(3);
            index.SetCurrentIndex(indexNo);
            bool range = false;
            std::vector<std::uint8_t> start, end;
            if (indexNo == 1 && Chance(60)) {
                // A range over Amount: keys with their record-ID tails open at both ends.
                range = true;
                std::int32_t a = Pick(21) - 10, b = Pick(21) - 10;
                if ((a > b) != shape.AmountDescending) std::swap(a, b);
                const std::uint16_t size = index.KeySize();
                start.assign(size, shape.AmountDescending ? 0xFF : 0x00);
                end.assign(size, shape.AmountDescending ? 0x00 : 0xFF);
                for (auto [key, value] : {std::pair{&start, a}, std::pair{&end, b}}) {
                    (*key)[0] = 1;
                    const auto bytes = EncodeIntegerKey(value);
                    std::copy(bytes.begin(), bytes.end(), key->begin() + 1);
                }
                index.SetRangeStartKey(start.data());
                index.SetRangeEndKey(end.data());
                index.ActivateRange();
            }
            std::vector<TCompiledTree> trees;
            for (int f = 1 + Pick(2); f > 0; --f) {
                TCompiledTree condition = gen_->Tree(file);
                trees.push_back(CopyCompiledTree(condition.get()));
                sets.ActivateFilter(sets.AddFilter(nullptr, {}, condition.release(), true, {}));
            }
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1) {
                    // Changes after the first build: inserts, a modified record, deletes.
                    for (int i = 0; i < 10; ++i) {
                        auto record = Record(file, count + i);
                        file.InsertRecord(record.data());
                    }
                    for (std::uint32_t r = 1; r <= file.GetSlotCount(); ++r) {
                        if (records_test::Fetch(file, r)[0] != 0 || !Chance(10)) continue;
                        records_test::MakeCurrent(file, r);
                        file.DeleteRecord();
                    }
                }
                sets.ReapplyFilters();
                std::vector<std::uint32_t> expected;
                for (std::uint32_t r = 1; r <= file.GetSlotCount(); ++r) {
                    const auto record = records_test::Fetch(file, r);
                    if (record[0] != 0) continue;
                    if (range) {
                        std::vector<std::uint8_t> key(kMaxKeySize, 0);
                        file.BuildKey(record.data(), key.data(), indexNo);
                        if (index.CompareKeys(key.data(), start.data(), index.KeySize()) < 0 ||
                            index.CompareKeys(key.data(), end.data(), index.KeySize()) > 0)
                            continue;
                    }
                    bool pass = true;
                    for (const auto& tr : trees) {
                        const TCompiledTree effective = gen_->Effective(file, *tr);
                        pass = pass && FilterAccepts(*effective, record.data(), &file,
                                                     static_cast<std::uint8_t>(file.GetLocaleLanguage()),
                                                     static_cast<std::uint8_t>(file.GetLocaleSort()), &FetchFieldValue);
                    }
                    if (pass) expected.push_back(r);
                }
                std::vector<std::uint32_t> visible;
                for (std::uint32_t r = 0; NextSetRecord(sets.VisibleSet(), r, sets.SetSlots());) visible.push_back(r);
                EXPECT_EQ(visible, expected) << "pass " << pass;
                EXPECT_EQ(index.GetRecordCount(), expected.size());
                if (HasFailure()) return;
            }
            ExpectSound();
        }
    }
};

// ---- the sets a cursor keeps through its own changes, against a fresh full build ----
//
// After every insert, update and delete (also refused ones, inside transactions, after a
// rollback, after switching filters, the index or the range) the sets the data file keeps must
// equal those a second filter set builds from nothing for the same index, range and filters:
// live set, range set (on live records: the range bits of deleted slots mean nothing), every
// active filter's set, the visible set and its count. A clone of the cursor, brought up to date
// by a read, must match a fresh build of its own. Physical order (set mode without filters) is
// among the orders.

class FilterSetFollowTest : public FilterSetTableRandomTest {
protected:
    static std::vector<std::uint32_t> Members(const TRecordSet& set, std::uint32_t slots) {
        std::vector<std::uint32_t> members;
        for (std::uint32_t r = 0; NextSetRecord(set, r, slots);) members.push_back(r);
        return members;
    }
    static std::vector<std::uint32_t> MembersIn(const TRecordSet& set, const TRecordSet& live, std::uint32_t slots) {
        std::vector<std::uint32_t> members;
        for (std::uint32_t r = 0; NextSetRecord(set, r, slots);)
            if (RecordInSet(live, r)) members.push_back(r);
        return members;
    }

    // The sets file's cursor keeps, compared with a filter set built from nothing.
    void ExpectSetsOfFreshBuild(TDataFile& file, const std::string& where) {
        SCOPED_TRACE(where);
        auto& connector = dynamic_cast<TIndexFileConnector&>(*file.IndexFile());
        TFilterSet& kept = connector.Filters();
        TFilterSet fresh(connector.File(), connector);
        for (int i = 0; i < kept.GetFilterCount(); ++i) {
            const TFilterHandle handle =
                fresh.AddFilter(nullptr, {}, CopyCompiledTree(kept.GetFilter(i).Tree()).release(), true, {});
            if (kept.GetFilter(i).Active()) fresh.ActivateFilter(handle);
        }
        fresh.UpdateFilterMode();
        ASSERT_EQ(kept.InSetMode(), fresh.SetMode());
        if (!fresh.SetMode()) return;
        fresh.RebuildFilterSets();
        fresh.CombineFilterSets();
        const std::uint32_t slots = file.GetSlotCount();
        ASSERT_EQ(kept.SetSlots(), slots);
        ASSERT_EQ(fresh.SetSlots(), slots);
        EXPECT_EQ(Members(kept.LiveSet(), slots), Members(fresh.LiveSet(), slots)) << "live set";
        ASSERT_EQ(kept.HasRangeSet(), fresh.HasRangeSet());
        if (fresh.HasRangeSet()) {
            EXPECT_EQ(MembersIn(kept.RangeSet(), fresh.LiveSet(), slots), MembersIn(fresh.RangeSet(), fresh.LiveSet(), slots))
                << "range set";
        }
        for (int i = 0; i < kept.GetFilterCount(); ++i) {
            if (!kept.GetFilter(i).Active()) continue;
            EXPECT_EQ(Members(kept.GetFilter(i).Set(), slots), Members(fresh.GetFilter(i).Set(), slots))
                << "set of filter " << i;
        }
        EXPECT_EQ(Members(kept.VisibleSet(), slots), Members(fresh.VisibleSet(), slots)) << "visible set";
        EXPECT_EQ(kept.VisibleCount(), fresh.VisibleCount());
        EXPECT_EQ(connector.File().GetRecordCount(), fresh.VisibleCount());
    }

    std::vector<std::uint32_t> LiveSlots(TDataFile& file) {
        std::vector<std::uint32_t> live;
        for (std::uint32_t r = 1; r <= file.GetSlotCount(); ++r)
            if (records_test::Fetch(file, r)[0] == 0) live.push_back(r);
        return live;
    }

    // A record with random values for bounds of a range over index indexNo.
    std::vector<std::uint8_t> Bound(TDataFile& file) { return Record(file, Pick(200)); }

    // A random range over the current index (an open end now and then), or none.
    void ChooseRange(TDataFile& file) {
        if (file.GetCurrentIndex() == kPhysicalOrder || Chance(40)) {
            file.CancelRange();
            return;
        }
        const auto start = Bound(file), end = Bound(file);
        file.SetRange(Chance(15) ? nullptr : start.data(), Chance(15) ? nullptr : end.data(), false, 1, 1);
    }

    void ChooseIndex(TDataFile& file) {
        const int choice = Pick(5);
        file.SetCurrentIndex(choice == 4 ? kPhysicalOrder : choice == 3 ? kRecordIdIndex : choice);
        ChooseRange(file);
    }

    void RunChanges(bool german, unsigned seed, int tables, int changes) {
        std::printf("record sets kept through changes (%s): seed %u\n", german ? "German" : "binary", seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_.seed(seed);
        std::uint64_t followed = 0;
        for (int round = 0; round < tables; ++round) {
            SCOPED_TRACE("table " + std::to_string(round));
            const TShape shape{german, Chance(50), Chance(50)};
            CreateTable(shape);
            const bool exclusive = Chance(25);
            TDataFile& file = Open(exclusive);
            int nextId = 0;
            for (int i = 20 + Pick(60); i > 0; --i) {
                auto record = Record(file, nextId++);
                file.InsertRecord(record.data());
            }
            for (std::uint32_t r : LiveSlots(file)) {
                if (!Chance(20)) continue;
                records_test::MakeCurrent(file, r);
                file.DeleteRecord();
            }
            ChooseIndex(file);
            std::vector<std::int32_t> handles;
            for (int f = Pick(3); f > 0 || (handles.empty() && file.GetCurrentIndex() != kPhysicalOrder); --f) {
                TFilterSource source;
                source.Tree = gen_->Tree(file).release();
                source.OwnsTree = true;
                handles.push_back(file.AddFilter(source));
                ASSERT_EQ(file.ActivateFilter(handles.back()), 0);
            }
            std::unique_ptr<TDataFile> clone;
            if (!exclusive && Chance(50)) clone = file.CloneCursor();
            ExpectSetsOfFreshBuild(file, "before the changes");
            bool inTransaction = false;
            for (int step = 0; step < changes && !HasFailure(); ++step) {
                std::string what;
                const int kind = Pick(100);
                const std::vector<std::uint32_t> live = LiveSlots(file);
                if (kind < 40 || live.empty()) {
                    auto record = Record(file, nextId++);
                    if (!live.empty() && Chance(8)) {
                        // A name another record has: refused, nothing changes.
                        const auto other = records_test::Fetch(file, live[static_cast<std::size_t>(Pick(static_cast<int>(live.size())))]);
                        char name[13] = {};
                        file.GetField(kStoredFieldDefs, kName, other.data(), name);
                        file.PutField(kWorkingFieldDefs, kName, record.data(), name);
                        EXPECT_EQ(datafile_test::EngineErrorOf([&] { file.InsertRecord(record.data()); }), kErrDuplicateKey);
                        what = "refused insert";
                    } else {
                        file.InsertRecord(record.data());
                        what = "insert of " + std::to_string(file.CurrentRecord()->RecordNo());
                    }
                } else if (kind < 75) {
                    const std::uint32_t r = live[static_cast<std::size_t>(Pick(static_cast<int>(live.size())))];
                    auto record = Record(file, nextId++);
                    if (Chance(60)) {
                        // The same name: only the other fields change.
                        const auto old = records_test::Fetch(file, r);
                        char name[13] = {};
                        file.GetField(kStoredFieldDefs, kName, old.data(), name);
                        file.PutField(kWorkingFieldDefs, kName, record.data(), name);
                    }
                    records_test::MakeCurrent(file, r);
                    file.ModifyRecord(record.data(), false);
                    what = "update of " + std::to_string(r);
                } else if (kind < 92) {
                    const std::uint32_t r = live[static_cast<std::size_t>(Pick(static_cast<int>(live.size())))];
                    records_test::MakeCurrent(file, r);
                    file.DeleteRecord();
                    what = "delete of " + std::to_string(r);
                } else if (kind < 95 && !handles.empty()) {
                    const std::int32_t handle = handles[static_cast<std::size_t>(Pick(static_cast<int>(handles.size())))];
                    ASSERT_EQ(Chance(50) ? file.DeactivateFilter(handle) : file.ActivateFilter(handle), 0);
                    what = "filter switched";
                } else if (kind < 97) {
                    if (Chance(50)) ChooseIndex(file);
                    else ChooseRange(file);
                    what = "index or range switched";
                } else {
                    if (!inTransaction) {
                        file.StartTransaction();
                        inTransaction = true;
                        what = "transaction started";
                    } else if (Chance(50)) {
                        file.Commit();
                        inTransaction = false;
                        what = "commit";
                    } else {
                        file.Rollback();
                        inTransaction = false;
                        what = "rollback";
                    }
                }
                ExpectSetsOfFreshBuild(file, "step " + std::to_string(step) + ": " + what);
                if (clone && !inTransaction) {
                    clone->RefreshCurrent();
                    ExpectSetsOfFreshBuild(*clone, "clone after step " + std::to_string(step) + ": " + what);
                }
            }
            if (inTransaction) file.Commit();
            followed += dynamic_cast<TIndexFileConnector&>(*file.IndexFile()).Filters().FollowedChanges();
            clone.reset();
            files_.clear();
            ExpectSound();
            if (HasFailure()) return;
        }
        // Most changes are this cursor's own under an unchanged index and range: their sets follow.
        std::printf("changes the sets followed record by record: %llu\n", static_cast<unsigned long long>(followed));
        EXPECT_GT(followed, static_cast<std::uint64_t>(tables * changes / 3));
    }
};

// A second cursor learns of a change from the headers. An update of a field no index holds
// writes no index page, so only the data file's header tells: its sets must still be built again.
TEST_F(FilterSetFollowTest, AnUpdateOfAFieldNoIndexHoldsReachesTheSetsOfAClone) {
    random_.seed(1);
    CreateTable({false, false, false});
    TDataFile& file = Open();
    std::vector<std::uint32_t> slots;
    for (int i = 0; i < 10; ++i) {
        auto record = Record(file, i);
        const std::int16_t rank = 1;
        file.PutField(kWorkingFieldDefs, kRank, record.data(), &rank);
        file.InsertRecord(record.data());
        slots.push_back(file.CurrentRecord()->RecordNo());
    }
    TFilterSource source;
    const std::int16_t one = 1;
    TCompiledTree rankIsOne = TRandomFilters::Node(ncBinary, opEqual);
    rankIsOne->Left = TRandomFilters::Field(file, kRank);
    rankIsOne->Right = TRandomFilters::Node(ncConstant, opConstant);
    rankIsOne->Right->Value.DataType = FieldType::SmallInt;
    rankIsOne->Right->Value.Size = 2;
    std::memcpy(rankIsOne->Right->Value.Bytes, &one, 2);
    source.Tree = rankIsOne.release();
    source.OwnsTree = true;
    ASSERT_EQ(file.ActivateFilter(file.AddFilter(source)), 0);
    std::unique_ptr<TDataFile> clone = file.CloneCursor();
    ASSERT_EQ(clone->GetRecordCount(), 10u);

    const std::uint64_t fullBuilds = dynamic_cast<TIndexFileConnector&>(*file.IndexFile()).Filters().FullBuilds();
    auto record = records_test::Fetch(file, slots[3]);
    const std::int16_t two = 2;
    file.PutField(kWorkingFieldDefs, kRank, record.data(), &two);
    records_test::MakeCurrent(file, slots[3]);
    file.ModifyRecord(record.data(), false);
    EXPECT_EQ(file.GetRecordCount(), 9u);
    // The changing cursor's own sets followed the record.
    EXPECT_EQ(dynamic_cast<TIndexFileConnector&>(*file.IndexFile()).Filters().FullBuilds(), fullBuilds);

    clone->RefreshCurrent();
    EXPECT_EQ(clone->GetRecordCount(), 9u);
    ExpectSetsOfFreshBuild(*clone, "clone after the update");

    // The clone's insert reaches the first cursor the same way; its next own change builds anew.
    auto added = Record(file, 100);
    clone->PutField(kWorkingFieldDefs, kRank, added.data(), &one);
    clone->InsertRecord(added.data());
    EXPECT_EQ(clone->GetRecordCount(), 10u);
    file.RefreshCurrent();
    EXPECT_EQ(file.GetRecordCount(), 10u);
    ExpectSetsOfFreshBuild(file, "first cursor after the clone's insert");
}

TEST_F(FilterSetFollowTest, BinaryTableKeepsTheSetsOfAFullBuild) { RunChanges(false, 7311u, 30, 60); }

TEST_F(FilterSetFollowTest, GermanTableKeepsTheSetsOfAFullBuild) { RunChanges(true, 7312u, 30, 60); }

TEST_F(FilterSetTableRandomTest, BinaryTableMatchesEvaluation) { Run(false, 7301u, 25); }

TEST_F(FilterSetTableRandomTest, GermanTableMatchesEvaluation) { Run(true, 7302u, 25); }

}  // namespace
