// The whole table repair on sample tables made at test time: one damaged copy per correction
// gives exactly its lines, a table the checker finds sound, every record the lines do not name
// with its values and memo, and a second repair that logs nothing. Damage the repair cannot mend,
// a table in use, a refused password and a failing disk stop it with the engine's error; what it
// leaves is repaired by a second run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/base/LittleEndian.h"
#include "engine/files/RollbackJournal.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/files/WinFile.h"
#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/LayoutChoice.h"
#include "supervisor/repair/TableCheck.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/SampleTable.h"
#include "tests/engine/support/TableChecker.h"

namespace {

using enginetest::ErrorCode;
using enginetest::ReadFileBytes;
namespace sample = enginetest::sample;

// What a repair reported.
struct TRepairRun {
    std::vector<std::string> Lines;
    // Slot number and percentage, one pair for each progress report in the order received.
    std::vector<std::pair<std::int32_t, std::uint16_t>> Progress;
};

// The values of every live slot (fields and memo as text), by slot number.
using TSlotValues = std::map<std::uint32_t, std::string>;

class TableRepairTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder_ = ::testing::TempDir() + "dravona-tablerepair-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The folder's own rights come first, since its entries can be neither listed nor removed
        // without them. The files follow because a test that ends early may leave one read-only.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::filesystem::remove_all(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // Repairs table name through an exclusive data file.
    static TRepairRun Repair(const std::string& path,
                             const std::function<void(engine::TDataFile&)>& prepare = {}) {
        // Declared before file, so that it outlives the handlers that write into it by reference.
        TRepairRun run;
        engine::TDataFile file;
        file.SetFileName(path);
        file.SetExclusive(true);
        file.OnRepairLog = [&](platform::TComponent*, const std::string& line) { run.Lines.push_back(line); };
        file.OnRepairProgress = [&](platform::TComponent*, std::int32_t n, std::uint16_t percent) {
            run.Progress.emplace_back(n, percent);
        };
        // Runs after the defaults above, so a test can replace any of them: the exclusive flag,
        // the log or the progress handler. A test that expects an error needs a log handler of its
        // own, because run is lost when RepairFiles raises, and one that replaces the log gets
        // empty Lines back.
        if (prepare) prepare(file);
        // The file is handed over closed; RepairFiles refuses one that is already open with
        // kErrFileInUse.
        supervisor::repair::RepairFiles(file);
        return run;
    }

    // Opens the table exclusively, lets damage change it through the engine's own objects (no
    // index follows), and writes everything back.
    static void Damage(const std::string& path, const std::function<void(enginetest::TTableFiles&)>& damage) {
        enginetest::TTableFiles t = enginetest::MakeTableFiles(path, true);
        t.Data->Open();
        damage(t);
        // The current record is let go before the flush, so that no record is still held when the
        // file is closed. The blob blocks and then the blob header are written while the table is
        // still open.
        t.Data->SetCurrentRecord(nullptr);
        t.Data->FlushAll(false);
        t.Blob->FlushBlocks();
        t.Blob->WriteHeader();
        t.Data->Close();
    }

    static void ChangeRecord(enginetest::TTableFiles& t, std::uint32_t n,
                             const std::function<void(engine::TRecord&)>& change) {
        // The record is borrowed: each GetRecord is paired with a ReleaseRecord. The modified mark
        // is set before the release, so that the FlushAll in Damage has a reason to write the
        // buffer.
        engine::TRecord* record = t.Data->GetRecord(n);
        change(*record);
        record->SetModified(true);
        t.Data->ReleaseRecord(record);
    }

    static std::uint32_t NotesOffset(enginetest::TTableFiles& t) {
        // Looked up in the stored definitions each time instead of being a constant, so the
        // helpers below follow the sample table's layout if it changes.
        return t.Data->FieldDef(engine::kStoredFieldDefs, sample::kNotes).Offset();
    }
    static std::uint32_t MemoBlock(enginetest::TTableFiles& t, std::uint32_t n) {
        engine::TRecord* record = t.Data->GetRecord(n);
        // A memo field in the record is a flag byte followed by the 32-bit offset of the memo's
        // first block. With Notes at offset 50, say, the flag is byte 50 and the block offset is
        // bytes 51 to 54.
        const std::uint32_t first = engine::ReadU32(record->GetBuffer() + NotesOffset(t) + 1);
        t.Data->ReleaseRecord(record);
        return first;
    }
    static void SetMemoBlock(enginetest::TTableFiles& t, std::uint32_t n, std::uint32_t offset) {
        ChangeRecord(t, n, [&](engine::TRecord& r) {
            // The flag byte is set along with the offset, so the field counts as filled whatever
            // it held before. The blob file is not touched: the slot's former chain stays there
            // with nothing pointing to it.
            r.GetBuffer()[NotesOffset(t)] = 1;
            engine::WriteU32(r.GetBuffer() + NotesOffset(t) + 1, offset);
        });
    }
    // The blocks of slot n's memo chain, first first.
    static std::vector<std::uint32_t> Chain(enginetest::TTableFiles& t, std::uint32_t n) {
        std::vector<std::uint32_t> chain;
        // A next-block offset of 0 ends the chain. The limit of 1000 blocks ends the walk too if
        // the links form a ring.
        for (std::uint32_t at = MemoBlock(t, n); at != 0 && chain.size() < 1000;) {
            chain.push_back(at);
            engine::TBlock* block = t.Blob->GetBlock(at);
            // Read before the release, since the block must not be used after it.
            at = block->NextBlock();
            t.Blob->ReleaseBlock(block);
        }
        return chain;
    }
    static void ChangeBlock(enginetest::TTableFiles& t, std::uint32_t offset,
                            const std::function<void(engine::TBlock&)>& change) {
        // No modified mark is set here, unlike in ChangeRecord; callers change the block through
        // its own setters and WriteData, and Damage then writes the blocks back with FlushBlocks.
        engine::TBlock* block = t.Blob->GetBlock(offset);
        change(*block);
        t.Blob->ReleaseBlock(block);
    }

    static TSlotValues Values(const std::string& path) { return enginetest::SampleRecordValues(path); }

    // Slot to's ID field (the primary key) set to slot from's.
    static void CopyId(enginetest::TTableFiles& t, std::uint32_t from, std::uint32_t to) {
        // The key is copied into a local and the source record released before the target is
        // taken. Only the data file changes: the primary index still holds the target's old key,
        // which is why the cases that use this expect an entries line for the primary index.
        engine::TRecord* a = t.Data->GetRecord(from);
        std::int32_t key = 0;
        t.Data->GetField(engine::kStoredFieldDefs, sample::kId, a->GetBuffer(), &key);
        t.Data->ReleaseRecord(a);
        ChangeRecord(t, to, [&](engine::TRecord& r) { t.Data->PutField(engine::kStoredFieldDefs, sample::kId, r.GetBuffer(), &key); });
    }
    // Slot to's record ID set to slot from's.
    static void CopyRecordID(enginetest::TTableFiles& t, std::uint32_t from, std::uint32_t to) {
        // The record ID belongs to the record and not to a field. The indexes keep the entries
        // made with the old ID, so the cases that use this expect entries lines for the secondary
        // indexes and the record-ID index, but none for the primary index.
        engine::TRecord* a = t.Data->GetRecord(from);
        const std::int32_t id = a->GetRecordID();
        t.Data->ReleaseRecord(a);
        ChangeRecord(t, to, [&](engine::TRecord& r) { r.SetRecordID(id); });
    }
    // The ID field of slot n.
    static std::int32_t IdOf(const std::string& path, std::uint32_t n) {
        // Opened without the exclusive flag, since nothing is changed. The table is closed when t
        // leaves the scope, so the files are free for the next exclusive opening.
        enginetest::TTableFiles t = enginetest::MakeTableFiles(path, false);
        t.Data->Open();
        engine::TRecord* record = t.Data->GetRecord(n);
        std::int32_t id = 0;
        t.Data->GetField(engine::kStoredFieldDefs, sample::kId, record->GetBuffer(), &id);
        t.Data->ReleaseRecord(record);
        return id;
    }

    static std::int32_t RecordID(const std::string& path, std::uint32_t n) {
        // Reads the ID through the engine, so the table has to be sound enough to open; the tests
        // call it on the intact table or after a repair.
        enginetest::TTableFiles t = enginetest::MakeTableFiles(path, false);
        t.Data->Open();
        engine::TRecord* record = t.Data->GetRecord(n);
        const std::int32_t id = record->GetRecordID();
        t.Data->ReleaseRecord(record);
        return id;
    }
    static std::int32_t LastRecordID(const std::string& path) {
        // Takes the counter straight from the header bytes on disk, without opening the table, so
        // it shows what was stored and not what an open engine object holds.
        const std::vector<std::uint8_t> dat = ReadFileBytes(path + ".DAT");
        engine::TDataHeader header;
        std::memcpy(header.Bytes(), dat.data(), engine::kHeaderSize);
        return header.LastRecordID();
    }

    // The three files' bytes.
    std::vector<std::vector<std::uint8_t>> Files(const std::string& name) const {
        // Compared before and after a refused repair. The tests take the first copy after their
        // own damage, so equality means that the repair wrote nothing, not that the table is
        // intact.
        return {ReadFileBytes(Path(name) + ".DAT"), ReadFileBytes(Path(name) + ".IDX"), ReadFileBytes(Path(name) + ".BLB")};
    }

    // After a repair: sound, the slots not named in the lines as they were, a second run silent.
    void ExpectRepaired(const std::string& path, const TSlotValues& before, const std::vector<std::uint32_t>& changed) {
        // The check and the values come before the second repair, so that they judge the work of
        // the first one alone.
        const std::vector<std::string> problems = enginetest::CheckTable(path);
        EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
        TSlotValues after = Values(path);
        TSlotValues expected = before;
        // A changed slot is dropped from both sides, because the repair may have deleted its
        // record or shortened its memo. What became of it is left to the expected lines; every
        // other slot, deleted ones included by their absence, must match.
        for (const std::uint32_t n : changed) {
            expected.erase(n);
            after.erase(n);
        }
        EXPECT_EQ(after, expected);
        // A correction that did not reach the disk, or that one step undoes after another, would
        // be logged again here.
        EXPECT_EQ(Repair(path).Lines, std::vector<std::string>{}) << "the second repair";
    }

    std::string folder_;
};

std::string Line(const char* start, std::uint32_t n, const char* outcome = "error fixed") {
    // For n = 5 and the default outcome the line ends in "5, error fixed".
    return std::string(start) + std::to_string(n) + ", " + outcome;
}

// The line of a live record deleted for repeating the primary key (the sample table's ID) that
// another record keeps.
std::string TwinLine(std::uint32_t n, std::int32_t id, std::uint32_t keeper) {
    // For slot 5 that repeats the key of slot 2 the line ends in "5, error fixed but physical
    // record deleted - primary key ID=", the key, and " kept by physical record # 2".
    return Line(supervisor::repair::kRecordKeysLine, n, "error fixed but physical record deleted") + " - primary key ID=" +
           std::to_string(id) + " kept by physical record # " + std::to_string(keeper);
}

// Damage to one byte of a file: XORed with mask.
std::function<void(TableRepairTest&, const std::string&)> FlipByte(const char* extension, std::size_t at, std::uint8_t mask) {
    // Captures by value, because the returned function runs long after the arguments are gone.
    return [=](TableRepairTest&, const std::string& path) {
        std::vector<std::uint8_t> bytes = ReadFileBytes(path + extension);
        // XOR means that the result depends on the byte already there. The secondary index count
        // is 2, so mask 0x02 makes it 0, and mask 0x02 ^ 31 makes it 31. The field count is 5, so
        // mask 0x01 makes it 4. at() raises if the place lies outside the file.
        bytes.at(at) ^= mask;
        enginetest::WriteFileBytes(path + extension, bytes.data(), bytes.size());
    };
}

// The place of byte at of field fieldNo's definition in the data file.
std::size_t DefinitionByte(std::uint16_t fieldNo, std::size_t at) { return engine::RecordsOffset(fieldNo - 1u) + at; }

// The line of an index whose entries the check found not matching the records before the rebuild.
std::string Entries(const std::string& index) { return supervisor::repair::kIndexEntriesLine + index + supervisor::repair::kIndexRebuiltOutcome; }

// Slots of the sample table (120 records): every seventh slot is deleted; every eighth has a
// memo, of several blocks at slots 24, 48, ...
constexpr std::uint32_t kLiveA = 2;
// Neither 2 nor 5 is a multiple of 7 or 8, so both slots are live and have no memo; damage to
// their keys or record IDs involves no blob.
constexpr std::uint32_t kLiveB = 5;
constexpr std::uint32_t kMemoShort = 8;
// A second slot with a memo of its own, needed where one record is made to point at the block of
// another.
constexpr std::uint32_t kMemoShort2 = 16;
// A multiple of 24 that is not a multiple of 7, so the record is live and its chain is long enough
// to have a first, a middle and a last block.
constexpr std::uint32_t kMemoLong = 24;

TEST_F(TableRepairTest, ACleanTableLogsNothingAndReportsEverySlot) {
    enginetest::BuildSampleTable(Path("Clean"), 120);
    const TSlotValues before = Values(Path("Clean"));
    const std::int32_t last = LastRecordID(Path("Clean"));
    const TRepairRun run = Repair(Path("Clean"));
    EXPECT_EQ(run.Lines, std::vector<std::string>{});
    // Deleted slots are reported too, so the count is that of slots and not of records.
    ASSERT_EQ(run.Progress.size(), 140u);  // 120 live and 20 deleted slots
    EXPECT_EQ(run.Progress.front(), (std::pair<std::int32_t, std::uint16_t>{1, 0}));
    // Element 69 is the report for slot 70, and 70 of 140 slots is 50 percent. Slot 1 would be 0.7
    // percent and is reported as 0, so the percentage is rounded down there.
    EXPECT_EQ(run.Progress[69], (std::pair<std::int32_t, std::uint16_t>{70, 50}));
    EXPECT_EQ(run.Progress.back(), (std::pair<std::int32_t, std::uint16_t>{140, 100}));
    EXPECT_EQ(LastRecordID(Path("Clean")), last);
    ExpectRepaired(Path("Clean"), before, {});
}

TEST_F(TableRepairTest, AnEmptyTableGetsNoProgressAndKeepsItsCounter) {
    enginetest::BuildSampleTable(Path("Empty"), 0);
    // Records once inserted and deleted again leave the counter above 0.
    const std::int32_t last = LastRecordID(Path("Empty"));
    // Adds 2048 zero bytes behind the 4096-byte index header. The repair is expected to cut them
    // off without a line, as the size check below shows.
    std::filesystem::resize_file(Path("Empty.IDX"), 4096 + 2048);
    const TRepairRun run = Repair(Path("Empty"));
    EXPECT_EQ(run.Lines, std::vector<std::string>{});
    // Progress is reported by slot, and a table without slots has none to report.
    EXPECT_TRUE(run.Progress.empty());
    EXPECT_EQ(LastRecordID(Path("Empty")), last);
    EXPECT_EQ(std::filesystem::file_size(Path("Empty.IDX")), 4096u);
    ExpectRepaired(Path("Empty"), {}, {});
}

// A table whose every record was deleted keeps a record-ID entry for each deleted slot: the check
// sees them although the header counts no live record, so the table is sound (a backup of it
// restores) and a repair logs nothing.
TEST_F(TableRepairTest, ATableWhoseEveryRecordWasDeletedIsSound) {
    enginetest::BuildSampleTable(Path("Deleted"), 12);
    Damage(Path("Deleted"), [](enginetest::TTableFiles& t) {
        // Slots that are deleted already are skipped, since DeleteRecord is meant for a live
        // current record. The first GetRecord only reads the status and is released at once; the
        // record is then taken again to become the current one.
        for (std::uint32_t n = 1; n <= t.Data->GetSlotCount(); ++n) {
            engine::TRecord* record = t.Data->GetRecord(n);
            const bool live = record->GetStatus() == engine::kRecordLive;
            t.Data->ReleaseRecord(record);
            if (!live) continue;
            t.Data->SetCurrentRecord(t.Data->GetRecord(n));
            t.Data->DeleteRecord();
        }
    });
    // Values lists live slots only, so an empty map proves that the loop deleted them all before
    // the repair is tried.
    ASSERT_EQ(Values(Path("Deleted")), TSlotValues{});
    // An empty string is the answer for a sound table; otherwise the text would say what is wrong.
    EXPECT_EQ(supervisor::repair::CheckTableFile(Path("Deleted.DAT")), "");
    EXPECT_EQ(Repair(Path("Deleted")).Lines, std::vector<std::string>{});
    ExpectRepaired(Path("Deleted"), {}, {});
}

// One damage per case: the lines it gives and the slots whose values may change.
struct TDamageCase {
    const char* Name;
    // Gets the path of a fresh copy without extension and may change it through the engine or byte
    // by byte.
    std::function<void(TableRepairTest&, const std::string& path)> Damage;
    // A function and not a list, because some lines contain values that can be read only from the
    // Pristine table, and the cases are set up before that table is built. It is called after the
    // repair.
    std::function<std::vector<std::string>()> Lines;
    // Slots left out of the comparison of values. An empty list is the stronger claim: every
    // record keeps its fields and memo even though something was corrected.
    std::vector<std::uint32_t> Changed;
};

TEST_F(TableRepairTest, EachDamageGivesItsLinesAndASoundTable) {
    // Turns a change made through the engine's objects into a case's Damage function. The change
    // is captured by value, so it lives as long as the case does.
    auto damage = [](const std::function<void(enginetest::TTableFiles&)>& d) {
        return [d](TableRepairTest&, const std::string& path) { Damage(path, d); };
    };
    // For lines known from the start: wraps a fixed list in the function form that the cases need.
    auto lines = [](std::vector<std::string> l) { return [l] { return l; }; };
    const std::vector<TDamageCase> cases = {
        {"trailing bytes of a partial record",
         [](TableRepairTest&, const std::string& path) {
             // Five bytes are less than one 65-byte record, so they add no slot and can only be a
             // remainder.
             std::filesystem::resize_file(path + ".DAT", std::filesystem::file_size(path + ".DAT") + 5);
         },
         lines({"Physical records not aligned on even record size boundaries, error fixed"}), {}},
        {"a later record damaged to repeat an earlier one's primary key: the later goes",
         damage([](enginetest::TTableFiles& t) { CopyId(t, kLiveA, kLiveB); }),
         [this] { return std::vector<std::string>{Entries("primary index"), TwinLine(kLiveB, IdOf(Path("Pristine"), kLiveA), kLiveA)}; },
         {kLiveB}},
        {"an earlier record damaged to repeat a later one's primary key: the earlier goes, the untouched later stays",
         damage([](enginetest::TTableFiles& t) { CopyId(t, kLiveB, kLiveA); }),
         [this] { return std::vector<std::string>{Entries("primary index"), TwinLine(kLiveA, IdOf(Path("Pristine"), kLiveB), kLiveB)}; },
         {kLiveA}},
        {"a live record repeating an earlier record ID takes back its own",
         damage([](enginetest::TTableFiles& t) { CopyRecordID(t, kLiveA, kLiveB); }),
         lines({Entries("secondary index ByName"), Entries("secondary index ByDay"), Entries("index Sys Deleted"),
                Line(supervisor::repair::kRecordIdLine, kLiveB)}),
         {}},
        {"an earlier live record repeating a later record ID takes back its own",
         damage([](enginetest::TTableFiles& t) { CopyRecordID(t, kLiveB, kLiveA); }),
         lines({Entries("secondary index ByName"), Entries("secondary index ByDay"), Entries("index Sys Deleted"),
                Line(supervisor::repair::kRecordIdLine, kLiveA)}),
         {}},
        {"record ID 0 gets a new ID",
         damage([](enginetest::TTableFiles& t) { ChangeRecord(t, kLiveB, [](engine::TRecord& r) { r.SetRecordID(0); }); }),
         lines({Entries("secondary index ByName"), Entries("secondary index ByDay"), Entries("index Sys Deleted"),
                Line(supervisor::repair::kRecordIdLine, kLiveB)}),
         {}},
        {"a memo whose first block is another record's",
         damage([](enginetest::TTableFiles& t) { SetMemoBlock(t, kMemoShort2, MemoBlock(t, kMemoShort)); }),
         lines({Line(supervisor::repair::kBlobOffsetLine, kMemoShort2)}), {kMemoShort2}},
        {"a memo pointer past the blob file's end",
         damage([](enginetest::TTableFiles& t) { SetMemoBlock(t, kMemoShort, 0x10000000); }),
         lines({Line(supervisor::repair::kBlobOffsetLine, kMemoShort)}), {kMemoShort}},
        {"a memo pointer off the block grid",
         damage([](enginetest::TTableFiles& t) { SetMemoBlock(t, kMemoShort, MemoBlock(t, kMemoShort) + 3); }),
         lines({Line(supervisor::repair::kBlobOffsetLine, kMemoShort)}), {kMemoShort}},
        {"a chain whose last block links back to its first",
         damage([](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> chain = Chain(t, kMemoLong);
             // With at least three blocks, the first, a middle and the last block are different
             // ones, as the chain cases need.
             ASSERT_GE(chain.size(), 3u);
             // By the time the link leads back, each block has been passed once. Cutting the chain
             // there loses nothing, so slot 24 is not among the changed ones.
             ChangeBlock(t, chain.back(), [&](engine::TBlock& b) { b.SetNextBlock(chain.front()); });
         }),
         lines({Line(engine::kRecursiveBlockLine, kMemoLong)}), {}},
        {"a chain link past the file's end",
         damage([](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> chain = Chain(t, kMemoLong);
             // The end offset is the first place behind the last block, so it is the lowest offset
             // that is too high. The chain is cut after its second block, and the stored total
             // length then no longer fits: hence one line for the link and one for the length.
             ChangeBlock(t, chain[1], [&](engine::TBlock& b) { b.SetNextBlock(t.Blob->GetEndOffset()); });
         }),
         lines({Line(engine::kInvalidBlockLine, kMemoLong), Line(supervisor::repair::kBlobLengthLine, kMemoLong)}), {kMemoLong}},
        {"a negative chain link",
         damage([](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> chain = Chain(t, kMemoLong);
             // 0xFFFFFF00 read as a signed number is -256. It hits the first block's link, so only
             // the first block's text can remain.
             ChangeBlock(t, chain[0], [&](engine::TBlock& b) { b.SetNextBlock(0xFFFFFF00u); });
         }),
         lines({Line(engine::kInvalidBlockLine, kMemoLong), Line(supervisor::repair::kBlobLengthLine, kMemoLong)}), {kMemoLong}},
        {"a chain link into another record's memo",
         damage([](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> chain = Chain(t, kMemoLong);
             // The block is valid but belongs to slot 8. Only slot 24 is listed as changed, so the
             // case also requires that slot 8 keeps its memo.
             ChangeBlock(t, chain[1], [&](engine::TBlock& b) { b.SetNextBlock(MemoBlock(t, kMemoShort)); });
         }),
         lines({Line(engine::kInvalidBlockLine, kMemoLong), Line(supervisor::repair::kBlobLengthLine, kMemoLong)}), {kMemoLong}},
        {"a middle block's byte count lowered, the value's length vouching for a full block",
         damage([](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> chain = Chain(t, kMemoLong);
             ASSERT_GE(chain.size(), 3u);
             ChangeBlock(t, chain[1], [](engine::TBlock& b) {
                 // Copied out first, because WriteData gets the block's own bytes back as its
                 // source. The text stays the same; what changes is the count, which now says 60
                 // although the block's remaining bytes are still there.
                 const std::vector<std::uint8_t> bytes(b.Data(), b.Data() + 60);
                 b.WriteData(0, 60, bytes.data());
             });
         }),
         lines({Line(supervisor::repair::kBlobLengthLine, kMemoLong)}), {}},
        {"a middle block's byte count lowered and the length changed: cut where a reader stops",
         damage([](enginetest::TTableFiles& t) {
             const std::vector<std::uint32_t> chain = Chain(t, kMemoLong);
             ASSERT_GE(chain.size(), 3u);
             ChangeBlock(t, chain[1], [](engine::TBlock& b) {
                 const std::vector<std::uint8_t> bytes(b.Data(), b.Data() + 60);
                 b.WriteData(0, 60, bytes.data());
             });
             // The total is now one more than the blocks held, so it no longer confirms that the
             // middle block was full. Its count of 60 is then believed and the memo ends there,
             // which is why slot 24 is listed as changed here and not in the case before.
             ChangeBlock(t, chain[0], [](engine::TBlock& b) { b.SetBlobSize(b.TotalLength() + 1); });
         }),
         lines({Line(supervisor::repair::kBlobLengthLine, kMemoLong)}), {kMemoLong}},
        {"a flipped bit of the BLOB block size in the data header, the BLOB file intact",
         FlipByte(".DAT", 4, 0x40), lines({supervisor::repair::kBlobBlockSizeLine}), {}},
        {"a BLOB block size below the least a table may have, the BLOB file intact",
         FlipByte(".DAT", 4, 0x90), lines({supervisor::repair::kBlobBlockSizeLine}), {}},
        {"a string field's type hit into a type of another size: the stored sizes and offsets keep the layout",
         FlipByte(".DAT", DefinitionByte(sample::kName, 84), 0x04),
         lines({"Invalid field type for field Name in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"a date field's type hit into no type",
         FlipByte(".DAT", DefinitionByte(sample::kDay, 84), 0x10),
         lines({"Invalid field type for field Day in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"a date field's type hit into the BLOB type, of the same size",
         FlipByte(".DAT", DefinitionByte(sample::kDay, 84), 0x01),
         lines({"Invalid field type for field Day in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"a memo field's type hit into a date, of the same size",
         FlipByte(".DAT", DefinitionByte(sample::kNotes, 84), 0x01),
         lines({"Invalid field type for field Notes in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"a string field's declared size hit",
         FlipByte(".DAT", DefinitionByte(sample::kName, 86), 0x10),
         lines({"Invalid field size for field Name in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"a stored field marked not stored",
         FlipByte(".DAT", DefinitionByte(sample::kDay, 247), 0x01),
         lines({"Invalid not-stored flag for field Day in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"an integer field given the record-ID subtype",
         FlipByte(".DAT", DefinitionByte(sample::kId, 85), 29),
         lines({"Invalid field type for field ID in data file header, error fixed", supervisor::repair::kRecordLayoutKeptLine,
                Entries("primary index")}),
         {}},
        {"the field count lowered by one: the last definition is found again",
         FlipByte(".DAT", 23, 0x01),
         lines({supervisor::repair::kFieldCountLine, supervisor::repair::kRecordLayoutKeptLine}), {}},
        {"the count of secondary indexes set to 0: the definitions behind it count again",
         FlipByte(".IDX", engine::kHdrSecondaryCount, 0x02), lines({supervisor::repair::kIndexCountLine}), {}},
        {"the count of secondary indexes raised to 31: the empty definitions behind the last are left out",
         FlipByte(".IDX", engine::kHdrSecondaryCount, 0x02 ^ 31), lines({supervisor::repair::kIndexCountLine, supervisor::repair::kIndexFileRebuiltLine}),
         {}},
        {"a wrong total length",
         damage([](enginetest::TTableFiles& t) {
             // The chain and the byte counts are intact and add up to the true length, so the
             // stored total is the part that gives way, and the memo keeps its text.
             ChangeBlock(t, MemoBlock(t, kMemoShort), [](engine::TBlock& b) { b.SetBlobSize(b.TotalLength() + 1); });
         }),
         lines({Line(supervisor::repair::kBlobLengthLine, kMemoShort)}), {}},
        {"a total length of 0 on the first block",
         damage([](enginetest::TTableFiles& t) {
             // The text is still complete in the chain; a total of 0 must not be taken for an
             // empty memo.
             ChangeBlock(t, MemoBlock(t, kMemoLong), [](engine::TBlock& b) { b.SetBlobSize(0); });
         }),
         lines({Line(supervisor::repair::kBlobLengthLine, kMemoLong)}), {}},
        {"the record-ID index's descriptor overwritten: rebuilt as a new table's",
         [](TableRepairTest&, const std::string& path) {
             // 242 key fields, a foreign name, flags and page offsets off the grid.
             std::vector<std::uint8_t> idx = ReadFileBytes(path + ".IDX");
             std::uint8_t* d = engine::DescriptorBytes(idx.data(), engine::kRecordIdIndex);
             // Gives bytes that differ from place to place, 0xA5 for i = 0 and 0x80 for i = 1, so
             // the descriptor looks neither empty nor evenly filled. The next line then sets the
             // field count to a chosen value.
             for (std::size_t i = 0; i < engine::kDescriptorSize; ++i) d[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
             d[engine::kDescFieldCount] = 242;
             enginetest::WriteFileBytes(path + ".IDX", idx.data(), idx.size());
         },
         lines({supervisor::repair::kRecordIdIndexLine, supervisor::repair::kIndexFileRebuiltLine}), {}},
        {"a descriptor past the index count that reads as a definition: cleared",
         [](TableRepairTest&, const std::string& path) {
             // The index count stays 2; descriptor 30 names field 1 with a fitting key size, so
             // the engine would keep keys for it.
             std::vector<std::uint8_t> idx = ReadFileBytes(path + ".IDX");
             std::uint8_t* d = engine::DescriptorBytes(idx.data(), 30);
             // Key size 9 fits an index on ID that is not unique: a flag byte, the 4-byte integer
             // and 4 bytes of record ID behind it.
             engine::WriteU16(d + engine::kDescKeySize, 9);
             d[engine::kDescFieldCount] = 1;
             engine::WriteU16(d + engine::kDescFieldNumbers, sample::kId);
             enginetest::WriteFileBytes(path + ".IDX", idx.data(), idx.size());
         },
         lines({supervisor::repair::kStrayDescriptorsLine}), {}},
        {"a version byte of each file",
         [](TableRepairTest&, const std::string& path) {
             for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
                 std::vector<std::uint8_t> bytes = ReadFileBytes(path + extension);
                 // Byte 8 holds the version in all three files, so one loop serves them. The lines
                 // come in the order data, index, blob.
                 bytes[8] = 2;
                 enginetest::WriteFileBytes(path + extension, bytes.data(), bytes.size());
             }
         },
         lines({supervisor::repair::kDataVersionLine, supervisor::repair::kIndexVersionLine, supervisor::repair::kBlobVersionLine}), {}},
        {"a damaged index page",
         [](TableRepairTest&, const std::string& path) {
             // The root page of the second secondary index: the opening reads the primary index only.
             std::vector<std::uint8_t> idx = ReadFileBytes(path + ".IDX");
             // Descriptor 2 is ByDay. The root page's place is read from the descriptor, since it
             // depends on how the index was built.
             const std::uint32_t root = engine::ReadU32(engine::DescriptorBytes(idx.data(), 2) + engine::kDescRootOffset);
             std::fill(idx.begin() + root, idx.begin() + root + 2048, std::uint8_t{0xA5});
             enginetest::WriteFileBytes(path + ".IDX", idx.data(), idx.size());
         },
         lines({supervisor::repair::kIndexPagesLine + std::string("secondary index ByDay") + supervisor::repair::kIndexRebuiltOutcome}), {}},
        {"a field's size and the BLOB file's end",
         [](TableRepairTest&, const std::string& path) {
             std::vector<std::uint8_t> dat = ReadFileBytes(path + ".DAT");
             // Changes one byte of Name's definition while the field offsets and the record size
             // stay as they were. The case combines it with blob damage to show that both are
             // corrected in one run, the data header first.
             dat[engine::RecordsOffset(sample::kName - 1u) + 88] ^= 0x40;
             enginetest::WriteFileBytes(path + ".DAT", dat.data(), dat.size());
             std::vector<std::uint8_t> blb = ReadFileBytes(path + ".BLB");
             // The end stored in the blob header is moved 512 bytes on while the file keeps its
             // length, so header and file disagree.
             engine::WriteU32(blb.data() + 13, engine::ReadU32(blb.data() + 13) + 512);
             enginetest::WriteFileBytes(path + ".BLB", blb.data(), blb.size());
         },
         lines({"Invalid field size for field Name in data file header, error fixed", supervisor::repair::kBlobEndLine}), {}},
        {"a record-ID counter below the IDs handed out",
         [](TableRepairTest&, const std::string& path) {
             std::vector<std::uint8_t> dat = ReadFileBytes(path + ".DAT");
             // Bytes 17 to 20 of the data header hold the record-ID counter. With 3 in it, the
             // next insertions would hand out IDs that live records already have.
             engine::WriteU32(dat.data() + 17, 3);
             enginetest::WriteFileBytes(path + ".DAT", dat.data(), dat.size());
         },
         lines({supervisor::repair::kRecordIdCounterLine}), {}},
    };
    // Built only now, after the cases are set up; functions in the cases that read Pristine run
    // later, in the loop.
    enginetest::BuildSampleTable(Path("Pristine"), 120);
    const TSlotValues before = Values(Path("Pristine"));
    for (const TDamageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from fresh copies of all three files, so neither damage nor repairs
        // carry over. Pristine itself is never damaged, and the values read from it once hold for
        // every case.
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        c.Damage(*this, Path("Case"));
        const TRepairRun run = Repair(Path("Case"));
        // The whole list is compared, so a missing line, an extra one or a different order fails
        // the case.
        EXPECT_EQ(run.Lines, c.Lines());
        ExpectRepaired(Path("Case"), before, c.Changed);
    }
}

// A count of secondary indexes lowered by damage hides definitions that still stand whole behind
// it: the repair counts them again and rebuilds their pages, instead of clearing them as strays.
TEST_F(TableRepairTest, SecondaryIndexesACountLoweredByDamageHidesAreKept) {
    enginetest::BuildSampleTable(Path("Pristine"), 120);
    const TSlotValues before = Values(Path("Pristine"));
    // With 0 both secondary definitions are hidden; with 1 only ByDay is, and ByName must not be
    // disturbed.
    for (const std::uint8_t count : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(count));
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        std::vector<std::uint8_t> idx = ReadFileBytes(Path("Case") + ".IDX");
        // Makes sure that the constant really points at the count and that the count is 2, so that
        // both values tried are too low.
        ASSERT_EQ(idx.at(engine::kHdrSecondaryCount), 2);
        idx[engine::kHdrSecondaryCount] = count;
        enginetest::WriteFileBytes(Path("Case") + ".IDX", idx.data(), idx.size());

        // One line covers the whole correction: the indexes that came back get no further line of
        // their own for their pages.
        EXPECT_EQ(Repair(Path("Case")).Lines, std::vector<std::string>{supervisor::repair::kIndexCountLine});
        ExpectRepaired(Path("Case"), before, {});
        // A sound table could also be one that lost its indexes, so the definitions themselves are
        // read back: number, names, the case flag of ByName and the key field of ByDay.
        enginetest::TTableFiles t = enginetest::MakeTableFiles(Path("Case"), false);
        t.Data->Open();
        ASSERT_EQ(t.Index->GetIndexCount(), 2);
        engine::TIndexDef definition;
        ASSERT_TRUE(t.Index->GetIndexDef(1, definition));
        EXPECT_EQ(definition.Name, "ByName");
        EXPECT_TRUE(definition.CaseInsensitive);
        ASSERT_TRUE(t.Index->GetIndexDef(2, definition));
        EXPECT_EQ(definition.Name, "ByDay");
        EXPECT_EQ(definition.FieldNumbers[0], sample::kDay);
    }
}

// The sample table's fields with a sixth, "Counter", that shows the record ID, and a unique index
// "ByCounter" on it; 60 live records of 70 slots, every seventh deleted, no memos.
constexpr std::uint16_t kCounter = 6;
// The primary index is 0, ByName 1 and ByDay 2, so the added index gets the next number.
constexpr int kByCounter = 3;

void BuildCounterTable(const std::string& path) {
    engine::TTableDefinition def = enginetest::SampleDefinition();
    engine::TFieldDef counter;
    counter.SetName("Counter");
    counter.SetFieldType(engine::FieldType::Integer);
    // This subtype is what ties the field to the record ID. The loop below therefore puts no value
    // into Counter.
    counter.SetSubType(engine::FieldSubType::AutoIncrement);
    counter.SetFieldNo(kCounter);
    def.Fields.push_back(counter);
    engine::TIndexDef byCounter;
    byCounter.Name = "ByCounter";
    byCounter.Unique = true;
    byCounter.FieldNumbers[0] = kCounter;
    def.Indexes.push_back(byCounter);
    // Has to follow the index added above, or the definition would still state the sample's last
    // number.
    def.LastIndexNumber = kByCounter;
    enginetest::TTableFiles t = enginetest::MakeTableFiles(path, true);
    t.Data->CreateTable(def);
    t.Data->Open();
    std::vector<std::uint8_t> buffer(t.Data->GetRecordSize());
    std::vector<std::uint32_t> slots;
    for (std::int32_t i = 1; i <= 70; ++i) {
        t.Data->InitRecord(buffer.data());
        const std::int32_t id = i * 3;
        // As large as the largest field value, with zeros behind the text, because PutField gets
        // only a pointer and no length.
        char name[engine::kMaxFieldValueSize] = "Name";
        // The names run from B to Z, then A, and repeat after 26 records, so keys that differ only
        // by their record occur in ByName. The IDs 3, 6, ... 210 and the counters do not repeat.
        name[4] = static_cast<char>('A' + i % 26);
        t.Data->PutField(engine::kStoredFieldDefs, sample::kId, buffer.data(), &id);
        t.Data->PutField(engine::kStoredFieldDefs, sample::kName, buffer.data(), name);
        t.Data->InsertRecord(buffer.data());
        // InsertRecord leaves the new record as the current one, so its slot number can be noted
        // for the deletions.
        slots.push_back(t.Data->CurrentRecord()->RecordNo());
    }
    // k runs 6, 13, ... 69, which is ten records, the 7th, 14th and so on up to the 70th; 60 stay
    // live.
    for (std::size_t k = 6; k < slots.size(); k += 7) {
        t.Data->SetCurrentRecord(t.Data->GetRecord(slots[k]));
        t.Data->DeleteRecord();
    }
    // The last deleted record is still the current one and is let go before everything is written.
    t.Data->SetCurrentRecord(nullptr);
    t.Data->FlushAll(false);
    t.Data->Close();
}

TEST_F(TableRepairTest, ARecordIDFieldWithAUniqueIndexOnIt) {
    BuildCounterTable(Path("Counter"));
    const TSlotValues before = Values(Path("Counter"));
    ASSERT_EQ(before.size(), 60u);
    // The table is built here and not by the shared sample builder, so it has to be sound before
    // any finding can be put down to the damage.
    ASSERT_TRUE(enginetest::CheckTable(Path("Counter")).empty());
    // Changes the descriptor of ByCounter on disk and nothing else in the index file; the pages
    // keep the keys as they were built.
    auto patchDescriptor = [](const std::string& path, const std::function<void(std::uint8_t*)>& patch) {
        std::vector<std::uint8_t> idx = ReadFileBytes(path + ".IDX");
        patch(engine::DescriptorBytes(idx.data(), kByCounter));
        enginetest::WriteFileBytes(path + ".IDX", idx.data(), idx.size());
    };
    // The unique index's keys are flag byte and value, without a record ID after them.
    const std::uint16_t keySize = 5;
    const std::vector<TDamageCase> cases = {
        {"clean", [](TableRepairTest&, const std::string&) {}, [] { return std::vector<std::string>{}; }, {}},
        {"two live records with one record ID: the second, repeating the first's counter too, takes back its own",
         [](TableRepairTest&, const std::string& path) {
             Damage(path, [](enginetest::TTableFiles& t) { CopyRecordID(t, kLiveA, kLiveB); });
         },
         [] {
             return std::vector<std::string>{Entries("secondary index ByName"), Entries("secondary index ByDay"),
                                             Entries("secondary index ByCounter"), Entries("index Sys Deleted"),
                                             Line(supervisor::repair::kRecordIdLine, kLiveB)};
         },
         {}},
        {"record ID 0: a new ID, and the counter's key with it",
         [](TableRepairTest&, const std::string& path) {
             Damage(path, [](enginetest::TTableFiles& t) { ChangeRecord(t, kLiveB, [](engine::TRecord& r) { r.SetRecordID(0); }); });
         },
         [] {
             return std::vector<std::string>{Entries("secondary index ByName"), Entries("secondary index ByDay"),
                                             Entries("secondary index ByCounter"), Entries("index Sys Deleted"),
                                             Line(supervisor::repair::kRecordIdLine, kLiveB)};
         },
         {}},
        {"the unique index's key size with a record ID counted in",
         [&](TableRepairTest&, const std::string& path) {
             // 5 + 4 = 9 is the size that the index would have if it were not unique. The
             // corrected size no longer fits the pages, so a second line reports that they were
             // rebuilt.
             patchDescriptor(path, [&](std::uint8_t* d) { engine::WriteU16(d + engine::kDescKeySize, keySize + 4); });
         },
         [] {
             return std::vector<std::string>{"Invalid key size of 9 for secondary index ByCounter, error fixed",
                                             supervisor::repair::kIndexPagesLine + std::string("secondary index ByCounter") +
                                                 supervisor::repair::kIndexRebuiltOutcome};
         },
         {}},
        {"the counter field's offset: it always reads the record ID",
         [](TableRepairTest&, const std::string& path) {
             std::vector<std::uint8_t> dat = ReadFileBytes(path + ".DAT");
             engine::TFieldDef def;
             const std::size_t at = engine::RecordsOffset(kCounter - 1u);
             // The definition is lifted out of the file into an engine object, changed through its
             // setter and put back at the same place, so no byte but the offset's is meant to
             // differ.
             std::memcpy(def.Bytes(), dat.data() + at, engine::kFieldDefSize);
             def.SetOffset(40);
             std::memcpy(dat.data() + at, def.Bytes(), engine::kFieldDefSize);
             enginetest::WriteFileBytes(path + ".DAT", dat.data(), dat.size());
         },
         [] { return std::vector<std::string>{"Invalid field offset for field Counter in data file header, error fixed"}; }, {}},
        {"the counter field's offset and the name's type hit: the counter stays the record-ID field",
         [](TableRepairTest&, const std::string& path) {
             std::vector<std::uint8_t> dat = ReadFileBytes(path + ".DAT");
             // The second byte of the 16-bit offset: flipping bit 0x40 there moves the offset by
             // 16,384, far outside the record.
             dat[DefinitionByte(kCounter, engine::FieldDefLayout::Offset + 1)] ^= 0x40;
             // With a field type in doubt as well, the layout has to be worked out from the other
             // sizes and offsets. The wrong offset of Counter must not be taken as part of it,
             // since that field has no place of its own in the record.
             dat[DefinitionByte(sample::kName, engine::FieldDefLayout::Type)] ^= 0x10;
             enginetest::WriteFileBytes(path + ".DAT", dat.data(), dat.size());
         },
         [] {
             return std::vector<std::string>{"Invalid field type for field Name in data file header, error fixed",
                                             supervisor::repair::kRecordLayoutKeptLine,
                                             "Invalid field offset for field Counter in data file header, error fixed"};
         },
         {}},
        {"the name's physical size and the day's type hit: the name keeps the room the offsets leave it",
         [](TableRepairTest&, const std::string& path) {
             std::vector<std::uint8_t> dat = ReadFileBytes(path + ".DAT");
             // Here two neighbouring definitions are hit, one in its size and the other in its
             // type. The offsets are intact, and the distance from Name's offset to Day's still
             // gives the room that Name takes.
             dat[DefinitionByte(sample::kName, engine::FieldDefLayout::PhysicalSize)] ^= 0x80;
             dat[DefinitionByte(sample::kDay, engine::FieldDefLayout::Type)] ^= 0x10;
             enginetest::WriteFileBytes(path + ".DAT", dat.data(), dat.size());
         },
         [] {
             return std::vector<std::string>{"Invalid field type for field Day in data file header, error fixed",
                                             supervisor::repair::kRecordLayoutKeptLine,
                                             "Invalid field size for field Name in data file header, error fixed"};
         },
         {}},
    };
    for (const TDamageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Counter") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        c.Damage(*this, Path("Case"));
        const TRepairRun run = Repair(Path("Case"));
        EXPECT_EQ(run.Lines, c.Lines());
        ExpectRepaired(Path("Case"), before, c.Changed);
    }

    // The counter's key field names no field, and nothing tells which field it stood for (the
    // table has no template, and more than one field fits the key). The line is logged, and
    // nothing is changed.
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        std::filesystem::copy_file(Path("Counter") + extension, Path("Case") + extension,
                                   std::filesystem::copy_options::overwrite_existing);
    // The table has six fields, so 7 is the first number that names none.
    patchDescriptor(Path("Case"), [](std::uint8_t* d) { engine::WriteU16(d + engine::kDescFieldNumbers, 7); });
    // Taken after the descriptor was patched, so the comparison at the end is with the damaged
    // files.
    const auto files = Files("Case");
    std::vector<std::string> lines;
    EXPECT_EQ(ErrorCode([&] {
                  // The handler that Repair installs fills a list that is lost with the exception,
                  // so the line is caught in a list out here.
                  Repair(Path("Case"), [&](engine::TDataFile& file) {
                      file.OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
                  });
              }),
              engine::kErrInvalidIndexField);
    EXPECT_EQ(lines, std::vector<std::string>{"Invalid field number 7 in secondary index ByCounter, error not fixed"});
    EXPECT_EQ(Files("Case"), files);
}

TEST_F(TableRepairTest, AUniqueFlagTheRecordsNeverHeldCostsTheFlagNotTheRecords) {
    // The index definitions live only in the index file: a unique flag set by damage reads as a
    // sound definition. Of 120 records, the names repeat (12 names) and the days do not.
    enginetest::BuildSampleTable(Path("Pristine"), 120);
    const TSlotValues before = Values(Path("Pristine"));
    constexpr int kByName = 1;
    constexpr int kByDay = 2;
    const struct {
        const char* Name;
        std::vector<int> Flagged;
        std::vector<std::string> Lines;
        // The flags expected after the repair, not the ones set by the damage; where ByName was
        // flagged the two differ.
        bool ByNameUnique, ByDayUnique;
    } cases[] = {
        {"names repeat: ByName loses the flag again",
         {kByName},
         {"Invalid key size of 36 for secondary index ByName, error fixed", Entries("secondary index ByName"),
          "Duplicate keys in unique secondary index ByName, error fixed - index made non-unique, no record deleted"},
         false, false},
        {"days do not repeat: ByDay keeps the flag",
         {kByDay},
         {"Invalid key size of 9 for secondary index ByDay, error fixed", Entries("secondary index ByDay")},
         false, true},
        {"both flagged: only ByName loses it",
         {kByName, kByDay},
         {"Invalid key size of 36 for secondary index ByName, error fixed",
          "Invalid key size of 9 for secondary index ByDay, error fixed", Entries("secondary index ByName"),
          Entries("secondary index ByDay"),
          "Duplicate keys in unique secondary index ByName, error fixed - index made non-unique, no record deleted"},
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        std::vector<std::uint8_t> idx = ReadFileBytes(Path("Case.IDX"));
        // Only the flag is set and the key size stays. A unique key has no record number behind
        // it, so 36 no longer fits ByName (32) and 9 no longer fits ByDay (5). That explains the
        // key size lines, which quote the stored size and not the right one.
        for (const int k : c.Flagged) engine::DescriptorBytes(idx.data(), k)[engine::kDescUnique] = 1;
        enginetest::WriteFileBytes(Path("Case.IDX"), idx.data(), idx.size());
        EXPECT_EQ(Repair(Path("Case")).Lines, c.Lines);
        // No slot is excused, so losing even one record to a flag that damage has set would fail
        // here.
        ExpectRepaired(Path("Case"), before, {});
        enginetest::TTableFiles t = enginetest::MakeTableFiles(Path("Case"), false);
        t.Data->Open();
        // Read from the reopened index file, which shows that the flag and the matching key size
        // were both stored.
        const engine::TIndexFile& index = t.Index->File();
        EXPECT_EQ(index.GetUnique(kByName), c.ByNameUnique);
        EXPECT_EQ(index.GetUnique(kByDay), c.ByDayUnique);
        // A key that is not unique carries the record number behind the field's bytes.
        EXPECT_EQ(index.GetDescriptor(kByName).KeySize, c.ByNameUnique ? 32 : 36);
        // 5 is the flag byte and the 4-byte date; the 4 bytes more of an index that is not unique
        // give 9.
        EXPECT_EQ(index.GetDescriptor(kByDay).KeySize, c.ByDayUnique ? 5 : 9);
        t.Data->Close();
    }
}

// A record whose ID was lost takes back the ID the old record-ID index held for its slot; with
// the index file's pages gone, the next ID above every ID seen.
TEST_F(TableRepairTest, RecordIDZeroTakesBackItsIDElseTheNextAboveEveryIDSeen) {
    enginetest::BuildSampleTable(Path("Pristine"), 120);
    const std::int32_t last = LastRecordID(Path("Pristine"));
    // Taken from the intact table, before the ID in the copy is wiped out.
    const std::int32_t own = RecordID(Path("Pristine"), 3);
    for (const bool indexPages : {true, false}) {
        SCOPED_TRACE(indexPages ? "the old index readable" : "the index file cut to its header");
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Ids") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        Damage(Path("Ids"), [](enginetest::TTableFiles& t) { ChangeRecord(t, 3, [](engine::TRecord& r) { r.SetRecordID(0); }); });
        // The header keeps the definitions, so the indexes can be rebuilt, but the pages that
        // paired slot 3 with its ID are gone.
        if (!indexPages) std::filesystem::resize_file(Path("Ids.IDX"), engine::kIndexHeaderSize);
        const std::vector<std::string> lines = Repair(Path("Ids")).Lines;
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, since the lines about the indexes before it depend on
        // whether the pages were there.
        EXPECT_EQ(lines.back(), Line(supervisor::repair::kRecordIdLine, 3));
        EXPECT_EQ(RecordID(Path("Ids"), 3), indexPages ? own : last + 1);
        // The counter moves only if a new ID was handed out. An ID that is taken back was counted
        // when it was first given.
        EXPECT_EQ(LastRecordID(Path("Ids")), indexPages ? last : last + 1);
    }
}

// A counter at the highest ID there is, above every ID in the table, hands out no new ID (the
// next one overflows): it is lowered to the highest ID in use, and the log says so.
TEST_F(TableRepairTest, ACounterAtTheLastIDThereIsIsLoweredForARecordWithoutID) {
    enginetest::BuildSampleTable(Path("Ids"), 120);
    const std::int32_t last = LastRecordID(Path("Ids"));
    Damage(Path("Ids"), [](enginetest::TTableFiles& t) { ChangeRecord(t, 3, [](engine::TRecord& r) { r.SetRecordID(0); }); });
    // Without the pages, the old ID of slot 3 cannot be found, so the repair has to hand out a new
    // one and needs a counter that can still go up.
    std::filesystem::resize_file(Path("Ids.IDX"), engine::kIndexHeaderSize);
    std::vector<std::uint8_t> dat = ReadFileBytes(Path("Ids.DAT"));
    // 0x7FFFFFFF is 2,147,483,647, the highest signed 32-bit number; one more would turn negative.
    engine::WriteU32(dat.data() + 17, 0x7FFFFFFF);
    enginetest::WriteFileBytes(Path("Ids.DAT"), dat.data(), dat.size());
    const std::vector<std::string> lines = Repair(Path("Ids")).Lines;
    ASSERT_FALSE(lines.empty());
    // The counter is lowered before the ID is given, so its line comes directly before the
    // record's.
    EXPECT_EQ(lines[lines.size() - 2], supervisor::repair::kRecordIdCounterLoweredLine);
    EXPECT_EQ(lines.back(), Line(supervisor::repair::kRecordIdLine, 3));
    // The number that the counter held before the damage, plus one: the lowering goes down to the
    // IDs really in use and not to 0.
    EXPECT_EQ(RecordID(Path("Ids"), 3), last + 1);
    EXPECT_EQ(LastRecordID(Path("Ids")), last + 1);
}

TEST_F(TableRepairTest, ARecordWithoutIDBelowACounterTooLowGetsAnIDAboveAll) {
    // Slot 3 lost its ID, the old index is gone and the counter fell below the IDs of later
    // slots: the new ID must repeat none of them.
    enginetest::BuildSampleTable(Path("Ids"), 120);
    const std::int32_t last = LastRecordID(Path("Ids"));
    Damage(Path("Ids"), [](enginetest::TTableFiles& t) { ChangeRecord(t, 3, [](engine::TRecord& r) { r.SetRecordID(0); }); });
    // Read while the index file is still whole, because Values goes through the table files. The
    // values do not include the record ID, so the ID given later makes no difference to them.
    const TSlotValues before = Values(Path("Ids"));
    std::filesystem::resize_file(Path("Ids.IDX"), engine::kIndexHeaderSize);
    std::vector<std::uint8_t> dat = ReadFileBytes(Path("Ids.DAT"));
    // With the counter at 10, simply taking the next number would give slot 3 the ID 11, which
    // another record may hold already.
    engine::WriteU32(dat.data() + 17, 10);
    enginetest::WriteFileBytes(Path("Ids.DAT"), dat.data(), dat.size());
    const std::vector<std::string> lines = Repair(Path("Ids")).Lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], supervisor::repair::kRecordIdCounterLine);
    EXPECT_EQ(lines.back(), Line(supervisor::repair::kRecordIdLine, 3));
    // One above the highest ID handed out before the damage, which shows that all slots were
    // looked at before the first ID was given.
    EXPECT_EQ(RecordID(Path("Ids"), 3), last + 1);
    ExpectRepaired(Path("Ids"), before, {});
}

// A rollback journal left beside the table: one the engine refuses (it declares more than the
// table held) is emptied by the repair, and one torn before any file was written is discarded by
// the opening; either way the log says so, and the table ends sound.
TEST_F(TableRepairTest, ALeftRollbackJournalIsLogged) {
    namespace L = engine::JournalLayout;
    enginetest::BuildSampleTable(Path("Pristine"), 40);
    const TSlotValues before = Values(Path("Pristine"));
    // The size of the data file is also used for the index and the blob file below; it only has to
    // be a plausible old length.
    const auto tableBytes = static_cast<std::uint32_t>(std::filesystem::file_size(Path("Pristine.DAT")));
    constexpr std::uint32_t kJournalSize = 1 << 20;
    std::vector<std::uint8_t> refused(L::HeaderSize, 0);
    std::memcpy(refused.data(), "StrataRJ", L::MagicSize);
    engine::WriteU32(refused.data() + L::Version, engine::kJournalVersion);
    // One 32-bit length for each file of the table, stored one after another.
    for (std::size_t n = 0; n < engine::kJournalFiles; ++n) engine::WriteU32(refused.data() + L::OldLengths + 4 * n, tableBytes);
    engine::WriteU32(refused.data() + L::ImageCount, 1);
    // Claims that everything behind the header is journal body, 1,048,576 bytes less the header.
    engine::WriteU32(refused.data() + L::BodyLength, kJournalSize - static_cast<std::uint32_t>(L::HeaderSize));
    engine::WriteU32(refused.data() + L::BodyChecksum, 0x12345678);
    // Written last, because it covers all the bytes in front of it. With a matching header
    // checksum the journal cannot be set aside as torn; it has to be refused for what it declares.
    engine::WriteU32(refused.data() + L::HeaderChecksum, engine::JournalChecksum(refused.data(), L::HeaderChecksum));
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Header;
        const char* Line;
    } cases[] = {
        {"refused", refused, "Invalid rollback journal, error fixed - unfinished change discarded"},
        {"torn", std::vector<std::uint8_t>(L::HeaderSize, 0x5A), supervisor::repair::kUnfinishedChangeLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        std::vector<std::uint8_t> journal = c.Header;
        // Both journals get the same length, so that only the header tells them apart.
        journal.resize(kJournalSize, 0);
        enginetest::WriteFileBytes(Path("Case") + engine::kJournalExtension, journal.data(), journal.size());
        // Exactly one line for either journal, which also means that the table files themselves
        // needed no correction.
        EXPECT_EQ(Repair(Path("Case")).Lines, std::vector<std::string>{c.Line});
        ExpectRepaired(Path("Case"), before, {});
    }
}

TEST_F(TableRepairTest, TheRecordPassReadsEachRunOfSlotsOnce) {
    // Every seventh slot is deleted, and the pass rewrites each deleted slot: with a cache of
    // two read-ahead runs, the rewritten slots of 7,000 would fill it long before the end, and
    // every later read would bring in only the entries left over.
    enginetest::BuildSampleTable(Path("Long"), 6000);
    engine::TDataFile* repaired = nullptr;
    std::uint32_t readAhead = 0;
    std::uint32_t slots = 0;
    std::uint64_t reads = 0;
    std::uint64_t before = 0;  // the reads of the check that comes before the pass
    TRepairRun run = Repair(Path("Long"), [&](engine::TDataFile& file) {
        // Two runs of 504 records, the read-ahead count asserted below.
        file.SetCacheCapacityLimit(1008);
        // Points to the file that lives inside Repair, so it may be used only by the handler while
        // the repair runs.
        repaired = &file;
        // Takes the place of the handler that Repair installs, so run.Progress stays empty while
        // run.Lines is still filled.
        file.OnRepairProgress = [&](platform::TComponent*, std::int32_t n, std::uint16_t) {
            readAhead = repaired->ReadAheadCount();
            slots = static_cast<std::uint32_t>(n);
            // The first slot's report comes after the pass's first read.
            if (n == 1) before = repaired->IoCounters().RecordReads - 1;
            // Overwritten at every slot; the value that counts is the one left by the last slot.
            reads = repaired->IoCounters().RecordReads - before;
        };
    });
    EXPECT_EQ(run.Lines, std::vector<std::string>{});
    // 6000 live and 1000 deleted slots. Asserting this shows that the handler ran to the end, so
    // the read count is complete.
    ASSERT_EQ(slots, 7000u);
    ASSERT_EQ(readAhead, 504u);  // the sample table's records are 65 bytes long
    // 7000 / 504 is 13 in whole numbers; 13 runs cover 6552 slots and the last 448 need one more,
    // so 14 reads are enough. Runs read a second time would exceed that.
    EXPECT_LE(reads, 7000u / 504u + 1u);
}

TEST_F(TableRepairTest, DamageItCannotMendLeavesTheFilesByteIdentical) {
    enginetest::BuildSampleTable(Path("Pristine"), 40);
    using TBytes = std::vector<std::uint8_t>;
    // Changes the data header through its setters: the bytes are copied out, changed and copied
    // back, so a case does not need to know the byte places.
    auto dataHeader = [](TBytes& dat, const std::function<void(engine::TDataHeader&)>& change) {
        engine::TDataHeader header;
        std::memcpy(header.Bytes(), dat.data(), engine::kHeaderSize);
        change(header);
        std::memcpy(dat.data(), header.Bytes(), engine::kHeaderSize);
    };
    const struct {
        const char* Name;
        std::function<void(TBytes& dat, TBytes& idx)> Patch;
        std::uint16_t Code;
        std::vector<std::string> Lines;
    } cases[] = {
        {"key size 1,035",
         [&](TBytes& dat, TBytes& idx) {
             // Name declared 205 characters (207 key bytes), the fields behind it moved and the
             // record grown to fit (the definitions agree with each other), named five times by
             // ByDay.
             engine::TFieldDef name;
             std::memcpy(name.Bytes(), dat.data() + engine::DefinitionsOffset() + engine::kFieldDefSize, engine::kFieldDefSize);
             // Computed before the size is changed, as the number of bytes by which everything
             // behind Name has to move.
             const std::uint16_t grown = static_cast<std::uint16_t>(205 - name.Size());
             name.SetSize(205);
             // Derives the stored size from the new declared one. Without it, the definition would
             // contradict itself and be reported for that instead of the key size.
             name.CalcFieldSize();
             std::memcpy(dat.data() + engine::DefinitionsOffset() + engine::kFieldDefSize, name.Bytes(), engine::kFieldDefSize);
             // ID and Name itself start where they did; only Day, Amount and Notes lie behind the
             // added bytes.
             for (std::uint16_t f = sample::kDay; f <= sample::kNotes; ++f) {
                 engine::TFieldDef def;
                 std::uint8_t* at = dat.data() + engine::DefinitionsOffset() + (f - 1u) * engine::kFieldDefSize;
                 std::memcpy(def.Bytes(), at, engine::kFieldDefSize);
                 def.SetOffset(static_cast<std::uint16_t>(def.Offset() + grown));
                 std::memcpy(at, def.Bytes(), engine::kFieldDefSize);
             }
             dataHeader(dat, [&](engine::TDataHeader& h) { h.SetRecordSize(static_cast<std::uint16_t>(h.StoredRecordSize() + grown)); });
             std::uint8_t* byDay = engine::DescriptorBytes(idx.data(), 2);
             // Writes field number 2, Name, into the first five 16-bit places. Five times 207 key
             // bytes is 1,035, the size in the expected line.
             for (int i = 0; i < 5; ++i) engine::WriteU16(byDay + engine::kDescFieldNumbers + 2 * i, 2);
         },
         engine::kErrInvalidKeySize,
         {"Invalid key size of 1035 for secondary index ByDay, error not fixed"}},
        {"definitions past the end", [&](TBytes& dat, TBytes&) { dataHeader(dat, [](engine::TDataHeader& h) { h.SetFieldCount(1000); }); },
         engine::kErrFileHeader, {}},
        // Amount's and Notes' definitions zeroed: the layout of the three definitions left, the
        // only one there is, would read the records as garbage.
        {"the last two definitions zeroed",
         [&](TBytes& dat, TBytes&) {
             // From the start of the fourth definition to the end of the fifth. The field count in
             // the header stays 5, so it promises two fields that have no definition any more.
             std::fill(dat.begin() + static_cast<std::ptrdiff_t>(engine::RecordsOffset(3)),
                       dat.begin() + static_cast<std::ptrdiff_t>(engine::RecordsOffset(5)), std::uint8_t{0});
         },
         engine::kErrFileHeader, {}},
        // The primary index's key field hit in both bytes: ID and Day both fit its key size and
        // Day's keys are unique over 40 records too, so nothing tells which it was.
        {"a primary key field nothing vouches for",
         [&](TBytes&, TBytes& idx) { engine::WriteU16(engine::DescriptorBytes(idx.data(), 0) + engine::kDescFieldNumbers, 0x4D4D); },
         engine::kErrInvalidIndexField, {"Invalid field number 19789 in primary index, error not fixed"}},
        // The primary index on Name: 27 of the 40 records would repeat another's key and be deleted.
        {"a primary key the records repeat",
         [&](TBytes&, TBytes& idx) { engine::WriteU16(engine::DescriptorBytes(idx.data(), 0) + engine::kDescFieldNumbers, sample::kName); },
         engine::kErrDuplicateKey, {"Repeated keys in primary index for 27 of 40 records, error not fixed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        TBytes dat = ReadFileBytes(Path("Case.DAT"));
        TBytes idx = ReadFileBytes(Path("Case.IDX"));
        // Changes the bytes in memory only. A case that patches just one of the two leaves the
        // other to be written back unchanged, and the blob file stays as copied.
        c.Patch(dat, idx);
        enginetest::WriteFileBytes(Path("Case.DAT"), dat.data(), dat.size());
        enginetest::WriteFileBytes(Path("Case.IDX"), idx.data(), idx.size());
        // The reference is the damaged state, since that is what a refused repair must leave.
        const auto files = Files("Case");
        std::vector<std::string> lines;
        EXPECT_EQ(ErrorCode([&] {
                      Repair(Path("Case"), [&](engine::TDataFile& f) {
                          f.OnRepairLog = [&](platform::TComponent*, const std::string& l) { lines.push_back(l); };
                      });
                  }),
                  c.Code);
        // Lines logged before the refusal still count: they tell the user which damage could not
        // be mended. Where the list is empty, the error code is all there is.
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(Files("Case"), files);
    }
}

// The table check after the record pass: a table that fails it is not reported repaired. Here
// slot 2's status byte is hit on the disk as the pass ends (as a write that never reached it
// would leave it): the repair raises, with the line that says what the check found.
TEST_F(TableRepairTest, AResultThatFailsTheCheckIsRaisedAndSaidSo) {
    enginetest::BuildSampleTable(Path("Late"), 40);
    // Each record starts with its status byte. Records are 65 bytes long and start behind the five
    // definitions, so slot 2 begins one record further on.
    const std::uint64_t status = engine::RecordsOffset(5) + (kLiveA - 1u) * 65u;
    std::vector<std::string> lines;
    const std::uint16_t code = ErrorCode([&] {
        Repair(Path("Late"), [&](engine::TDataFile& f) {
            f.OnRepairLog = [&](platform::TComponent*, const std::string& l) { lines.push_back(l); };
            f.OnRepairProgress = [&](platform::TComponent*, std::int32_t n, std::uint16_t) {
                // Waits for the report of the last slot, when the record pass has been through
                // slot 2 and will not write it again.
                if (n != 46) return;  // 40 live and 6 deleted slots
                // A descriptor of its own writes past the engine's buffers, so the engine learns
                // of the byte only if the check really reads the file again.
                const int fd = ::open(Path("Late.DAT").c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                const std::uint8_t hit = 7;
                EXPECT_EQ(::pwrite(fd, &hit, 1, static_cast<off_t>(status)), 1);
                ::close(fd);
            };
        });
    });
    // The error is the one that the check leads to, although the record pass itself found nothing
    // to refuse.
    EXPECT_EQ(code, engine::kErrRecordBuffersCorrupt);
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 finds the text only at the very start, so this tests how the line
    // begins. The finding itself follows it and is not compared.
    EXPECT_EQ(lines.back().rfind(supervisor::repair::kCheckAfterRepairLine, 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(", error not fixed"), std::string::npos);
}

TEST_F(TableRepairTest, PreconditionsRefuseBeforeAnythingIsTouched) {
    enginetest::BuildSampleTable(Path("Table"), 40);
    const auto files = Files("Table");
    {
        engine::TDataFile open;
        open.SetFileName(Path("Table"));
        open.SetExclusive(true);
        open.Open();
        // RepairFiles is called directly here, since the Repair helper always starts with a closed
        // file of its own.
        EXPECT_EQ(ErrorCode([&] { supervisor::repair::RepairFiles(open); }), engine::kErrFileInUse);
        open.Close();
    }
    // The prepare function runs after Repair has set the exclusive flag, so this call really takes
    // it away again.
    EXPECT_EQ(ErrorCode([&] { Repair(Path("Table"), [](engine::TDataFile& f) { f.SetExclusive(false); }); }),
              engine::kErrNeedExclusive);
    EXPECT_EQ(ErrorCode([&] { Repair(Path("Table"), [](engine::TDataFile& f) { f.SetReadOnly(true); }); }),
              engine::kErrAccessDenied);
    EXPECT_EQ(Files("Table"), files);
    // Each file is made read-only in turn while the others can be written. The refusal has to come
    // before the first write to any of them, or the comparison below would find one changed.
    for (const char* extension : {".DAT", ".IDX"}) {
        SCOPED_TRACE(extension);
        ::chmod((Path("Table") + extension).c_str(), 0444);
        EXPECT_EQ(ErrorCode([&] { Repair(Path("Table")); }), engine::kErrAccessDenied);
        ::chmod((Path("Table") + extension).c_str(), 0644);
        EXPECT_EQ(Files("Table"), files);
    }
    // An in-memory table of the same name is not repaired: nothing is asked, nothing logged.
    EXPECT_EQ(Repair(Path("Table"), [](engine::TDataFile& f) { f.SetInMemory(true); }).Lines, std::vector<std::string>{});
    EXPECT_EQ(Files("Table"), files);
}

TEST_F(TableRepairTest, AScrambledTableNeedsItsPassword) {
    enginetest::BuildSampleTable(Path("Secret"), 60, "secret");
    const TSlotValues before = Values(Path("Secret"));
    // Gives the repair something to correct once the password is right; 3 bytes are less than a
    // record.
    std::filesystem::resize_file(Path("Secret.DAT"), std::filesystem::file_size(Path("Secret.DAT")) + 3);
    // Building and reading the table may have left its password in the session, and the repair
    // would then not ask for it.
    engine::GetEngineSession().RemoveAllPasswords();
    const auto files = Files("Secret");
    int asked = 0;
    // Makes a prepare function whose handler gives the password on the first times requests and
    // declines after that. It counts into asked by reference but copies the password and the
    // number, because the handler outlives this call.
    auto answer = [&](const std::string& password, int times) {
        return [&asked, password, times](engine::TDataFile& f) {
            f.SetPasswordHandler(nullptr, [&asked, password, times](void*) {
                // Returning false ends the asking. With times = 0 the first request is declined,
                // so asked is 1; with "wrong" given twice the third is declined, so asked is 3.
                if (++asked > times) return false;
                engine::GetEngineSession().AddPassword(password);
                return true;
            });
        };
    };
    EXPECT_EQ(ErrorCode([&] { Repair(Path("Secret"), answer("", 0)); }), engine::kErrPasswordRequired);
    EXPECT_EQ(asked, 1);
    asked = 0;
    EXPECT_EQ(ErrorCode([&] { Repair(Path("Secret"), answer("wrong", 2)); }), engine::kErrPasswordRequired);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Files("Secret"), files);
    // The wrong password was added to the session, so it is dropped to start the good case without
    // it.
    engine::GetEngineSession().RemoveAllPasswords();
    asked = 0;
    const TRepairRun run = Repair(Path("Secret"), answer("secret", 1));
    // One request is enough: the password is asked for once for the table and not again for each
    // file or step.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.Lines, std::vector<std::string>{"Physical records not aligned on even record size boundaries, error fixed"});
    const std::vector<std::string> problems = enginetest::CheckTable(Path("Secret"), "secret");
    EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
    // Values gets no password argument, so the session has to hold it when the scrambled table is
    // read.
    engine::GetEngineSession().AddPassword("secret");
    EXPECT_EQ(Values(Path("Secret")), before);
}

// Every write of a repair made to fail in turn (an I/O error, a half write on a full disk, a
// full disk): an engine error, no live record lost, and a second repair completes.
TEST_F(TableRepairTest, AFailingDiskEndsTheRepairAndASecondRunCompletes) {
    enginetest::BuildSampleTable(Path("Pristine"), 120);
    // A lost record ID and, below, 5 bytes of a partial record give the repair both a record and
    // the data file's length to correct, so its writes are more than a rewrite of what was there.
    Damage(Path("Pristine"), [](enginetest::TTableFiles& t) {
        ChangeRecord(t, 3, [](engine::TRecord& r) { r.SetRecordID(0); });
    });
    std::filesystem::resize_file(Path("Pristine.DAT"), std::filesystem::file_size(Path("Pristine.DAT")) + 5);
    // Taken after the damage, which changes no field or memo, so these are the values that must
    // survive every failure.
    const TSlotValues before = Values(Path("Pristine"));
    for (const char* kind : {"fail", "short", "full"}) {
        bool completed = false;
        std::uint64_t k = 1;
        // k is the number of the write that fails. It goes up until a run no longer reaches that
        // write and completes; the limit of 400 only keeps the loop from running on if that does
        // not happen.
        for (; !completed && k < 400; ++k) {
            SCOPED_TRACE(std::string(kind) + " write " + std::to_string(k));
            for (const char* extension : {".DAT", ".IDX", ".BLB"})
                std::filesystem::copy_file(Path("Pristine") + extension, Path("Case") + extension,
                                           std::filesystem::copy_options::overwrite_existing);
            platform::TFileFaults faults;
            if (std::string(kind) == "fail") faults.FailWriteAt = k;
            if (std::string(kind) == "short") faults.ShortWriteAt = k;
            std::uint16_t code = 0;
            // A full disk from the start refuses the first write; once is enough.
            if (std::string(kind) == "full") {
                // The disk is full from the first write on, so k makes no difference. Leaving here
                // also means that completed stays false for this kind.
                if (k > 1) break;
                faults.DiskFull = true;
            }
            {
                // The faults hold only inside these braces; the second repair and the checks below
                // work on a sound disk again.
                platform::TFileFaultScope scope(faults);
                code = ErrorCode([&] { Repair(Path("Case")); });
            }
            if (code == 0) {
                completed = true;
                // A repair that ends without an error on a full disk would have passed over a
                // failed write.
                EXPECT_NE(std::string(kind), "full");
            } else {
                EXPECT_NE(code, 0);
                // The second run starts from whatever the failed one left, with no fresh copy in
                // between, and has to end without an error.
                EXPECT_EQ(ErrorCode([&] { Repair(Path("Case")); }), 0);
            }
            const std::vector<std::string> problems = enginetest::CheckTable(Path("Case"));
            // Asserted, so that the first broken state ends the test with its kind and write
            // number instead of repeating for the writes after it.
            ASSERT_TRUE(problems.empty()) << enginetest::Findings(problems);
            // Holds for both ways out: the run that completed at once and the one that needed a
            // second repair.
            ASSERT_EQ(Values(Path("Case")), before);
        }
        if (std::string(kind) != "full") {
            EXPECT_TRUE(completed) << kind;
            // The headers, the index pages, records and blocks: many writes, each failed once.
            EXPECT_GT(k, 20u) << kind;
        }
    }
}

}  // namespace
