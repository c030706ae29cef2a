// Opening data files: what is refused, and that a refused file is left closed.

#include <gtest/gtest.h>

#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/GoldenDataFile.h"

namespace datafile_test {
namespace {

using golden::Bytes;

// The undamaged table the refusal tests start from. Its one record holds 7 in Number, which the
// password test reads back, and the next record number and last ID agree with that single record.
golden::Table SmallTable() {
    golden::Table table;
    table.Fields = {{"Name", 1, 0, 10}, {"Number", 6}};
    Bytes r = table.NewRecord(1);
    table.SetValue(r, 1, golden::Le32(7));
    table.Records = {r};
    table.NextRecord = 2;
    table.LastID = 1;
    return table;
}

// Every attempt goes through the same path: write the bytes, make a new table object, open it. No
// password routine or open state carries over from an earlier attempt.
class DataFileOpenTest : public DataFileTest {
protected:
    // Writes bytes as "t.DAT" and answers the engine error of opening it (0 when it opens).
    std::uint16_t OpenCode(const Bytes& bytes, bool exclusive = true) {
        WriteWholeFile(Path("t.DAT"), bytes);
        table_ = MakeTable(Path("t"), exclusive);
        const std::uint16_t code = EngineErrorOf([&] { table_.File->Open(); });
        if (code != 0) {
            // Checked here so that every refusal passed through OpenCode also proves the file
            // stayed closed.
            EXPECT_FALSE(table_.File->IsOpen());
        }
        return code;
    }
    // Outlives OpenCode, so a test can go on to query the file it opened.
    TableUnderTest table_;
};

TEST_F(DataFileOpenTest, VersionOtherThanThreeIsRefusedFirst) {
    for (std::uint8_t version : {2, 4}) {
        golden::Table table = SmallTable();
        table.Version = version;
        table.Language = 0x0419;  // would be refused too, but the version comes first
        // The version is streamed as an int because a uint8_t would print as a character.
        EXPECT_EQ(OpenCode(table.Write()), engine::kErrVersion) << int{version};
    }
}

TEST_F(DataFileOpenTest, UnknownLocaleIsRefused) {
    golden::Table table = SmallTable();
    table.Language = 0x0419;
    EXPECT_EQ(OpenCode(table.Write()), engine::kErrLanguageDriver);
    // Only the locale changes between the two attempts, so the refusal can have no other cause.
    table.Language = 0x0409;  // English (United States)
    EXPECT_EQ(OpenCode(table.Write()), 0);
}

TEST_F(DataFileOpenTest, DamagedLayoutIsRefused) {
    struct Case {
        const char* what;
        std::function<void(golden::Table&, Bytes&)> damage;
    };
    // The offsets count from a 127-byte header followed by 768 bytes for each field definition:
    // 127 + 84 lies in Name's definition, 127 + 768 + 88 in Number's. Cutting at 127 + 768 + 10
    // leaves Number's definition ten bytes long.
    const std::vector<Case> cases = {
        {"field count 1,025", [](golden::Table&, Bytes& b) { golden::Put16(b, 23, 1025); }},
        {"33 blob fields", [](golden::Table&, Bytes& b) { golden::Put16(b, 25, 33); }},
        {"blob count without blob field", [](golden::Table&, Bytes& b) { golden::Put16(b, 25, 1); }},
        {"type 0", [](golden::Table&, Bytes& b) { b[127 + 84] = 0; }},
        {"type 16", [](golden::Table&, Bytes& b) { b[127 + 84] = 16; }},
        {"field past the record", [](golden::Table&, Bytes& b) { golden::Put16(b, 127 + 90, 15); }},
        {"record size 5", [](golden::Table&, Bytes& b) { golden::Put16(b, 21, 5); }},
        {"string size 251", [](golden::Table&, Bytes& b) { b[127 + 86] = 251; b[127 + 88] = 252; }},
        {"physical size off", [](golden::Table&, Bytes& b) { b[127 + 768 + 88] = 200; }},
        {"truncated header", [](golden::Table&, Bytes& b) { b.resize(100); }},
        {"truncated definitions", [](golden::Table&, Bytes& b) { b.resize(127 + 768 + 10); }},
    };
    for (const Case& c : cases) {
        golden::Table table = SmallTable();
        // Built anew for each case, so one damage never hides behind another.
        Bytes bytes = table.Write();
        c.damage(table, bytes);
        EXPECT_EQ(OpenCode(bytes), engine::kErrFileHeader) << c.what;
    }
}

TEST_F(DataFileOpenTest, TruncatedFileOnASharedHandleIsAReadError) {
    Bytes bytes = SmallTable().Write();
    // The same cut as "truncated definitions" above, which an exclusive open reports as a bad
    // header instead.
    bytes.resize(127 + 768 + 10);
    EXPECT_EQ(OpenCode(bytes, false), engine::kErrRead);
}

TEST_F(DataFileOpenTest, EncryptedTableNeedsItsPassword) {
    golden::Table table = SmallTable();
    table.Encrypted = true;
    table.Password = "Moonrise";
    const Bytes bytes = table.Write();

    EXPECT_EQ(OpenCode(bytes), engine::kErrPasswordRequired);  // no routine

    int asked = 0;
    WriteWholeFile(Path("t.DAT"), bytes);
    table_ = MakeTable(Path("t"));
    // Returning false gives up: the open fails after asking once.
    table_.File->SetPasswordHandler(&asked, [](void* context) {
        ++*static_cast<int*>(context);
        return false;
    });
    EXPECT_EQ(EngineErrorOf([&] { table_.File->Open(); }), engine::kErrPasswordRequired);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(table_.File->IsOpen());

    // A routine that first supplies a wrong password, then the right one.
    asked = 0;
    // Returning true makes the open try again with the passwords the session now holds. The first
    // differs from the right one only in case, so a second call shows that case counts.
    table_.File->SetPasswordHandler(&asked, [](void* context) {
        int& count = *static_cast<int*>(context);
        engine::GetEngineSession().AddPassword(++count == 1 ? "moonrise" : "Moonrise");
        return true;
    });
    EXPECT_EQ(EngineErrorOf([&] { table_.File->Open(); }), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(table_.File->IsEncrypted());
    engine::TRecord* record = table_.File->GetRecord(1);
    std::int32_t number = 0;
    table_.File->GetField(engine::kStoredFieldDefs, 2, record->GetBuffer(), &number);
    // Reading the 7 from SmallTable shows that the record was really decrypted.
    EXPECT_EQ(number, 7);
    table_.File->ReleaseRecord(record);
    table_.File->Close();
    EXPECT_FALSE(table_.File->IsEncrypted());
    EXPECT_EQ(table_.File->GetPassword(), "");
    // Passwords belong to the session, not the file, so closing the table does not remove them.
    engine::GetEngineSession().RemoveAllPasswords();
}

TEST_F(DataFileOpenTest, ReadAheadFollowsTheRecordSize) {
    // Tables of bytes fields whose stored record size is exactly the size asked for.
    auto tableOfSize = [](std::size_t size) {
        golden::Table table;
        // Nine bytes of each record are not field data, and a field takes one byte more than its
        // declared size. Size 21 leaves 12, which makes one field of declared size 11.
        std::size_t left = size - 9;
        for (int i = 0; left > 0; ++i) {
            const std::size_t field = std::min<std::size_t>(left, 251);
            table.Fields.push_back({"F" + std::to_string(i), 9, 0,
                                    static_cast<std::uint8_t>(field - 1)});
            left -= field;
        }
        return table;
    };
    // The count does not simply fall as records grow. 1560 records of 21 bytes make 32760, and one
    // more would pass 32767. At 32767 bytes the count rises from 1 to 2, or 65534 bytes, while two
    // records of 40000 would need 80000.
    const std::pair<std::size_t, std::uint32_t> cases[] = {
        {21, 1560}, {32766, 1}, {32767, 2}, {40000, 1}};
    for (const auto& [size, readAhead] : cases) {
        golden::Table table = tableOfSize(size);
        // Guards the helper: with another size the expected count would mean nothing.
        ASSERT_EQ(table.RecordSize(), size);
        ASSERT_EQ(OpenCode(table.Write()), 0) << size;
        EXPECT_EQ(table_.File->ReadAheadCount(), readAhead) << size;
    }
}

TEST_F(DataFileOpenTest, MakeFileNameReplacesTheExtensionAfterTheLastSlash) {
    engine::TDataFile file;
    EXPECT_EQ(file.MakeFileName("  /tmp/x.y/Journal.dat "), "/tmp/x.y/Journal.DAT");
    // With no extension to replace, the dot in the folder name must not be taken for one.
    EXPECT_EQ(file.MakeFileName("/tmp/x.y/Journal"), "/tmp/x.y/Journal.DAT");
    EXPECT_EQ(file.MakeFileName("Labels.IDX"), "Labels.DAT");
}

}  // namespace
}  // namespace datafile_test
