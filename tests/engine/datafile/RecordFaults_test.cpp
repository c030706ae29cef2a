// Record changes under failing writes, and two processes changing one table.
//
// The fault table: for one insert, one update and one delete, the file layer fails the k-th
// write (for every k the change makes), stores half of the k-th write and reports a full disk,
// fails the k-th flush, or reports a full disk for every write. Each time the change raises an
// engine error, leaves no lock (a peer process takes the header lock at once), leaves the three
// files as they were, the next change works and the table checker passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/base/EngineError.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/RecordChangesTestSupport.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace records_test {
namespace {

using datafile_test::EngineErrorOf;

// The peer program of these tests.
class Peer : public engine_test::TPeerProcess {
public:
    Peer() : TPeerProcess("table_change_peer") {}
};

std::string CheckInOtherProcess(const std::string& table) {
    return testsupport::CommandOutput(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_check '" + table + "'");
}

enum class Change { Insert, Update, Delete };

const char* NameOf(Change change) {
    switch (change) {
    case Change::Insert: return "insert";
    case Change::Update: return "update";
    case Change::Delete: return "delete";
    }
    return "";
}

class RecordFaultsTest : public RecordTableTest {
protected:
    // Table "base": A, B, C with memos over several 64-byte blocks.
    void SetUp() override {
        RecordTableTest::SetUp();
        engine::TDataFile maker;
        maker.SetFileName(Path("base"));
        maker.SetExclusive(true);
        engine::TTableDefinition def = JournalDefinition(true, 64);
        maker.CreateTable(def);
        files_.push_back(std::make_unique<engine::TDataFile>());
        engine::TDataFile& file = *files_.back();
        file.SetFileName(Path("base"));
        file.Open();
        Insert(file, {"A", 1, std::string(150, 'a'), 1});
        Insert(file, {"B", 2, std::string(150, 'b'), 2});
        Insert(file, {"C", 3, std::string(150, 'c'), 3});
        files_.clear();
    }
    void TearDown() override {
        platform::ClearFileFaults();
        RecordTableTest::TearDown();
    }

    // A copy of the base table named name.
    std::string Copy(const std::string& name) {
        for (const char* ext : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("base") + ext, Path(name) + ext,
                                       std::filesystem::copy_options::overwrite_existing);
        return Path(name);
    }
    engine::TDataFile& OpenTable(const std::string& table) {
        files_.push_back(std::make_unique<engine::TDataFile>());
        engine::TDataFile& file = *files_.back();
        file.SetFileName(table);
        file.Open();
        return file;
    }
    std::vector<std::vector<std::uint8_t>> FilesOf(const std::string& table) const {
        return {datafile_test::ReadWholeFile(table + ".DAT"), datafile_test::ReadWholeFile(table + ".IDX"),
                datafile_test::ReadWholeFile(table + ".BLB")};
    }

    // One change on slot 2 ("B") or a new record "X".
    static void Run(engine::TDataFile& file, Change change) {
        switch (change) {
        case Change::Insert:
            Insert(file, {"X", 9, std::string(200, 'x'), 9});
            return;
        case Change::Update: {
            MakeCurrent(file, 2);
            std::vector<std::uint8_t> record = MakeRecord(file, {"Z", 7, std::string(40, 'z'), 7});
            try {
                file.ModifyRecord(record.data(), false);
            } catch (...) {
                BlobsOf(file).FreeAllBlobs();
                throw;
            }
            BlobsOf(file).FreeAllBlobs();
            return;
        }
        case Change::Delete:
            MakeCurrent(file, 2);
            file.DeleteRecord();
            return;
        }
    }
    // The names the primary index finds, in key order.
    static std::vector<std::string> Names(engine::TDataFile& file) {
        std::vector<std::string> names;
        for (std::uint32_t n : InIndexOrder(file, 0)) names.push_back(records_test::NameOf(file, Fetch(file, n)));
        return names;
    }
};

TEST_F(RecordFaultsTest, AFailedChangeLeavesNoLockNoTraceAndASoundTable) {
    Peer peer;
    int table = 0;
    for (Change change : {Change::Insert, Change::Update, Change::Delete}) {
        // How many writes and flushes one such change makes.
        const std::string counted = Copy("count" + std::to_string(static_cast<int>(change)));
        engine::TDataFile& counting = OpenTable(counted);
        platform::ResetFileCounters();
        Run(counting, change);
        const platform::TFileCounters made = platform::FileCounters();
        const std::vector<std::string> after = Names(counting);
        ASSERT_GT(made.Writes, 3u) << NameOf(change);

        std::vector<std::pair<std::string, platform::TFileFaults>> faults;
        for (std::uint64_t k = 1; k <= made.Writes; ++k) {
            platform::TFileFaults failed;
            failed.FailWriteAt = k;
            faults.emplace_back("write " + std::to_string(k) + " fails", failed);
            platform::TFileFaults half;
            half.ShortWriteAt = k;
            faults.emplace_back("write " + std::to_string(k) + " half done, disk full", half);
        }
        for (std::uint64_t k = 1; k <= made.Flushes; ++k) {
            platform::TFileFaults flush;
            flush.FailFlushAt = k;
            faults.emplace_back("flush " + std::to_string(k) + " fails", flush);
        }
        platform::TFileFaults full;
        full.DiskFull = true;
        faults.emplace_back("disk full", full);

        for (const auto& [what, fault] : faults) {
            const std::string where = std::string(NameOf(change)) + ", " + what;
            const std::string path = Copy("t" + std::to_string(++table));
            const auto before = FilesOf(path);
            engine::TDataFile& file = OpenTable(path);
            const std::vector<std::string> namesBefore = Names(file);
            MakeCurrent(file, 1);
            platform::SetFileFaults(fault);
            const std::uint16_t code = EngineErrorOf([&] { Run(file, change); });
            platform::ClearFileFaults();
            EXPECT_NE(code, 0) << where;
            // The record current before the change is current again.
            ASSERT_NE(file.CurrentRecord(), nullptr) << where;
            EXPECT_EQ(file.CurrentRecord()->RecordNo(), change == Change::Insert ? 1u : 2u) << where;
            EXPECT_TRUE(file.LockedRecords().empty()) << where;
            EXPECT_EQ(peer.Do("open " + path), "ok") << where;
            EXPECT_EQ(peer.Do("lockheader"), "ok") << where;
            EXPECT_EQ(peer.Do("unlockheader"), "ok") << where;
            EXPECT_TRUE(FilesOf(path) == before) << where;
            EXPECT_EQ(Names(file), namesBefore) << where;
            // The same change now works, and so does the next one.
            Run(file, change);
            EXPECT_EQ(Names(file), after) << where;
            Insert(file, {"Next", 5, "", 5});
            const auto problems = enginetest::CheckTable(path);
            EXPECT_TRUE(problems.empty()) << where << "\n" << enginetest::Findings(problems);
            files_.pop_back();
        }
        files_.clear();
    }
}

TEST_F(RecordFaultsTest, AfterAFailedWriteTheSameOpenValuesAreStoredWhole) {
    // A data set posts again with the values it still holds open: they must not point into
    // blocks the failed change took.
    for (bool update : {false, true}) {
        const std::string counted = Copy(update ? "count-update" : "count-insert");
        engine::TDataFile& counting = OpenTable(counted);
        platform::ResetFileCounters();
        Run(counting, update ? Change::Update : Change::Insert);
        const std::uint64_t writes = platform::FileCounters().Writes;
        for (std::uint64_t k = 1; k <= writes; ++k) {
            const std::string where = std::string(update ? "update" : "insert") + ", write " + std::to_string(k);
            const std::string path = Copy("retry" + std::to_string(k) + (update ? "u" : "i"));
            engine::TDataFile& file = OpenTable(path);
            if (update) MakeCurrent(file, 2);
            std::vector<std::uint8_t> record = MakeRecord(file, {"X", 9, std::string(200, 'x'), 9});
            auto post = [&] {
                if (update) {
                    file.ModifyRecord(record.data(), false);
                } else {
                    file.InsertRecord(record.data());
                }
            };
            platform::TFileFaults fault;
            fault.FailWriteAt = k;
            platform::SetFileFaults(fault);
            EXPECT_NE(EngineErrorOf(post), 0) << where;
            platform::ClearFileFaults();
            EXPECT_EQ(EngineErrorOf(post), 0) << where;
            BlobsOf(file).FreeAllBlobs();
            EXPECT_EQ(NoteOf(file, Fetch(file, file.CurrentRecord()->RecordNo())), std::string(200, 'x')) << where;
            const auto problems = enginetest::CheckTable(path);
            EXPECT_TRUE(problems.empty()) << where << "\n" << enginetest::Findings(problems);
            files_.pop_back();
        }
        files_.clear();
    }
}

TEST_F(RecordFaultsTest, TwoProcessesAppendingWithoutReadingGetDistinctSlotsAndIDs) {
    const std::string path = Copy("shared");
    Peer peer;
    ASSERT_EQ(peer.Do("open " + path), "ok");
    engine::TDataFile& file = OpenTable(path);
    // Both insert in turn; neither reads between its own inserts.
    std::vector<std::string> answers;
    for (int i = 0; i < 3; ++i) {
        answers.push_back(peer.Do("insert P" + std::to_string(i) + " 1"));
        Insert(file, {"L" + std::to_string(i), 1, "", 1});
        answers.push_back("ok " + std::to_string(file.CurrentRecord()->RecordNo()) + " " +
                          std::to_string(file.CurrentRecord()->GetRecordID()));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"ok 4 4", "ok 5 5", "ok 6 6", "ok 7 7", "ok 8 8", "ok 9 9"}));
    EXPECT_EQ(CheckInOtherProcess(path), "sound\n");
}

TEST_F(RecordFaultsTest, ASlotTheOtherProcessFreedIsTakenByTheNextInsertHere) {
    const std::string path = Copy("shared");
    Peer peer;
    ASSERT_EQ(peer.Do("open " + path), "ok");
    engine::TDataFile& file = OpenTable(path);
    EXPECT_EQ(Names(file), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(peer.Do("delete 2"), "ok");
    EXPECT_EQ(Insert(file, {"D", 4, "new note", 4}), 2u);
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 4);
    EXPECT_EQ(peer.Do("find D"), "ok 2");
    EXPECT_EQ(peer.Do("find B"), "ok 0");
    EXPECT_EQ(CheckInOtherProcess(path), "sound\n");
}

TEST_F(RecordFaultsTest, AKeyChangedHereIsFoundByTheOtherProcess) {
    const std::string path = Copy("shared");
    Peer peer;
    ASSERT_EQ(peer.Do("open " + path), "ok");
    EXPECT_EQ(peer.Do("find B"), "ok 2");
    engine::TDataFile& file = OpenTable(path);
    MakeCurrent(file, 2);
    std::vector<std::uint8_t> record = Fetch(file, 2);
    PutName(file, record.data(), "Bee");
    file.ModifyRecord(record.data(), false);
    EXPECT_EQ(peer.Do("find Bee"), "ok 2");
    EXPECT_EQ(peer.Do("find B"), "ok 0");
    // And the other way round.
    EXPECT_EQ(peer.Do("rename 1 Ay"), "ok");
    EXPECT_EQ(Names(file), (std::vector<std::string>{"Ay", "Bee", "C"}));
    EXPECT_EQ(CheckInOtherProcess(path), "sound\n");
}

}  // namespace
}  // namespace records_test
