// The engine's data files compared byte for byte with the test's own writer, and the writer's
// files read back through the engine.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/Bcd.h"
#include "platform/core/text/SysUtils.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/GoldenDataFile.h"

namespace datafile_test {
namespace {

using engine::FieldType::BCD;
using golden::Bytes;


// The write time expected in the header: the test's fixed moment less 693594, the day number that
// 1899-12-30 has in the date values below. The tables compared byte for byte set it, since a
// different stamp would make their bytes differ.
double StoredStamp() { return FixedMoment() - 693594; }

// Runs each test twice, with a decimal point and with a decimal comma. The expected bytes don't
// depend on the parameter, so a format setting that leaked into the file would fail one of the
// runs.
class DataFileGoldenTest : public DataFileTest,
                           public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        // The settings go in after the base fixture is set up and are taken out before it is torn
        // down, so the two nest.
        settings_ = std::make_unique<platform::TFormatSettingsScope>(GetParam() ? DecimalComma() : DecimalPoint());
    }
    void TearDown() override {
        settings_.reset();
        DataFileTest::TearDown();
    }
    // A pointer, so that the scope begins in SetUp and ends in TearDown, not with the fixture
    // object.
    std::unique_ptr<platform::TFormatSettingsScope> settings_;
};

TEST_P(DataFileGoldenTest, OneStringFieldTableMatchesTheWriter) {
    TableUnderTest t = MakeTable(Path("names"));
    engine::TTableDefinition def = MakeDefinition({MakeField("Name", engine::FieldType::String, 10)});
    t.File->CreateTable(def);

    golden::Table expected;
    // The values are name, type, subtype, size and scale; those left out keep the writer's
    // defaults.
    expected.Fields = {{"Name", 1, 0, 10}};
    expected.WriteTime = StoredStamp();
    const Bytes bytes = ReadWholeFile(Path("names.DAT"));
    // The size is compared first, so a missing or extra block shows as a number before the long
    // byte comparison.
    EXPECT_EQ(bytes.size(), 895u);
    EXPECT_EQ(bytes, expected.Write());

    t.File->Open();
    // A record is more than its text of ten characters and a terminator. It also holds the delete
    // flag at byte 0 and the chain link at byte 1, which the free chain test below fills in.
    EXPECT_EQ(t.File->GetStoredRecordSize(), 21u);
    EXPECT_EQ(t.File->GetSlotCount(), 0u);
    // Creating the table counts as the first change, so tests that write records afterwards expect
    // 2 or more.
    EXPECT_EQ(t.File->Header().ChangeCounter(), 1u);
}

// Every field type, three records of known values.
golden::Table EveryTypeTable() {
    golden::Table table;
    // This one list describes the expected file and also gives the engine its field definitions.
    // Whole and Ident share type 6 and differ by subtype 29, which makes Ident the auto-increment
    // field. Amount and Units share type 8 and differ in scale, 2 against 0.
    table.Fields = {
        {"Text", 1, 0, 10},      {"Day", 2},      {"Memo", 3, 22}, {"Flag", 4},
        {"Small", 5},            {"Whole", 6},    {"Real", 7},     {"Amount", 8, 0, 0, 2},
        {"Raw", 9, 0, 3},        {"Clock", 10},   {"Moment", 11},  {"Count", 12},
        {"Big", 13},             {"Wide", 14},    {"Var", 15, 0, 4}, {"Ident", 6, 29},
        {"Units", 8, 0, 0, 0},
    };
    return table;
}

// Writer and engine get the same ten bytes, so the compiler's own long double, whose size differs
// between platforms, plays no part.
const Bytes kExtended = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x3F};  // 1.5

TEST_P(DataFileGoldenTest, EveryTypeWithKnownValuesMatchesTheWriter) {
    golden::Table expected = EveryTypeTable();
    // The counter is 1 from the create plus 1 for the flush that writes all three records
    // together. Three records also make 4 the next free slot and 3 the last ID.
    expected.ChangeCounter = 2;
    expected.NextRecord = 4;
    expected.LastID = 3;
    expected.WriteTime = StoredStamp();
    Bytes r1 = expected.NewRecord(1);
    // The writer counts fields from 0 and the engine from 1, so field 0 here is field 1 in the
    // puts below. Field 15, Ident, gets no value because its value is the record ID.
    expected.SetValue(r1, 0, golden::Text("ab"));
    expected.SetValue(r1, 1, golden::Le32(1));
    expected.SetValue(r1, 2, golden::Le32(512));
    expected.SetValue(r1, 3, golden::Le16(1));
    expected.SetValue(r1, 4, golden::Le16(-2));
    expected.SetValue(r1, 5, golden::Le32(-100000));
    expected.SetValue(r1, 6, golden::Double(1.5));
    // The last decimal digit holds the scale and the digits before it the scaled amount: 1.5 at
    // scale 2 is 150, then 2, giving 1502. The amount 7 at scale 0 gives 70, and a negative amount
    // negates the whole number, as in -1502.
    expected.SetValue(r1, 7, golden::Le64(1502));
    expected.SetValue(r1, 8, Bytes{1, 2, 3});
    expected.SetValue(r1, 9, golden::Le32(3600000));
    // Milliseconds counted in whole days plus the time of day: day 730120 is 2000-01-01, and
    // 43200000 is half a day, so this is noon.
    expected.SetValue(r1, 10, golden::Double(730120.0 * 86400000 + 43200000));
    expected.SetValue(r1, 11, golden::Le16(65535));
    expected.SetValue(r1, 12, golden::Le32(4000000000LL));
    expected.SetValue(r1, 13, kExtended);
    expected.SetValue(r1, 14, Bytes{9, 8, 7, 6});
    expected.SetValue(r1, 16, golden::Le64(70));
    Bytes r2 = expected.NewRecord(2);
    // This is the day on which the platform's date-time is 0.0. It must be stored as a real date
    // and not be taken for null.
    expected.SetValue(r2, 1, golden::Le32(693594));
    expected.SetValue(r2, 7, golden::Le64(-1502));
    Bytes r3 = expected.NewRecord(3);
    expected.SetValue(r3, 1, golden::Le32(730120));
    expected.Records = {r1, r2, r3};

    // The engine writes the same records through its own encodings.
    TableUnderTest t = MakeTable(Path("every"));
    std::vector<engine::TFieldDef> fields;
    for (const golden::Field& f : EveryTypeTable().Fields)
        fields.push_back(MakeField(f.Name, f.Type, f.Size, f.SubType, f.Scale));
    engine::TTableDefinition def = MakeDefinition(fields);
    t.File->CreateTable(def);
    t.File->Open();
    engine::TDataFile& file = *t.File;
    // PutField takes an untyped pointer, so the caller must pass a value of the width that the
    // field's type has. The helpers below fix that width by name.
    auto put = [&](std::uint8_t* rec, int field, const void* value) {
        file.PutField(engine::kWorkingFieldDefs, field, rec, value);
    };
    // The zeroed buffer of the largest value size supplies the terminator and the bytes after a
    // short text. The text must be shorter than the buffer, as its length is not checked.
    auto putText = [&](std::uint8_t* rec, int field, const std::string& text) {
        std::uint8_t value[engine::kMaxFieldValueSize] = {};
        std::memcpy(value, text.data(), text.size());
        put(rec, field, value);
    };
    auto put64 = [&](std::uint8_t* rec, int field, std::int64_t v) { put(rec, field, &v); };
    auto put32 = [&](std::uint8_t* rec, int field, std::int32_t v) { put(rec, field, &v); };
    auto put16 = [&](std::uint8_t* rec, int field, std::int16_t v) { put(rec, field, &v); };
    auto putDouble = [&](std::uint8_t* rec, int field, double v) { put(rec, field, &v); };
    // Day numbers come from the platform's own conversion, so the constants 693594 and 730120 on
    // the writer's side check that too.
    const auto day = [](int y, int m, int d) {
        return platform::DateTimeToTimeStamp(platform::EncodeDate(y, m, d)).Date;
    };
    AppendRecord(file, [&](std::uint8_t* rec) {
        // The trailing spaces are not stored: the expected record holds plain "ab".
        putText(rec, 1, "ab  ");
        put32(rec, 2, 1);
        put32(rec, 3, 512);
        // A flag is normalized when it is put: 5 goes in and the expected record holds 1.
        put16(rec, 4, 5);
        put16(rec, 5, -2);
        put32(rec, 6, -100000);
        putDouble(rec, 7, 1.5);
        // The amount passes through text and back under the current settings, so the decimal comma
        // run works with "1,5" and must still arrive at 1502.
        put64(rec, 8, engine::CurrencyToBCD(2, platform::StrToCurr(
                                                   platform::FloatToStr(1.5))));
        putText(rec, 9, "\x01\x02\x03");
        put32(rec, 10, 3600000);
        putDouble(rec, 11, platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(
                               platform::EncodeDate(2000, 1, 1) + 0.5)));
        put16(rec, 12, -1);  // 65,535
        // 4000000000 doesn't fit a signed 32-bit integer. The cast keeps its 32 bits, which are
        // the ones stored.
        put32(rec, 13, static_cast<std::int32_t>(4000000000LL));
        put(rec, 14, kExtended.data());
        putText(rec, 15, "\x09\x08\x07\x06");
        put64(rec, 17, engine::CurrencyToBCD(0, platform::Currency(7)));
    });
    AppendRecord(file, [&](std::uint8_t* rec) {
        // An empty text is stored as null, so the expected second record sets no value for field
        // 0.
        putText(rec, 1, "");
        put32(rec, 2, day(1899, 12, 30));
        put64(rec, 8, engine::CurrencyToBCD(2, platform::Currency(0) - platform::StrToCurr(
                                                   platform::FloatToStr(1.5))));
    });
    AppendRecord(file, [&](std::uint8_t* rec) { put32(rec, 2, day(2000, 1, 1)); });
    // One flush for the three appends raises the change counter once. Close then finds nothing
    // more to write, or the counter would pass 2.
    file.FlushAll(false);
    t.File->Close();
    EXPECT_EQ(ReadWholeFile(Path("every.DAT")), expected.Write());
}

TEST_P(DataFileGoldenTest, TheEngineReadsTheWritersRecords) {
    golden::Table table = EveryTypeTable();
    // Two records make 3 the next slot. The record IDs, 41 and 42, differ on purpose from the
    // slots 1 and 2, so mixing up the two numbers would show.
    table.NextRecord = 3;
    table.LastID = 2;
    Bytes r1 = table.NewRecord(41);
    Bytes text = golden::Text("ab");
    // Eleven bytes are ten characters and the terminator. The engine must stop at the terminator
    // and return "ab" without the filler.
    text.resize(11, 'x');  // bytes after the terminator keep what was there
    table.SetValue(r1, 0, text);
    table.SetValue(r1, 7, golden::Le64(-1502));
    table.SetValue(r1, 16, golden::Le64(70));
    table.SetValue(r1, 10, golden::Double(693594.0 * 86400000));
    Bytes r2 = table.NewRecord(42);
    table.SetValue(r2, 3, golden::Le16(1));
    table.Records = {r1, r2};
    WriteWholeFile(Path("writer.DAT"), table.Write());

    TableUnderTest t = MakeTable(Path("writer"), false);
    t.File->Open();
    engine::TRecord* record = t.File->GetRecord(1);
    const std::uint8_t* rec = record->GetBuffer();
    std::uint8_t value[engine::kMaxFieldValueSize];
    // GetField returns true for null, so false means that the field has a value and that the
    // buffer now holds it.
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 1, rec, value));
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "ab");
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 8, rec, value));
    std::int64_t bcd;
    std::memcpy(&bcd, value, 8);
    // The stored -1502 must come back as -1.5 under both decimal separators.
    EXPECT_EQ(engine::BCDToCurrency(bcd), platform::Currency(0) - platform::StrToCurr(
                                                                      platform::FloatToStr(1.5)));
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 17, rec, value));
    std::memcpy(&bcd, value, 8);
    EXPECT_EQ(engine::BCDToCurrency(bcd), platform::Currency(7));
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 11, rec, value));
    double msecs;
    std::memcpy(&msecs, value, 8);
    // 693594 whole days in milliseconds is the platform's day zero, so the date-time is exactly
    // 0.0.
    EXPECT_EQ(platform::TimeStampToDateTime(platform::MSecsToTimeStamp(msecs)), 0.0);
    // The auto-increment field is the record ID and uses no bytes of its own.
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 16, rec, value));
    std::int32_t id;
    std::memcpy(&id, value, 4);
    EXPECT_EQ(id, 41);
    // Without a buffer the call just tells whether the field is null.
    EXPECT_TRUE(t.File->GetField(engine::kStoredFieldDefs, 2, rec, nullptr));  // null date
    t.File->ReleaseRecord(record);

    record = t.File->GetRecord(2);
    EXPECT_EQ(record->GetRecordID(), 42);
    EXPECT_FALSE(t.File->GetField(engine::kStoredFieldDefs, 4, record->GetBuffer(), value));
    EXPECT_TRUE(t.File->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), value));
    // A null text also writes an empty string to the buffer, which still held the flag read just
    // before.
    EXPECT_EQ(value[0], 0);
    t.File->ReleaseRecord(record);
}

TEST_P(DataFileGoldenTest, FreeChainSevenThenThreeMatchesTheWriter) {
    TableUnderTest t = MakeTable(Path("chain"));
    engine::TTableDefinition def = MakeDefinition({MakeField("Number", engine::FieldType::Integer)});
    // Puts the Number field into the definition's first index. The assertion after the create
    // depends on it.
    def.Indexes[0].FieldNumbers[0] = 1;
    t.File->CreateTable(def);
    ASSERT_TRUE(t.Index->PrimaryIndex);
    t.File->Open();
    for (std::int32_t n = 1; n <= 8; ++n)
        AppendRecord(*t.File, [&](std::uint8_t* rec) {
            t.File->PutField(engine::kWorkingFieldDefs, 1, rec, &n);
        });
    // The appends are flushed apart from the deletes, so the counter goes from 1 to 2 here and to
    // 3 at the second flush.
    t.File->FlushAll(false);
    // The order matters: each freed record becomes the head of the chain and links to the one
    // before it. Freeing 3 and then 7 gives 7, then 3, then the end.
    for (std::uint32_t n : {3u, 7u}) {
        engine::TRecord* record = t.File->GetRecord(n);
        t.File->FreeRecord(record);
        t.File->ReleaseRecord(record);
    }
    t.File->FlushAll(false);
    t.File->Close();

    golden::Table expected;
    expected.Fields = {{"Number", 6}};
    expected.ChangeCounter = 3;
    expected.FreeHead = 7;
    // Freed slots lower neither the next slot nor the last ID: after eight appends these stay at 9
    // and 8.
    expected.NextRecord = 9;
    expected.LastID = 8;
    expected.WriteTime = StoredStamp();
    for (std::int32_t n = 1; n <= 8; ++n) {
        Bytes r = expected.NewRecord(n);
        expected.SetValue(r, 0, golden::Le32(n));
        expected.Records.push_back(r);
    }
    // A deleted record keeps its ID and field value. Just the flag and the link change, and a link
    // of 0 ends the chain.
    expected.Records[2][0] = 1;                  // record 3 deleted, end of chain
    expected.Records[6][0] = 1;                  // record 7 deleted ...
    golden::Put32(expected.Records[6], 1, 3);    // ... followed by 3
    EXPECT_EQ(ReadWholeFile(Path("chain.DAT")), expected.Write());
}

TEST_P(DataFileGoldenTest, EncryptedTableMatchesTheWriterAndOpensWithItsPassword) {
    TableUnderTest t = MakeTable(Path("secret"));
    engine::TTableDefinition def = MakeDefinition({MakeField("Name", engine::FieldType::String, 10)});
    def.Encrypted = true;
    def.Password = "Nightfall";
    def.Description = "Dream journal";
    t.File->CreateTable(def);
    EXPECT_FALSE(engine::GetEngineSession().HasPassword("Nightfall"));  // only for the create

    // The create left no password in the session, so it has to be added before the table can be
    // opened.
    engine::GetEngineSession().AddPassword("Nightfall");
    t.File->Open();
    EXPECT_TRUE(t.File->IsEncrypted());
    EXPECT_EQ(t.File->GetPassword(), "Nightfall");
    EXPECT_EQ(t.File->GetDescription(), "Dream journal");
    AppendRecord(*t.File, [&](std::uint8_t* rec) {
        std::uint8_t value[11] = "Lucid";
        t.File->PutField(engine::kWorkingFieldDefs, 1, rec, value);
    });
    // There is no flush before this: Close itself writes the appended record, which brings the
    // change counter to 2.
    t.File->Close();

    golden::Table expected;
    expected.Fields = {{"Name", 1, 0, 10}};
    expected.Encrypted = true;
    expected.Password = "Nightfall";
    expected.Description = "Dream journal";
    expected.ChangeCounter = 2;
    expected.NextRecord = 2;
    expected.LastID = 1;
    expected.WriteTime = StoredStamp();
    Bytes r = expected.NewRecord(1);
    expected.SetValue(r, 0, golden::Text("Lucid"));
    expected.Records = {r};
    const Bytes written = expected.Write();
    EXPECT_EQ(ReadWholeFile(Path("secret.DAT")), written);

    // The writer's file opens with the password and reads back plain.
    WriteWholeFile(Path("copy.DAT"), written);
    TableUnderTest copy = MakeTable(Path("copy"), false);
    copy.File->Open();
    engine::TRecord* record = copy.File->GetRecord(1);
    std::uint8_t value[engine::kMaxFieldValueSize];
    EXPECT_FALSE(copy.File->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), value));
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "Lucid");
    copy.File->ReleaseRecord(record);
    // Takes the password out again, because the check after the create expects a session that
    // doesn't know it, also in the second parameter run.
    engine::GetEngineSession().RemovePassword("Nightfall");
}

// Bool() gives false and then true, and the function names the two runs by their separator instead
// of by 0 and 1.
INSTANTIATE_TEST_SUITE_P(Settings, DataFileGoldenTest,
                         ::testing::Bool(), [](const auto& info) {
                             return info.param ? "DecimalComma" : "DecimalPoint";
                         });

}  // namespace
}  // namespace datafile_test
