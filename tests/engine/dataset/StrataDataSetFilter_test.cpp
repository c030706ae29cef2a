// The filter properties of the data set (Filter, FilterOptions, Filtered, OnFilterRecord) and
// FindFirst / FindNext / FindPrior / FindLast.

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
using platform::Variant;

// Filters a table of six people and compares the IDs that stay visible. The expected lists rest on
// these records, as ID, name and group: 1 Alma 2, 2 Bert 1, 3 Cora 2, 4 Dirk 3, 5 Anton 1, 6 berta
// 2. Most tests collect the IDs with Ids, which walks the whole table and so moves the current
// record.
class StrataDataSetFilterTest : public StrataTableTest {
protected:
    void TearDown() override {
        // The handler is not part of the table and would outlive the test, while the one installed
        // below refers to a vector local to its test.
        platform::SetApplicationExceptionHandler(nullptr);
        StrataTableTest::TearDown();
    }
    // People: ID (primary), Name, Group.
    std::unique_ptr<engine::TStrataTable> OpenPeople() {
        CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1});
        auto table = OpenTable("people");
        AppendPeople(*table, "berta");
        table->First();
        return table;
    }
    static int Id(engine::TStrataTable& table) { return table.FieldByName("ID")->AsInteger(); }
    // Leaves the table at its end, so a test that depends on the position has to set it again
    // afterwards.
    static std::vector<int> Ids(engine::TStrataTable& table) {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next()) ids.push_back(Id(table));
        return ids;
    }
};

TEST_F(StrataDataSetFilterTest, FilterTextAndOptions) {
    auto table = OpenPeople();
    table->SetFilter("Group = 2");
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5, 6}));  // not filtered yet
    table->SetFiltered(true);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 3, 6}));
    // The count follows the filter: 3 records, not the 6 in the table.
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_FALSE(table->IsSequenced());

    struct Case {
        const char* text;
        platform::TFilterOptions options;
        std::vector<int> ids;
    };
    // A trailing * matches a prefix: 'Ber*' finds Bert, and berta as well once case is ignored.
    // With foNoPartialCompare the star is an ordinary character, so no name matches. An empty text
    // lets all records through even while Filtered is on.
    const Case cases[] = {
        {"Name = 'Bert'", 0, {2}},
        {"Name = 'bert'", platform::foCaseInsensitive, {2}},
        {"Name = 'Ber*'", 0, {2}},
        {"Name = 'ber*'", platform::foCaseInsensitive, {2, 6}},
        {"Name = 'Ber*'", platform::foNoPartialCompare, {}},
        {"Group = 1 OR ID > 5", 0, {2, 5, 6}},
        {"", 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        table->SetFilterOptions(c.options);
        table->SetFilter(c.text);
        EXPECT_EQ(Ids(*table), c.ids);
    }

    // A malformed text raises and leaves the filter in force as it was.
    table->SetFilter("Group = 3");
    // The first text breaks the syntax, the second names a field the table does not have. After
    // both, "Group = 3" still shows record 4 alone.
    EXPECT_ANY_THROW(table->SetFilter("Group = = 1"));
    EXPECT_ANY_THROW(table->SetFilter("Nobody = 1"));
    EXPECT_EQ(table->Filter(), "Group = 3");
    EXPECT_EQ(Ids(*table), (std::vector<int>{4}));
    table->SetFiltered(false);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(StrataDataSetFilterTest, FilteredSetToItsOwnValueMovesToTheFirstRecord) {
    auto table = OpenPeople();
    table->SetFilter("ID > 2");
    table->SetFiltered(true);
    table->Last();
    EXPECT_EQ(Id(*table), 6);
    // Filtered is already true, yet setting it again leaves record 6 for the first record with ID
    // > 2. Setting false twice below does the same, from 6 to 1.
    table->SetFiltered(true);
    EXPECT_EQ(Id(*table), 3);
    table->SetFiltered(false);
    table->Last();
    table->SetFiltered(false);
    EXPECT_EQ(Id(*table), 1);
}

TEST_F(StrataDataSetFilterTest, FiltersSetBeforeOpeningApplyOnOpen) {
    // The returned table is a temporary and is gone after this statement; only the file stays for
    // the table made next.
    OpenPeople()->Close();
    auto table = MakeTable("people");
    table->SetFilter("Group = 1");
    // The expression leaves 2 and 5, and the handler turns 2 away, so 5 remains.
    table->SetOnFilterRecord([](platform::TDataSet* dataSet, bool& accept) {
        accept = dataSet->FieldByName("ID")->AsInteger() != 2;
    });
    table->SetFiltered(true);
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{5}));
}

TEST_F(StrataDataSetFilterTest, OnFilterRecordAndARaisingHandler) {
    auto table = OpenPeople();
    std::vector<std::string> reported;
    platform::SetApplicationExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
    table->SetFiltered(true);
    table->SetOnFilterRecord([](platform::TDataSet* dataSet, bool& accept) {
        const int id = dataSet->FieldByName("ID")->AsInteger();
        // Accept is set before the throw because its value at that moment decides: record 3 stands
        // at false and is hidden, record 4 at true and is shown.
        accept = id % 2 == 0;
        if (id == 3) throw platform::Exception("cannot judge record 3");
        if (id == 4) {
            accept = true;
            throw platform::Exception("cannot judge record 4");
        }
    });
    // Filtering went on past both failures; each record counted as Accept stood.
    EXPECT_EQ(Ids(*table), (std::vector<int>{2, 4, 6}));
    // Only the fact of a report is checked, not how many times the handler was asked about a
    // record.
    EXPECT_FALSE(reported.empty());
    // Together with an expression filter, both must pass.
    table->SetFilter("Group = 2");
    // Group 2 holds 1, 3 and 6, of which only 6 has an even ID.
    EXPECT_EQ(Ids(*table), (std::vector<int>{6}));
    table->SetOnFilterRecord(nullptr);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 3, 6}));
}

TEST_F(StrataDataSetFilterTest, FindThroughTheFilterWhileNotFiltered) {
    auto table = OpenPeople();
    table->SetFilter("Group = 2");
    TScrollCounter scrolls;
    // The counter is declared after the table and so is destroyed before it, which is why the
    // events are cleared again further down.
    scrolls.Attach(*table);
    struct Step {
        const char* what;
        bool (platform::TDataSet::*find)();
        bool found;
        int id;
    };
    // The order matters, as each step starts where the one before ended. The failed FindNext stays
    // on 6, so FindPrior goes from there to 3.
    const Step steps[] = {
        {"first", &platform::TDataSet::FindFirst, true, 1},
        {"next", &platform::TDataSet::FindNext, true, 3},
        {"next again", &platform::TDataSet::FindNext, true, 6},
        {"past the last", &platform::TDataSet::FindNext, false, 6},
        {"prior", &platform::TDataSet::FindPrior, true, 3},
        {"last", &platform::TDataSet::FindLast, true, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        scrolls.Reset();
        EXPECT_EQ((table.get()->*s.find)(), s.found);
        EXPECT_EQ(table->Found(), s.found);
        EXPECT_EQ(Id(*table), s.id);
        // BeforeScroll comes even when nothing is found; AfterScroll comes only when the search
        // succeeds.
        EXPECT_EQ(scrolls.Before, 1);
        EXPECT_EQ(scrolls.After, s.found ? 1 : 0);
    }
    // The search left the data set unfiltered: plain navigation sees every record.
    table->BeforeScroll = nullptr;
    table->AfterScroll = nullptr;
    EXPECT_FALSE(table->Filtered());
    table->Prior();
    // Record 5 is in group 1, so a filter still in force would have given 3.
    EXPECT_EQ(Id(*table), 5);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(StrataDataSetFilterTest, LocateAndLookupByScanSeeOnlyFilteredRecords) {
    auto table = OpenPeople();
    table->SetFilter("Group = 2");
    table->SetFiltered(true);
    // Bert exists as record 2, but in group 1, which the filter hides.
    EXPECT_FALSE(table->Locate("Name", Variant("Bert"), 0));
    EXPECT_TRUE(table->Locate("Name", Variant("BERTA"), platform::loCaseInsensitive));
    EXPECT_EQ(Id(*table), 6);
    EXPECT_TRUE(table->Lookup("Name", Variant("Dirk"), "ID").IsNull());
    EXPECT_EQ(table->Lookup("Name", Variant("Cora"), "ID").AsInteger(), 3);
    // Lookup found record 3 without moving the table from 6, where Locate had put it.
    EXPECT_EQ(Id(*table), 6);
    // The lookup filter is gone again: the filtered records are the same as before.
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 3, 6}));
}

}  // namespace
