// The checks a table definition passes before a create, and the create's own refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/core/files/WinFile.h"
#include "tests/engine/support/DataFileTestSupport.h"

namespace datafile_test {
namespace {

namespace FT = engine::FieldType;

// A valid definition: name, count, amount; primary index on the name, a secondary index that
// is not unique on the count.
engine::TTableDefinition ValidDefinition() {
    // The first argument after the type is the size, the fifth is the scale, so Amount is a BCD
    // field with two decimals while Name takes up to 20 characters.
    engine::TTableDefinition def = MakeDefinition({MakeField("Name", FT::String, 20),
                                                   MakeField("Count", FT::SmallInt),
                                                   MakeField("Amount", FT::BCD, 0, 0, 2)});
    // Key fields hold field numbers counted from 1, and a 0 means no field. Setting the first
    // entry to 1 puts the primary index on Name.
    def.Indexes[0].FieldNumbers[0] = 1;
    engine::TIndexDef byCount;
    byCount.Name = "ByCount";
    byCount.FieldNumbers[0] = 2;
    def.Indexes.push_back(byCount);
    // This is the number of the last index, not a count. With the primary at 0 and ByCount at 1 it
    // must be 1, so a test that adds or drops indexes has to keep it in mind.
    def.LastIndexNumber = 1;
    return def;
}

// Returns the engine error code of a validation, or 0 when it passes. The definition is taken by
// value because validation rewrites it, trimming names and filling in sizes, offsets and key
// sizes.
std::uint16_t ValidationCode(engine::TTableDefinition def) {
    return EngineErrorOf([&] { engine::ValidateTableDef(def, true, "/tmp/t.DAT"); });
}

// Starts from input that is acceptable but untidy and checks what validation writes back into the
// same object: trimmed names, a dropped size and the computed layout.
TEST(TableDefinitionTest, ValidDefinitionIsNormalised) {
    engine::TTableDefinition def = ValidDefinition();
    def.Fields[0].SetName("  Name  ");
    def.Fields[1].SetSize(9);  // ignored for a 16-bit integer
    def.Indexes[1].Name = " ByCount ";
    engine::ValidateTableDef(def, true, "/tmp/t.DAT");
    EXPECT_EQ(def.Fields[0].Name(), "Name");
    EXPECT_EQ(def.Fields[1].Size(), 0);
    // A string takes one byte more than its declared size: 20 + 1 = 21.
    EXPECT_EQ(def.Fields[0].PhysicalSize(), 21);
    EXPECT_EQ(def.Fields[2].PhysicalScale(), 2);
    // Neighbouring values are one byte apart. Name covers 9 to 29, so Count starts at 9 + 21 + 1 =
    // 31, and Amount at 31 + 2 + 1 = 34. A change in the record layout shows up in these three
    // numbers first.
    EXPECT_EQ(def.Fields[0].Offset(), 9);
    EXPECT_EQ(def.Fields[1].Offset(), 31);
    EXPECT_EQ(def.Fields[2].Offset(), 34);
    // A key field costs its physical size plus one byte, so the primary key on Name is 21 + 1 =
    // 22. Being unique, it carries no record ID, unlike the secondary key below.
    EXPECT_EQ(def.Indexes[0].KeySize, 22);
    // ValidDefinition never sets this flag, so validation itself must make the primary index
    // unique.
    EXPECT_TRUE(def.Indexes[0].Unique);
    EXPECT_EQ(def.Indexes[1].Name, "ByCount");
    EXPECT_EQ(def.Indexes[1].KeySize, 7);  // 2 + 1 + the record ID
    EXPECT_EQ(def.Indexes[1].KeyFieldCount, 1);
}

// Each row makes one change to the valid definition and gives the code expected, 0 meaning
// accepted. Limits are mostly tested from both sides, so moving one by a single step fails a row.
TEST(TableDefinitionTest, RefusedDefinitions) {
    using Change = std::function<void(engine::TTableDefinition&)>;
    // Builds a primary key of five strings whose total turns on the last size. Four strings of 250
    // cost 252 bytes each, 1,008 in all; a tail of 24 adds 26 and gives 1,034, the largest key
    // accepted, while 25 gives 1,035. The size is captured by value because the returned function
    // outlives this call.
    auto bigKey = [](std::uint8_t lastSize) {
        return [lastSize](engine::TTableDefinition& d) {
            d.Fields.clear();
            for (int i = 0; i < 4; ++i) d.Fields.push_back(MakeField("S" + std::to_string(i), FT::String, 250));
            d.Fields.push_back(MakeField("Tail", FT::String, lastSize));
            // The fields were replaced, so they are renumbered 1 to 5, and the primary index names
            // the same numbers in the same order.
            for (std::uint16_t i = 0; i < 5; ++i) {
                d.Fields[i].SetFieldNo(static_cast<std::uint16_t>(i + 1));
                d.Indexes[0].FieldNumbers[i] = static_cast<std::uint16_t>(i + 1);
            }
            // Drops ByCount, leaving the primary key as the only one whose size can decide the
            // result.
            d.Indexes.resize(1);
        };
    };
    struct Case {
        const char* what;
        Change change;
        std::uint16_t code;
    };
    // Names are compared without regard to case, for fields as for secondary indexes, which is why
    // NAME clashes with Name and BYCOUNT with ByCount. The default 40000 is refused because a
    // 16-bit integer ends at 32,767.
    const std::vector<Case> cases = {
        {"valid", [](auto&) {}, 0},
        {"digit-first name", [](auto& d) { d.Fields[1].SetName(" 1st"); }, engine::kErrInvalidFieldName},
        {"names differing in case", [](auto& d) { d.Fields[1].SetName("NAME"); }, engine::kErrInvalidFieldName},
        {"blank name", [](auto& d) { d.Fields[1].SetName("   "); }, engine::kErrInvalidFieldName},
        {"accented first letter", [](auto& d) { d.Fields[1].SetName("\xC9t\xE9"); }, 0},
        {"string size 251", [](auto& d) { d.Fields[0].SetSize(251); }, engine::kErrInvalidFieldDefinition},
        {"string size 250", [](auto& d) { d.Fields[0].SetSize(250); }, 0},
        {"type 0", [](auto& d) { d.Fields[1].SetFieldType(0); }, engine::kErrInvalidFieldDefinition},
        {"type 16", [](auto& d) { d.Fields[1].SetFieldType(16); }, engine::kErrInvalidFieldDefinition},
        {"duplicate number", [](auto& d) { d.Fields[2].SetFieldNo(1); }, engine::kErrInvalidFieldDefinition},
        {"BCD scale 10", [](auto& d) { d.Fields[2].SetScale(10); }, engine::kErrInvalidFieldDefinition},
        {"BCD scale 9", [](auto& d) { d.Fields[2].SetScale(9); }, 0},
        {"default out of range", [](auto& d) { d.Fields[1].SetDefaultValue("40000"); }, engine::kErrInvalidValidityCheck},
        {"Boolean-like default", [](auto& d) { d.Fields[1].SetMinValue("yes"); }, engine::kErrInvalidValidityCheck},
        {"block size 63", [](auto& d) { d.BlobBlockSize = 63; }, engine::kErrBlobSettings},
        {"block size 64", [](auto& d) { d.BlobBlockSize = 64; }, 0},
        {"block size 65,536", [](auto& d) { d.BlobBlockSize = 65536; }, engine::kErrBlobSettings},
        {"1,025 fields", [](auto& d) { d.Fields.resize(1025); }, engine::kErrFieldLimits},
        {"last index number 33", [](auto& d) { d.LastIndexNumber = 33; }, engine::kErrIndexLimits},
        {"key size 1,035", bigKey(25), engine::kErrInvalidKeySize},
        {"key size 1,034", bigKey(24), 0},
        {"key field beyond the fields", [](auto& d) { d.Indexes[1].FieldNumbers[0] = 4; }, engine::kErrInvalidIndexField},
        {"digit-first secondary name", [](auto& d) { d.Indexes[1].Name = "2nd"; }, engine::kErrInvalidIndexName},
        {"duplicate secondary name",
         [](auto& d) { d.Indexes.push_back(d.Indexes[1]); d.Indexes[2].Name = "BYCOUNT"; },
         engine::kErrIndexExists},
        {"secondary without key fields", [](auto& d) { d.Indexes[1].FieldNumbers[0] = 0; }, engine::kErrInvalidKeySize},
        {"empty primary not allowed",
         [](auto& d) { d.Indexes[0].FieldNumbers[0] = 0; d.AllowEmptyPrimaryIndex = false; },
         engine::kErrInvalidKeySize},
        {"password of 16", [](auto& d) { d.Encrypted = true; d.Password = "abcdefghijklmnop"; }, engine::kErrInvalidPassword},
        {"password of 15", [](auto& d) { d.Encrypted = true; d.Password = "abcdefghijklmno"; }, 0},
        {"blank password", [](auto& d) { d.Encrypted = true; d.Password = "  "; }, engine::kErrInvalidPassword},
        {"unknown locale", [](auto& d) { d.LocaleLanguage = 0x0419; }, engine::kErrLanguageDriver},
        {"German locale", [](auto& d) { d.LocaleLanguage = 0x0407; }, 0},
    };
    for (const Case& c : cases) {
        // A fresh definition for each row, so that one row's change cannot reach the next.
        engine::TTableDefinition def = ValidDefinition();
        c.change(def);
        EXPECT_EQ(ValidationCode(def), c.code) << c.what;
    }
}

TEST(TableDefinitionTest, ErrorNamesTheField) {
    engine::StartEngineSession();  // the last-error record names the field
    engine::TTableDefinition def = ValidDefinition();
    // Differs from the first field's name only in case. The error is expected to name the later
    // field of the pair, in its own spelling.
    def.Fields[1].SetName("name");
    try {
        engine::ValidateTableDef(def, true, "/tmp/t.DAT");
        ADD_FAILURE();
    } catch (const engine::EStrataEngineError& e) {
        // The first "name" belongs to the message's wording, the second is the field's. A message
        // quoting the earlier field would read "field name Name specified" and not match.
        EXPECT_NE(e.Message().find("field name name specified"), std::string::npos) << e.Message();
    }
}

class CreateTableTest : public DataFileTest {};

TEST_F(CreateTableTest, CreateRefusals) {
    struct Case {
        const char* what;
        // The change also receives the file, since some refusals come from how the file is set up
        // and not from the definition.
        std::function<void(engine::TTableDefinition&, engine::TDataFile&)> change;
        std::uint16_t code;
    };
    // Replaces the whole definition, indexes included, so no key is left pointing at fields that
    // are gone. The copies captured here are needed because the returned function is called long
    // after the arguments have ended.
    auto manyFields = [](std::uint8_t type, std::size_t count, std::uint8_t size) {
        return [=](engine::TTableDefinition& d, engine::TDataFile&) {
            std::vector<engine::TFieldDef> fields;
            for (std::size_t i = 0; i < count; ++i)
                fields.push_back(MakeField("F" + std::to_string(i), type, size));
            d = MakeDefinition(fields);
        };
    };
    // For the oversized record, 262 fields of 250 bytes hold 65,500 bytes of values, which alone
    // would fit. The extra byte per field brings them to 65,762, past the limit of 65,535.
    const std::vector<Case> cases = {
        {"valid", [](auto&, auto&) {}, 0},
        {"shared", [](auto&, engine::TDataFile& f) { f.SetExclusive(false); }, engine::kErrNeedExclusive},
        {"read-only", [](auto&, engine::TDataFile& f) { f.SetReadOnly(true); }, engine::kErrAccessDenied},
        {"33 blob fields", manyFields(FT::Blob, 33, 0), engine::kErrBlobSettings},
        {"32 blob fields", manyFields(FT::Blob, 32, 0), 0},
        {"record over 65,535", manyFields(FT::Bytes, 262, 250), engine::kErrMaxRecordSize},
        {"bad field", [](auto& d, auto&) { d.Fields[0].SetSize(251); }, engine::kErrInvalidFieldDefinition},
    };
    for (const Case& c : cases) {
        // A row that succeeds leaves its table behind. Without this removal the existence check of
        // a later refusal would find the old file.
        std::filesystem::remove(Path("t.DAT"));
        TableUnderTest t = MakeTable(Path("t"));
        engine::TTableDefinition def = ValidDefinition();
        c.change(def, *t.File);
        EXPECT_EQ(EngineErrorOf([&] { t.File->CreateTable(def); }), c.code) << c.what;
        // The data file must exist exactly when the create succeeded; a refusal leaves nothing on
        // disk.
        EXPECT_EQ(std::filesystem::exists(Path("t.DAT")), c.code == 0) << c.what;
        // This holds after success too: a create ends with the table closed, and using it takes a
        // separate Open.
        EXPECT_FALSE(t.File->IsOpen());
    }
}

TEST_F(CreateTableTest, FailedCreateDeletesTheFilesItMade) {
    TableUnderTest t = MakeTable(Path("t"));
    engine::TTableDefinition def = ValidDefinition();
    // The blob field brings the blob file into the create, so the cleanup has three files to
    // cover. Its number must differ from the others, and 1 to 3 are taken.
    def.Fields.push_back(MakeField("Memo", FT::Blob, 0, 22));
    def.Fields.back().SetFieldNo(4);
    platform::TFileFaults faults;
    faults.FailWriteAt = 2;  // the header goes through, the definitions fail
    {
        // The fault applies only within this block, so the checks that follow run with ordinary
        // file access.
        platform::TFileFaultScope scope(faults);
        EXPECT_EQ(EngineErrorOf([&] { t.File->CreateTable(def); }), engine::kErrWrite);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("t.DAT")));
    EXPECT_FALSE(t.Index->Created);
    EXPECT_FALSE(t.Blob->Created);
    EXPECT_FALSE(t.File->IsOpen());
}

TEST_F(CreateTableTest, CreateDefinesTheIndexesAndFilesMoveTogether) {
    TableUnderTest t = MakeTable(Path("t"));
    engine::TTableDefinition def = ValidDefinition();
    t.File->CreateTable(def);
    // The index file is first made empty and closed, then reopened to define its indexes, the
    // primary before the secondary. The whole list is compared, so an added, missing or reordered
    // call fails.
    EXPECT_EQ(t.Index->Calls, (std::vector<std::string>{"create", "flush", "close", "open", "primary",
                                                         "secondary ByCount", "flush", "close"}));
    t.File->RenameFiles(Path("renamed"));
    EXPECT_TRUE(std::filesystem::exists(Path("renamed.DAT")));
    EXPECT_FALSE(std::filesystem::exists(Path("t.DAT")));
    // The index file is given the new path without an extension, as RenameFiles was.
    EXPECT_EQ(t.Index->Calls.back(), "rename " + Path("renamed"));
    // Deletes under the new name, which shows that the data file took over the renamed path.
    t.File->DeleteFiles();
    EXPECT_FALSE(std::filesystem::exists(Path("renamed.DAT")));
    EXPECT_FALSE(t.Index->Created);
}

}  // namespace
}  // namespace datafile_test

namespace datafile_test {
namespace {

TEST_F(CreateTableTest, InMemoryTableKeepsItsRecordsAcrossCloseAndOpen) {
    TableUnderTest t = MakeTable("Scratch");
    // Set before the create, so that the table is made in memory from the start.
    t.File->SetInMemory(true);
    engine::TTableDefinition def = MakeDefinition({MakeField("Name", FT::String, 10)});
    t.File->CreateTable(def);
    t.File->Open();
    AppendRecord(*t.File, [&](std::uint8_t* rec) {
        // Ten characters and the terminator; the rest of the array is zero.
        std::uint8_t value[11] = "Dreamt";
        t.File->PutField(engine::kWorkingFieldDefs, 1, rec, value);
    });
    t.File->Close();
    // The table was created and filled exclusively; the reopening is shared, and must still find
    // the record.
    t.File->SetExclusive(false);
    t.File->Open();
    EXPECT_EQ(t.File->GetSlotCount(), 1u);
    engine::TRecord* record = t.File->GetRecord(1);
    std::uint8_t value[engine::kMaxFieldValueSize];
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), value));
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "Dreamt");
    t.File->ReleaseRecord(record);
    t.File->Close();
    // Closing keeps the contents of an in-memory table, so it takes an explicit delete to make it
    // cease to exist.
    t.File->DeleteFiles();
    EXPECT_FALSE(t.File->Exists());
}

TEST_F(CreateTableTest, ReadOnlyFileOpensWithItsHeaderCurrentAndWritesNothing) {
    TableUnderTest t = MakeTable(Path("t"));
    engine::TTableDefinition def = MakeDefinition({MakeField("Name", FT::String, 10)});
    t.File->CreateTable(def);
    // Taken after the create has finished, so that any difference later comes from the open or the
    // close.
    const auto before = ReadWholeFile(Path("t.DAT"));
    // Replaces the permissions outright, which takes away the owner's right to write.
    std::filesystem::permissions(Path("t.DAT"), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
    t.File->Open();
    // The test never asks for read-only; Open has to find it out from the file.
    EXPECT_TRUE(t.File->ReadOnly());
    EXPECT_TRUE(t.File->HeaderLocked());
    t.File->Close();
    EXPECT_EQ(ReadWholeFile(Path("t.DAT")), before);
}

}  // namespace
}  // namespace datafile_test

namespace datafile_test {
namespace {

// Key fields name fields by their numbers, whatever the fields' order; the table is stored with
// its fields and its indexes' key fields numbered by position.
TEST_F(CreateTableTest, KeyFieldsNameFieldsByNumberAndTheTableIsStoredByPosition) {
    struct Case {
        const char* what;
        std::uint16_t codeNumber;
        std::uint16_t nameNumber;
    };
    const Case cases[] = {
        {"numbers are positions", 1, 2},
        {"numbers swapped", 2, 1},
        {"numbers beyond the count", 7, 3},
    };
    int table = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("t" + std::to_string(++table));
        // Code, Name; the primary index on Name, "ByCode" on Code.
        engine::TTableDefinition def = MakeDefinition({MakeField("Code", FT::Integer), MakeField("Name", FT::String, 10)});
        def.Fields[0].SetFieldNo(c.codeNumber);
        def.Fields[1].SetFieldNo(c.nameNumber);
        // Uses the field's number, not its place in the list. In the swapped case Name has number
        // 1 but stands second, so the stored key field must become 2.
        def.Indexes[0].FieldNumbers[0] = c.nameNumber;
        engine::TIndexDef byCode;
        byCode.Name = "ByCode";
        byCode.FieldNumbers[0] = c.codeNumber;
        def.Indexes.push_back(byCode);
        def.LastIndexNumber = 1;
        {
            // Lives only in this block, so the checks below read what was stored and not what the
            // maker still holds. It is exclusive because a shared create is refused.
            engine::TDataFile maker;
            maker.SetFileName(path);
            maker.SetExclusive(true);
            ASSERT_EQ(EngineErrorOf([&] { maker.CreateTable(def); }), 0);
        }
        engine::TDataFile file;
        file.SetFileName(path);
        file.Open();
        engine::TFieldDef field;
        // The expected values are the same for all cases: numbers 7 and 3 are stored as 1 and 2,
        // just as 2 and 1 are.
        file.GetFieldDef(engine::kStoredFieldDefs, 1, field);
        EXPECT_EQ(field.Name(), "Code");
        EXPECT_EQ(field.FieldNo(), 1);
        file.GetFieldDef(engine::kStoredFieldDefs, 2, field);
        EXPECT_EQ(field.Name(), "Name");
        EXPECT_EQ(field.FieldNo(), 2);
        engine::TIndexDef stored;
        ASSERT_TRUE(file.IndexFile()->GetIndexDef(0, stored));
        EXPECT_EQ(stored.FieldNumbers[0], 2);
        ASSERT_TRUE(file.IndexFile()->GetIndexDef(1, stored));
        EXPECT_EQ(stored.FieldNumbers[0], 1);

        // Codes rise in the order of insertion while the names do not, so the two indexes must
        // return different sequences.
        for (const auto& [code, name] : {std::pair{1, "Zed"}, std::pair{2, "Ann"}, std::pair{3, "Max"}}) {
            std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
            file.InitRecord(record.data());
            // The field is a 32-bit integer and PutField reads it through a pointer, so the value
            // needs a variable of exactly that width.
            const std::int32_t value = code;
            char text[11] = {};
            std::snprintf(text, sizeof text, "%s", name);
            file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &value);
            file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text);
            file.InsertRecord(record.data());
        }
        // Walks the table along one index and joins the names with commas. First must leave the
        // position before the first record, because the first GetNextRecord is expected to return
        // that record; any result other than 0 ends the walk.
        auto order = [&](const std::string& indexName) {
            file.SetCurrentIndexByName(indexName);
            file.First();
            std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
            std::string names;
            while (file.GetNextRecord(record.data()) == 0) {
                char text[11] = {};
                file.GetField(engine::kWorkingFieldDefs, 2, record.data(), text);
                names += (names.empty() ? "" : ",") + std::string(text);
            }
            return names;
        };
        // An empty index name selects the primary index, here the one on Name.
        EXPECT_EQ(order(""), "Ann,Max,Zed");
        EXPECT_EQ(order("ByCode"), "Zed,Ann,Max");
        file.Close();
    }
}

}  // namespace
}  // namespace datafile_test
