// The data file as a cursor: moving and fetching with their end codes, key searches (whole and
// partial), index switches, ranges (with open bounds), bookmarks, filter handles and a second
// cursor, over real index files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/filter/CompiledTree.h"
#include "engine/recordset/IndexFileConnector.h"
#include "tests/engine/support/DataFileTestSupport.h"

namespace datafile_test {
namespace {

namespace FT = engine::FieldType;
using engine::kErrBeginningOfFile;
using engine::kErrEndOfFile;

struct Person {
    std::int32_t Id;
    const char* Name;
};

// "People": 1 ID (integer, primary index unless withoutPrimary), 2 Name (string 20, the
// non-unique index "ByName"), 3 Mood (integer, default 7).
class CursorTest : public DataFileTest {
protected:
    void MakePeople(const std::vector<Person>& people, bool withoutPrimary = false, bool namesDescending = false) {
        {
            engine::TDataFile maker;
            maker.SetFileName(Path("People"));
            maker.SetExclusive(true);
            engine::TFieldDef mood = MakeField("Mood", FT::Integer);
            mood.SetDefaultValue("7");
            engine::TTableDefinition def =
                MakeDefinition({MakeField("ID", FT::Integer), MakeField("Name", FT::String, 20), mood});
            if (!withoutPrimary) def.Indexes[0].FieldNumbers[0] = 1;
            engine::TIndexDef byName;
            byName.Name = "ByName";
            byName.FieldNumbers[0] = 2;
            byName.Descending = namesDescending;
            def.Indexes.push_back(byName);
            def.LastIndexNumber = 1;
            maker.CreateTable(def);
        }
        engine::TDataFile& file = Open();
        for (const Person& p : people) Insert(file, p.Id, p.Name);
        files_.clear();
    }
    engine::TDataFile& Open(bool exclusive = false) {
        files_.push_back(std::make_unique<engine::TDataFile>());
        engine::TDataFile& file = *files_.back();
        file.SetFileName(Path("People"));
        file.SetExclusive(exclusive);
        file.Open();
        return file;
    }
    static std::vector<std::uint8_t> Record(engine::TDataFile& file, std::int32_t id, const std::string& name) {
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        file.InitRecord(record.data());
        file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &id);
        std::vector<char> text(256, 0);
        name.copy(text.data(), 255);
        file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
        return record;
    }
    static void Insert(engine::TDataFile& file, std::int32_t id, const std::string& name) {
        std::vector<std::uint8_t> record = Record(file, id, name);
        file.InsertRecord(record.data());
    }
    static std::int32_t IntField(engine::TDataFile& file, const std::vector<std::uint8_t>& record, int fieldNo) {
        std::int32_t value = 0;
        file.GetField(engine::kWorkingFieldDefs, fieldNo, record.data(), &value);
        return value;
    }
    // The ID of the record the data file reports as current (0 at either end).
    static std::int32_t CurrentId(engine::TDataFile& file) {
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        if (file.GetCurrentRecord(record.data()) != 0) return 0;
        return IntField(file, record, 1);
    }
    // The IDs from the first record to the last.
    static std::vector<std::int32_t> Walk(engine::TDataFile& file) {
        std::vector<std::int32_t> ids;
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        file.First();
        while (file.GetNextRecord(record.data()) == 0) ids.push_back(IntField(file, record, 1));
        return ids;
    }
    static std::vector<std::int32_t> WalkBack(engine::TDataFile& file) {
        std::vector<std::int32_t> ids;
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        file.Last();
        while (file.GetPriorRecord(record.data()) == 0) ids.push_back(IntField(file, record, 1));
        return ids;
    }
    // Goes to the record with id under the primary index.
    static bool GotoId(engine::TDataFile& file, std::int32_t id) {
        const std::vector<std::uint8_t> key = Record(file, id, "");
        return file.FindKey(key.data(), false, 0, 0, false, nullptr);
    }

    void TearDown() override {
        files_.clear();
        DataFileTest::TearDown();
    }

    std::vector<std::unique_ptr<engine::TDataFile>> files_;
};

const std::vector<Person> kFruitPeople = {
    {4, "Cherry"}, {2, "Apricot"}, {5, "Banana"}, {1, "Apple"}, {3, "Bandana"},
};

TEST_F(CursorTest, EmptyTableGivesEndCodesAndRecordsOfDefaultValues) {
    MakePeople({});
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        files_.clear();
        engine::TDataFile& file = Open(exclusive);
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0xAB);
        file.First();
        EXPECT_EQ(file.GetNextRecord(record.data()), kErrEndOfFile);
        EXPECT_EQ(IntField(file, record, 3), 7);
        EXPECT_TRUE(file.GetField(engine::kWorkingFieldDefs, 1, record.data(), nullptr));  // null
        std::fill(record.begin(), record.end(), 0xAB);
        EXPECT_EQ(file.GetPriorRecord(record.data()), kErrBeginningOfFile);
        EXPECT_EQ(IntField(file, record, 3), 7);
        EXPECT_NE(file.GetCurrentRecord(nullptr), 0);
        EXPECT_EQ(file.GetRecordCount(), 0u);
        EXPECT_EQ(file.CurrentRecord(), nullptr);
    }
}

TEST_F(CursorTest, WalksEachIndexBothWaysWithEndCodesAtTheEnds) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(WalkBack(file), (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
    file.SetCurrentIndexByName("byname");  // names ignore case
    EXPECT_EQ(file.GetCurrentIndexName(), "ByName");
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{1, 2, 5, 3, 4}));  // Apple .. Cherry
    EXPECT_EQ(file.GetRecordCount(), 5u);

    // At the end the cursor stays there; a step back finds the last record again.
    std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
    EXPECT_EQ(file.GetNextRecord(record.data()), kErrEndOfFile);
    EXPECT_EQ(file.GetCurrentRecord(record.data()), kErrEndOfFile);
    EXPECT_EQ(file.GetPriorRecord(record.data()), 0);
    EXPECT_EQ(IntField(file, record, 1), 4);
    // Positions count within the index.
    file.SetRecordNumber(3);
    EXPECT_EQ(CurrentId(file), 5);
    EXPECT_EQ(file.GetRecordNumber(), 3u);
}

// After a change the cursor stands on the changed record, in the current index's order.
TEST_F(CursorTest, ChangesLeaveTheCursorOnTheChangedRecord) {
    MakePeople(kFruitPeople);
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        files_.clear();
        engine::TDataFile& file = Open(exclusive);
        file.SetCurrentIndexByName("ByName");
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        file.SetRecordNumber(2);  // Apricot
        ASSERT_EQ(file.GetCurrentRecord(record.data(), true), 0);
        std::vector<char> text(256, 0);
        std::string("Blueberry").copy(text.data(), 255);
        file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
        file.ModifyRecord(record.data(), true);
        EXPECT_EQ(CurrentId(file), 2);
        ASSERT_EQ(file.GetNextRecord(record.data()), 0);
        EXPECT_EQ(IntField(file, record, 1), 4);  // Blueberry, then Cherry
        Insert(file, 6, "Avocado");
        EXPECT_EQ(CurrentId(file), 6);
        ASSERT_EQ(file.GetPriorRecord(record.data()), 0);
        EXPECT_EQ(IntField(file, record, 1), 1);  // Apple, then Avocado
        file.SetRecordNumber(4);  // Bandana
        file.DeleteRecord();
        ASSERT_EQ(file.GetCurrentRecord(record.data()), 0);
        EXPECT_EQ(IntField(file, record, 1), 2);  // the next one, Blueberry
        EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{1, 6, 5, 2, 4}));
        files_.clear();
        MakePeople(kFruitPeople);
    }
}

// Each insert leaves the cursor on the new record with its ordinal counted, wherever the record
// lands and however its leaf split; checked against the order the keys sort in, in and out of a
// transaction, under the primary index (IDs in shuffled order) and a string index.
TEST_F(CursorTest, AnInsertLeavesTheCursorOnTheNewRecordWithItsOrdinalCounted) {
    for (const bool transaction : {false, true}) {
        for (const char* index : {"", "ByName"}) {
            SCOPED_TRACE(std::string(transaction ? "transaction, " : "") + "index '" + index + "'");
            files_.clear();
            MakePeople({});
            engine::TDataFile& file = Open();
            file.SetCurrentIndexByName(index);
            if (transaction) file.StartTransaction();
            std::mt19937 random(transaction ? 17 : 29);
            std::vector<std::int32_t> ids(2000);
            std::iota(ids.begin(), ids.end(), 1);
            std::shuffle(ids.begin(), ids.end(), random);
            // (sort key, ID) of every record so far; records sort by name and then by the order
            // of insertion, which the index keys end with.
            std::vector<std::pair<std::string, std::int32_t>> sorted;
            for (std::size_t n = 0; n < ids.size(); ++n) {
                std::string name;
                for (int i = 0; i < 6; ++i) name += static_cast<char>('A' + random() % 26);
                Insert(file, ids[n], name);
                if (n == 0) file.SetRecordNumber(1);  // the empty table had the cursor at both ends
                char order[32];
                std::snprintf(order, sizeof order, "%08zu", n);
                char id[32];
                std::snprintf(id, sizeof id, "%08d", ids[n]);
                const std::pair<std::string, std::int32_t> entry{*index ? name + order : std::string(id), ids[n]};
                const auto at = std::lower_bound(sorted.begin(), sorted.end(), entry);
                const auto rank = static_cast<std::uint32_t>(at - sorted.begin());
                sorted.insert(at, entry);
                ASSERT_EQ(file.GetRecordNumber(), rank + 1) << "insert " << n;
                ASSERT_EQ(CurrentId(file), ids[n]);
                if (n % 61 != 0) continue;
                std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
                if (n % 2 != 0) {
                    // The last record from wherever the insert left the cursor.
                    file.Last();
                    EXPECT_EQ(file.GetRecordNumber(), sorted.size());
                    ASSERT_EQ(file.GetPriorRecord(record.data()), 0);
                    EXPECT_EQ(IntField(file, record, 1), sorted.back().second);
                    EXPECT_EQ(file.GetRecordNumber(), sorted.size());
                    file.SetRecordNumber(rank + 1);
                }
                if (rank + 1 < sorted.size()) {
                    ASSERT_EQ(file.GetNextRecord(record.data()), 0);
                    EXPECT_EQ(IntField(file, record, 1), sorted[rank + 1].second);
                    ASSERT_EQ(file.GetPriorRecord(record.data()), 0);
                } else {
                    EXPECT_EQ(file.GetNextRecord(record.data()), kErrEndOfFile);
                    ASSERT_EQ(file.GetPriorRecord(record.data()), 0);
                    EXPECT_EQ(IntField(file, record, 1), ids[n]);
                }
                if (rank > 0) {
                    ASSERT_EQ(file.GetPriorRecord(record.data()), 0);
                    EXPECT_EQ(IntField(file, record, 1), sorted[rank - 1].second);
                }
            }
            if (transaction) file.Commit();
            std::vector<std::int32_t> expected;
            for (const auto& entry : sorted) expected.push_back(entry.second);
            EXPECT_EQ(Walk(file), expected);
        }
    }
}

// Where the cursor stood before an insert, at either end or on a record, with or without a
// range: afterwards the new record is current and the walk goes on from it as a search for it
// would leave the cursor.
TEST_F(CursorTest, AnInsertFromEitherEndOrInsideARangeLeavesTheCursorAsASearchWould) {
    struct Case {
        const char* before;  // "first", "last", "on 3" (Bandana), "range B" (names B to Bz)
        std::int32_t id;
        const char* name;
        // The current record (or the end code: 8705 before the first, 8706 after the last), its
        // ordinal, then a step forward and two back. A new record at the end the cursor stood
        // at leaves it at that end; one outside the range leaves it before the range.
        const char* after;
    } cases[] = {
        {"first", 6, "Aardvark", "err 8705 at 1, next 6, back err 8705, back err 8705"},
        {"first", 6, "Blueberry", "6 at 5, next 4, back 6, back 3"},
        {"last", 6, "Zucchini", "err 8706 at 6, next err 8706, back 6, back 4"},
        {"last", 6, "Avocado", "6 at 3, next 5, back 6, back 2"},
        {"on 3", 6, "Aardvark", "6 at 1, next 1, back 6, back err 8705"},
        {"on 3", 6, "Beet", "6 at 5, next 4, back 6, back 3"},
        {"range B", 6, "Beet", "6 at 3, next err 8706, back 6, back 3"},
        {"range B", 6, "Aardvark", "err 8705 at 0, next 5, back err 8705, back err 8705"},
    };
    for (const bool transaction : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(transaction ? "transaction, " : "") + c.before + ", " + c.name);
            files_.clear();
            MakePeople(kFruitPeople);
            engine::TDataFile& file = Open();
            file.SetCurrentIndexByName("ByName");
            const std::string before = c.before;
            std::vector<std::uint8_t> low = Record(file, 0, "B");
            std::vector<std::uint8_t> high = Record(file, 0, "Bz");
            if (before == "range B") file.SetRange(low.data(), high.data(), false, 1, 1);
            if (before == "first" || before == "range B") file.First();
            if (before == "last") file.Last();
            if (before == "on 3") file.SetRecordNumber(4);
            if (transaction) file.StartTransaction();
            Insert(file, c.id, c.name);
            std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
            auto step = [&](std::uint16_t code) {
                return code == 0 ? std::to_string(IntField(file, record, 1)) : "err " + std::to_string(code);
            };
            std::string after = step(file.GetCurrentRecord(record.data())) + " at " + std::to_string(file.GetRecordNumber());
            after += ", next " + step(file.GetNextRecord(record.data()));
            after += ", back " + step(file.GetPriorRecord(record.data()));
            after += ", back " + step(file.GetPriorRecord(record.data()));
            EXPECT_EQ(after, c.after);
            if (transaction) file.Commit();
        }
    }
}

// A key search or a bookmark asks for one record: while the cache has room, the record comes
// with the others of its 4 KB page of the file, which wait at the cold end of the cache; a full
// cache reads the record alone and gives up one entry for it, never a page of them. Walking on
// from the record found reads ahead as before.
TEST_F(CursorTest, KeySearchesReadTheirPageOnlyIntoRoomAndWalksReadAhead) {
    // 3,000 records in key order: the index's leaves run through consecutive record numbers,
    // well past what opening the table reads ahead.
    std::vector<Person> people;
    for (std::int32_t id = 1; id <= 3000; ++id) people.push_back({id, "Someone"});
    MakePeople(people);
    engine::TDataFile& file = Open();
    ASSERT_LT(file.ReadAheadCount(), 2000u);
    // Records of 41 bytes: 99 a page, record 2500 on the page of 2476 to 2574.
    ASSERT_EQ(file.GetStoredRecordSize(), 41u);
    const auto reads = [&] { return file.IoCounters().RecordReads; };
    const auto before = reads();
    const std::size_t cached = file.CachedRecordCount();
    ASSERT_TRUE(GotoId(file, 2500));
    EXPECT_EQ(reads() - before, 1u);
    EXPECT_EQ(file.CachedRecordCount(), cached + 99);
    for (const std::int32_t id : {2476, 2574}) {
        ASSERT_TRUE(GotoId(file, id));
        EXPECT_EQ(CurrentId(file), id);
    }
    EXPECT_EQ(reads() - before, 1u);
    ASSERT_TRUE(GotoId(file, 2575));
    EXPECT_EQ(reads() - before, 2u);
    // Full: one record read, one entry given up.
    file.SetCacheCapacityLimit(file.CachedRecordCount());
    const std::size_t full = file.CachedRecordCount();
    ASSERT_TRUE(GotoId(file, 2100));
    EXPECT_EQ(reads() - before, 3u);
    EXPECT_EQ(file.CachedRecordCount(), full);
    // A bookmark is a key search as well.
    const std::vector<std::uint8_t> bookmark = file.GetBookmark();
    ASSERT_TRUE(GotoId(file, 2700));
    EXPECT_EQ(reads() - before, 4u);
    file.GotoBookmark(bookmark.data());
    EXPECT_EQ(CurrentId(file), 2100);
    EXPECT_EQ(file.CachedRecordCount(), full);
    EXPECT_EQ(reads() - before, 4u);
    // Walking on from there reads the records ahead in one read.
    std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
    ASSERT_EQ(file.GetNextRecord(record.data()), 0);
    EXPECT_EQ(IntField(file, record, 1), 2101);
    EXPECT_EQ(reads() - before, 5u);
    for (std::int32_t id = 2102; id <= 2120; ++id) {
        ASSERT_EQ(file.GetNextRecord(record.data()), 0);
        EXPECT_EQ(IntField(file, record, 1), id);
    }
    EXPECT_EQ(reads() - before, 5u);
}

TEST_F(CursorTest, AKeySearchAskedToReadAheadReadsTheRecordsAfterItsOwnOnce) {
    std::vector<Person> people;
    for (std::int32_t id = 1; id <= 3000; ++id) people.push_back({id, "Someone"});
    MakePeople(people);
    engine::TDataFile& file = Open();
    // A full cache of 64 records: key searches read their records alone.
    file.SetCacheCapacityLimit(64);
    for (std::uint32_t n = 1; n <= 64; ++n) file.ReleaseRecord(file.GetRecord(n));
    const auto reads = [&] { return file.IoCounters().RecordReads; };
    // Without the hint, sixteen key searches upwards read sixteen times.
    auto before = reads();
    for (std::int32_t id = 2100; id < 2116; ++id) ASSERT_TRUE(GotoId(file, id));
    EXPECT_EQ(reads() - before, 16u);
    // With it, the first search reads its record with the fifteen after it (two reads where
    // the run crosses into the next leaf), and the searches for those read nothing.
    before = reads();
    file.ReadAheadOnNextFind(16);
    ASSERT_TRUE(GotoId(file, 2000));
    EXPECT_EQ(reads() - before, 1u);
    for (std::int32_t id = 2001; id < 2016; ++id) {
        ASSERT_TRUE(GotoId(file, id));
        EXPECT_EQ(CurrentId(file), id);
    }
    EXPECT_LE(reads() - before, 2u);
    // The hint is used up by the search that asked for it, even where its record was cached.
    before = reads();
    ASSERT_TRUE(GotoId(file, 2400));
    ASSERT_TRUE(GotoId(file, 2401));
    file.ReadAheadOnNextFind(16);
    ASSERT_TRUE(GotoId(file, 2005));
    ASSERT_TRUE(GotoId(file, 2402));
    ASSERT_TRUE(GotoId(file, 2403));
    EXPECT_EQ(reads() - before, 4u);
}

TEST_F(CursorTest, AKeySearchThatStepsLandsWhereTheSearchLandsWhileAnotherHandleChangesTheTable) {
    // IDs 2, 4, ..., 1000: over two leaves and more.
    std::vector<Person> people;
    for (std::int32_t id = 2; id <= 1000; id += 2) people.push_back({id, "Someone"});
    MakePeople(people);
    engine::TDataFile& walker = Open();
    engine::TDataFile& other = Open();
    engine::TDataFile& searcher = Open();
    std::set<std::int32_t> present;
    for (const Person& p : people) present.insert(p.Id);
    // Each step: what the other handle does first (0 nothing, a negative ID deleted, a positive
    // one inserted), then the ID sought with the steps the walk is told it lies within.
    struct Step {
        std::int32_t change;
        std::int32_t id;
        std::uint32_t steps;
    };
    std::vector<Step> walk = {
        {0, 2, 0},      {0, 4, 1},     {0, 10, 3},     // on, and over two entries
        {-12, 12, 1},   {0, 14, 2},    // a row gone ahead of the walk: not found, then found
        {15, 16, 1},    {17, 17, 1},   // rows come ahead of it: the steps fall short, a search finds
        {0, 8, 4},      {0, 9, 4},     // behind the cursor, and a key no row has
        {0, 300, 32},   {-10, 302, 1}, // a row gone behind the walk changes nothing ahead
    };
    for (std::int32_t id = 304; id <= 720; id += 2) walk.push_back({0, id, 1});  // into the next leaves
    // The walk's own row goes, and the one it seeks next.
    walk.push_back({-720, 722, 1});
    walk.push_back({-722, 722, 1});
    walk.push_back({0, 724, 2});
    walk.push_back({0, 1002, 1});  // past the last row
    for (const Step& step : walk) {
        SCOPED_TRACE(step.id);
        if (step.change < 0) {
            ASSERT_TRUE(GotoId(other, -step.change));
            other.DeleteRecord();
            present.erase(-step.change);
        } else if (step.change > 0) {
            Insert(other, step.change, "Newcomer");
            present.insert(step.change);
        }
        const std::int32_t before = CurrentId(walker);
        walker.StepOnNextFind(step.steps);
        const bool found = GotoId(walker, step.id);
        EXPECT_EQ(found, present.count(step.id) == 1);
        EXPECT_EQ(GotoId(searcher, step.id), found);
        if (found) {
            EXPECT_EQ(CurrentId(walker), step.id);
            EXPECT_EQ(walker.GetRecordNumber(), searcher.GetRecordNumber());
        } else if (present.count(before) == 1) {
            EXPECT_EQ(CurrentId(walker), before);  // stays where it was
        }
    }
}

TEST_F(CursorTest, FindKeyWholeAndPartial) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    std::vector<std::uint8_t> found(file.GetRecordSize(), 0);
    // Whole keys of the primary index: exact, missing, nearest.
    std::vector<std::uint8_t> key = Record(file, 3, "");
    EXPECT_TRUE(file.FindKey(key.data(), false, 0, 0, false, found.data()));
    EXPECT_EQ(IntField(file, found, 1), 3);
    key = Record(file, 9, "");
    EXPECT_FALSE(file.FindKey(key.data(), false, 0, 0, false, nullptr));
    EXPECT_EQ(CurrentId(file), 3);  // stays where it was
    EXPECT_FALSE(file.FindKey(key.data(), false, 0, 0, true, nullptr));
    EXPECT_EQ(CurrentId(file), 5);  // beyond every key: the last record
    EXPECT_FALSE(file.FindKey(nullptr, false, 0, 0, true, nullptr));

    // The first characters of a string key find the first record they begin.
    file.SetCurrentIndexByName("ByName");
    struct Case {
        const char* text;
        int fields;
        int characters;
        bool found;
        std::int32_t id;  // where the cursor then stands
    } cases[] = {
        {"Ban", 0, 3, true, 5},       // Banana before Bandana
        {"Band", 0, 4, true, 3},      //
        {"Apr", 0, 3, true, 2},       //
        {"Bx", 0, 2, false, 4},       // nothing begins so: the next record, Cherry
        {"Zed", 0, 3, false, 4},      // beyond every key: the last record
        {"Banana", 1, 0, true, 5},    // the whole name of a non-unique index
        {"Bananas", 1, 0, false, 3},  // the next one, Bandana
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        key = Record(file, 0, c.text);
        std::fill(found.begin(), found.end(), 0);
        EXPECT_EQ(file.FindKey(key.data(), false, c.fields, c.characters, true, found.data()), c.found);
        EXPECT_EQ(CurrentId(file), c.id);
        EXPECT_EQ(IntField(file, found, 1), c.id);
    }
}

TEST_F(CursorTest, IndexSwitchKeepsTheRecordAndRefusesUnknownIndexes) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    ASSERT_TRUE(GotoId(file, 3));
    file.SetCurrentIndexByName("ByName");
    EXPECT_EQ(CurrentId(file), 3);
    std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
    ASSERT_EQ(file.GetNextRecord(record.data()), 0);
    EXPECT_EQ(IntField(file, record, 1), 4);  // Bandana, then Cherry
    file.SetCurrentIndex(0);
    EXPECT_EQ(CurrentId(file), 4);
    file.SetCurrentIndex(255);  // physical order: the record stays
    EXPECT_EQ(CurrentId(file), 4);
    EXPECT_EQ(file.GetBookmarkSize(), 4u);
    file.SetCurrentIndexByName("");
    EXPECT_EQ(file.GetCurrentIndex(), 0);
    EXPECT_EQ(CurrentId(file), 4);

    for (int number : {2, 30, 32, 100, 254, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(EngineErrorOf([&] { file.SetCurrentIndex(number); }), engine::kErrInvalidIndexName);
    }
    EXPECT_EQ(EngineErrorOf([&] { file.SetCurrentIndexByName("ByMood"); }), engine::kErrInvalidIndexName);
    EXPECT_EQ(file.GetCurrentIndex(), 0);
    EXPECT_EQ(CurrentId(file), 4);
}

TEST_F(CursorTest, RangeKeepsARecordInsideAndOpenBoundsReachEveryRecord) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    ASSERT_TRUE(GotoId(file, 3));
    std::vector<std::uint8_t> low = Record(file, 2, "");
    std::vector<std::uint8_t> high = Record(file, 4, "");
    file.SetRange(low.data(), high.data(), false, 0, 0);
    EXPECT_TRUE(file.RangeActive());
    EXPECT_EQ(CurrentId(file), 3);
    EXPECT_EQ(file.GetRecordCount(), 3u);
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(WalkBack(file), (std::vector<std::int32_t>{4, 3, 2}));

    struct Case {
        const char* name;
        const std::uint8_t* start;
        const std::uint8_t* end;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"no end", low.data(), nullptr, {2, 3, 4, 5}},
        {"no start", nullptr, high.data(), {1, 2, 3, 4}},
        {"neither", nullptr, nullptr, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file.SetRange(c.start, c.end, false, 0, 0);
        EXPECT_EQ(Walk(file), c.ids);
        EXPECT_EQ(file.GetRecordCount(), c.ids.size());
    }

    // A string range over the first letters of a non-unique index: the record IDs that end its
    // keys do not cut the range.
    file.SetCurrentIndexByName("ByName");
    EXPECT_FALSE(file.RangeActive());  // switching the index cancels the range
    low = Record(file, 0, "B");
    high = Record(file, 0, "Bz");
    file.SetRange(low.data(), high.data(), false, 1, 1);
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{5, 3}));
    file.CancelRange();
    EXPECT_EQ(file.GetRecordCount(), 5u);
}

// In a descending index the open bounds and the padding of partial keys turn round with the
// order: an open start lies before the largest key, an open end after the smallest.
TEST_F(CursorTest, DescendingIndexRangesAndPartialSearches) {
    MakePeople(kFruitPeople, false, true);
    engine::TDataFile& file = Open();
    file.SetCurrentIndexByName("ByName");
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{4, 3, 5, 2, 1}));  // Cherry .. Apple
    const std::vector<std::uint8_t> bandana = Record(file, 0, "Bandana");
    const std::vector<std::uint8_t> banana = Record(file, 0, "Banana");
    struct Case {
        const char* name;
        const std::uint8_t* start;
        const std::uint8_t* end;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"no start", nullptr, banana.data(), {4, 3, 5}},
        {"no end", bandana.data(), nullptr, {3, 5, 2, 1}},
        {"both", bandana.data(), banana.data(), {3, 5}},
        {"neither", nullptr, nullptr, {4, 3, 5, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file.SetRange(c.start, c.end, false, 1, 1);
        EXPECT_EQ(Walk(file), c.ids);
        EXPECT_EQ(file.GetRecordCount(), c.ids.size());
    }
    file.CancelRange();
    const std::vector<std::uint8_t> ban = Record(file, 0, "Ban");
    EXPECT_TRUE(file.FindKey(ban.data(), false, 0, 3, true, nullptr));
    EXPECT_EQ(CurrentId(file), 3);  // the first of them in this order: Bandana
}

TEST_F(CursorTest, CloneStandsOnTheSameRecordWithTheSameRange) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    file.SetCurrentIndexByName("ByName");
    std::vector<std::uint8_t> low = Record(file, 0, "Apricot");
    std::vector<std::uint8_t> high = Record(file, 0, "Bandana");
    file.SetRange(low.data(), high.data(), false, 1, 1);
    ASSERT_EQ(Walk(file), (std::vector<std::int32_t>{2, 5, 3}));
    file.SetRecordNumber(2);
    ASSERT_EQ(CurrentId(file), 5);

    std::unique_ptr<engine::TDataFile> clone = file.CloneCursor();
    EXPECT_EQ(clone->GetCurrentIndexName(), "ByName");
    EXPECT_TRUE(clone->RangeActive());
    EXPECT_EQ(CurrentId(*clone), 5);
    EXPECT_EQ(clone->GetRecordCount(), 3u);
    EXPECT_EQ(Walk(*clone), (std::vector<std::int32_t>{2, 5, 3}));
    // The two move on their own.
    EXPECT_EQ(CurrentId(file), 5);
    // GotoCursor puts one on the other's record.
    clone->SetRecordNumber(3);
    EXPECT_EQ(file.GotoCursor(*clone), 0);
    EXPECT_EQ(CurrentId(file), 3);
    clone.reset();

    files_.clear();
    engine::TDataFile& exclusive = Open(true);
    EXPECT_EQ(EngineErrorOf([&] { exclusive.CloneCursor(); }), engine::kErrAccessDenied);
}

TEST_F(CursorTest, CloneOfAnEncryptedTableLeavesTheSessionsPasswordsAsTheyWere) {
    {
        engine::TDataFile maker;
        maker.SetFileName(Path("People"));
        maker.SetExclusive(true);
        engine::TTableDefinition def = MakeDefinition({MakeField("ID", FT::Integer), MakeField("Name", FT::String, 20)});
        def.Indexes[0].FieldNumbers[0] = 1;
        def.Encrypted = true;
        def.Password = "nightjar";
        maker.CreateTable(def);
    }
    engine::GetEngineSession().AddPassword("nightjar");
    engine::TDataFile& file = Open();
    Insert(file, 1, "Owl");
    // The session forgets the password once the table is open; the clone still opens.
    engine::GetEngineSession().RemovePassword("nightjar");
    std::unique_ptr<engine::TDataFile> clone = file.CloneCursor();
    EXPECT_EQ(Walk(*clone), (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(engine::GetEngineSession().HasPassword("nightjar"));
}

TEST_F(CursorTest, PhysicalOrderBookmarksAreRecordNumbersThatSurviveDeletes) {
    MakePeople(kFruitPeople, true);
    engine::TDataFile& file = Open();
    ASSERT_EQ(file.GetCurrentIndex(), 0);
    EXPECT_EQ(file.GetBookmarkSize(), 4u);
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{4, 2, 5, 1, 3}));  // insertion order
    file.SetRecordNumber(4);  // record number 4: ID 1
    ASSERT_EQ(CurrentId(file), 1);
    const std::vector<std::uint8_t> bookmark = file.GetBookmark();
    file.SetRecordNumber(2);
    const std::vector<std::uint8_t> earlier = file.GetBookmark();
    EXPECT_LT(file.CompareBookmarks(earlier.data(), bookmark.data()), 0);
    EXPECT_EQ(file.CompareBookmarks(bookmark.data(), bookmark.data()), 0);

    // Deleting the records before it does not move the bookmark's record.
    file.SetRecordNumber(2);
    file.DeleteRecord();
    file.SetRecordNumber(3);
    file.DeleteRecord();
    file.First();
    file.GotoBookmark(bookmark.data());
    EXPECT_EQ(CurrentId(file), 1);
    EXPECT_EQ(file.GetRecordNumber(), 4u);
    // A bookmark of a deleted record leads to the next record.
    file.GotoBookmark(earlier.data());
    EXPECT_EQ(CurrentId(file), 1);
    EXPECT_EQ(Walk(file), (std::vector<std::int32_t>{4, 1, 3}));
    // In physical order a cursor never finds another's record by key.
    std::unique_ptr<engine::TDataFile> clone = file.CloneCursor();
    EXPECT_EQ(clone->GotoCursor(file), engine::kErrRecordNotFound);
}

TEST_F(CursorTest, IndexBookmarksAreKeys) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    file.SetCurrentIndexByName("ByName");
    ASSERT_EQ(file.GetBookmarkSize(), 1 + 21 + 4);
    file.SetRecordNumber(4);  // Bandana
    const std::vector<std::uint8_t> bandana = file.GetBookmark();
    file.SetRecordNumber(1);
    const std::vector<std::uint8_t> apple = file.GetBookmark();
    EXPECT_GT(file.CompareBookmarks(bandana.data(), apple.data()), 0);
    file.GotoBookmark(bandana.data());
    EXPECT_EQ(CurrentId(file), 3);
}

TEST_F(CursorTest, FilterHandlesStopAtOneHundredTwentyEightExpressionFilters) {
    MakePeople(kFruitPeople);
    engine::TDataFile& file = Open();
    // Every expression filter holds the same tree, "field 1 is not null", owned by the test.
    engine::TCompiledNode tree;
    tree.NodeClass = engine::ncUnary;
    tree.Operator = engine::opNotNull;
    tree.Left = std::make_unique<engine::TCompiledNode>();
    tree.Left->NodeClass = engine::ncField;
    tree.Left->Operator = engine::opField;
    tree.Left->Value.FieldNo = 1;
    tree.Left->Value.DataType = file.FieldDef(engine::kStoredFieldDefs, 1).FieldType();
    tree.Left->Value.Size = file.FieldDef(engine::kStoredFieldDefs, 1).PhysicalSize();
    engine::TFilterSource expression;
    expression.Tree = &tree;
    engine::TFilterSource callback;
    callback.Routine = [](void*, const std::uint8_t*, std::uint32_t) { return true; };
    const std::int32_t first = file.AddFilter(callback);
    EXPECT_LT(first, 0);
    std::vector<std::int32_t> handles;
    for (int i = 0; i < 128; ++i) handles.push_back(file.AddFilter(expression));
    EXPECT_GT(handles.front(), 0);
    EXPECT_EQ(EngineErrorOf([&] { file.AddFilter(expression); }), engine::kErrTooManyFilters);
    EXPECT_EQ(EngineErrorOf([&] { file.AddFilter(callback); }), engine::kErrTooManyFilters);
    EXPECT_EQ(file.RemoveFilter(handles.back()), 0);
    EXPECT_NE(file.AddFilter(expression), 0);

    ASSERT_TRUE(GotoId(file, 3));
    EXPECT_EQ(file.ActivateFilter(first), 0);
    EXPECT_EQ(CurrentId(file), 3);  // the cursor goes back on its record
    EXPECT_EQ(file.DeactivateFilter(0), 0);
    EXPECT_EQ(file.ActivateFilter(123456), engine::kErrInvalidFilterHandle);
    EXPECT_EQ(file.RemoveFilter(0), 0);
    EXPECT_EQ(file.RemoveFilter(first), engine::kErrInvalidFilterHandle);
}

// An index entry whose record the data file does not hold (a data file cut short, or an entry
// beyond every slot) is an engine error when the cursor reaches it; nothing makes the slot, the
// data file keeps its size, and the records before it still read.
TEST_F(CursorTest, DanglingIndexEntriesAreErrorsAndTheFileKeepsItsSize) {
    struct Case {
        const char* name;
        bool cutDataFile;      // else: an index entry for record number 99
        std::uint16_t code;
    } cases[] = {
        {"data file cut before its last record", true, engine::kErrRecordBuffersCorrupt},
        {"entry beyond every slot", false, engine::kErrIndexBuffersCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files_.clear();
        MakePeople(kFruitPeople);
        if (c.cutDataFile) {
            std::vector<std::uint8_t> bytes = ReadWholeFile(Path("People.DAT"));
            bytes.resize(bytes.size() - 10);
            WriteWholeFile(Path("People.DAT"), bytes);
        } else {
            auto connector = std::make_unique<engine::TIndexFileConnector>();
            engine::TIndexFileConnector* index = connector.get();
            engine::TDataFile file(nullptr, std::move(connector), nullptr);
            index->SetDataFile(&file);
            file.SetFileName(Path("People"));
            file.SetExclusive(true);
            file.Open();
            std::vector<std::uint8_t> record = Record(file, 9, "Zucchini");
            std::vector<std::uint8_t> key(engine::kMaxIndexKeySize, 0);
            file.BuildKey(record.data(), key.data(), 0);
            index->File().SetCurrentIndex(0);
            index->File().InsertKey(key.data(), 99);
            index->File().IncRecordCount();
            index->FlushAll(true);
        }
        const auto size = std::filesystem::file_size(Path("People.DAT"));
        for (bool exclusive : {false, true}) {
            SCOPED_TRACE(exclusive ? "exclusive" : "shared");
            files_.clear();
            std::uint16_t code = 0;
            code = EngineErrorOf([&] {
                engine::TDataFile& file = Open(exclusive);
                std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
                file.First();
                for (int i = 0; i < 10 && file.GetNextRecord(record.data()) == 0; ++i) {
                }
            });
            EXPECT_EQ(code, c.code);
            files_.clear();
            EXPECT_EQ(std::filesystem::file_size(Path("People.DAT")), size);
        }
    }
}

}  // namespace
}  // namespace datafile_test
