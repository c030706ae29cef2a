// The read-only table check (supervisor/repair/TableCheck.h) on copies of the sample table, each
// with one fault made in its files: what a sound table must hold, one finding per broken rule,
// walks over the files' structures that end on whatever the pages link to, and memos read as a
// reader reads them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFormat.h"
#include "engine/recordset/IndexFileConnector.h"
#include "supervisor/repair/TableCheck.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/SampleTable.h"

namespace {

namespace sample = enginetest::sample;
using enginetest::ReadFileBytes;
using TBytes = std::vector<std::uint8_t>;

constexpr int kByName = 1;

class TableCheckTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder_ = ::testing::TempDir() + "dravona-tablecheck-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        enginetest::BuildSampleTable(Path("Pristine"), 480);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // A fresh copy of the sample table named Case; answers its path without extension.
    std::string Copy() const {
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        return Path("Case");
    }
    // Changes the bytes of one file of the copy.
    static void Patch(const std::string& path, const std::function<void(TBytes&)>& change) {
        TBytes bytes = ReadFileBytes(path);
        change(bytes);
        enginetest::WriteFileBytes(path, bytes.data(), bytes.size());
    }
    // Changes the copy through the engine's own objects, no index following.
    static void Change(const std::string& path, const std::function<void(enginetest::TTableFiles&)>& change) {
        enginetest::TTableFiles t = enginetest::MakeTableFiles(path, true);
        t.Data->Open();
        change(t);
        t.Data->SetCurrentRecord(nullptr);
        t.Data->FlushAll(false);
        t.Blob->FlushBlocks();
        t.Blob->WriteHeader();
        t.Data->Close();
    }
    static std::string Check(const std::string& path) { return supervisor::repair::CheckTableFile(path + ".DAT"); }

    std::string folder_;
};

// The offset of the first leaf of index k in an index file's bytes (the first child of every
// inner page on the way down).
std::uint32_t FirstLeaf(const TBytes& idx, int k) {
    const std::uint8_t* descriptor = engine::DescriptorBytes(idx.data(), k);
    const std::uint16_t keySize = engine::ReadU16(descriptor + engine::kDescKeySize);
    std::uint32_t offset = engine::ReadU32(descriptor + engine::kDescRootOffset);
    while (idx.at(offset + engine::kPgType) < engine::kPageLeaf) offset = engine::ReadU32(&idx.at(offset + engine::kPgEntries + keySize));
    return offset;
}

TEST_F(TableCheckTest, ASoundTableHasNoFinding) { EXPECT_EQ(Check(Copy()), ""); }

// A crafted index (a restore checks the tables an archive brings) whose walk would never end:
// the check ends on a page met twice and names the table.
TEST_F(TableCheckTest, ALeafLinkingBackEndsTheWalkWithAFindingNamingTheTable) {
    struct TCase {
        const char* Name;
        std::function<void(TBytes&, std::uint32_t leaf)> Link;
    };
    const std::vector<TCase> cases = {
        {"an empty leaf linking to itself",
         [](TBytes& idx, std::uint32_t leaf) {
             engine::WriteU16(&idx[leaf + engine::kPgCount], 0);
             engine::WriteU16(&idx[leaf + engine::kPgBytesUsed], 0);
             engine::WriteU32(&idx[leaf + engine::kPgNext], leaf);
         }},
        {"an empty leaf linking to an earlier leaf",
         [](TBytes& idx, std::uint32_t leaf) {
             const std::uint32_t second = engine::ReadU32(&idx[leaf + engine::kPgNext]);
             ASSERT_NE(second, 0u) << "the primary index needs two leaves";
             engine::WriteU16(&idx[second + engine::kPgCount], 0);
             engine::WriteU16(&idx[second + engine::kPgBytesUsed], 0);
             engine::WriteU32(&idx[second + engine::kPgNext], leaf);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Copy();
        Patch(path + ".IDX", [&](TBytes& idx) { c.Link(idx, FirstLeaf(idx, 0)); });
        const std::string finding = Check(path);
        EXPECT_NE(finding.find("link back to a page met before"), std::string::npos) << finding;
        EXPECT_NE(finding.find("Case.DAT"), std::string::npos) << finding;
    }
}

TEST_F(TableCheckTest, EveryLiveRecordHasExactlyOneEntryInEachIndex) {
    // A second entry for one record, every other record keeping its one.
    std::string path = Copy();
    Change(path, [](enginetest::TTableFiles& t) {
        engine::TRecord* record = t.Data->GetRecord(2);
        std::vector<std::uint8_t> key(engine::kMaxIndexKeySize, 0);
        t.Data->BuildKey(record->GetBuffer(), key.data(), kByName);
        t.Data->ReleaseRecord(record);
        t.Index->SelectIndex(kByName);
        t.Index->InsertKey(key.data(), 2);
    });
    EXPECT_EQ(Check(path), "the entries of the secondary index ByName do not match the records");
}

TEST_F(TableCheckTest, TheIndexHeaderCountsTheLiveRecords) {
    // 480 live records: a count one above or one below is a finding, the count itself none.
    for (const std::uint32_t count : {479u, 481u, 480u}) {
        SCOPED_TRACE(count);
        const std::string path = Copy();
        Patch(path + ".IDX", [&](TBytes& idx) { engine::WriteU32(&idx[engine::kHdrRecordCount], count); });
        EXPECT_EQ(Check(path), count == 480 ? "" : "the index file counts " + std::to_string(count) + " records, the data file holds 480");
    }
}

TEST_F(TableCheckTest, TheChainOfDeletedRecordsRunsOverExactlyTheDeletedSlots) {
    struct TCase {
        const char* Name;
        std::function<void(enginetest::TTableFiles&)> Damage;
        const char* Finding;
    };
    auto head = [](enginetest::TTableFiles& t) { return t.Data->Header().FreeChainHead(); };
    auto setNext = [](enginetest::TTableFiles& t, std::uint32_t n, std::uint32_t next) {
        engine::TRecord* record = t.Data->GetRecord(n);
        engine::WriteU32(record->GetBuffer() + engine::RecordLayout::NextFree, next);
        record->SetModified(true);
        t.Data->ReleaseRecord(record);
    };
    const std::vector<TCase> cases = {
        {"a deleted slot linking to itself",
         [&](enginetest::TTableFiles& t) { setNext(t, head(t), head(t)); }, "the chain of deleted records is broken"},
        {"a deleted slot linking to a live one",
         [&](enginetest::TTableFiles& t) { setNext(t, head(t), 2); }, "the chain of deleted records is broken"},
        {"the chain ending early",
         [&](enginetest::TTableFiles& t) { setNext(t, head(t), 0); }, "the chain of deleted records leaves out physical record # "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Copy();
        Change(path, c.Damage);
        EXPECT_EQ(Check(path).rfind(c.Finding, 0), 0u) << Check(path);
    }
}

// Slots of the sample table with a memo of several blocks (every 24th).
constexpr std::uint32_t kMemoLong = 24;
constexpr std::uint32_t kMemoShort = 8;

TEST_F(TableCheckTest, EveryMemoIsReadAsAReaderReadsIt) {
    auto chain = [](enginetest::TTableFiles& t, std::uint32_t n) {
        engine::TRecord* record = t.Data->GetRecord(n);
        const std::uint16_t at = t.Data->FieldDef(engine::kStoredFieldDefs, sample::kNotes).Offset();
        std::uint32_t offset = engine::ReadU32(record->GetBuffer() + at + 1);
        t.Data->ReleaseRecord(record);
        std::vector<std::uint32_t> blocks;
        while (offset != 0 && blocks.size() < 100) {
            blocks.push_back(offset);
            engine::TBlock* block = t.Blob->GetBlock(offset);
            offset = block->NextBlock();
            t.Blob->ReleaseBlock(block);
        }
        return blocks;
    };
    auto change = [](enginetest::TTableFiles& t, std::uint32_t offset, const std::function<void(engine::TBlock&)>& f) {
        engine::TBlock* block = t.Blob->GetBlock(offset);
        f(*block);
        t.Blob->ReleaseBlock(block);
    };
    struct TCase {
        const char* Name;
        std::function<void(enginetest::TTableFiles&)> Damage;
    };
    const std::vector<TCase> cases = {
        {"a middle block not full, the length the sum of the blocks",
         [&](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> blocks = chain(t, kMemoLong);
             ASSERT_GE(blocks.size(), 3u);
             change(t, blocks[1], [](engine::TBlock& b) {
                 const std::vector<std::uint8_t> bytes(b.Data(), b.Data() + 60);
                 b.WriteData(0, 60, bytes.data());
             });
             change(t, blocks[0], [](engine::TBlock& b) { b.SetBlobSize(b.TotalLength() - (110 - 60)); });
         }},
        {"a chain running into another record's memo",
         [&](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> blocks = chain(t, kMemoLong);
             change(t, blocks[0], [&](engine::TBlock& b) { b.SetNextBlock(chain(t, kMemoShort).front()); });
         }},
        {"a length beyond the chain's bytes",
         [&](enginetest::TTableFiles& t) {
             change(t, chain(t, kMemoShort).front(), [](engine::TBlock& b) { b.SetBlobSize(b.TotalLength() + 1); });
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Copy();
        Change(path, c.Damage);
        const std::string finding = Check(path);
        EXPECT_EQ(finding.rfind("a BLOB value of physical record # ", 0), 0u) << finding;
        EXPECT_NE(finding.find(" does not read ("), std::string::npos) << finding;
    }
}

}  // namespace
