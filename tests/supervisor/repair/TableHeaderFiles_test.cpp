// The header images read from and written to a table's files: a plain and a scrambled sample
// table read as their bytes say, mended headers written back read clean again, and a header the
// repair cannot mend is refused with the files byte-identical.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/files/FileHandler.h"
#include "supervisor/repair/TableHeaderFiles.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/SampleTable.h"

namespace {

using enginetest::ErrorCode;
using enginetest::ReadFileBytes;

// The table's three files, opened exclusively for the length of the object.
struct TOpenTable {
    engine::TFileHandler Data;
    engine::TFileHandler Index;
    engine::TFileHandler Blob;
    explicit TOpenTable(const std::string& name) {
        // Each pair holds a pointer, so the name, the exclusive flag and Open reach the three
        // members themselves and not copies. Name and flag are set first because Open works with
        // them.
        for (auto [file, extension] : {std::pair{&Data, ".DAT"}, {&Index, ".IDX"}, {&Blob, ".BLB"}}) {
            file->SetFileName(name + extension);
            file->SetExclusive(true);
            file->Open();
        }
    }
};

// Passes h through the check and the three header corrections and returns their lines in the order
// logged. The calls get h and the log but no file handler, so a caller that wants the result on
// disk has to hand h to WriteTableHeaders.
std::vector<std::string> Mend(supervisor::repair::TTableHeaders& h) {
    std::vector<std::string> lines;
    const supervisor::repair::TRepairLog log = [&](const std::string& line) { lines.push_back(line); };
    supervisor::repair::CheckRepairable(h, log);
    supervisor::repair::RepairDataHeader(h, 7, log);
    supervisor::repair::RepairIndexDefinitions(h, log);
    supervisor::repair::RepairBlobHeader(h, log);
    return lines;
}

class TableHeaderFilesTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The process number keeps test processes that run side by side out of each other's
        // folder; remove_all below clears what an earlier process with the same number may have
        // left.
        folder_ = ::testing::TempDir() + "dravona-headerfiles-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

TEST_F(TableHeaderFilesTest, PlainAndScrambledTablesReadAsTheirBytesSay) {
    enginetest::BuildSampleTable(Path("Plain"), 40);
    enginetest::BuildSampleTable(Path("Scrambled"), 40, "secret");
    for (const char* name : {"Plain", "Scrambled"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> dat = ReadFileBytes(Path(name) + ".DAT");
        TOpenTable table(Path(name));
        supervisor::repair::TTableHeaders h = supervisor::repair::ReadTableHeaders(table.Data, table.Index, &table.Blob);
        EXPECT_EQ(h.DataFileSize, dat.size());
        // Compared with the raw file bytes for both tables, so the header is expected to be the
        // same in memory and on disk even when the table has a password.
        EXPECT_EQ(0, std::memcmp(h.Data.Bytes(), dat.data(), engine::kHeaderSize));
        // Asserted, not just expected, because the lines below index up to Fields[4].
        ASSERT_EQ(h.Fields.size(), 5u);
        EXPECT_EQ(h.Fields[0].Name(), "ID");
        EXPECT_EQ(h.Fields[4].Name(), "Notes");
        EXPECT_EQ(h.Index.size(), 4096u);
        EXPECT_EQ(h.Blob.size(), 512u);
        EXPECT_EQ(Mend(h), std::vector<std::string>{});
    }
}

TEST_F(TableHeaderFilesTest, MendedHeadersWrittenBackReadCleanAndKeepTheRecords) {
    enginetest::BuildSampleTable(Path("Scrambled"), 40, "secret");
    const std::vector<std::uint8_t> intact = ReadFileBytes(Path("Scrambled.DAT"));
    {
        TOpenTable table(Path("Scrambled"));
        supervisor::repair::TTableHeaders h = supervisor::repair::ReadTableHeaders(table.Data, table.Index, &table.Blob);
        // Fields[2] is the third field, Day, which the first expected line below names.
        h.Fields[2].SetOffset(99);
        h.DataFileSize += 3;  // as if a partial record were there
        std::vector<std::uint8_t> grown = intact;
        grown.resize(grown.size() + 3, 0xEE);
        // The grown records have to go to the file before the headers: this write starts at offset
        // 0 with the intact header and definitions, and would wipe out the wrong offset if it came
        // after WriteTableHeaders.
        table.Data.Seek(0, 0);
        table.Data.Write(grown.data(), static_cast<std::int32_t>(grown.size()));
        supervisor::repair::WriteTableHeaders(h, table.Data, table.Index, &table.Blob);
    }
    {
        // The block above has ended by now, which gives up its exclusive hold on the files; this
        // second opening reads the damage from disk instead of reusing h.
        TOpenTable table(Path("Scrambled"));
        supervisor::repair::TTableHeaders h = supervisor::repair::ReadTableHeaders(table.Data, table.Index, &table.Blob);
        EXPECT_EQ(Mend(h), (std::vector<std::string>{
                               "Invalid field offset for field Day in data file header, error fixed",
                               "Physical records not aligned on even record size boundaries, error fixed"}));
        supervisor::repair::WriteTableHeaders(h, table.Data, table.Index, &table.Blob);
    }
    const std::vector<std::uint8_t> mended = ReadFileBytes(Path("Scrambled.DAT"));
    // Equal sizes show that the 3 extra bytes were cut off. The size has to be settled first,
    // since std::equal below walks intact by the length of mended.
    ASSERT_EQ(mended.size(), intact.size());
    // The definitions (scrambled again) and every record as they were; the header differs only
    // in its change counter and the free chain's head.
    EXPECT_TRUE(std::equal(mended.begin() + engine::kHeaderSize, mended.end(), intact.begin() + engine::kHeaderSize));
    // 4096 bytes is the index header alone, the size h.Index has when read, so no index page is
    // left behind it.
    EXPECT_EQ(ReadFileBytes(Path("Scrambled.IDX")).size(), 4096u);
    TOpenTable table(Path("Scrambled"));
    supervisor::repair::TTableHeaders h = supervisor::repair::ReadTableHeaders(table.Data, table.Index, &table.Blob);
    EXPECT_EQ(Mend(h), std::vector<std::string>{});
}

TEST_F(TableHeaderFilesTest, UnmendableFilesAreRefusedByteIdentical) {
    enginetest::BuildSampleTable(Path("Sample"), 40);
    const std::vector<std::uint8_t> intact = ReadFileBytes(Path("Sample.DAT"));
    struct TCase {
        const char* Name;
        std::size_t Size;           // the data file cut to this many bytes
        std::uint32_t BlockSize;    // stored at header bytes 4-7
        std::uint16_t Code;
    };
    // The second size is one byte short of the place where records start behind five definitions,
    // so only the last definition is incomplete. The third case keeps the whole file and changes
    // nothing but the block size.
    const std::vector<TCase> cases = {
        {"header cut short", 100, engine::ReadU32(intact.data() + 4), 0x2405},
        {"definitions past the end", engine::RecordsOffset(5) - 1, engine::ReadU32(intact.data() + 4), 0x2405},
        {"block size 17", intact.size(), 17, 0x251A},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> damaged(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(c.Size));
        // The first two cases store the block size the file already had, so the cut is their only
        // damage.
        if (damaged.size() >= 8) engine::WriteU32(damaged.data() + 4, c.BlockSize);
        enginetest::WriteFileBytes(Path("Sample.DAT"), damaged.data(), damaged.size());
        const std::vector<std::uint8_t> index = ReadFileBytes(Path("Sample.IDX"));
        // Either call may raise the code. The table is a local of the lambda, so the exception
        // closes its files before the bytes are read again below.
        EXPECT_EQ(ErrorCode([&] {
                      TOpenTable table(Path("Sample"));
                      supervisor::repair::TTableHeaders h = supervisor::repair::ReadTableHeaders(table.Data, table.Index, &table.Blob);
                      supervisor::repair::CheckRepairable(h, nullptr);
                  }),
                  c.Code);
        // The comparison is with the damaged bytes, not the intact ones: a refusal must leave the
        // damage exactly as it was found.
        EXPECT_EQ(ReadFileBytes(Path("Sample.DAT")), damaged);
        EXPECT_EQ(ReadFileBytes(Path("Sample.IDX")), index);
    }
}

}  // namespace
