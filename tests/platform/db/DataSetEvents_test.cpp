// The order of a data set's events per operation, failures in the middle of an operation, and
// what data sources and links hear.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/db/DataSource.h"
#include "tests/platform/db/TestDataSet.h"
#include "tests/platform/db/TestLinks.h"

using namespace platform;
using namespace dbtest;

namespace {

// Records event names in firing order. The handlers capture this, so a log must not be copied or
// moved once attached. A test that later assigns one of these events replaces its recorder, and
// that event is no longer logged.
struct TEventLog {
    std::vector<std::string> Entries;
    void Attach(TDataSet& ds) {
        // Builds one handler per event. Only the name pointer is captured, which works because the
        // callers pass string literals that live as long as the program.
        auto add = [this](const char* name) { return [this, name](TDataSet*) { Entries.push_back(name); }; };
        ds.BeforeOpen = add("BeforeOpen");
        ds.AfterOpen = add("AfterOpen");
        ds.BeforeClose = add("BeforeClose");
        ds.AfterClose = add("AfterClose");
        ds.BeforeInsert = add("BeforeInsert");
        ds.AfterInsert = add("AfterInsert");
        ds.BeforeEdit = add("BeforeEdit");
        ds.AfterEdit = add("AfterEdit");
        ds.BeforePost = add("BeforePost");
        ds.AfterPost = add("AfterPost");
        ds.BeforeCancel = add("BeforeCancel");
        ds.AfterCancel = add("AfterCancel");
        ds.BeforeDelete = add("BeforeDelete");
        ds.AfterDelete = add("AfterDelete");
        ds.BeforeScroll = add("BeforeScroll");
        ds.AfterScroll = add("AfterScroll");
        ds.BeforeRefresh = add("BeforeRefresh");
        ds.AfterRefresh = add("AfterRefresh");
        ds.OnNewRecord = add("OnNewRecord");
    }
};

// Names the rows Row1 to Rown and sets no ID; the tests then find them under the IDs 1 to n, in
// that order.
TTestDataSet* MakeRows(TTestDataSet& ds, int n) {
    for (int i = 0; i < n; ++i) {
        TRow row;
        row.Name = "Row" + std::to_string(i + 1);
        ds.AddRow(row);
    }
    return &ds;
}

// One operation on a freshly opened three-row data set. The expected list excludes the events of
// opening, which are checked and cleared first.
struct TEventCase {
    const char* name;
    std::function<void(TTestDataSet&)> operation;
    std::vector<std::string> expected;
};

// Pins the exact nesting of events. An insert wraps its scroll: BeforeScroll follows BeforeInsert,
// and AfterScroll comes after AfterInsert. A refresh fires no scroll events at all.
TEST(DataSetEvents, OrderPerOperation) {
    const std::vector<TEventCase> cases = {
        {"next", [](TTestDataSet& ds) { ds.Next(); }, {"BeforeScroll", "AfterScroll"}},
        {"edit", [](TTestDataSet& ds) { ds.Edit(); }, {"BeforeEdit", "AfterEdit"}},
        {"edit and post",
         [](TTestDataSet& ds) {
             ds.Edit();
             ds.FieldByName("Name")->SetAsString("x");
             ds.Post();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
        {"edit, change, move: posts first",
         [](TTestDataSet& ds) {
             ds.Edit();
             // This assignment decides the outcome: a modified record is posted by the move, while
             // the same move without it cancels the edit, as in the next case.
             ds.FieldByName("Name")->SetAsString("x");
             ds.Next();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        {"edit, no change, move: cancels",
         [](TTestDataSet& ds) {
             ds.Edit();
             ds.Next();
         },
         {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
        {"insert", [](TTestDataSet& ds) { ds.Insert(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        {"append and cancel",
         [](TTestDataSet& ds) {
             ds.Append();
             // Cancelling the append adds only the cancel pair, with no second pair of scroll
             // events.
             ds.Cancel();
         },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
          "AfterCancel"}},
        {"delete", [](TTestDataSet& ds) { ds.Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"refresh", [](TTestDataSet& ds) { ds.Refresh(); }, {"BeforeRefresh", "AfterRefresh"}},
        {"close", [](TTestDataSet& ds) { ds.Close(); }, {"BeforeClose", "AfterClose"}},
        {"close while editing cancels",
         [](TTestDataSet& ds) {
             ds.Edit();
             ds.FieldByName("Name")->SetAsString("lost");
             // Unlike a move, closing does not post a modified record. The cancel pair sits
             // between BeforeClose and AfterClose, and the new value is dropped.
             ds.Close();
         },
         {"BeforeEdit", "AfterEdit", "BeforeClose", "BeforeCancel", "AfterCancel", "AfterClose"}},
    };
    for (const TEventCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEventLog log;  // outlives the data set, whose destructor closes it
        TTestDataSet ds;
        MakeRows(ds, 3);
        log.Attach(ds);
        ds.Open();
        // Opening reports AfterScroll without a BeforeScroll, since there was no current record to
        // leave.
        EXPECT_EQ(log.Entries, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));
        log.Entries.clear();
        c.operation(ds);
        EXPECT_EQ(log.Entries, c.expected);
    }
}

TEST(DataSetEvents, FailuresBeforeTheStateChangeLeaveTheRecordAlone) {
    TEventLog log;
    TTestDataSet ds;
    MakeRows(ds, 3);
    ds.Open();
    // Attached after Open, so the log starts empty and holds only what the failing edit fires.
    log.Attach(ds);

    // This failure strikes between BeforeEdit and AfterEdit, so only the first is logged and the
    // state stays dsBrowse. The flag serves one edit: the Edit further down succeeds without
    // resetting it.
    ds.FailNextEdit = true;
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"BeforeEdit"}));

    ds.BeforeEdit = [](TDataSet*) { throw EDatabaseError("not now"); };
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);

    ds.BeforePost = [](TDataSet*) { throw EDatabaseError("no"); };
    // Removes the refusing handler so that the edit can start and only BeforePost stands in the
    // way.
    ds.BeforeEdit = nullptr;
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Changed");
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsEdit);
    // A refused post keeps the edit pending while the stored row still reads Row1. Cancel then
    // discards "Changed" from the edited record.
    EXPECT_EQ(ds.RowById(1)->Name, "Row1");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Row1");

    ds.BeforeClose = [](TDataSet*) { throw EDatabaseError("stay"); };
    EXPECT_THROW(ds.Close(), EDatabaseError);
    EXPECT_TRUE(ds.Active());
}

// OnPostError chooses what follows a failed post through its action argument: daRetry tries again,
// and daAbort ends it with EAbort.
TEST(DataSetEvents, PostErrorHandlerCanRetryOrAbort) {
    TTestDataSet ds;
    MakeRows(ds, 1);
    ds.Open();
    int failures = 1;
    ds.BeforePost = [&](TDataSet*) {};
    ds.OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& action) { action = daRetry; };
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(1);  // a key that exists: the first try fails
    ds.FieldByName("Name")->SetAsString("again");
    // Retrying helps only because the handler first replaces the taken key 1 with 2. The counter
    // goes from 1 to 0 on the first failure, so a second one would pick daFail instead of retrying
    // without end.
    ds.OnPostError = [&](TDataSet* d, EDatabaseError&, TDataAction& action) {
        if (failures-- > 0) {
            d->FieldByName("ID")->SetAsInteger(2);
            action = daRetry;
        } else {
            action = daFail;
        }
    };
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_NE(ds.RowById(2), nullptr);

    ds.Insert();
    // Key 2 was taken by the post above, so this one fails too. With daAbort the caller gets
    // EAbort, and the record stays in dsInsert until it is cancelled.
    ds.FieldByName("ID")->SetAsInteger(2);
    ds.OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
}

TEST(DataSetEvents, AfterOpenMayFailOrReopen) {
    TTestDataSet ds;
    MakeRows(ds, 2);
    ds.AfterOpen = [](TDataSet*) { throw EDatabaseError("late"); };
    // AfterOpen runs when the data set is already open and on its first row, so its exception
    // leaves Open but does not undo it. That is why an explicit Close follows.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    ds.Close();

    // A guest login closes the table and opens it again from inside AfterOpen.
    int opens = 0;
    ds.AfterOpen = [&](TDataSet* d) {
        // The nested Open fires AfterOpen again. Acting only on the first call ends the recursion,
        // which gives two calls in total.
        if (++opens == 1) {
            d->Close();
            d->Open();
        }
    };
    ds.Open();
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(ds.Active());
    // Moving from row 1 to row 2 shows that the outer Open, which finishes after the nested one,
    // left the cursor usable.
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

// With no row to edit, Edit starts an insert instead, and Post then stores one new record.
TEST(DataSetEvents, EditOnAnEmptyDataSetInserts) {
    TTestDataSet ds;
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("Name")->SetAsString("first");
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "first");
}

// Leaving dsSetKey through CheckBrowseMode counts as posting the key, while Cancel returns to
// dsBrowse without posting, so the count stays at 1.
TEST(DataSetEvents, SetKeyBrowseCheckPostsTheKey) {
    TTestDataSet ds;
    MakeRows(ds, 2);
    ds.Open();
    ds.SetKey();
    EXPECT_EQ(ds.State(), dsSetKey);
    ds.CheckBrowseMode();
    EXPECT_EQ(ds.PostedKeys, 1);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.SetKey();
    ds.Cancel();
    EXPECT_EQ(ds.PostedKeys, 1);
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST(DataSetEvents, MisuseNamesTheFieldOrDataSet) {
    TTestDataSet ds;
    ds.SetName("Journal");
    MakeRows(ds, 2);
    try {
        ds.First();
        // Reached only when no exception came; FAIL then ends the test at once.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("Journal"), std::string::npos);
    }
    ds.Open();
    try {
        // The data set is open but not in an edit state, so the field refuses the value.
        ds.FieldByName("Name")->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SNotEditing);
    }
    try {
        ds.FieldByName("Nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("Nope"), std::string::npos);
    }
    // A read-only field does not block Edit; the refusal comes at the assignment. The data set is
    // therefore still editing afterwards and needs the Cancel below. A read-only table, by
    // contrast, refuses Edit and Insert themselves and stays in dsBrowse.
    ds.FieldByName("ID")->SetReadOnly(true);
    ds.Edit();
    try {
        ds.FieldByName("ID")->SetAsInteger(7);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("ID"), std::string::npos);
    }
    ds.Cancel();
    ds.ReadOnlyTable = true;
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.Insert(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 2);
}

// Disabling nests: two DisableControls calls need two EnableControls calls before held
// notifications go out, and the two moves then collapse into a single "changed".
TEST(DataSetEvents, TwoDisableControlsGiveOneChange) {
    TTestDataSet ds;
    MakeRows(ds, 20);
    TDataSource source(nullptr);
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    // Drops what the link heard during opening, so the lists below cover only the disabled phase.
    link.Log.clear();
    ds.DisableControls();
    ds.DisableControls();
    ds.Next();
    ds.Last();
    ds.EnableControls();
    // Requests to finish an edit still arrive; notifications wait.
    EXPECT_EQ(link.Log, (std::vector<std::string>{"check", "check"}));
    link.Log.clear();
    ds.EnableControls();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"changed"}));

    // A state change while disabled is told first; a reopen makes it a layout change.
    link.Log.clear();
    ds.DisableControls();
    // Edit sends its "check" at once even while disabled; "editing" and "changed" wait for
    // EnableControls.
    ds.Edit();
    ds.EnableControls();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"check", "editing", "changed"}));
    ds.Cancel();
    link.Log.clear();
    ds.DisableControls();
    ds.Close();
    ds.Open();
    ds.EnableControls();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"layout"}));
}

// The link outlives its source here, so the source's destructor must detach it. Otherwise the link
// would keep a dangling pointer.
TEST(DataSetEvents, FreeingADataSourceClearsItsLinks) {
    TTestDataSet ds;
    MakeRows(ds, 2);
    ds.Open();
    TRecordingLink link;  // owned by the test, not by the source
    {
        TDataSource source(nullptr);
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
        EXPECT_TRUE(link.Active());
    }
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_FALSE(link.Active());
    ds.Next();  // the data set no longer reaches the link
}

TEST(DataSetEvents, ARaisingLinkGoesToTheApplicationHandler) {
    std::vector<std::string> shown;
    // The handler is set for the application, not for this data set, and captures shown by
    // reference. It must be removed before shown goes out of scope, hence the last line of the
    // test.
    SetApplicationExceptionHandler([&](const std::exception& e) { shown.push_back(e.what()); });
    TTestDataSet ds;
    MakeRows(ds, 3);
    TDataSource source(nullptr);
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    // Set after Open, so only the notification from Last throws. The move still completes on row
    // 3, and the caller of Last sees no exception.
    link.OnDataSetChanged = [] { throw EDatabaseError("paint failed"); };
    ds.Last();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(shown, (std::vector<std::string>{"paint failed"}));
    SetApplicationExceptionHandler(nullptr);
}

// A browse check is a request: a link that refuses it stops the move, whether the data set has
// one source with one link or several of each. A change reaches every link and source all the
// same.
TEST(DataSetEvents, EveryLinkHearsAMoveAndARefusedBrowseCheckStopsIt) {
    struct TRefusingLink : TRecordingLink {
        bool Refuse = false;
        void CheckBrowseMode() override {
            // Logs the request before refusing it, so "check" is recorded either way.
            TRecordingLink::CheckBrowseMode();
            if (Refuse) throw EDatabaseError("not now");
        }
    };
    for (const int sources : {1, 2}) {
        for (const int linksEach : {1, 2}) {
            SCOPED_TRACE(std::to_string(sources) + " sources, " + std::to_string(linksEach) + " links each");
            // Locals are destroyed in reverse order: links first, then the sources, then the data
            // set they refer to.
            TTestDataSet ds;
            MakeRows(ds, 3);
            std::vector<std::unique_ptr<TDataSource>> owned;
            std::vector<std::unique_ptr<TRefusingLink>> links;
            int sourceChanges = 0;
            for (int s = 0; s < sources; ++s) {
                owned.push_back(std::make_unique<TDataSource>(nullptr));
                owned.back()->SetDataSet(&ds);
                owned.back()->OnDataChange = [&sourceChanges](TDataSource*, TField*) { ++sourceChanges; };
                for (int l = 0; l < linksEach; ++l) {
                    links.push_back(std::make_unique<TRefusingLink>());
                    links.back()->SetDataSource(owned.back().get());
                }
            }
            ds.Open();
            for (auto& link : links) link->Log.clear();
            sourceChanges = 0;
            ds.Last();
            for (auto& link : links) EXPECT_EQ(link->Log, (std::vector<std::string>{"check", "changed"}));
            // OnDataChange fires once per source, however many links hang on it: two sources with
            // two links each give 2, not 4.
            EXPECT_EQ(sourceChanges, sources);
            // Only the link attached last refuses, which proves that the request travels past the
            // first link and the first source. The cursor must then still be on row 3.
            links.back()->Refuse = true;
            EXPECT_THROW(ds.First(), EDatabaseError);
            EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
        }
    }
}

// A data set may not follow itself, directly or through others. The check works from both ends:
// when a master source is assigned to a data set, and when a data set is assigned to a source.
TEST(DataSetEvents, CircularMasterLinksAreRefused) {
    TTestDataSet master, detail;
    TDataSource masterSource(nullptr), detailSource(nullptr);
    masterSource.SetDataSet(&master);
    detailSource.SetDataSet(&detail);
    detail.SetMasterSource(&masterSource);
    EXPECT_TRUE(detail.IsLinkedTo(&masterSource));
    // Would close the ring master, detailSource, detail, masterSource, master. The next line tries
    // the shortest ring, a detail that follows a source over itself.
    EXPECT_THROW(master.SetMasterSource(&detailSource), EDatabaseError);
    EXPECT_THROW(detail.SetMasterSource(&detailSource), EDatabaseError);
    // A source over the detail cannot take the master once the master follows the detail.
    TTestDataSet third;
    TDataSource thirdSource(nullptr);
    thirdSource.SetDataSet(&third);
    third.SetMasterSource(&detailSource);
    TDataSource loop(nullptr);
    // Accepted because loop has no data set yet. Giving it third would complete the ring master,
    // third, detail, master, so the refusal has to come from SetDataSet.
    master.SetMasterSource(&loop);
    EXPECT_THROW(loop.SetDataSet(&third), EDatabaseError);
    master.SetMasterSource(nullptr);
}

}  // namespace
