// Records through the table component: every field type written and read back after a reopen,
// edits, deletes, bookmarks, record numbers, and two components on one table.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/EngineError.h"
#include "platform/db/BlobField.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;
using platform::Currency;
using platform::EncodeDate;
using platform::EncodeTime;

// Fixture for tests that drive the table component against real table files. A test creates a
// table with one of the two layouts, opens one or more components on it, and checks what they
// report. Where storage matters it closes and reopens first, so that the values come from the
// files and not from a record buffer. The memo helpers work on the component's current record, so
// the component must be open and, for writing, in an edit or append.
class StrataTableDataTest : public StrataTableTest {
protected:
    // A table with a field of every type, keyed by ID.
    void CreateEveryTypeTable() {
        // Each entry gives name and type, then size and subtype where they matter. Counter and
        // Money are an ordinary Integer and Float set apart only by their subtype. The closing {1}
        // makes the first field, ID, the key.
        CreateTable("every", {{"ID", FT::Integer},
                              {"Text", FT::String, 20},
                              {"Day", FT::Date},
                              {"Memo", FT::Blob, 0, ST::Memo},
                              {"Flag", FT::Boolean},
                              {"Small", FT::SmallInt},
                              {"Counter", FT::Integer, 0, ST::AutoIncrement},
                              {"Real", FT::Float},
                              {"Money", FT::Float, 0, ST::Currency},
                              {"Decimal", FT::BCD, 0, 0, 2},
                              {"Raw", FT::Bytes, 4},
                              {"Clock", FT::Time},
                              {"Stamp", FT::TimeStamp},
                              {"Unsigned", FT::Word},
                              {"Big", FT::Cardinal},
                              {"Varying", FT::VarBytes, 6}},
                    {1});
    }

    // A table of names keyed by ID with an index on Name.
    void CreateNamesTable(const std::string& name = "names") {
        // Keys name fields by position, counting from 1: {1} is ID, {2} is Name, and {3, 2} orders
        // by Group first and by Name within a group.
        CreateTable(name, {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Group", FT::Integer}}, {1},
                    {{"ByName", {2}}, {"ByGroupName", {3, 2}}});
    }
    // Posts a complete record and leaves the component browsing again, so calls can follow each
    // other directly. The IDs need not arrive in key order.
    void AddName(engine::TStrataTable& table, int id, const std::string& name, int group) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
        table.FieldByName("Name")->SetAsString(name);
        table.FieldByName("Group")->SetAsInteger(group);
        table.Post();
    }

    // Writes text into the memo field of the record being edited, through the blob hooks.
    static void WriteMemo(engine::TStrataTable& table, const std::string& fieldName, const std::string& text) {
        platform::TField* field = table.FieldByName(fieldName);
        platform::TRecordBuffer buffer = nullptr;
        ASSERT_TRUE(table.GetActiveRecBuf(buffer));
        ASSERT_EQ(table.OpenBlob(field, buffer), 0);
        // Cutting the value to nothing first keeps the tail of a longer old text from surviving.
        // Replacing the 27-byte memo with "short" would otherwise overwrite just the first 5
        // bytes.
        ASSERT_EQ(table.SetBlobSize(field, buffer, 0), 0);
        ASSERT_EQ(table.WriteBlob(field, buffer, 0, static_cast<std::uint32_t>(text.size()), text.data()), 0);
    }
    // Reads the memo of the current record through the blob hooks (and closes the value again).
    static std::string ReadMemo(engine::TStrataTable& table, const std::string& fieldName) {
        platform::TField* field = table.FieldByName(fieldName);
        platform::TRecordBuffer buffer = nullptr;
        if (!table.GetActiveRecBuf(buffer)) return "<no buffer>";
        if (table.OpenBlob(field, buffer) != 0) return "<not opened>";
        std::uint32_t size = 0;
        table.GetBlobSize(field, buffer, size);
        std::string text(size, '\0');
        std::uint32_t read = 0;
        table.ReadBlob(field, buffer, 0, size, text.data(), read);
        table.CloseBlob(field);
        // Keeps just the bytes that were actually read, so a short read shows as a shorter text
        // and not as trailing zero characters.
        text.resize(read);
        return text;
    }
};

TEST_F(StrataTableDataTest, EveryFieldTypeSurvivesPostAndReopen) {
    CreateEveryTypeTable();
    // The zero in the second place shows that raw bytes are stored by length and not cut off like
    // a C string.
    const std::uint8_t raw[4] = {1, 0, 255, 7};
    const std::uint8_t varying[6] = {9, 8, 7, 6, 5, 4};
    {
        // This component lives only inside the block, so the checks further down run on a fresh
        // one that has nothing but the files to read from.
        auto table = OpenTable("every");
        table->Append();
        table->FieldByName("ID")->SetAsInteger(10);
        table->FieldByName("Text")->SetAsString("Dream of flight");
        table->FieldByName("Day")->SetAsDateTime(EncodeDate(2026, 12, 14));
        WriteMemo(*table, "Memo", "A long memo\r\nwith two lines");
        table->FieldByName("Flag")->SetAsBoolean(true);
        // A negative value checks the sign: the same 16 bits read as unsigned would give 65524.
        table->FieldByName("Small")->SetAsInteger(-12);
        // 3.25 and 12.5 have exact binary forms, which is why the read-back can compare with plain
        // equality.
        table->FieldByName("Real")->SetAsFloat(3.25);
        table->FieldByName("Money")->SetAsFloat(12.5);
        table->FieldByName("Decimal")->SetAsCurrency(Currency::FromRaw(72500));
        table->FieldByName("Raw")->SetData(raw);
        table->FieldByName("Clock")->SetAsDateTime(EncodeTime(7, 30, 15, 0));
        table->FieldByName("Stamp")->SetAsDateTime(EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 0));
        // Above 32767, the largest signed 16-bit value, so reading the field as signed would give
        // -536.
        table->FieldByName("Unsigned")->SetAsInteger(65000);
        table->FieldByName("Big")->SetAsInteger(123456);
        table->FieldByName("Varying")->SetData(varying);
        table->Post();
        // The engine gave the record its ID; the posted record is the current one.
        EXPECT_EQ(table->FieldByName("Counter")->AsInteger(), 1);
        EXPECT_EQ(table->RecordCount(), 1);
        table->Close();
    }
    auto table = OpenTable("every");
    ASSERT_FALSE(table->IsEmpty());
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(table->FieldByName("Text")->AsString(), "Dream of flight");
    EXPECT_EQ(table->FieldByName("Day")->AsDateTime(), EncodeDate(2026, 12, 14));
    EXPECT_EQ(ReadMemo(*table, "Memo"), "A long memo\r\nwith two lines");
    EXPECT_TRUE(table->FieldByName("Flag")->AsBoolean());
    EXPECT_EQ(table->FieldByName("Small")->AsInteger(), -12);
    EXPECT_EQ(table->FieldByName("Counter")->AsInteger(), 1);
    EXPECT_EQ(table->FieldByName("Real")->AsFloat(), 3.25);
    EXPECT_EQ(table->FieldByName("Money")->AsFloat(), 12.5);
    EXPECT_EQ(table->FieldByName("Decimal")->AsCurrency().Raw(), 72500);
    // Six bytes hold the larger of the two byte fields. Raw fills four of them and is compared
    // over four, then Varying overwrites the buffer.
    std::uint8_t back[6] = {};
    ASSERT_TRUE(table->FieldByName("Raw")->GetData(back));
    EXPECT_EQ(std::memcmp(back, raw, 4), 0);
    EXPECT_EQ(table->FieldByName("Clock")->AsDateTime(), EncodeTime(7, 30, 15, 0));
    EXPECT_EQ(table->FieldByName("Stamp")->AsDateTime(), EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 0));
    EXPECT_EQ(table->FieldByName("Unsigned")->AsInteger(), 65000);
    EXPECT_EQ(table->FieldByName("Big")->AsInteger(), 123456);
    ASSERT_TRUE(table->FieldByName("Varying")->GetData(back));
    EXPECT_EQ(std::memcmp(back, varying, 6), 0);

    // Edit: a changed value and a cleared one survive the reopen too.
    table->Edit();
    table->FieldByName("Text")->SetAsString("Falling");
    // Clearing must store null, which is different from zero, so the check after the reopen asks
    // IsNull and not for a value.
    table->FieldByName("Small")->Clear();
    WriteMemo(*table, "Memo", "short");
    table->Post();
    table->Close();
    table->Open();
    EXPECT_EQ(table->FieldByName("Text")->AsString(), "Falling");
    EXPECT_TRUE(table->FieldByName("Small")->IsNull());
    EXPECT_EQ(ReadMemo(*table, "Memo"), "short");

    // The table must be empty at once in this component and again after the reopen, which shows
    // that the deletion reached the files.
    table->Delete();
    EXPECT_TRUE(table->IsEmpty());
    table->Close();
    table->Open();
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_EQ(table->RecordCount(), 0);
}

// Every edit opens the memo's value; posting or cancelling closes it again, so the 64 values the
// blob file can hold open are never used up.
TEST_F(StrataTableDataTest, RepeatedMemoEditsNeverRunOutOfOpenValues) {
    CreateEveryTypeTable();
    auto table = OpenTable("every");
    table->Append();
    table->FieldByName("ID")->SetAsInteger(1);
    table->Post();
    // 70 rounds exceed the limit of 64, so values left open by every round would run out before
    // the end. Even rounds cancel and odd ones post: "draft 68" is dropped and round 69 posts the
    // text expected below.
    for (int i = 0; i < 70; ++i) {
        table->Edit();
        table->FieldByName("Memo")->SetAsString("draft " + std::to_string(i));
        if (i % 2 == 0) table->Cancel();
        else table->Post();
    }
    EXPECT_EQ(table->FieldByName("Memo")->AsString(), "draft 69");
    // The same for records that never get stored: 70 cancelled appends pass the limit on their
    // own, and the record count must still be 1 afterwards.
    for (int i = 0; i < 70; ++i) {
        table->Append();
        table->FieldByName("ID")->SetAsInteger(100 + i);
        table->FieldByName("Memo")->SetAsString("new");
        table->Cancel();
    }
    EXPECT_EQ(table->RecordCount(), 1);
    table->Close();
    table->Open();
    EXPECT_EQ(table->FieldByName("Memo")->AsString(), "draft 69");
}

TEST_F(StrataTableDataTest, NavigationRecordNumbersAndCancel) {
    CreateNamesTable();
    auto table = OpenTable("names");
    // An empty table is at its beginning and its end at the same time.
    EXPECT_TRUE(table->Eof());
    EXPECT_TRUE(table->Bof());
    // Added out of order on purpose. Record numbers follow the key and not the order of insertion,
    // so ID 1 becomes record 1 although it was added second.
    for (int id : {3, 1, 2}) AddName(*table, id, "N" + std::to_string(id), 0);
    table->First();
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(table->RecNo(), 1);
    table->Next();
    EXPECT_EQ(table->RecNo(), 2);
    table->Last();
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(table->RecNo(), 3);
    table->SetRecNo(2);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(table->RecordCount(), 3);

    table->Edit();
    table->FieldByName("Name")->SetAsString("changed");
    table->Cancel();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "N2");
    // The first check shows that Cancel restored the record buffer; reopening shows that the
    // change never reached the file either.
    table->Close();
    table->Open();
    table->SetRecNo(2);
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "N2");
}

TEST_F(StrataTableDataTest, BookmarksOfLiveAndDeletedRecords) {
    CreateNamesTable();
    auto table = OpenTable("names");
    for (int id : {1, 2, 3}) AddName(*table, id, "N" + std::to_string(id), 0);
    table->First();
    table->Next();
    // Taken while the cursor stands on ID 2, and the next one on ID 3, so their order in the table
    // is known for the comparisons.
    const platform::TBookmark two = table->GetBookmark();
    table->Next();
    const platform::TBookmark three = table->GetBookmark();
    // An empty bookmark sorts before a set one and equals another empty one. Those results are
    // exact, while for two set bookmarks only the sign is checked.
    EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
    EXPECT_EQ(table->CompareBookmarks({}, two), -1);
    EXPECT_EQ(table->CompareBookmarks(two, {}), 1);
    EXPECT_LT(table->CompareBookmarks(two, three), 0);
    EXPECT_GT(table->CompareBookmarks(three, two), 0);
    EXPECT_EQ(table->CompareBookmarks(two, two), 0);

    table->GotoBookmark(two);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    EXPECT_TRUE(table->BookmarkValid(two));
    table->Delete();
    // The deleted record's bookmark would land on its successor: it is no longer valid.
    EXPECT_FALSE(table->BookmarkValid(two));
    // Deleting a record must not invalidate the bookmark of its neighbour.
    EXPECT_TRUE(table->BookmarkValid(three));
    EXPECT_FALSE(table->BookmarkValid({}));
}

TEST_F(StrataTableDataTest, TwoComponentsEditingOneRecord) {
    CreateNamesTable();
    auto first = OpenTable("names");
    AddName(*first, 1, "one", 0);
    auto second = OpenTable("names");
    // No retries and a minimal wait make the refused edit below fail promptly instead of waiting
    // for a lock that this same thread holds.
    second->SetLockRetryCount(0);
    second->SetLockWaitTime(1);
    first->Edit();
    // The lock is taken by Edit, not by Post, so the second component is refused before it can
    // change anything, and it must stay in browse state.
    EXPECT_EQ(EngineCode([&] { second->Edit(); }), engine::kErrRecordLocked);
    EXPECT_EQ(second->State(), platform::dsBrowse);
    first->FieldByName("Name")->SetAsString("uno");
    first->Post();
    // The lock is gone with the post; the second component now edits the record as stored.
    second->Edit();
    EXPECT_EQ(second->FieldByName("Name")->AsString(), "uno");
    second->Cancel();
}

TEST_F(StrataTableDataTest, SetFieldDataOutsideEditingAndOnNonKeyFieldsInKeyEditing) {
    CreateNamesTable();
    auto table = OpenTable("names");
    AddName(*table, 1, "one", 0);
    EXPECT_EQ(DatabaseMessage([&] { table->FieldByName("Name")->SetAsString("x"); }), platform::SNotEditing);
    // In key editing the same assignment fails for another reason: the table is ordered by its
    // key, ID, and Name is not part of it. Assigning ID is accepted, and Cancel leads back to
    // browsing.
    table->SetKey();
    EXPECT_EQ(DatabaseMessage([&] { table->FieldByName("Name")->SetAsString("x"); }),
              platform::FormatDatabaseMessage(platform::SNotIndexField, {"Name"}));
    table->FieldByName("ID")->SetAsInteger(1);
    table->Cancel();
    EXPECT_EQ(table->State(), platform::dsBrowse);
}

TEST_F(StrataTableDataTest, ReadOnlyTableFileMakesTheTableReadOnly) {
    CreateNamesTable();
    {
        // The block destroys this component before the permissions change, so no handle opened for
        // writing remains.
        auto table = OpenTable("names");
        AddName(*table, 1, "one", 0);
    }
    for (const char* ext : {".DAT", ".IDX"})
        std::filesystem::permissions(Path(std::string("names") + ext), std::filesystem::perms::owner_read);
    auto table = MakeTable("names");
    // The component asks for write access explicitly, so the read-only state seen after Open can
    // come only from the files.
    table->SetReadOnly(false);
    table->Open();
    EXPECT_TRUE(table->ReadOnly());
    EXPECT_FALSE(table->CanModify());
    EXPECT_EQ(DatabaseMessage([&] { table->Edit(); }),
              platform::FormatDatabaseMessage(platform::SDataSetReadOnly, {"unnamed"}));
}

}  // namespace
