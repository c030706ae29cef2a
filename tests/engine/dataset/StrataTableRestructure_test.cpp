// Creating, deleting and restructuring tables through the table component: the restructure
// field list and its rules, the stored definitions the component builds, the user minor
// version, and a schema upgrade that adds a field to a plain and to a scrambled table.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataSession.h"
#include "platform/db/StdFields.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
using platform::ftBCD;
using platform::ftInteger;
using platform::ftSmallint;
using platform::ftString;
namespace FT = engine::FieldType;

// Each test runs with its own engine object and a private directory below the test's folder. The
// helpers divide the work: tables are made and restructured through the component, while
// FillChapters and Rows go to the data file directly, so a test compares what the component did
// with what is stored. FillChapters and Rows open an existing "Chapter", so CreateChapters, or the
// scrambled test's own maker, has to come first.
class StrataTableRestructureTest : public StrataTableTest {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }  // what earlier tests left ends here
        engine_ = std::make_unique<engine::TStrataEngine>();
        StrataTableTest::SetUp();
        // The folder is created before it is named as the private directory.
        std::filesystem::create_directories(Path("private"));
        engine::SetPrivateDirectory(Path("private"));
    }
    void TearDown() override {
        // A test's handler captures that test's locals by reference, so it must not stay on the
        // default session once the test is over.
        engine::DefaultSession().OnPassword = nullptr;
        engine_.reset();
        StrataTableTest::TearDown();
        engine::EndEngineSession();
    }

    // "Chapter": ID (primary key) and Title, three records, made through the component.
    std::unique_ptr<engine::TStrataTable> CreateChapters() {
        auto table = MakeTable("Chapter");
        // Nothing is inserted here; tests that need records call FillChapters afterwards.
        table->FieldDefs().Add("ID", ftInteger, 0, true);
        // The 30 characters set the size of the title[31] buffers in FillChapters and Rows; change
        // them together.
        table->FieldDefs().Add("Title", ftString, 30);
        table->IndexDefs().Add("", "ID", platform::ixPrimary);
        table->IndexDefs().Add("ByTitle", "Title", platform::ixCaseInsensitive);
        table->CreateTable();
        return table;
    }

    // Writes three records at file level (ID 1 to 3, titles "Dreams", "Diary", "Notes").
    void FillChapters(const std::string& password = {}) {
        engine::TDataFile file;
        file.SetFileName(Path("Chapter"));
        file.SetExclusive(true);
        // The password is in the session only from before Open until after Close. The scrambled
        // test relies on this: a password left behind would let later opens succeed without
        // asking.
        if (!password.empty()) engine::GetEngineSession().AddPassword(password);
        file.Open();
        const char* titles[] = {"Dreams", "Diary", "Notes"};
        for (std::int32_t id = 1; id <= 3; ++id) {
            // The file gives the record size, and InitRecord prepares the buffer before any field
            // is put into it.
            std::vector<std::uint8_t> record(file.GetRecordSize());
            file.InitRecord(record.data());
            // 30 characters and a terminator: strncpy copies at most 30 bytes, so the last zero
            // stays.
            char title[31] = {};
            std::strncpy(title, titles[id - 1], 30);
            // Field numbers count from 1, in the order of the definitions: 1 is ID, 2 is Title.
            file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &id);
            file.PutField(engine::kWorkingFieldDefs, 2, record.data(), title);
            file.InsertRecord(record.data());
        }
        file.Close();
        if (!password.empty()) engine::GetEngineSession().RemovePassword(password);
    }

    // Title and the third field of every record, in physical order, read at file level.
    std::vector<std::string> Rows(const std::string& password = {}) {
        engine::TDataFile file;
        file.SetFileName(Path("Chapter"));
        if (!password.empty()) engine::GetEngineSession().AddPassword(password);
        file.Open();
        std::vector<std::string> rows;
        // Slots count from 1 up to and including the slot count. Each slot is taken as a record,
        // which fits these tests because they delete none.
        for (std::uint32_t slot = 1; slot <= file.GetSlotCount(); ++slot) {
            engine::TRecord* record = file.GetRecord(slot);
            char title[31] = {};
            file.GetField(engine::kStoredFieldDefs, 2, record->GetBuffer(), title);
            std::string row = title;
            // Serves the table before and after the upgrade: with two fields a row is the title
            // alone, with three it ends in " -" for a null or in the number, so a Print of 5 would
            // give "Dreams 5".
            if (file.GetFieldCount() >= 3) {
                std::int16_t print = -1;
                const bool null = file.GetField(engine::kStoredFieldDefs, 3, record->GetBuffer(), &print);
                row += null ? " -" : " " + std::to_string(print);
            }
            // The title and number are already copied out, so the record can go back before the
            // next slot is taken.
            file.ReleaseRecord(record);
            rows.push_back(row);
        }
        file.Close();
        if (!password.empty()) engine::GetEngineSession().RemovePassword(password);
        return rows;
    }

    // The upgrade the chapter module makes at user version 3.1: a small-integer field "Print".
    void AddPrint(engine::TStrataTable& table) {
        // Loads the table's present fields first, so that Print joins ID and Title as field 3
        // instead of standing alone in the list.
        table.RestructureFieldDefs().Update();
        table.RestructureFieldDefs().Add("Print", ftSmallint, 0, false, "", "", "", "", 3);
        // The table's own settings are read and handed back unchanged, so apart from the new field
        // only the user version (3, 1) differs. Encryption and password travel this way too, which
        // the scrambled test depends on.
        const engine::TStrataTable::TTableSettings own = table.GetTableSettings();
        table.RestructureTable(own.LocaleLanguage, own.LocaleSort, 3, 1, own.Encrypted,
                               own.Password, own.Description, own.BlobBlockSize);
    }

    std::unique_ptr<engine::TStrataEngine> engine_;
};

TEST_F(StrataTableRestructureTest, RestructureFieldListRules) {
    engine::TRestructureFieldDefs list(nullptr);
    // The largest sizes accepted: 250 for a string and 8 for BCD, one below the 251 and 9 refused
    // further down.
    list.Add("Title", ftString, 250, false, "", "", "", "", 1);
    list.Add("Amount", ftBCD, 8, false, "", "", "", "", 2);
    // Names are compared without regard to case, so "TITLE" collides with "Title".
    EXPECT_NE(DatabaseMessage([&] { list.Add("TITLE", ftString, 10, false, "", "", "", "", 3); }), "");
    EXPECT_NE(DatabaseMessage([&] { list.Add("", ftString, 10, false, "", "", "", "", 3); }), "");
    struct SizeCase {
        platform::TFieldType Type;
        std::uint16_t Size;
    };
    // A string needs 1 to 250, variable bytes may not be 0, and an integer takes no size at all,
    // not even its natural 4.
    for (const SizeCase& c : {SizeCase{ftString, 0}, SizeCase{ftString, 251}, SizeCase{ftBCD, 9},
                              SizeCase{ftInteger, 4}, SizeCase{platform::ftVarBytes, 0}}) {
        SCOPED_TRACE(c.Size);
        EXPECT_NE(DatabaseMessage([&] { list.Add("Other", c.Type, c.Size, false, "", "", "", "", 3); }), "");
    }
    // Seven refused additions have left the list with its first two entries.
    EXPECT_EQ(list.Count(), 2);
    // Positions count from 0, while FieldNo is the number given to Add: "Amount" is at position 1
    // with number 2.
    EXPECT_EQ(list.IndexOf("amount"), 1);
    EXPECT_EQ(list.IndexOf("Missing"), -1);
    EXPECT_EQ(list.Find("AMOUNT")->FieldNo(), 2);
    EXPECT_NE(DatabaseMessage([&] { list.Find("Missing"); }).find("Missing"), std::string::npos);
    // The position and the field number are independent: this entry goes in front although its
    // number is 7.
    list.Insert(0, "First", ftSmallint, 0, true, "1", "0", "9", "the first", 7);
    EXPECT_EQ(list[0]->Name(), "First");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(StrataTableRestructureTest, CreatedTableHasTheStoredDefinitionsAndVersionZero) {
    auto table = CreateChapters();
    EXPECT_EQ(table->GetUserMinorVersion(), "0");
    // The definitions are read back through a separate file object, not from the component that
    // made them.
    engine::TDataFile file;
    file.SetFileName(Path("Chapter"));
    file.Open();
    EXPECT_EQ(file.GetFieldCount(), 2);
    const engine::TFieldDef& title = file.FieldDef(engine::kStoredFieldDefs, 2);
    EXPECT_EQ(title.FieldNo(), 2);
    EXPECT_EQ(title.FieldType(), FT::String);
    EXPECT_EQ(title.Size(), 30);
    EXPECT_TRUE(file.FieldDef(engine::kStoredFieldDefs, 1).Required());
    EXPECT_EQ(file.Header().UserMajorVersion(), 1);
    EXPECT_EQ(file.GetBlobBlockSize(), 512u);
}

TEST_F(StrataTableRestructureTest, CreateFromPersistentFields) {
    auto table = MakeTable("Labels");
    // No FieldDefs are added in this test, so the stored names, order and sizes can come only from
    // these field objects. They are given the table as owner and are not deleted here.
    auto* id = new platform::TIntegerField(table.get());
    id->SetFieldName("LabelID");
    id->SetDataSet(table.get());
    auto* name = new platform::TStringField(table.get(), 40);
    name->SetFieldName("Name");
    name->SetDataSet(table.get());
    table->IndexDefs().Add("", "LabelID", platform::ixPrimary);
    table->CreateTable();
    engine::TDataFile file;
    file.SetFileName(Path("Labels"));
    file.Open();
    ASSERT_EQ(file.GetFieldCount(), 2);
    EXPECT_EQ(file.FieldDef(engine::kStoredFieldDefs, 1).Name(), "LabelID");
    EXPECT_EQ(file.FieldDef(engine::kStoredFieldDefs, 2).Size(), 40);
}

TEST_F(StrataTableRestructureTest, TooFewOrTooManyDefinitionsAreRefusedBeforeAnythingIsMade) {
    auto table = MakeTable("Nothing");
    table->FieldDefs().Add("ID", ftInteger);
    // The only index definitions so far are none at all: a table without an index is refused.
    EXPECT_EQ(EngineCode([&] { table->CreateTable(); }), engine::kErrIndexLimits);
    // One unnamed index and I1 to I33 make 34, which is too many.
    for (int i = 0; i < 34; ++i) table->IndexDefs().Add(i == 0 ? "" : "I" + std::to_string(i), "ID", 0);
    EXPECT_EQ(EngineCode([&] { table->CreateTable(); }), engine::kErrIndexLimits);
    auto wide = MakeTable("Wide");
    // F0 to F1024 are 1025 fields. The primary index added next rules out the index limit as the
    // reason for refusal.
    for (int i = 0; i < 1025; ++i) wide->FieldDefs().Add("F" + std::to_string(i), ftInteger);
    wide->IndexDefs().Add("", "F0", platform::ixPrimary);
    EXPECT_EQ(EngineCode([&] { wide->CreateTable(); }), engine::kErrFieldLimits);
    EXPECT_FALSE(std::filesystem::exists(Path("Nothing.DAT")));
    EXPECT_FALSE(std::filesystem::exists(Path("Wide.DAT")));
}

TEST_F(StrataTableRestructureTest, ChapterUpgradeAddsPrintKeepingEveryValue) {
    auto table = CreateChapters();
    FillChapters();
    // AddPrint calls Update again, so Update has to refill the list, not append to it.
    table->RestructureFieldDefs().Update();
    ASSERT_EQ(table->RestructureFieldDefs().Count(), 2);
    EXPECT_EQ(table->RestructureFieldDefs()[1]->Size(), 30);
    int progress = 0;
    table->OnRestructureProgress = [&](platform::TComponent*, int, std::uint16_t) { ++progress; };
    AddPrint(*table);
    // One progress call for each of the three records.
    EXPECT_EQ(progress, 3);
    // Print is neither required nor given a default, so it is null in the records that existed
    // before.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Dreams -", "Diary -", "Notes -"}));
    EXPECT_EQ(table->GetUserMinorVersion(), "1");
    EXPECT_TRUE(std::filesystem::exists(Path("Chapter.DBK")));
    // Everything checked at file level has run by now; only the checks that need a cursor are
    // skipped.
    if (EngineCode([&] { table->Open(); }) == engine::kErrNotInitialized)
        GTEST_SKIP() << "the data file's cursor operations are not in this build yet";
    EXPECT_EQ(table->FieldCount(), 3);
    EXPECT_EQ(table->RecordCount(), 3);
    table->Close();
}

TEST_F(StrataTableRestructureTest, ScrambledChapterKeepsItsScramblingAndPassword) {
    engine::TTableDefinition definition = MakeTableDefinition(
        {{"ID", FT::Integer, 0, 0, 0, true}, {"Title", FT::String, 30}}, {1}, {});
    definition.Encrypted = true;
    definition.Password = "lucid";
    engine::GetEngineSession().AddPassword("lucid");
    {
        // The block ends the maker before FillChapters opens the same file exclusively.
        engine::TDataFile maker;
        maker.SetFileName(Path("Chapter"));
        maker.SetExclusive(true);
        maker.CreateTable(definition);
    }
    engine::GetEngineSession().RemovePassword("lucid");
    FillChapters("lucid");

    // The restructure field list of a closed scrambled table asks the session.
    int asked = 0;
    engine::DefaultSession().OnPassword = [&](platform::TComponent*, bool& go) {
        ++asked;
        engine::DefaultSession().AddPassword("lucid");
        go = true;
    };
    auto table = MakeTable("Chapter");
    // This component did not create the table, so it is told of the primary index before
    // restructuring.
    table->IndexDefs().Add("", "ID", platform::ixPrimary);
    AddPrint(*table);
    // The number of requests is left open; what matters is that the password came through the
    // handler, since the session held none.
    EXPECT_GE(asked, 1);
    // With the password and the handler both gone, the last Open can succeed only if the file lost
    // its scrambling, so kErrPasswordRequired shows that it was kept.
    engine::DefaultSession().RemovePassword("lucid");
    engine::DefaultSession().OnPassword = nullptr;

    EXPECT_EQ(Rows("lucid"), (std::vector<std::string>{"Dreams -", "Diary -", "Notes -"}));
    engine::TDataFile file;
    file.SetFileName(Path("Chapter"));
    EXPECT_EQ(EngineCode([&] { file.Open(); }), engine::kErrPasswordRequired);
}

TEST_F(StrataTableRestructureTest, DeleteTableRemovesTheFiles) {
    auto table = CreateChapters();
    // Checked first, so that the file's absence afterwards is the work of DeleteTable.
    ASSERT_TRUE(std::filesystem::exists(Path("Chapter.DAT")));
    table->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(Path("Chapter.DAT")));
    EXPECT_FALSE(std::filesystem::exists(Path("Chapter.IDX")));
}

TEST_F(StrataTableRestructureTest, OperationsNeedAClosedTable) {
    auto table = CreateChapters();
    FillChapters();
    // The refusals below can be shown only on an open table, so there is nothing to test without
    // Open.
    if (EngineCode([&] { table->Open(); }) == engine::kErrNotInitialized)
        GTEST_SKIP() << "the data file's cursor operations are not in this build yet";
    EXPECT_NE(DatabaseMessage([&] { table->CreateTable(); }), "");
    EXPECT_NE(DatabaseMessage([&] { table->DeleteTable(); }), "");
    EXPECT_NE(DatabaseMessage([&] { table->RestructureTable(0, 0, 1, 1, false, "", "", 512); }), "");
    // Reading the version is allowed while the table is open; still "0", it also shows that the
    // refused restructure to version 1, 1 changed nothing.
    EXPECT_EQ(table->GetUserMinorVersion(), "0");
    table->Close();
}

}  // namespace
