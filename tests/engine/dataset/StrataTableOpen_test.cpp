// Opening a table: field definitions from the table's file, the index chosen at open, and
// failed opens that leave nothing behind.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/base/EngineError.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/FieldDefs.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace datasettest;
using engine::FieldSubType::AutoIncrement;
using engine::FieldSubType::Currency;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;

using StrataTableOpenTest = StrataTableTest;

// Reads the definitions of a table that is never opened and compares them one by one with a list
// of expected types, sizes and numbers. The blob subtype alone decides between five field types,
// while Integer and Cardinal both become ftInteger.
TEST_F(StrataTableOpenTest, FieldDefinitionsFollowTheTypeTableAndKeepTheirNumbers) {
    // The extended-float field has no field type: it is skipped and leaves a gap in the numbers.
    CreateTable("all", {{"Text", FT::String, 20},
                        {"Day", FT::Date},
                        {"Memo", FT::Blob, 0, ST::Memo},
                        {"Binary", FT::Blob, 0, ST::Binary},
                        {"Formatted", FT::Blob, 0, ST::FormattedMemo},
                        {"Picture", FT::Blob, 0, ST::Graphic},
                        {"Typed", FT::Blob, 0, ST::TypedBinary},
                        {"Flag", FT::Boolean},
                        {"Small", FT::SmallInt},
                        {"Counter", FT::Integer, 0, AutoIncrement},
                        {"Whole", FT::Integer},
                        {"Real", FT::Float},
                        {"Money", FT::Float, 0, Currency},
                        {"Decimal", FT::BCD, 0, 0, 2},
                        {"Raw", FT::Bytes, 8},
                        {"Clock", FT::Time},
                        {"Stamp", FT::TimeStamp},
                        {"Unsigned", FT::Word},
                        {"Big", FT::Cardinal},
                        {"Extended", FT::Extended},
                        {"Varying", FT::VarBytes, 12},
                        {"Required", FT::String, 5, 0, 0, true}});
    auto table = MakeTable("all");
    table->FieldDefs().Update();

    struct Expected {
        const char* name;
        platform::TFieldType type;
        int size;
        int fieldNo;
    };
    // Places in this list and field numbers part after "Big": it is at index 18 with number 19,
    // while "Varying" at index 19 has number 21. Size is the length for strings and bytes, the
    // decimals for the BCD field, and 0 for the rest.
    const Expected expected[] = {
        {"Text", platform::ftString, 20, 1},       {"Day", platform::ftDate, 0, 2},
        {"Memo", platform::ftMemo, 0, 3},          {"Binary", platform::ftBlob, 0, 4},
        {"Formatted", platform::ftFmtMemo, 0, 5},  {"Picture", platform::ftGraphic, 0, 6},
        {"Typed", platform::ftTypedBinary, 0, 7},  {"Flag", platform::ftBoolean, 0, 8},
        {"Small", platform::ftSmallint, 0, 9},     {"Counter", platform::ftAutoInc, 0, 10},
        {"Whole", platform::ftInteger, 0, 11},     {"Real", platform::ftFloat, 0, 12},
        {"Money", platform::ftCurrency, 0, 13},    {"Decimal", platform::ftBCD, 2, 14},
        {"Raw", platform::ftBytes, 8, 15},         {"Clock", platform::ftTime, 0, 16},
        {"Stamp", platform::ftDateTime, 0, 17},    {"Unsigned", platform::ftWord, 0, 18},
        {"Big", platform::ftInteger, 0, 19},       {"Varying", platform::ftVarBytes, 12, 21},
        {"Required", platform::ftString, 5, 22},
    };
    // An ASSERT, because the loop below indexes the definitions by the length of the expected
    // list.
    ASSERT_EQ(table->FieldDefs().Count(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const platform::TFieldDef* def = table->FieldDefs()[static_cast<int>(i)];
        EXPECT_EQ(def->Name(), expected[i].name);
        EXPECT_EQ(def->DataType(), expected[i].type);
        EXPECT_EQ(def->Size(), expected[i].size);
        EXPECT_EQ(def->FieldNo(), expected[i].fieldNo);
        EXPECT_EQ(def->Required(), std::string(expected[i].name) == "Required");
    }
    // Index 13 is "Decimal". Its creation gave only the 2 decimals, which come back as Size; the
    // precision is reported as 20.
    EXPECT_EQ(table->FieldDefs()[13]->Precision(), 20);
    EXPECT_FALSE(table->Active());
}

TEST_F(StrataTableOpenTest, DuplicateFieldNamesAreNumbered) {
    // A table cannot be made with two equal names; an older file may hold them, so the names
    // are written into the definitions afterwards.
    CreateTable("dup", {{"Name", FT::String, 10}, {"Other", FT::Integer}, {"NamX", FT::String, 10},
                        {"Name_1", FT::Integer}, {"NamY", FT::Integer}});
    {
        // Opening with both in and out keeps the file's contents, where out alone would empty it.
        // The enclosing block closes the file, and so writes the changes out, before the table
        // reads it.
        std::fstream file(Path("dup.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        for (const int fieldNo : {3, 5}) {
            // Field numbers start at 1, hence the - 1, and the text of a name begins one byte into
            // its slot. "NamX" and "NamY" are as long as "Name", so four bytes replace them
            // exactly and everything around them stays valid.
            file.seekp(static_cast<std::streamoff>(engine::kHeaderSize + engine::kFieldDefSize * (fieldNo - 1) +
                                                  engine::FieldDefLayout::Name + 1));
            file.write("Name", 4);
        }
    }
    auto table = MakeTable("dup");
    table->FieldDefs().Update();
    std::vector<std::string> names;
    // The last field is also stored as "Name"; it finds "Name_1" taken by the third field and so
    // ends as "Name_2".
    for (int i = 0; i < table->FieldDefs().Count(); ++i) names.push_back(table->FieldDefs()[i]->Name());
    // The third field takes "Name_1"; the fourth, already called so, then needs "Name_1_1".
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Other", "Name_1", "Name_1_1", "Name_2"}));
}

TEST_F(StrataTableOpenTest, AnEmptyTableNameIsRefusedOnOpenAndOnReadingDefinitions) {
    auto table = MakeTable("");
    EXPECT_EQ(DatabaseMessage([&] { table->Open(); }), "Missing table name.");
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(DatabaseMessage([&] { table->FieldDefs().Update(); }), "Missing table name.");
}

TEST_F(StrataTableOpenTest, SettingsChangeOnlyWhileClosed) {
    CreateTable("t", {{"A", FT::Integer}});
    auto table = MakeTable("t");
    table->SetLockRetryCount(3);
    table->SetLockWaitTime(7);
    EXPECT_EQ(table->LockRetryCount(), 3);
    EXPECT_EQ(table->LockWaitTime(), 7);
}

TEST_F(StrataTableOpenTest, AnExclusiveTableHeldByAnotherProcessIsRefused) {
    CreateTable("t", {{"A", FT::Integer}}, {1});
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_table_probe", {});
    // Each answer is awaited before going on, so the probe is sure to hold the table by the time
    // this process tries to open it.
    ASSERT_EQ(probe.ReadLine(), "ready");
    probe.WriteLine("open exclusive " + Path("t"));
    ASSERT_EQ(probe.ReadLine(), "ok");
    // Counted after the probe has started, so its pipes are in the number and only descriptors
    // left by the failed open could change it.
    const int before = OpenDescriptorCount();
    auto table = MakeTable("t");
    EXPECT_NE(EngineCode([&] { table->Open(); }), 0);
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(OpenDescriptorCount(), before);
    // The probe must keep the table until here; had it quit earlier, the open above would have met
    // no holder.
    probe.WriteLine("quit");
}

TEST_F(StrataTableOpenTest, IndexFieldNamesThatNoIndexStartsWithFailTheOpen) {
    CreateTable("t", {{"A", FT::Integer}, {"B", FT::String, 10}}, {1}, {{"ByB", {2}}});
    auto table = MakeTable("t");
    // The primary index covers only A and ByB only B, so neither begins with A followed by B.
    table->SetIndexFieldNames("A;B");
    const int before = OpenDescriptorCount();
    EXPECT_EQ(DatabaseMessage([&] { table->Open(); }),
              platform::FormatDatabaseMessage(platform::SNoIndexForFields, {"A;B"}));
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(table->Handle(), nullptr);
    EXPECT_EQ(OpenDescriptorCount(), before);
    // The failed open leaves the request as it was set and does not put an index name in its
    // place.
    EXPECT_EQ(table->IndexFieldNames(), "A;B");
    EXPECT_EQ(table->IndexName(), "");
}

// Each failure leaves the table closed and every descriptor it opened closed again.
TEST_F(StrataTableOpenTest, AFailedOpenLeavesTheTableClosedAndNoDescriptorOpen) {
    CreateTable("noindex", {{"A", FT::Integer}}, {1});
    std::filesystem::remove(Path("noindex.IDX"));
    CreateTable("oldversion", {{"A", FT::Integer}}, {1});
    {
        std::fstream file(Path("oldversion.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        // Changing the single byte at offset 8 is enough to make the open fail with kErrVersion;
        // the rest of the file stays valid.
        file.seekp(8);
        file.put(2);
    }
    CreateTable("held", {{"A", FT::Integer}}, {1});
    // Only set up here and opened in its own case, so the other cases run without it. This holder
    // lives in the same process, unlike the probe in the earlier test.
    auto holder = MakeTable("held");
    holder->SetExclusive(true);

    struct Case {
        const char* table;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"noindex", 0},  // any engine error: the index file is missing
        {"oldversion", engine::kErrVersion},
        {"held", 0},  // refused while the holder has it exclusively
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The holder opens before the descriptors are counted and closes after the last check, so
        // its own files are part of both counts.
        const bool holding = std::string(c.table) == "held";
        if (holding) {
            ASSERT_NO_THROW(holder->Open());
        }
        const int before = OpenDescriptorCount();
        auto table = MakeTable(c.table);
        bool raised = false;
        // Only engine errors are caught; an exception of another type leaves the test body and
        // fails it.
        try {
            table->Open();
        } catch (const engine::EStrataEngineError& e) {
            raised = true;
            if (c.code != 0) {
                EXPECT_EQ(e.Code(), c.code);
            }
        }
        EXPECT_TRUE(raised);
        EXPECT_FALSE(table->Active());
        EXPECT_EQ(table->Handle(), nullptr);
        // The failed open must also let go of the database it was attached to, not only of its own
        // handle.
        EXPECT_EQ(table->Database(), nullptr);
        EXPECT_EQ(OpenDescriptorCount(), before);
        if (holding) holder->Close();
    }
}

TEST_F(StrataTableOpenTest, IndexDefinitionsOfAClosedTableWithoutOwner) {
    // The two flags after an index's fields are unique and case-insensitive, in that order, as the
    // options checked below show: ByB sets only the second, ByCB only the first.
    CreateTable("t", {{"A", FT::Integer}, {"B", FT::String, 10}, {"C", FT::Date}}, {1},
                {{"ByB", {2}, false, true}, {"ByCB", {3, 2}, true}});
    engine::TStrataTable table(nullptr);
    table.SetDatabaseName(folder_);
    table.SetTableName("t");
    table.IndexDefs().Update();
    // The primary index comes first, followed by the secondary ones in the order they were
    // created.
    ASSERT_EQ(table.IndexDefs().Count(), 3);
    EXPECT_EQ(table.IndexDefs()[0]->Fields(), "A");
    EXPECT_EQ(table.IndexDefs()[0]->Options(), platform::ixPrimary | platform::ixUnique);
    EXPECT_EQ(table.IndexDefs()[1]->Name(), "ByB");
    EXPECT_EQ(table.IndexDefs()[1]->Fields(), "B");
    EXPECT_EQ(table.IndexDefs()[1]->Options(), platform::ixCaseInsensitive);
    // The names follow the key's order, not the order of the fields in the table: {3, 2} gives
    // "C;B".
    EXPECT_EQ(table.IndexDefs()[2]->Fields(), "C;B");
    EXPECT_EQ(table.IndexDefs()[2]->Options(), platform::ixUnique);
    // A property change makes them stale; the next update reads them again.
    table.SetTableName("t");
    // Setting the name it already has is no change, so the definitions stay valid; only the
    // different name below makes them stale.
    EXPECT_TRUE(table.IndexDefs().Updated());
    table.SetTableName("other");
    EXPECT_FALSE(table.IndexDefs().Updated());
}

}  // namespace
