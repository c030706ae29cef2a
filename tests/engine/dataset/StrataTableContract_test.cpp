// What the programs rely on of the table component and the engine data set, one test per
// promise: RecNo, RecordCount, the settings that need a closed table, the key-search and range
// entries, locks, and a table used only to read its index definitions.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
using platform::Variant;

// Fixture for the tests below: each fills a small table through the component itself and then
// checks one promise on it. The expected numbers in the tests follow from how OpenNumbers spreads
// its values.
class StrataTableContractTest : public StrataTableTest {
protected:
    // Only describes the fault; writes start to fail when a TFileFaultScope is built from it, and
    // stop when that scope ends.
    static platform::TFileFaults DiskFull() {
        platform::TFileFaults faults;
        faults.DiskFull = true;
        return faults;
    }
    // Makes records N = 1 to count and leaves the cursor on the first. ByTens groups them by N /
    // 10 in integer division: with 30 records, Tens 0 holds 1 to 9, Tens 1 holds 10 to 19, Tens 2
    // holds 20 to 29 and Tens 3 holds 30 alone.
    std::unique_ptr<engine::TStrataTable> OpenNumbers(int count) {
        CreateTable("numbers", {{"N", FT::Integer}, {"Tens", FT::Integer}, {"Text", FT::String, 10}}, {1},
                    {{"ByTens", {2}}});
        auto table = OpenTable("numbers");
        for (int n = 1; n <= count; ++n) {
            table->Append();
            table->FieldByName("N")->SetAsInteger(n);
            table->FieldByName("Tens")->SetAsInteger(n / 10);
            table->FieldByName("Text")->SetAsString("n" + std::to_string(n));
            table->Post();
        }
        table->First();
        return table;
    }
    static int N(engine::TStrataTable& table) { return table.FieldByName("N")->AsInteger(); }
};

TEST_F(StrataTableContractTest, RecNoIsThePositionAndAssigningItEndsAnEditAndScrolls) {
    auto table = OpenNumbers(30);
    // Attached after OpenNumbers, so the scrolls made while filling the table are not counted.
    TScrollCounter scrolls;
    scrolls.Attach(*table);
    table->Edit();
    table->FieldByName("Text")->SetAsString("edited");
    table->SetRecNo(17);
    EXPECT_EQ(table->State(), platform::dsBrowse);
    EXPECT_EQ(N(*table), 17);
    EXPECT_EQ(table->RecNo(), 17);
    EXPECT_EQ(scrolls.Before, 1);
    EXPECT_EQ(scrolls.After, 1);
    // Assigning the position the cursor already has must not scroll, so the count stays at 1.
    table->SetRecNo(17);
    EXPECT_EQ(scrolls.After, 1);
    // The edit was begun on record 1; going back there shows that SetRecNo posted it and did not
    // cancel it.
    table->First();
    EXPECT_EQ(table->FieldByName("Text")->AsString(), "edited");
}

TEST_F(StrataTableContractTest, RecordCountIsWhatTheTableShows) {
    auto table = OpenNumbers(30);
    EXPECT_EQ(table->RecordCount(), 30);
    table->SetIndexName("ByTens");
    // Tens 1 to 1 holds N 10 to 19: ten records, with RecNo counted from the start of the range,
    // so N 10 is at position 1.
    table->SetRange({Variant(1)}, {Variant(1)});
    EXPECT_EQ(table->RecordCount(), 10);
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(N(*table), 10);
    table->CancelRange();
    EXPECT_EQ(table->RecordCount(), 30);
}

TEST_F(StrataTableContractTest, SettingsOfAnOpenTableAreRefused) {
    auto table = OpenNumbers(1);
    const std::string open = platform::FormatDatabaseMessage(platform::SDataSetOpen, {"unnamed"});
    EXPECT_EQ(DatabaseMessage([&] { table->SetTableName("x"); }), open);
    EXPECT_EQ(DatabaseMessage([&] { table->SetExclusive(true); }), open);
    EXPECT_EQ(DatabaseMessage([&] { table->SetReadOnly(true); }), open);
    EXPECT_EQ(DatabaseMessage([&] { table->SetInMemory(true); }), open);
    // Only a refusal is required here, not a particular message; the two checks after it show that
    // the refused settings left the old values in place.
    EXPECT_FALSE(DatabaseMessage([&] { table->SetDatabaseName("/elsewhere"); }).empty());
    EXPECT_EQ(table->TableName(), "numbers");
    EXPECT_EQ(table->DatabaseName(), folder_);
    // Lock settings reach the open data file at once.
    table->SetLockRetryCount(4);
    table->SetLockWaitTime(9);
    EXPECT_EQ(table->Handle()->LockRetryCount(), 4);
    EXPECT_EQ(table->Handle()->LockWaitTime(), 9);
}

TEST_F(StrataTableContractTest, CancelRangeEndsAnEditFirst) {
    auto table = OpenNumbers(30);
    table->SetIndexName("ByTens");
    // The range starts at N 20, so that is the record edited; it must still be current, with its
    // new text, once the range is gone.
    table->SetRange({Variant(2)}, {Variant(2)});
    table->Edit();
    table->FieldByName("Text")->SetAsString("kept");
    table->CancelRange();
    EXPECT_EQ(table->State(), platform::dsBrowse);
    EXPECT_EQ(N(*table), 20);
    EXPECT_EQ(table->FieldByName("Text")->AsString(), "kept");
}

TEST_F(StrataTableContractTest, GotoNearestAfterSetKey) {
    auto table = OpenNumbers(30);
    table->SetIndexName("ByTens");
    table->SetKey();
    table->FieldByName("Tens")->SetAsInteger(2);
    // Ten records share Tens 2; the search must stop on the first of them, N 20, and leave the
    // key-entry state.
    table->GotoNearest();
    EXPECT_EQ(N(*table), 20);
    EXPECT_EQ(table->State(), platform::dsBrowse);
}

TEST_F(StrataTableContractTest, IndexFieldCountWithoutAnIndexIsZero) {
    // No primary key and no secondary index, so even field 0 is out of range.
    CreateTable("plain", {{"A", FT::Integer}});
    auto table = OpenTable("plain");
    EXPECT_EQ(table->GetIndexFieldCount(), 0);
    EXPECT_EQ(DatabaseMessage([&] { table->GetIndexField(0); }), platform::SFieldIndexError);
}

TEST_F(StrataTableContractTest, UnlockTableReleasesForOthers) {
    auto table = OpenNumbers(3);
    auto other = OpenTable("numbers");
    // With no retries the refused edit below fails at once.
    other->SetLockRetryCount(0);
    table->LockTable();
    EXPECT_EQ(EngineCode([&] { other->Edit(); }), engine::kErrRecordLocked);
    table->UnlockTable();
    other->Edit();
    EXPECT_EQ(other->State(), platform::dsEdit);
    other->Cancel();
}

TEST_F(StrataTableContractTest, ExplicitCloseRaisesAFailedWriteBackTheDestructorOnlyLogsIt) {
    CreateTable("solo", {{"A", FT::Integer}}, {1});
    auto appendOne = [](engine::TStrataTable& table) {
        table.Append();
        table.FieldByName("A")->SetAsInteger(1);
        table.Post();
    };
    {
        auto table = MakeTable("solo");
        table->SetExclusive(true);
        table->Open();
        appendOne(*table);  // an exclusive table writes back only when it closes
        // Begins after the record is posted, so only the write-back in Close meets the full disk.
        // Close must raise and still leave the table inactive with its data file released.
        platform::TFileFaultScope full(DiskFull());
        EXPECT_NE(EngineCode([&] { table->Close(); }), 0);
        EXPECT_FALSE(table->Active());
        EXPECT_EQ(table->Handle(), nullptr);
    }
    auto table = MakeTable("solo");
    table->SetExclusive(true);
    table->Open();
    appendOne(*table);
    platform::TFileFaultScope full(DiskFull());
    // Destroys the still open table while the fault is in force, so the write-back fails inside
    // the destructor, where no error may get out.
    EXPECT_NO_THROW(table.reset());
}

}  // namespace
