// Locate and Lookup give one answer whichever way the data set searches: through its own current
// index, through the second cursor (a clone on another index), or by scanning through the lookup
// filter (a range on the table's own cursor, or an exclusive table that cannot be cloned); and a
// clone of a table's cursor with a range and filters sees the table's records.

#include <gtest/gtest.h>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/Record.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
using platform::Variant;

constexpr platform::TLocateOptions ci = platform::loCaseInsensitive;
constexpr platform::TLocateOptions partial = platform::loPartialKey;

// The ways a search goes.
enum class TPath { OwnIndex, Clone, Scan };

const char* NameOf(TPath path) {
    switch (path) {
        case TPath::OwnIndex: return "own index";
        case TPath::Clone: return "clone";
        case TPath::Scan: return "scan";
    }
    return "";
}

struct TLocateCase {
    const char* what;
    const char* fields;
    Variant values;
    platform::TLocateOptions options;
    int id;                // 0: not found
    const char* ownIndex;  // the index whose order answers through the own cursor; null: none does
};

// People: ID (primary), Name, Group. The names differ in case ("Bert", "berta") so that only the
// case rule decides; prefixes that match several records match first the same record in every
// order the table has.
const TLocateCase kCases[] = {
    {"exact name", "Name", Variant("Cora"), 0, 3, "ByNameExact"},
    {"name in another case", "Name", Variant("cora"), 0, 0, "ByNameExact"},
    {"lower-case name", "Name", Variant("berta"), 0, 6, "ByNameExact"},
    {"upper-case letter on a lower-case name", "Name", Variant("Berta"), 0, 0, "ByNameExact"},
    {"case-insensitive", "Name", Variant("cORA"), ci, 3, "ByName"},
    {"case-insensitive, lower-case name", "Name", Variant("BERTA"), ci, 6, "ByName"},
    {"prefix alone", "Name", Variant("Ber"), 0, 0, "ByNameExact"},
    {"partial: one in this case", "Name", Variant("Ber"), partial, 2, "ByNameExact"},
    {"partial: the other case", "Name", Variant("ber"), partial, 6, "ByNameExact"},
    {"partial, case-insensitive: the first of two", "Name", Variant("BER"), partial | ci, 2, "ByName"},
    {"partial, case-insensitive: the first of Alma and Anton", "Name", Variant("a"), partial | ci, 1, "ByName"},
    {"partial without match", "Name", Variant("Bez"), partial, 0, "ByNameExact"},
    {"integer field leading an index", "Group", Variant(3), 0, 4, "ByGroupName"},
    {"integer without match", "Group", Variant(7), 0, 0, "ByGroupName"},
    {"two fields", "Group;Name", Variant::Array({Variant(2), Variant("Cora")}), 0, 3, "ByGroupName"},
    {"two fields, one differs", "Group;Name", Variant::Array({Variant(1), Variant("Cora")}), 0, 0, "ByGroupName"},
    {"two fields, partial last", "Group;Name", Variant::Array({Variant(1), Variant("An")}), partial, 5,
     "ByGroupName"},
    {"two fields, case-insensitive: no index has that rule", "Group;Name",
     Variant::Array({Variant(2), Variant("BERTA")}), ci, 6, nullptr},
};

class StrataDataSetLocateTest : public StrataTableTest {
protected:
    void SetUp() override {
        StrataTableTest::SetUp();
        CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1},
                    {{"ByName", {2}, false, true}, {"ByNameExact", {2}}, {"ByGroupName", {3, 2}}});
        auto table = OpenTable("people");
        AppendPeople(*table, "berta");
    }

    static int Id(engine::TStrataTable& table) { return table.FieldByName("ID")->AsInteger(); }
    // The ID of the record the table's data file stands on (0 without one).
    static int EngineId(engine::TStrataTable& table) {
        const engine::TRecord* record = table.Handle()->CurrentRecord();
        std::int32_t id = 0;
        if (record != nullptr) table.Handle()->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &id);
        return id;
    }
    static std::vector<int> Ids(engine::TStrataTable& table) {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next()) ids.push_back(Id(table));
        return ids;
    }

    // A table that searches the case's fields the given way: on its own index, or on the
    // primary index (the second cursor then), or on the primary index with a range over every
    // record (a range forbids the second cursor, so the lookup filter scans).
    std::unique_ptr<engine::TStrataTable> TableFor(TPath path, const TLocateCase& c, bool exclusive,
                                                   const std::string& name = "people") {
        auto table = MakeTable(name);
        table->SetExclusive(exclusive);
        table->SetIndexName(path == TPath::OwnIndex ? c.ownIndex : "");
        table->Open();
        if (path == TPath::Scan && !exclusive) table->SetRange({Variant(0)}, {Variant(1000)});
        table->First();
        return table;
    }

    // Locate from the first record: the record found (or the first still), the scroll events,
    // the data file on the same record, and navigation going on from it.
    void ExpectLocate(engine::TStrataTable& table, const TLocateCase& c) {
        const int start = Id(table);
        TScrollCounter scrolls;
        scrolls.Attach(table);
        EXPECT_EQ(table.Locate(c.fields, c.values, c.options), c.id != 0);
        EXPECT_EQ(scrolls.Before, 1);
        EXPECT_EQ(scrolls.After, c.id != 0 ? 1 : 0);
        const int now = c.id != 0 ? c.id : start;
        EXPECT_EQ(Id(table), now);
        if (c.id != 0) {
            EXPECT_EQ(EngineId(table), c.id);
        }
        table.BeforeScroll = nullptr;
        table.AfterScroll = nullptr;
        table.Next();
        if (!table.Eof()) table.Prior();
        EXPECT_EQ(Id(table), now);
    }
};

TEST_F(StrataDataSetLocateTest, LocateFindsTheSameRecordOnEveryPath) {
    for (const TLocateCase& c : kCases) {
        for (const TPath path : {TPath::OwnIndex, TPath::Clone, TPath::Scan}) {
            if (path == TPath::OwnIndex && c.ownIndex == nullptr) continue;
            SCOPED_TRACE(std::string(c.what) + " (" + NameOf(path) + ")");
            auto table = TableFor(path, c, false);
            ExpectLocate(*table, c);
            // The clone is made exactly when an index of the case rule covers the fields and
            // the table's own index does not.
            const bool cloneExpected = path == TPath::Clone && c.ownIndex != nullptr;
            EXPECT_EQ(table->LookupHandle() != nullptr, cloneExpected);
        }
    }
}

TEST_F(StrataDataSetLocateTest, AnExclusiveTableSearchesItsOwnIndexOrScans) {
    // No clone of an exclusive table's cursor: fields its own index does not cover are scanned.
    for (const TLocateCase& c : kCases) {
        for (const TPath path : {TPath::OwnIndex, TPath::Clone}) {
            if (path == TPath::OwnIndex && c.ownIndex == nullptr) continue;
            SCOPED_TRACE(std::string(c.what) + (path == TPath::OwnIndex ? " (own index" : " (no clone") +
                         ", exclusive)");
            auto table = TableFor(path, c, true);
            ExpectLocate(*table, c);
            EXPECT_EQ(table->LookupHandle(), nullptr);
        }
    }
}

TEST_F(StrataDataSetLocateTest, LookupAnswersOnEveryPathWithoutMovingTheVisibleRecord) {
    for (const TLocateCase& c : kCases) {
        if (c.options != 0) continue;  // Lookup takes no options
        for (const bool exclusive : {false, true}) {
            for (const TPath path : {TPath::OwnIndex, TPath::Clone, TPath::Scan}) {
                if ((path == TPath::OwnIndex && c.ownIndex == nullptr) || (exclusive && path == TPath::Scan)) continue;
                SCOPED_TRACE(std::string(c.what) + " (" + NameOf(path) + (exclusive ? ", exclusive)" : ")"));
                auto table = TableFor(path, c, exclusive);
                table->Next();
                const int second = Id(*table);
                table->Prior();
                const int first = Id(*table);
                TScrollCounter scrolls;
                scrolls.Attach(*table);
                const Variant found = table->Lookup(c.fields, c.values, "ID;Name");
                if (c.id == 0) {
                    EXPECT_TRUE(found.IsNull());
                } else {
                    ASSERT_TRUE(found.IsArray());
                    EXPECT_EQ(found.Item(0).AsInteger(), c.id);
                    // The own cursor's search and the scan move the data file; the clone
                    // leaves it where the visible record is.
                    EXPECT_EQ(EngineId(*table), path == TPath::Clone && !exclusive && c.ownIndex != nullptr ? first : c.id);
                }
                EXPECT_EQ(scrolls.Before + scrolls.After, 0);
                table->BeforeScroll = nullptr;
                table->AfterScroll = nullptr;
                EXPECT_EQ(Id(*table), first);
                table->Next();
                EXPECT_EQ(Id(*table), second);
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(StrataDataSetLocateTest, ACaseInsensitiveIndexDoesNotAnswerACaseSensitiveSearch) {
    // The table stands on ByName, which ignores case: a search that heeds case must not take a
    // record of another case from it.
    auto table = OpenTable("people", "ByName");
    table->First();
    EXPECT_FALSE(table->Locate("Name", Variant("cora"), 0));
    EXPECT_EQ(Id(*table), 1);
    EXPECT_TRUE(table->Locate("Name", Variant("Cora"), 0));
    EXPECT_EQ(Id(*table), 3);
    EXPECT_FALSE(table->Locate("Name", Variant("BERT"), partial));
    EXPECT_TRUE(table->Locate("Name", Variant("ber"), partial));
    EXPECT_EQ(Id(*table), 6);
    EXPECT_TRUE(table->Lookup("Name", Variant("CORA"), "ID").IsNull());
    EXPECT_EQ(table->Lookup("Name", Variant("Cora"), "ID").AsInteger(), 3);
    // Case-insensitive searches still go through it.
    EXPECT_TRUE(table->Locate("Name", Variant("cora"), ci));
    EXPECT_EQ(Id(*table), 3);
}

}  // namespace

namespace {

TEST_F(StrataDataSetLocateTest, AFilteredTableFindsOnlyWhatItShowsOnEveryPath) {
    // Group 1 (Bert, Anton) is filtered out by the expression, Alma by the handler.
    const struct {
        const char* what;
        const char* name;
        platform::TLocateOptions options;
        int id;
    } cases[] = {
        {"shown", "Cora", 0, 3},
        {"hidden by the expression", "Bert", 0, 0},
        {"hidden by the handler", "Alma", 0, 0},
        {"partial: the first shown", "A", partial, 0},
        {"partial, case-insensitive: the first shown", "B", partial | ci, 6},
        {"case-insensitive, hidden", "ANTON", ci, 0},
    };
    for (const auto& c : cases) {
        const TLocateCase locate{c.what, "Name", Variant(c.name), c.options, c.id,
                                 (c.options & ci) != 0 ? "ByName" : "ByNameExact"};
        for (const TPath path : {TPath::OwnIndex, TPath::Clone, TPath::Scan}) {
            SCOPED_TRACE(std::string(c.what) + " (" + NameOf(path) + ")");
            auto table = TableFor(path, locate, false);
            table->SetOnFilterRecord([](platform::TDataSet* dataSet, bool& accept) {
                accept = dataSet->FieldByName("Name")->AsString() != "Alma";
            });
            table->SetFilterText("Group <> 1");
            table->SetFiltered(true);
            ExpectLocate(*table, locate);
            const Variant found = table->Lookup("Name", Variant(c.name), "ID");
            if (c.options == 0) {
                EXPECT_EQ(found.IsNull() ? 0 : found.AsInteger(), c.id);
            }
        }
    }
}

TEST_F(StrataDataSetLocateTest, ACloneOfTheTablesCursorWithARangeAndFiltersSeesTheSameRecords) {
    auto table = OpenTable("people", "ByGroupName");
    table->SetRange({Variant(1)}, {Variant(2)});
    table->SetFilterText("Name <> 'Cora'");
    table->SetOnFilterRecord([](platform::TDataSet* dataSet, bool& accept) {
        accept = dataSet->FieldByName("ID")->AsInteger() != 5;
    });
    table->SetFiltered(true);
    auto walk = [](engine::TDataFile& file) {
        std::vector<int> ids;
        std::vector<std::uint8_t> record(file.GetRecordSize());
        file.First();
        while (file.GetNextRecord(record.data()) == 0) {
            std::int32_t id = 0;
            file.GetField(engine::kStoredFieldDefs, 1, record.data(), &id);
            ids.push_back(id);
        }
        return ids;
    };
    // Group 1: Anton (turned away by the handler), Bert; group 2: Alma, Cora (not by the
    // expression), berta; Dirk outside the range.
    ASSERT_EQ(Ids(*table), (std::vector<int>{2, 1, 6}));
    ASSERT_TRUE(table->Locate("Name", Variant("Alma"), 0));
    std::unique_ptr<engine::TDataFile> clone = table->Handle()->CloneCursor();
    EXPECT_EQ(clone->GetCurrentIndexName(), "ByGroupName");
    EXPECT_TRUE(clone->RangeActive());
    std::int32_t current = 0;
    ASSERT_NE(clone->CurrentRecord(), nullptr);
    clone->GetField(engine::kStoredFieldDefs, 1, clone->CurrentRecord()->GetBuffer(), &current);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(clone->GetRecordCount(), static_cast<std::uint32_t>(table->RecordCount()));
    EXPECT_EQ(walk(*clone), (std::vector<int>{2, 1, 6}));

    // Records the table adds and changes afterwards reach the clone through the file.
    table->Append();
    table->FieldByName("ID")->SetAsInteger(7);
    table->FieldByName("Name")->SetAsString("Bob");
    table->FieldByName("Group")->SetAsInteger(1);
    table->Post();
    ASSERT_TRUE(table->Locate("Name", Variant("berta"), 0));
    table->Edit();
    table->FieldByName("Name")->SetAsString("Cora");  // now hidden by the expression
    table->Post();
    const std::vector<int> shown = Ids(*table);
    EXPECT_EQ(shown, (std::vector<int>{2, 7, 1}));
    EXPECT_EQ(walk(*clone), shown);
    EXPECT_EQ(clone->GetRecordCount(), static_cast<std::uint32_t>(table->RecordCount()));
}

}  // namespace

namespace {

TEST_F(StrataDataSetLocateTest, AGermanTableAnswersAlikeOnEveryPath) {
    // Text keys of a table with a locale sort by its collation, which the scan's comparison
    // follows too: accents and case count unless case is to be ignored.
    engine::TTableDefinition definition =
        MakeTableDefinition({{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1},
                            {{"ByName", {2}, false, true}, {"ByNameExact", {2}}, {"ByGroupName", {3, 2}}});
    definition.LocaleLanguage = 0x0407;
    {
        engine::TDataFile maker;
        maker.SetFileName(Path("leute"));
        maker.SetExclusive(true);
        maker.CreateTable(definition);
    }
    {
        auto table = OpenTable("leute");
        const char* names[] = {"Apfel", "\xC4pfel", "Zebra", "\xD6l", "Oel", "stra\xDF", "Stra\xDF" "e"};
        for (int id = 1; id <= 7; ++id) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(id);
            table->FieldByName("Name")->SetAsString(names[id - 1]);
            table->FieldByName("Group")->SetAsInteger(id % 3);
            table->Post();
        }
    }
    const TLocateCase cases[] = {
        {"plain", "Name", Variant("Apfel"), 0, 1, "ByNameExact"},
        {"umlaut", "Name", Variant("\xC4pfel"), 0, 2, "ByNameExact"},
        {"umlaut in lower case", "Name", Variant("\xE4pfel"), 0, 0, "ByNameExact"},
        {"umlaut, case-insensitive", "Name", Variant("\xE4PFEL"), ci, 2, "ByName"},
        {"plain, case-insensitive", "Name", Variant("APFEL"), ci, 1, "ByName"},
        {"no umlaut is no match", "Name", Variant("Ol"), 0, 0, "ByNameExact"},
        {"sharp s", "Name", Variant("Stra\xDF" "e"), 0, 7, "ByNameExact"},
        {"partial", "Name", Variant("Zeb"), partial, 3, "ByNameExact"},
        {"partial umlaut", "Name", Variant("\xC4p"), partial, 2, "ByNameExact"},
        {"partial umlaut, case-insensitive", "Name", Variant("\xE4P"), partial | ci, 2, "ByName"},
        {"partial in one case", "Name", Variant("Str"), partial, 7, "ByNameExact"},
        {"partial without match", "Name", Variant("\xD6m"), partial, 0, "ByNameExact"},
        {"two fields", "Group;Name", Variant::Array({Variant(1), Variant("\xD6l")}), 0, 4, "ByGroupName"},
    };
    for (const TLocateCase& c : cases) {
        for (const TPath path : {TPath::OwnIndex, TPath::Clone, TPath::Scan}) {
            SCOPED_TRACE(std::string(c.what) + " (" + NameOf(path) + ")");
            auto table = TableFor(path, c, false, "leute");
            ExpectLocate(*table, c);
        }
    }
}

}  // namespace

namespace {

TEST_F(StrataDataSetLocateTest, TheKeptSecondCursorSeesWhatTheTablePostsAfterwards) {
    auto table = OpenTable("people");
    ASSERT_TRUE(table->Locate("Name", Variant("Dirk"), 0));
    const engine::TDataFile* clone = table->LookupHandle();
    ASSERT_NE(clone, nullptr);
    table->Append();
    table->FieldByName("ID")->SetAsInteger(7);
    table->FieldByName("Name")->SetAsString("Edda");
    table->FieldByName("Group")->SetAsInteger(3);
    table->Post();
    ASSERT_TRUE(table->Locate("Name", Variant("Cora"), 0));
    table->Edit();
    table->FieldByName("Name")->SetAsString("Clara");
    table->Post();
    table->First();
    EXPECT_TRUE(table->Locate("Name", Variant("Edda"), 0));
    EXPECT_EQ(Id(*table), 7);
    EXPECT_FALSE(table->Locate("Name", Variant("Cora"), 0));
    EXPECT_TRUE(table->Locate("Name", Variant("Clara"), 0));
    EXPECT_EQ(Id(*table), 3);
    EXPECT_EQ(table->Lookup("Name", Variant("Edda"), "Group").AsInteger(), 3);
    // Still the same second cursor: it followed the table's posts through the file.
    EXPECT_EQ(table->LookupHandle(), clone);
}

}  // namespace

namespace {

TEST_F(StrataDataSetLocateTest, NullAndEmptyValuesFindTheRecordWithoutValueOnEveryPath) {
    {
        auto table = OpenTable("people");
        table->Append();
        table->FieldByName("ID")->SetAsInteger(7);
        table->Post();  // Name and Group stay null
    }
    const TLocateCase cases[] = {
        {"null integer", "Group", Variant::Null(), 0, 7, "ByGroupName"},
        {"null text", "Name", Variant::Null(), 0, 7, "ByNameExact"},
        {"empty text", "Name", Variant(""), 0, 7, "ByNameExact"},
        {"empty text, case-insensitive", "Name", Variant(""), ci, 7, "ByName"},
        {"two nulls", "Group;Name", Variant::Array({Variant::Null(), Variant::Null()}), 0, 7, "ByGroupName"},
    };
    for (const TLocateCase& c : cases) {
        for (const TPath path : {TPath::OwnIndex, TPath::Clone, TPath::Scan}) {
            SCOPED_TRACE(std::string(c.what) + " (" + NameOf(path) + ")");
            auto table = TableFor(path, c, false);
            ExpectLocate(*table, c);
        }
    }
}

}  // namespace
