// A table the programs share: the names it is made with, the lock retries every such table waits
// with for a lock another program holds, and an edit that cannot be stored.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/base/EngineError.h"
#include "engine/dataset/SharedTable.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;

using SharedTableTest = StrataTableTest;

TEST_F(SharedTableTest, OpensOnItsNamesWithFifteenRetriesAHundredMillisecondsApart) {
    CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}}, {1}, {{"ByName", {2}}});
    // The table comes back already open; the test never calls Open itself.
    auto table =
        engine::OpenSharedTable({.Name = "PeopleTable", .Folder = folder_, .File = "people", .Index = "ByName"});
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->Name(), "PeopleTable");
    EXPECT_EQ(table->DatabaseName(), folder_);
    EXPECT_EQ(table->TableName(), "people");
    EXPECT_EQ(table->IndexName(), "ByName");
    // Fifteen waits of 100 ms come to about a second and a half before a lock held elsewhere is
    // given up.
    EXPECT_EQ(table->LockRetryCount(), 15);
    EXPECT_EQ(table->LockWaitTime(), 100);

    // Handed to a table with other retries, the shared ones replace them on its open file too.
    table->SetLockRetryCount(0);
    // Both settings are zeroed first, so the values checked below can only come from
    // WaitForOtherPrograms.
    table->SetLockWaitTime(0);
    engine::WaitForOtherPrograms(*table);
    EXPECT_EQ(table->LockRetryCount(), 15);
    EXPECT_EQ(table->LockWaitTime(), 100);
    // The open data file keeps retry settings of its own, so they are checked apart from those of
    // the table.
    EXPECT_EQ(table->Handle()->LockRetryCount(), 15);
    EXPECT_EQ(table->Handle()->LockWaitTime(), 100);
}

TEST_F(SharedTableTest, AnEditThatCannotBePostedIsCancelled) {
    CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}}, {1});
    auto table = engine::OpenSharedTable({.Folder = folder_, .File = "people"});
    // Leaves the table in an unposted insert, always with ID 1, so a second call prepares a
    // duplicate of the primary key.
    auto append = [&](const char* name) {
        table->Append();
        table->FieldByName("ID")->SetAsInteger(1);
        table->FieldByName("Name")->SetAsString(name);
    };
    append("Ann");
    engine::PostOrCancel(*table);
    append("Bob");  // the same key
    // The error still reaches the caller after the cancel, which the browse state and the single
    // row then confirm.
    EXPECT_EQ(EngineCode([&] { engine::PostOrCancel(*table); }), engine::kErrDuplicateKey);
    EXPECT_EQ(table->State(), platform::dsBrowse);
    EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(SharedTableTest, AnEditWhoseFieldsOrPostFailIsCancelledWithNothingOfItStored) {
    CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}}, {1});
    auto table = engine::OpenSharedTable({.Folder = folder_, .File = "people"});
    // The caller begins the insert or edit; PostOrCancel only runs the filling and then posts.
    table->Append();
    engine::PostOrCancel(*table, [&] {
        table->FieldByName("ID")->SetAsInteger(1);
        table->FieldByName("Name")->SetAsString("Ann");
    });
    // The cases below rely on Ann being the one stored row, so the test stops here if she is not.
    ASSERT_EQ(table->RecordCount(), 1);

    struct TCase {
        const char* name;
        bool append;     // an insert, else an edit of Ann
        // Ann holds 1 and 2 is free, so each case has a single cause of failure: the insert with 2
        // can fail only through its filling, the one with 1 only through its key.
        std::int32_t id;
        bool fieldsFail;  // the filling raises after its first field
    };
    const TCase cases[] = {
        {"an insert whose filling fails", true, 2, true},
        {"an insert with a key taken", true, 1, false},
        {"an edit whose filling fails", false, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.append)
            table->Append();
        else
            table->Edit();
        // Two kinds of error are expected, the runtime_error from the filling and the engine's
        // duplicate key, so any exception is accepted.
        EXPECT_ANY_THROW(engine::PostOrCancel(*table, [&] {
            // The ID is set before the filling raises, so there is a half-made edit to discard.
            table->FieldByName("ID")->SetAsInteger(c.id);
            if (c.fieldsFail) throw std::runtime_error("no name");
            table->FieldByName("Name")->SetAsString("Bob");
        }));
        EXPECT_EQ(table->State(), platform::dsBrowse);
        EXPECT_EQ(table->RecordCount(), 1);
        // Moves to the first row, so that the name compared is that of the stored record.
        table->First();
        EXPECT_EQ(table->FieldByName("Name")->AsString(), "Ann");
    }
}

TEST_F(SharedTableTest, AnEditIsPostedOnlyWhenConfirmed) {
    CreateTable("people", {{"ID", FT::Integer}, {"Name", FT::String, 20}}, {1});
    auto table = engine::OpenSharedTable({.Folder = folder_, .File = "people"});
    // The refused insert comes first: the count of 0 shows that nothing was stored, and ID 1 is
    // still free for the confirmed one.
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "not confirmed");
        table->Append();
        // The filling's answer decides between posting and cancelling, and is also what
        // PostWhenConfirmed returns.
        EXPECT_EQ(engine::PostWhenConfirmed(*table, [&] {
                      table->FieldByName("ID")->SetAsInteger(1);
                      table->FieldByName("Name")->SetAsString("Ann");
                      return confirmed;
                  }),
                  confirmed);
        // Either answer must end the insert, so that the table is ready for the next Append.
        EXPECT_EQ(table->State(), platform::dsBrowse);
        EXPECT_EQ(table->RecordCount(), confirmed ? 1 : 0);
    }
}

}  // namespace
