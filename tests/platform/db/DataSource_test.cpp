// Data sources, field links, filters and record searches as controls use them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/DataSource.h"
#include "tests/platform/db/TestDataSet.h"
#include "tests/platform/db/TestLinks.h"

using namespace platform;
using namespace dbtest;

namespace {

// Four named rows sit behind one TDataSource, and each test opens the data set itself, so links
// and handlers can be attached before the first notification. Moves, edits and posts on the data
// set travel through the source to its links and events, and the tests compare what arrives there
// with the rows themselves. Later tests turn to the data set's own services: filters, searches,
// field lists and bookmarks. Expected values rest on the insertion order Ann, Bob, Cid, Dee.
class DataSourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // ID 0 leaves the numbering to the data set, which gives 1 to 4 in this order; the tests
        // rely on Bob being 2 and Cid 3.
        for (const char* n : {"Ann", "Bob", "Cid", "Dee"}) ds.AddRow(TRow{0, std::string(n), {}, {}, {}, ""});
        source.SetDataSet(&ds);
    }
    TTestDataSet ds;
    TDataSource source{nullptr};
};

TEST_F(DataSourceFixture, FieldLinkShowsAndWritesItsField) {
    TFieldDataLink link;
    std::vector<std::string> shown;
    std::string typed;
    link.OnDataChange = [&](TFieldDataLink* l) {
        // Field() is null while the data set is closed, so a notification arriving then must not
        // read it.
        if (l->Field() != nullptr) shown.push_back(l->Field()->AsString());
    };
    // Captures typed by reference, so the text assigned just before the post is what gets written.
    link.OnUpdateData = [&](TFieldDataLink* l) { l->Field()->SetAsString(typed); };
    link.SetFieldName("name");
    link.SetDataSource(&source);
    EXPECT_EQ(link.Field(), nullptr);
    ds.Open();
    ASSERT_NE(link.Field(), nullptr);
    ds.Next();
    // One entry for the open and one for the move: a repeated notification for the same record
    // would fail here.
    EXPECT_EQ(shown, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(link.CanModify());

    // The control starts typing: AutoEdit puts the data set into edit state; the post asks the
    // control for its text.
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds.State(), dsEdit);
    typed = "Bobby";
    link.SetModified();
    ds.Post();
    EXPECT_EQ(ds.RowById(2)->Name, "Bobby");
    EXPECT_FALSE(link.Modified());

    // Without AutoEdit, Edit() reports false and the data set stays in browse state, so a control
    // must check the result before accepting input.
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Close();
    EXPECT_EQ(link.Field(), nullptr);
}

TEST_F(DataSourceFixture, StateChangesAndDisabling) {
    std::vector<TDataSetState> states;
    int changes = 0;
    source.OnStateChange = [&](TDataSource* s) { states.push_back(s->State()); };
    source.OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    ds.Open();
    ds.Edit();
    ds.Cancel();
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsEdit, dsBrowse}));
    source.SetEnabled(false);
    // The data set is still open and browsing; only the view through the disabled source is
    // inactive.
    EXPECT_EQ(source.State(), dsInactive);
    changes = 0;
    ds.Next();
    EXPECT_EQ(changes, 0);
    source.SetEnabled(true);
    ds.Next();
    // The count covers both the enabling and the move, so enabling the source adds no data change
    // of its own.
    EXPECT_EQ(changes, 1);
}

TEST_F(DataSourceFixture, FieldChangesSetModifiedInKeyEditing) {
    ds.Open();
    int changes = 0;
    ds.FieldByName("ID")->OnChange = [&](TField*) { ++changes; };
    ds.SetKey();
    EXPECT_FALSE(ds.Modified());
    // Sends the event by hand, with the field pointer as its integer argument, so the data set's
    // reaction is tested without a value being written.
    ds.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(ds.FieldByName("ID")));
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    ds.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(ds.FieldByName("ID")));
    EXPECT_FALSE(ds.Modified());  // browse state: nothing is being edited
    EXPECT_EQ(changes, 0);        // a search key is not a change of the record
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(9);
    EXPECT_EQ(changes, 1);
    ds.Cancel();
}

TEST_F(DataSourceFixture, TemporaryStatesTellNobodyAndKeepTheEdit) {
    TRecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Ada");
    link.Log.clear();
    // The returned state has to be handed back to RestoreState; here it is dsEdit, which the data
    // set resumes with its changes intact.
    const TDataSetState saved = ds.SetTempState(dsCalcFields);
    EXPECT_EQ(ds.State(), dsCalcFields);
    ds.RestoreState(saved);
    EXPECT_TRUE(link.Log.empty());
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(ds.Modified());
    ds.Next();  // posts, because the edit is still marked modified
    EXPECT_EQ(ds.RowById(1)->Name, "Ada");
}

TEST_F(DataSourceFixture, RecordFilterAndSearches) {
    ds.Open();
    // Rejects only Dee. Filtered is still off, so the Find methods obey the handler while plain
    // moves ignore it: Last() below still lands on Dee.
    ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
        accept = d->FieldByName("Name")->AsString().find('e') == std::string::npos;
    });
    EXPECT_TRUE(ds.FindLast());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Cid");
    EXPECT_TRUE(ds.FindFirst());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Ann");
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Bob");
    EXPECT_TRUE(ds.Found());
    ds.Last();
    EXPECT_FALSE(ds.FindNext());
    EXPECT_FALSE(ds.Found());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Dee");  // not found: the record stays

    ds.SetFiltered(true);
    std::vector<std::string> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName("Name")->AsString());
    EXPECT_EQ(seen, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    // The loop ended on Cid at Eof, so returning to Ann shows that the repeated SetFiltered really
    // moved the cursor.
    ds.Next();
    ds.SetFiltered(true);  // the same value again still goes to the first record
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Ann");
    EXPECT_FALSE(ds.IsSequenced());
}

TEST_F(DataSourceFixture, ARaisingRecordFilterLetsTheFilteringGoOn) {
    std::vector<std::string> shown;
    SetApplicationExceptionHandler([&](const std::exception& e) { shown.push_back(e.what()); });
    ds.Open();
    ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
        // accept is set before the throw, so row 3 already counts as accepted when its handler
        // fails and it stays in the result; row 2 is left out normally.
        accept = d->FieldByName("ID")->AsInteger() != 2;
        if (d->FieldByName("ID")->AsInteger() == 3) throw EDatabaseError("bad row");
    });
    ds.SetFiltered(true);
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 4}));
    EXPECT_FALSE(shown.empty());
    // The handler refers to the local vector, so it must be removed before the test returns.
    SetApplicationExceptionHandler(nullptr);
}

TEST_F(DataSourceFixture, FieldValuesAndRecordAppends) {
    ds.Open();
    // Values go to the fields by position: nothing for ID, Eve for Name, 2.5 for Amount.
    ds.AppendRecord({Variant(), Variant("Eve"), Variant(2.5)});
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.FieldValues("Name"), Variant("Eve"));
    // Several names give an array in the order of the list, so item 1 is Amount.
    const Variant both = ds.FieldValues("Name;Amount");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Item(1), Variant(2.5));
    std::vector<TField*> list;
    ds.GetFieldList(list, "ID; name");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->FieldName(), "Name");
    EXPECT_THROW(ds.GetFieldList(list, "ID;Missing"), EDatabaseError);
    EXPECT_EQ(ds.Lookup("Name", Variant("Cid"), "ID"), Variant(3));
    // Both options are needed for "b" to find Bob: one ignores the capital, the other accepts the
    // start of the name.
    EXPECT_TRUE(ds.Locate("Name", Variant("b"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(DataSourceFixture, BookmarksCompareAndReturn) {
    ds.Open();
    ds.Next();
    const TBookmark second = ds.GetBookmark();
    ds.Last();
    const TBookmark last = ds.GetBookmark();
    EXPECT_LT(ds.CompareBookmarks(second, last), 0);
    // An empty bookmark equals another empty one and sorts before a real one.
    EXPECT_EQ(ds.CompareBookmarks({}, {}), 0);
    EXPECT_EQ(ds.CompareBookmarks({}, last), -1);
    EXPECT_EQ(ds.CompareBookmarks(last, {}), 1);
    EXPECT_TRUE(ds.BookmarkValid(second));
    ds.GotoBookmark(second);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(second));
    EXPECT_THROW(ds.GotoBookmark(second), EDatabaseError);
    // RecNo is a position, not an ID: after the delete the rows are 1, 3, 4 and the cursor is on
    // the second.
    EXPECT_EQ(ds.RecNo(), 2);
    ds.SetRecNo(1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
}

}  // namespace
