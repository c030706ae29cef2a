// Key searches, ranges, index switching, Locate and Lookup, master-detail, table locks and
// GotoCurrent through the table component; one value given to many records at once.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDatabase.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/engine/support/TableChecker.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
using platform::Variant;

class StrataTableKeysTest : public StrataTableTest {
protected:
    // People: ID (primary), Name, Group, with indexes ByName (case-insensitive), ByGroupName
    // (Group, Name) and ByNameExact (Name, case-sensitive).
    std::unique_ptr<engine::TStrataTable> OpenPeople(const std::string& indexName = {}) {
        CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1},
                    {{"ByName", {2}, false, true}, {"ByGroupName", {3, 2}}, {"ByNameExact", {2}}});
        auto table = OpenTable("people");
        AppendPeople(*table);
        table->SetIndexName(indexName);
        table->First();
        return table;
    }
    static int Id(engine::TStrataTable& table) { return table.FieldByName("ID")->AsInteger(); }
    static std::vector<int> Ids(engine::TStrataTable& table) {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next()) ids.push_back(Id(table));
        return ids;
    }
};

TEST_F(StrataTableKeysTest, KeySearchesAndTheirScrollEvents) {
    auto table = OpenPeople("ByGroupName");
    TScrollCounter scrolls;
    scrolls.Attach(*table);
    struct Case {
        const char* what;
        std::vector<Variant> key;
        bool nearest;
        bool found;
        int id;      // where the cursor stands afterwards
        int before;  // scroll events fired
        int after;
    };
    // A key search announces the scroll before it searches and completes it only when it found
    // the key; a nearest search fires neither.
    const Case cases[] = {
        {"found", {Variant(2), Variant("Cora")}, false, true, 3, 1, 1},
        {"not found stays", {Variant(2), Variant("Zora")}, false, false, 3, 1, 0},
        {"fewer values than key fields", {Variant(1)}, false, true, 5, 1, 1},
        {"nearest fires nothing", {Variant(2), Variant("B")}, true, true, 6, 0, 0},
        {"nearest past the end lands on the last", {Variant(9)}, true, true, 4, 0, 0},
    };
    table->FindKey({Variant(2), Variant("Cora")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scrolls.Reset();
        if (c.nearest) {
            table->FindNearest(c.key);
        } else {
            EXPECT_EQ(table->FindKey(c.key), c.found);
        }
        EXPECT_EQ(Id(*table), c.id);
        EXPECT_EQ(scrolls.Before, c.before);
        EXPECT_EQ(scrolls.After, c.after);
    }
    // SetKey/GotoKey and EditKey keeping the key values.
    table->SetKey();
    table->FieldByName("Group")->SetAsInteger(3);
    table->FieldByName("Name")->SetAsString("Dirk");
    table->First();  // ends key editing (kept)
    EXPECT_EQ(Id(*table), 5);
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(Id(*table), 4);
    table->EditKey();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Dirk");
    table->FieldByName("Name")->SetAsString("Alma");
    table->Post();
    EXPECT_FALSE(table->GotoKey());
    table->EditKey();
    table->FieldByName("Group")->SetAsInteger(2);
    table->Post();
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(Id(*table), 1);
    // A cancelled key edit restores the key.
    table->EditKey();
    table->FieldByName("Name")->SetAsString("Zz");
    table->Cancel();
    table->First();
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(Id(*table), 1);
}

// The integer key search finds what FindKey with the one value finds, with the same scroll
// events, on every index whose first field is an integer (descending too, and an index of two
// fields, searched on its first); on other indexes it is FindKey. It leaves the key buffer to
// what the last FindKey put there.
TEST_F(StrataTableKeysTest, IntegerKeySearchFindsWhatFindKeyFinds) {
    CreateTable("numbers", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1},
                {{"ByGroupDown", {3}, false, false, true}, {"ByGroupName", {3, 2}}, {"ByName", {2}}});
    auto table = OpenTable("numbers");
    for (int id = 1; id <= 60; ++id) {
        if (id % 7 == 0) continue;
        table->Append();
        table->FieldByName("ID")->SetAsInteger(id * 3);
        table->FieldByName("Name")->SetAsString("n" + std::to_string(id % 9));
        table->FieldByName("Group")->SetAsInteger(id % 11 - 5);
        table->Post();
    }
    auto other = OpenTable("numbers");
    TScrollCounter scrolls, otherScrolls;
    scrolls.Attach(*table);
    otherScrolls.Attach(*other);
    for (const char* index : {"", "ByGroupDown", "ByGroupName", "ByName"}) {
        table->SetIndexName(index);
        other->SetIndexName(index);
        table->First();
        other->First();
        for (int value = -8; value <= 190; ++value) {
            SCOPED_TRACE(std::string("index \"") + index + "\" value " + std::to_string(value));
            const bool found = table->FindIntegerKey(value);
            ASSERT_EQ(found, other->FindKey({Variant(value)}));
            ASSERT_EQ(Id(*table), Id(*other));
            ASSERT_EQ(scrolls.Before, otherScrolls.Before);
            ASSERT_EQ(scrolls.After, otherScrolls.After);
        }
    }
    table->SetIndexName("");
    ASSERT_TRUE(table->FindKey({Variant(9)}));
    ASSERT_TRUE(table->FindIntegerKey(30));
    ASSERT_TRUE(table->GotoKey());
    EXPECT_EQ(Id(*table), 9);
}

// A key search reads the record it finds with the records of its 4 KB page of the data file:
// records looked up in the order they were added cost one read a page. Records of 41 bytes,
// 99 a page: IDs 1001 to 1250 (past the records that opening the table reads) lie on the pages
// from 991, 1090 and 1189 and take three reads, each record found with its own values.
TEST_F(StrataTableKeysTest, KeySearchesInTheOrderOfTheRecordsReadEachPageOnce) {
    CreateTable("many", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1});
    {
        auto table = OpenTable("many");
        table->Database()->StartTransaction();
        for (int id = 1; id <= 2000; ++id) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(id);
            table->FieldByName("Name")->SetAsString("N" + std::to_string(id));
            table->Post();
        }
        table->Database()->Commit();
    }
    auto table = OpenTable("many");
    ASSERT_EQ(table->Handle()->GetStoredRecordSize(), 41u);
    table->Handle()->ResetIoCounters();
    for (int id = 1001; id <= 1250; ++id) {
        ASSERT_TRUE(table->FindKey({Variant(id)})) << id;
        EXPECT_EQ(table->FieldByName("Name")->AsString(), "N" + std::to_string(id));
    }
    EXPECT_EQ(table->Handle()->IoCounters().RecordReads, 3u);
}

TEST_F(StrataTableKeysTest, KeyFieldCountLimitsTheSearch) {
    auto table = OpenPeople("ByGroupName");
    table->SetKey();
    table->FieldByName("Group")->SetAsInteger(2);
    table->FieldByName("Name")->SetAsString("nobody");
    table->SetKeyFieldCount(1);
    table->Post();
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(Id(*table), 1);
    EXPECT_EQ(DatabaseMessage([&] { table->SetKeyFieldCount(1); }), platform::SNotEditing);
}

TEST_F(StrataTableKeysTest, CaseInsensitiveIndexFindsAnyCase) {
    auto table = OpenPeople("ByName");
    EXPECT_TRUE(table->FindKey({Variant("cORA")}));
    EXPECT_EQ(Id(*table), 3);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 5, 2, 6, 3, 4}));
}

TEST_F(StrataTableKeysTest, SearchesOnATableWithoutKeyFieldsAreRefused) {
    CreateTable("plain", {{"A", FT::Integer}});
    auto table = OpenTable("plain");
    EXPECT_EQ(DatabaseMessage([&] { table->FindKey({Variant(1)}); }), platform::SNoFieldIndexes);
    EXPECT_EQ(DatabaseMessage([&] { table->SetRange({Variant(1)}, {Variant(2)}); }), platform::SNoFieldIndexes);
}

TEST_F(StrataTableKeysTest, RangesMoveOnlyWhenTheBoundsChange) {
    auto table = OpenPeople("ByGroupName");
    TScrollCounter scrolls;
    scrolls.Attach(*table);
    table->SetRange({Variant(2)}, {Variant(2)});
    EXPECT_EQ(Id(*table), 1);
    EXPECT_EQ(table->RecordCount(), 3);
    table->Next();
    table->Next();
    EXPECT_EQ(Id(*table), 3);
    scrolls.Reset();
    table->SetRange({Variant(2)}, {Variant(2)});
    EXPECT_EQ(Id(*table), 3);
    EXPECT_EQ(scrolls.After, 0);
    table->CancelRange();
    EXPECT_EQ(Id(*table), 3);
    EXPECT_EQ(table->RecordCount(), 6);
    EXPECT_EQ(Ids(*table), (std::vector<int>{5, 2, 1, 6, 3, 4}));
    // Without a range CancelRange does nothing at all.
    table->SetRecNo(4);
    scrolls.Reset();
    table->CancelRange();
    EXPECT_EQ(Id(*table), 6);
    EXPECT_EQ(scrolls.Before + scrolls.After, 0);
    // Open ends: from group 2 on.
    table->SetRange({Variant(2)}, {Variant(3)});
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 6, 3, 4}));
}

TEST_F(StrataTableKeysTest, DeletingInARangeStaysInTheRange) {
    // Group 2 holds 1, 6, 3 in this order; group 3 holds 4 just after the range.
    struct Case {
        const char* what;
        int deleteAt;  // record number inside the range
        int after;     // where the cursor stands afterwards
        std::vector<int> left;
    };
    const Case cases[] = {
        {"the last row goes back to its predecessor", 3, 6, {1, 6}},
        {"a middle row goes on to its successor", 2, 3, {1, 3}},
        {"the first row goes on to its successor", 1, 6, {6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = OpenPeople("ByGroupName");
        table->SetRange({Variant(2)}, {Variant(2)});
        table->SetRecNo(c.deleteAt);
        table->Delete();
        EXPECT_FALSE(table->Eof());
        EXPECT_EQ(Id(*table), c.after);
        EXPECT_EQ(table->RecordCount(), 2);
        EXPECT_EQ(Ids(*table), c.left);
        table->Close();
    }
    // Deleting every row of the range leaves it empty, never on a row outside it.
    auto table = OpenPeople("ByGroupName");
    table->SetRange({Variant(2)}, {Variant(2)});
    while (!table->IsEmpty()) table->Delete();
    EXPECT_TRUE(table->Eof() && table->Bof());
    table->CancelRange();
    EXPECT_EQ(Ids(*table), (std::vector<int>{5, 2, 4}));
}

TEST_F(StrataTableKeysTest, IndexSwitchKeepsTheRecordAndNamesReadBack) {
    auto table = OpenPeople();
    table->FindKey({Variant(3)});
    table->SetIndexFieldNames("Group;Name");
    EXPECT_EQ(Id(*table), 3);
    EXPECT_EQ(table->IndexFieldNames(), "Group;Name");
    EXPECT_EQ(table->IndexName(), "");
    EXPECT_EQ(table->GetIndexFieldCount(), 2);
    EXPECT_EQ(table->GetIndexField(1)->FieldName(), "Name");
    EXPECT_EQ(DatabaseMessage([&] { table->GetIndexField(2); }), platform::SFieldIndexError);
    table->SetIndexName("ByName");
    EXPECT_EQ(Id(*table), 3);
    EXPECT_EQ(table->IndexName(), "ByName");
    EXPECT_EQ(table->IndexFieldNames(), "");
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 5, 2, 6, 3, 4}));
    table->SetIndexName("");
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(StrataTableKeysTest, LocateThroughTheOwnIndexAndThroughTheClone) {
    auto own = OpenPeople("ByNameExact");
    auto other = OpenTable("people");  // primary order: Name needs the clone on ByNameExact
    EXPECT_TRUE(own->Locate("Name", Variant("Berta"), 0));
    EXPECT_TRUE(other->Locate("Name", Variant("Berta"), 0));
    EXPECT_EQ(Id(*own), 6);
    EXPECT_EQ(Id(*other), 6);
    // The clone is made once for a field list and kept for the next call.
    const engine::TDataFile* clone = other->LookupHandle();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(own->LookupHandle(), nullptr);
    EXPECT_TRUE(other->Locate("Name", Variant("Alma"), 0));
    EXPECT_EQ(other->LookupHandle(), clone);
    EXPECT_EQ(Id(*other), 1);

    // Partial keys on a string field: the first record whose name starts with the text.
    EXPECT_TRUE(own->Locate("Name", Variant("Ber"), platform::loPartialKey));
    EXPECT_EQ(Id(*own), 2);
    EXPECT_TRUE(other->Locate("Name", Variant("Ant"), platform::loPartialKey));
    EXPECT_EQ(Id(*other), 5);
    EXPECT_FALSE(own->Locate("Name", Variant("Bez"), platform::loPartialKey));
    EXPECT_EQ(Id(*own), 2);

    // Several fields through the own index; Lookup answers without moving.
    EXPECT_TRUE(other->Locate("ID", Variant(4), 0));
    EXPECT_EQ(other->Lookup("ID", Variant(2), "Name").AsString(), "Bert");
    EXPECT_EQ(Id(*other), 4);
    EXPECT_TRUE(other->Lookup("ID", Variant(99), "Name").IsNull());
    own->SetIndexName("ByGroupName");
    EXPECT_TRUE(own->Locate("Group;Name", Variant::Array({Variant(1), Variant("Bert")}), 0));
    EXPECT_EQ(Id(*own), 2);
}

TEST_F(StrataTableKeysTest, AnExclusiveTableHasNoSecondCursor) {
    CreateTable("solo", {{"ID", FT::Integer}, {"Name", FT::String, 10}}, {1}, {{"ByName", {2}}});
    auto table = MakeTable("solo");
    table->SetExclusive(true);
    table->Open();
    table->Locate("Name", Variant("x"), 0);
    EXPECT_EQ(table->LookupHandle(), nullptr);
    // And no second component opens it, in this process either.
    auto second = MakeTable("solo");
    EXPECT_NE(EngineCode([&] { second->Open(); }), 0);
    EXPECT_FALSE(second->Active());
}

TEST_F(StrataTableKeysTest, MasterDetail) {
    CreateTable("groups", {{"Group", FT::Integer}, {"Parent", FT::Integer}}, {1}, {{"ByParent", {2, 1}}});
    auto people = OpenPeople("ByGroupName");
    auto groups = OpenTable("groups");
    for (const auto& [g, parent] : std::vector<std::pair<int, int>>{{1, 10}, {2, 10}, {3, 20}}) {
        groups->Append();
        groups->FieldByName("Group")->SetAsInteger(g);
        groups->FieldByName("Parent")->SetAsInteger(parent);
        groups->Post();
    }
    groups->SetIndexName("ByParent");
    groups->First();
    platform::TDataSource groupSource(nullptr);
    groupSource.SetDataSet(groups.get());
    people->SetMasterFields("Group");
    people->SetMasterSource(&groupSource);
    EXPECT_EQ(Ids(*people), (std::vector<int>{5, 2}));
    groups->Next();
    EXPECT_EQ(Ids(*people), (std::vector<int>{1, 6, 3}));

    // A new detail record takes the master's key.
    people->Append();
    EXPECT_EQ(people->FieldByName("Group")->AsInteger(), 2);
    people->FieldByName("ID")->SetAsInteger(7);
    people->FieldByName("Name")->SetAsString("Emil");
    people->Post();
    EXPECT_EQ(Ids(*people), (std::vector<int>{1, 6, 3, 7}));

    // A chain of two levels follows the scrolling of the top table.
    CreateTable("parents", {{"Parent", FT::Integer}}, {1});
    auto parents = OpenTable("parents");
    for (int p : {10, 20}) {
        parents->Append();
        parents->FieldByName("Parent")->SetAsInteger(p);
        parents->Post();
    }
    parents->First();
    platform::TDataSource parentSource(nullptr);
    parentSource.SetDataSet(parents.get());
    groups->SetMasterFields("Parent");
    groups->SetMasterSource(&parentSource);
    EXPECT_EQ(groups->FieldByName("Group")->AsInteger(), 1);
    EXPECT_EQ(Ids(*people), (std::vector<int>{5, 2}));
    parents->Next();
    EXPECT_EQ(groups->FieldByName("Group")->AsInteger(), 3);
    EXPECT_EQ(Ids(*people), (std::vector<int>{4}));
    // A circle is refused.
    platform::TDataSource peopleSource(nullptr);
    peopleSource.SetDataSet(people.get());
    EXPECT_EQ(DatabaseMessage([&] { parents->SetMasterSource(&peopleSource); }), platform::SCircularDataLink);
    people->SetMasterSource(nullptr);
    EXPECT_EQ(people->RecordCount(), 7);
}

TEST_F(StrataTableKeysTest, GotoCurrentBetweenTables) {
    auto a = OpenPeople("ByName");
    auto b = OpenTable("people");
    b->FindKey({Variant(4)});
    a->GotoCurrent(*b);
    EXPECT_EQ(Id(*a), 4);
    CreateTable("other", {{"ID", FT::Integer}}, {1});
    auto c = OpenTable("other");
    EXPECT_EQ(DatabaseMessage([&] { a->GotoCurrent(*c); }), "Source and destination tables are incompatible.");
}

TEST_F(StrataTableKeysTest, LockTableAgainstAnotherProcessesRecordLock) {
    auto table = OpenPeople();
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_table_probe", {});
    ASSERT_EQ(probe.ReadLine(), "ready");
    probe.WriteLine("open shared " + Path("people"));
    ASSERT_EQ(probe.ReadLine(), "ok");
    probe.WriteLine("lockrecord 2");
    ASSERT_EQ(probe.ReadLine(), "ok");
    table->SetLockRetryCount(2);
    table->SetLockWaitTime(5);
    EXPECT_EQ(EngineCode([&] { table->LockTable(); }), engine::kErrFileLocked);
    probe.WriteLine("unlockrecord 2");
    ASSERT_EQ(probe.ReadLine(), "ok");
    EXPECT_EQ(EngineCode([&] { table->LockTable(); }), 0);
    table->UnlockTable();
    probe.WriteLine("quit");
    table->Close();
    EXPECT_EQ(DatabaseMessage([&] { table->LockTable(); }),
              platform::FormatDatabaseMessage(platform::SDataSetClosed, {"unnamed"}));
}

TEST_F(StrataTableKeysTest, OneValueGivenToManyRecordsAtOnce) {
    auto table = OpenPeople();
    platform::TField& group = *table->FieldByName("Group");
    auto recordOf = [&](int id) {
        EXPECT_TRUE(table->FindKey({Variant(id)}));
        return table->CurrentRecordNumber();
    };
    auto groups = [&] {
        std::vector<int> values;
        table->SetIndexName("");
        for (table->First(); !table->Eof(); table->Next()) values.push_back(group.AsInteger());
        return values;
    };
    // People 1 to 6 are in groups 2 1 2 3 1 2.
    const std::vector<int> before = {2, 1, 2, 3, 1, 2};
    table->LockTable();
    const std::vector<std::uint32_t> records = {recordOf(2), recordOf(4), recordOf(6)};
    const std::vector<std::uint32_t> withMissing = {recordOf(1), 99};

    // Refused as a whole, nothing changed: a record that is not there, a field that holds no
    // integer, and without the table lock.
    EXPECT_EQ(EngineCode([&] { table->SetIntegerOfRecords(withMissing, group, 7, {}); }),
              engine::kErrRecordBuffersCorrupt);
    EXPECT_EQ(groups(), before);
    EXPECT_EQ(DatabaseMessage([&] { table->SetIntegerOfRecords(records, *table->FieldByName("Name"), 7, {}); }),
              platform::FormatDatabaseMessage(platform::SFieldTypeMismatch, {"Name"}));
    table->UnlockTable();
    EXPECT_EQ(EngineCode([&] { table->SetIntegerOfRecords(records, group, 7, {}); }), engine::kErrRecordLocked);
    EXPECT_EQ(groups(), before);

    table->LockTable();
    table->SetIndexName("ByName");
    int steps = 0;
    table->SetIntegerOfRecords(records, group, 7, [&] { ++steps; });
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Id(*table), 1);  // the first in name order: Alma
    EXPECT_EQ(groups(), (std::vector<int>{2, 7, 2, 7, 1, 7}));
    // The index holding the field has the changed records under their new value only.
    table->SetIndexName("ByGroupName");
    table->SetRange({Variant(7)}, {Variant(7)});
    EXPECT_EQ(Ids(*table), (std::vector<int>{2, 6, 4}));  // Bert, Berta, Dirk
    table->SetRange({Variant(2)}, {Variant(2)});
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 3}));
    table->CancelRange();

    // Records holding the value already (Bert) are left as they are, the others take it, also
    // while the index holding the field is the current one; every record still counts a step.
    table->SetIndexName("");
    const std::vector<std::uint32_t> more = {recordOf(1), recordOf(2), recordOf(5)};
    table->SetIndexName("ByGroupName");
    steps = 0;
    table->SetIntegerOfRecords(more, group, 7, [&] { ++steps; });
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(groups(), (std::vector<int>{7, 7, 2, 7, 7, 7}));
    table->SetIndexName("ByGroupName");
    table->SetRange({Variant(7)}, {Variant(7)});
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 5, 2, 6, 4}));  // Alma, Anton, Bert, Berta, Dirk
    table->SetRange({Variant(2)}, {Variant(2)});
    EXPECT_EQ(Ids(*table), (std::vector<int>{3}));
    table->CancelRange();
    table->UnlockTable();
    table->Close();
    const auto problems = enginetest::CheckTable(Path("people"));
    EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
}

// A value given to records whose keys in an index holding it do not follow the records' order
// (names against IDs), over many leaves: the index holds every record under its new key, in
// the index's order, whether the keys lie near their place or far from it.
TEST_F(StrataTableKeysTest, ManyRecordsTakeAValueWhoseKeysComeOutOfOrder) {
    const struct {
        const char* order;
        std::function<std::string(int)> name;
    } cases[] = {
        {"near", [](int id) { return "N" + std::to_string(id / 10 * 10 + 9 - id % 10 + 10000); }},
        {"far", [](int id) { return "N" + std::to_string(20000 - id); }},
    };
    constexpr int kPeople = 1500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        const std::string name = std::string("many_") + c.order;
        CreateTable(name, {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1},
                    {{"ByGroupName", {3, 2}}});
        auto table = OpenTable(name);
        for (int id = 1; id <= kPeople; ++id) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(id);
            table->FieldByName("Name")->SetAsString(c.name(id));
            table->FieldByName("Group")->SetAsInteger(id % 3 == 0 ? 2 : 1);
            table->Post();
        }
        // Every record but the fifth ones, in the order of their IDs; groups 1 and 2 both go.
        std::vector<std::uint32_t> records;
        std::set<std::string> changed;
        for (table->First(); !table->Eof(); table->Next())
            if (Id(*table) % 5 != 0) {
                records.push_back(table->CurrentRecordNumber());
                changed.insert(table->FieldByName("Name")->AsString());
            }
        table->LockTable();
        table->SetIntegerOfRecords(records, *table->FieldByName("Group"), 7, {});
        table->UnlockTable();
        table->SetIndexName("ByGroupName");
        table->SetRange({Variant(7)}, {Variant(7)});
        std::vector<std::string> names;
        for (table->First(); !table->Eof(); table->Next()) {
            names.push_back(table->FieldByName("Name")->AsString());
            EXPECT_EQ(table->FieldByName("Name")->AsString(), c.name(Id(*table)));
        }
        EXPECT_EQ(names, std::vector<std::string>(changed.begin(), changed.end()));
        table->Close();
        const auto problems = enginetest::CheckTable(Path(name));
        EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
    }
}

// A record is left alone only when it holds the value already, every byte of it: a value that
// differs from the record's in one byte alone, the low or the high one, is written.
TEST_F(StrataTableKeysTest, AValueDifferingInOneByteAloneIsWrittenToManyRecords) {
    auto table = OpenPeople();
    auto recordOf = [&](int id) {
        EXPECT_TRUE(table->FindKey({Variant(id)}));
        return table->CurrentRecordNumber();
    };
    // People 1 to 6 are in groups 2 1 2 3 1 2; 2 + 2^24, 3 and 2 + 2^8 differ from 2 in one byte each.
    for (const std::int32_t value : {2 + (1 << 24), 3, 2 + (1 << 8)}) {
        SCOPED_TRACE(value);
        table->LockTable();
        const std::vector<std::uint32_t> records = {recordOf(1), recordOf(3)};
        table->SetIntegerOfRecords(records, *table->FieldByName("Group"), value, {});
        table->UnlockTable();
        table->Close();
        table = OpenTable("people");
        for (const int id : {1, 3}) {
            ASSERT_TRUE(table->FindKey({Variant(id)}));
            EXPECT_EQ(table->FieldByName("Group")->AsInteger(), value);
        }
        table->LockTable();
        const std::vector<std::uint32_t> again = {recordOf(1), recordOf(3)};
        table->SetIntegerOfRecords(again, *table->FieldByName("Group"), 2, {});
        table->UnlockTable();
    }
    table->Close();
    const auto problems = enginetest::CheckTable(Path("people"));
    EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
}

// A blank value holds the bytes of 0 behind its flag byte: given 0, the record takes it all the
// same, the flag byte counting as much as the value's.
TEST_F(StrataTableKeysTest, ABlankValueGivenZeroAmongManyRecordsIsWritten) {
    auto table = OpenPeople();
    table->Append();
    table->FieldByName("ID")->SetAsInteger(7);
    table->FieldByName("Name")->SetAsString("Greta");
    table->Post();
    ASSERT_TRUE(table->FindKey({Variant(7)}));
    ASSERT_TRUE(table->FieldByName("Group")->IsNull());
    const std::vector<std::uint32_t> records = {table->CurrentRecordNumber()};
    table->LockTable();
    table->SetIntegerOfRecords(records, *table->FieldByName("Group"), 0, {});
    table->UnlockTable();
    table->Close();
    table = OpenTable("people");
    ASSERT_TRUE(table->FindKey({Variant(7)}));
    EXPECT_FALSE(table->FieldByName("Group")->IsNull());
    EXPECT_EQ(table->FieldByName("Group")->AsInteger(), 0);
    table->Close();
    const auto problems = enginetest::CheckTable(Path("people"));
    EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
}

}  // namespace
