// Locate and Lookup on fields that no index covers: the data set scans its records through a
// lookup filter.

#include <gtest/gtest.h>

#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
using platform::Variant;

// Every test works on six people with IDs 1 to 6, where the primary index covers ID alone. A
// search on Name or Group therefore has to read the records in order, while a search on ID can go
// through the index and serves to place the table first.
class StrataDataSetScanTest : public StrataTableTest {
protected:
    // People: ID (primary), Name and Group, neither of them indexed.
    std::unique_ptr<engine::TStrataTable> OpenPeople(bool exclusive = false) {
        // Each mode has a table name of its own, so one test can run both without the second
        // meeting the files of the first.
        const std::string name = exclusive ? "solo" : "people";
        CreateTable(name, {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1});
        auto table = MakeTable(name);
        // The mode has to be chosen before Open, because it decides how the files are opened.
        table->SetExclusive(exclusive);
        table->Open();
        AppendPeople(*table);
        // Appending leaves the table on the last person added, so tests get it back on ID 1.
        table->First();
        return table;
    }
    static int Id(engine::TStrataTable& table) { return table.FieldByName("ID")->AsInteger(); }
};

TEST_F(StrataDataSetScanTest, LocateOnFieldsWithoutIndex) {
    const platform::TLocateOptions ci = platform::loCaseInsensitive;
    const platform::TLocateOptions partial = platform::loPartialKey;
    struct Case {
        const char* what;
        const char* fields;
        Variant values;
        platform::TLocateOptions options;
        int id;  // 0: not found
    };
    // Values for several fields come as an array in the order of the field list. With the partial
    // option only the last one is a prefix: "Group;Name" with 2 and "B" passes over Bert (ID 2),
    // whose group differs, and stops at Berta (ID 6).
    const Case cases[] = {
        {"exact text", "Name", Variant("Berta"), 0, 6},
        {"text in another case", "Name", Variant("berta"), 0, 0},
        {"case-insensitive", "Name", Variant("berta"), ci, 6},
        {"a prefix alone is no match", "Name", Variant("Ber"), 0, 0},
        {"partial key: first in order", "Name", Variant("Ber"), partial, 2},
        {"partial and case-insensitive", "Name", Variant("ANT"), partial | ci, 5},
        {"partial key without match", "Name", Variant("Bez"), partial, 0},
        {"integer field", "Group", Variant(3), 0, 4},
        {"integer without match", "Group", Variant(7), 0, 0},
        {"two fields", "Group;Name", Variant::Array({Variant(2), Variant("Cora")}), 0, 3},
        {"two fields, one differs", "Group;Name", Variant::Array({Variant(1), Variant("Cora")}), 0, 0},
        {"two fields, partial last", "Group;Name", Variant::Array({Variant(2), Variant("B")}), partial, 6},
    };
    for (const bool exclusive : {false, true}) {
        auto table = OpenPeople(exclusive);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exclusive ? " (exclusive)" : ""));
            // Each case starts from ID 4, so a failed search can be told by the table still being
            // there. The counter is attached afterwards and counts only the search under test.
            ASSERT_TRUE(table->Locate("ID", Variant(4), 0));
            TScrollCounter scrolls;
            scrolls.Attach(*table);
            EXPECT_EQ(table->Locate(c.fields, c.values, c.options), c.id != 0);
            EXPECT_EQ(scrolls.Before, 1);
            // A search announces itself before it knows the outcome; the second event comes only
            // with a match.
            EXPECT_EQ(scrolls.After, c.id != 0 ? 1 : 0);
            EXPECT_EQ(Id(*table), c.id != 0 ? c.id : 4);
            // The data set and its data file agree on the record: navigation goes on from it.
            table->Next();
            const int current = c.id != 0 ? c.id : 4;
            // From ID 6 there is no next record; after a failed search Next must go from 4 to 5.
            if (current == 6) EXPECT_TRUE(table->Eof());
            else EXPECT_EQ(Id(*table), current + 1);
            // The counter dies with this pass while the table lives on, so its handlers must go
            // before the next Locate.
            table->BeforeScroll = nullptr;
            table->AfterScroll = nullptr;
        }
    }
}

TEST_F(StrataDataSetScanTest, LookupByScanLeavesTheVisibleRecord) {
    auto table = OpenPeople();
    ASSERT_TRUE(table->Locate("ID", Variant(2), 0));
    EXPECT_EQ(table->Lookup("Name", Variant("Dirk"), "Group").AsInteger(), 3);
    // Several result fields come back as an array in the order they were asked for, here ID and
    // then Name.
    const Variant both = table->Lookup("Group;Name", Variant::Array({Variant(2), Variant("Berta")}), "ID;Name");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Item(0).AsInteger(), 6);
    EXPECT_EQ(both.Item(1).AsString(), "Berta");
    EXPECT_TRUE(table->Lookup("Name", Variant("Nobody"), "ID").IsNull());
    // The visible record is still the second; the next one follows it, not the scanned one.
    EXPECT_EQ(Id(*table), 2);
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Bert");
    table->Next();
    EXPECT_EQ(Id(*table), 3);
    // From ID 3 the two steps back pass ID 2 and end on ID 1.
    table->Prior();
    table->Prior();
    EXPECT_EQ(Id(*table), 1);
}

TEST_F(StrataDataSetScanTest, AValueThatDoesNotFitTheFieldIsAnErrorNotACrash) {
    auto table = OpenPeople();
    ASSERT_TRUE(table->Locate("ID", Variant(3), 0));
    // "many" cannot become an integer, so the search raises and the table must stay on ID 3.
    EXPECT_ANY_THROW(table->Locate("Group", Variant("many"), 0));
    EXPECT_EQ(Id(*table), 3);
    // No filter stays behind: every record is still reached.
    int count = 0;
    for (table->First(); !table->Eof(); table->Next()) ++count;
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(table->Locate("Name", Variant("Cora"), 0));
    EXPECT_EQ(Id(*table), 3);
}

}  // namespace
