// Locks between processes on a shared table: change detection, the header lock against lost
// updates, record and table locks, retries, files that take no locks, share modes and a killed
// process. The other process is the table probe (tests/engine/programs/engine_table_probe.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/datafile/LockBrackets.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace datafile_test {
namespace {

using engine::kErrAccessDenied;
using engine::kErrFileLocked;
using engine::kErrLockFailure;
using engine::kErrRecordBuffersCorrupt;
using engine::kErrRecordLocked;
using engine::kErrUnlock;

// Each process has a session of its own, so an encrypted table needs this password here and, by
// command, in the probe.
constexpr const char* kPassword = "moonrise";

// The text with which the probe answers when a command fails with an engine error, for comparing
// with its answers.
std::string Code(std::uint16_t code) { return "err " + std::to_string(code); }

// The table probe in a process of its own.
class Probe : public engine_test::TPeerProcess {
public:
    Probe() : TPeerProcess("engine_table_probe") {}
    // Waits for the process to end, since the system frees its locks at that point. Without the
    // wait the next lock attempt could still meet them.
    void Kill() {
        TPeerProcess::Kill();
        Wait(10000);
    }
};

// A table "t" of one integer field with five records numbered 1 to 5 (value = number * 10);
// every wait of the engine's lock retries is recorded instead of slept.
class LocksTest : public DataFileTest {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        // The handler belongs to the engine, not to one data file, and holds a pointer to this
        // fixture, so TearDown must remove it before the fixture is gone.
        engine::SetWaitHandler([this](unsigned ms) { waits_.push_back(ms); });
    }
    void TearDown() override {
        engine::SetWaitHandler({});
        // Undoes a change to the engine-wide retry count that a test may have left behind.
        engine::SetHeaderLockRetries(engine::kHeaderLockRetries);
        // Destroys the data files before any member of a derived fixture goes. BracketTest needs
        // this: its index files refer to its log, which is destroyed before files_ would be.
        files_.clear();
        DataFileTest::TearDown();
    }

    void MakeTable(bool encrypted = false) {
        engine::TDataFile maker;
        maker.SetFileName(Path("t"));
        maker.SetExclusive(true);
        engine::TTableDefinition def =
            MakeDefinition({MakeField("Counter", engine::FieldType::Integer)});
        if (encrypted) {
            def.Encrypted = true;
            def.Password = kPassword;
            // The password stays in this process's session, so the later opens of the table here
            // find it.
            engine::GetEngineSession().AddPassword(kPassword);
        }
        maker.CreateTable(def);
        maker.Open();
        for (std::int32_t n = 1; n <= 5; ++n)
            AppendRecord(maker, [&](std::uint8_t* r) {
                const std::int32_t value = n * 10;
                maker.PutField(engine::kWorkingFieldDefs, 1, r, &value);
            });
        // Ends the exclusive hold; until then neither the probe nor a second data file could open
        // the table.
        maker.Close();
    }
    // A data file on table "t", opened.
    engine::TDataFile& Open(bool exclusive = false, bool readOnly = false) {
        // The fixture owns the data file. The returned reference stays valid when the vector
        // grows, because the pointers move and the data files don't.
        files_.push_back(std::make_unique<engine::TDataFile>());
        engine::TDataFile& file = *files_.back();
        file.SetFileName(Path("t"));
        file.SetExclusive(exclusive);
        file.SetReadOnly(readOnly);
        file.Open();
        return file;
    }
    // Record n's value, read as a reading operation does.
    static std::int32_t Read(engine::TDataFile& file, std::uint32_t n) {
        // The bracket checks the headers before the record is fetched, which is how a change by
        // another process gets noticed. Without it the read could return an outdated cached
        // record.
        engine::TReadBracket bracket(file);
        engine::TRecord* record = file.GetRecord(n);
        // Starting at 0 keeps the result defined for a field that has no value.
        std::int32_t value = 0;
        file.GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &value);
        file.ReleaseRecord(record);
        return value;
    }
    std::unique_ptr<Probe> StartProbe(const std::string& mode = "shared") {
        auto probe = std::make_unique<Probe>();
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so can't be
        // used in a function that returns one.
        EXPECT_EQ(probe->Do("open " + mode + " " + Path("t")), "ok");
        return probe;
    }
    // Whether any process holds a byte-range lock on the data file (asked of the system through
    // a descriptor of its own, which sees every other descriptor's locks).
    bool AnyLockOnDataFile() {
        // A query reports locks held through other open descriptions, not through its own, hence
        // the separate open. It sets no lock, so read access is enough.
        const int fd = ::open(Path("t.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        struct flock fl {};
        // Asks about a write lock because that conflicts with read locks as well as write locks.
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        // Length 0 reaches from the start to the largest possible offset, so lock bytes far beyond
        // the end of the file are covered.
        fl.l_len = 0;
        EXPECT_EQ(::fcntl(fd, F_OFD_GETLK, &fl), 0);
        ::close(fd);
        // The system changes the type to F_UNLCK when nothing conflicts; otherwise the structure
        // describes a lock in the way.
        return fl.l_type != F_UNLCK;
    }

    // The waits asked for, in milliseconds and in order, so their number and length can be checked
    // without time passing.
    std::vector<unsigned> waits_;
    std::vector<std::unique_ptr<engine::TDataFile>> files_;
};

// ---- change detection ----

class ChangeDetectionTest : public LocksTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangeDetectionTest, ForeignAppendsAndChangesAreSeenAndNothingElseRereadsTheHeader) {
    const bool encrypted = GetParam();
    MakeTable(encrypted);
    // StartProbe is of no use here: with encryption the probe must be given the password before it
    // opens the table.
    auto probe = std::make_unique<Probe>();
    if (encrypted) {
        EXPECT_EQ(probe->Do(std::string("password ") + kPassword), "ok");
    }
    ASSERT_EQ(probe->Do("open shared " + Path("t")), "ok");
    engine::TDataFile& file = Open();
    EXPECT_EQ(Read(file, 2), 20);  // now cached here

    // Without a foreign change a read compares the change counters of the index file and of
    // the data file, seen through the system's mapping of their first pages, and reads nothing.
    platform::ResetFileCounters();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(file, 2), 20);
    EXPECT_EQ(platform::FileCounters().Reads, 0u);

    // The answer gives the slot and the ID of the new record, both 6 after the five records of
    // MakeTable.
    EXPECT_EQ(probe->Do("append"), "ok 6 6");
    {
        // The slot count comes from the header held in memory, which the bracket brings up to date
        // first.
        engine::TReadBracket bracket(file);
        EXPECT_EQ(file.GetSlotCount(), 6u);
    }
    EXPECT_EQ(Read(file, 6), 0);

    // Record 2 has been cached here since the first read, so getting 77 proves that the old copy
    // was dropped.
    EXPECT_EQ(probe->Do("set 2 77"), "ok");
    EXPECT_EQ(Read(file, 2), 77);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, ChangeDetectionTest, ::testing::Bool());

TEST_F(LocksTest, ForeignChangeWithAnUnwrittenRecordHereIsAnErrorNotADiscard) {
    MakeTable();
    engine::TDataFile& file = Open();
    engine::TRecord* record = file.GetRecord(1);
    const std::int32_t value = 5;
    file.PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &value);
    // The change now exists in this data file's memory alone: the record is marked as modified but
    // never flushed.
    record->SetModified(true);
    file.ReleaseRecord(record);

    auto probe = StartProbe();
    // Record 3 is a different one from the record changed here. The conflict is about the table's
    // buffers as a whole, not about one record.
    EXPECT_EQ(probe->Do("set 3 1"), "ok");
    EXPECT_EQ(EngineErrorOf([&] { file.CheckHeader(); }), kErrRecordBuffersCorrupt);
    // The failed check must leave the record in memory, still marked, so the caller's change is
    // not lost without notice.
    record = file.GetRecord(1);
    EXPECT_TRUE(record->Modified());
    file.ReleaseRecord(record);
}

// ---- the header lock against lost updates ----

TEST_F(LocksTest, ConcurrentIncrementsAreNeverLost) {
    MakeTable();
    constexpr int kProbes = 3;
    constexpr int kIncrements = 100;
    std::vector<std::unique_ptr<Probe>> probes;
    // The probes have all opened the table before the first one gets its work, so their increments
    // can overlap.
    for (int i = 0; i < kProbes; ++i) probes.push_back(StartProbe());
    // Send doesn't wait for the answer. Do would wait and let one probe finish before the next
    // began, and nothing would compete.
    for (auto& probe : probes) probe->Send("increment 4 " + std::to_string(kIncrements));
    for (auto& probe : probes) EXPECT_EQ(probe->Answer(120000), "ok");

    engine::TDataFile& file = Open();
    // Record 4 starts at 40, and 3 times 100 increments make 340. Two processes that read the same
    // old value would leave less.
    EXPECT_EQ(Read(file, 4), 40 + kProbes * kIncrements);
}

TEST_F(LocksTest, AppendsInTurnGetDistinctSlotsAndIDs) {
    MakeTable();
    auto first = StartProbe();
    auto second = StartProbe();
    std::set<std::string> slots;
    // Ten rounds of two appends make 20 new records, which after the first five fill slots 6 to
    // 25.
    for (int round = 0; round < 10; ++round) {
        for (Probe* probe : {first.get(), second.get()}) {
            const std::string answer = probe->Do("append");
            // An error answer stops the test here, before it could be counted as a slot.
            ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
            EXPECT_TRUE(slots.insert(answer).second) << "appended twice: " << answer;
        }
    }
    // Slots and IDs 6 to 25, each given once (answers are "ok <slot> <id>" with equal numbers).
    for (int n = 6; n <= 25; ++n)
        EXPECT_EQ(slots.count("ok " + std::to_string(n) + " " + std::to_string(n)), 1u) << n;
    engine::TDataFile& file = Open();
    engine::TReadBracket bracket(file);
    EXPECT_EQ(file.GetSlotCount(), 25u);
}

// ---- record and table locks between processes ----

TEST_F(LocksTest, RecordAndTableLocksOfTwoProcesses) {
    MakeTable();
    engine::TDataFile& file = Open();
    // Without retries a conflict shows at the first attempt.
    file.SetLockRetryCount(0);

    {
        // The probe lives as long as this block. Its end frees the probe's locks, so the next
        // block starts without them.
        auto probe = StartProbe();
        ASSERT_EQ(probe->Do("lockrecord 5"), "ok");
        // The table lock covers the bytes of the records, so one record locked elsewhere is enough
        // to refuse it.
        EXPECT_EQ(EngineErrorOf([&] { file.LockTable(); }), kErrFileLocked);
        EXPECT_FALSE(file.TableLocked());
        // Another record coexists, and a locked record can still be read.
        EXPECT_EQ(EngineErrorOf([&] { file.LockRecord(6); }), 0);
        EXPECT_EQ(Read(file, 5), 50);
        file.UnlockRecord(6);
    }
    {
        auto probe = StartProbe();
        ASSERT_EQ(probe->Do("locktable"), "ok");
        EXPECT_EQ(EngineErrorOf([&] { file.LockRecord(3); }), kErrRecordLocked);
        // No current record is set, so 0 stands for its own lock byte here and not for the current
        // record.
        EXPECT_EQ(EngineErrorOf([&] { file.LockRecord(0); }), 0)
            << "record 0's byte lies outside the table lock";
        file.UnlockRecord(0);
        EXPECT_EQ(Read(file, 3), 30);
    }
    struct Case {
        const char* mode;
        const char* record;
    };
    // A record lock counts from a data file opened read-only too, and the record needn't exist:
    // 150000000 is far beyond the five in the table, yet still blocks the table lock.
    for (const Case& c : {Case{"readonly", "2"}, Case{"shared", "150000000"}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.record);
        auto probe = StartProbe(c.mode);
        ASSERT_EQ(probe->Do(std::string("lockrecord ") + c.record), "ok");
        EXPECT_EQ(EngineErrorOf([&] { file.LockTable(); }), kErrFileLocked);
    }

    // With the table locked here, the probe's record locks fail and this data file's own
    // record locks are skipped.
    file.LockTable();
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("retries 0"), "ok");
    EXPECT_EQ(probe->Do("lockrecord 1"), Code(kErrRecordLocked));
    EXPECT_EQ(probe->Do("locktable"), Code(kErrFileLocked));
    // The table lock already covers this record, so the call succeeds but adds nothing to the
    // list.
    file.LockRecord(1);
    EXPECT_TRUE(file.LockedRecords().empty());
    file.UnlockTable();
    EXPECT_EQ(probe->Do("lockrecord 1"), "ok");
}

TEST_F(LocksTest, TwoDataFilesOfOneProcessExcludeEachOther) {
    MakeTable();
    engine::TDataFile& a = Open();
    engine::TDataFile& b = Open();
    b.SetLockRetryCount(0);
    // Locks belong to the data file and not to the process, so b is refused although both are in
    // this process.
    a.LockRecord(3);
    EXPECT_EQ(EngineErrorOf([&] { b.LockRecord(3); }), kErrRecordLocked);
    EXPECT_EQ(EngineErrorOf([&] { b.UnlockRecord(3); }), kErrUnlock) << "not b's lock";
    // Unlocking a record that nobody has locked is the same error as unlocking another's.
    EXPECT_EQ(EngineErrorOf([&] { b.UnlockRecord(7); }), kErrUnlock);

    // Locks are not counted: twice locked, once unlocked, and the record is free.
    b.LockRecord(4);
    b.LockRecord(4);
    EXPECT_EQ(b.LockedRecords(), std::vector<std::uint32_t>{4});
    b.UnlockRecord(4);
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("retries 0"), "ok");
    EXPECT_EQ(probe->Do("lockrecord 4"), "ok");

    // Closing one data file keeps the other's locks.
    b.LockRecord(2);
    // Under classic POSIX rules, closing any descriptor of a file drops all locks the process has
    // on it. The lock that b holds on record 2 must survive this.
    a.Close();
    EXPECT_EQ(probe->Do("lockrecord 2"), Code(kErrRecordLocked));
    // Record 3 was a's, so it is free once a is closed.
    EXPECT_EQ(probe->Do("lockrecord 3"), "ok");
}

// The lock bytes run down from the base: the highest record number, 2147483646, takes the
// byte at offset 0 and locks like any other; one more has no byte and is refused.
TEST_F(LocksTest, TheHighestRecordNumberLocksLikeAnyOther) {
    MakeTable();
    engine::TDataFile& a = Open();
    engine::TDataFile& b = Open();
    a.SetLockRetryCount(0);
    b.SetLockRetryCount(0);
    // 2147483646 is two less than 2 to the power 31. Its byte is at offset 0, so record 2147483645
    // has the byte at offset 1 and can be locked separately below.
    EXPECT_EQ(EngineErrorOf([&] { a.LockRecord(2147483646u); }), 0);
    EXPECT_EQ(a.LockedRecords(), std::vector<std::uint32_t>{2147483646u});
    EXPECT_EQ(EngineErrorOf([&] { b.LockRecord(2147483646u); }), kErrRecordLocked);
    EXPECT_EQ(EngineErrorOf([&] { b.LockRecord(2147483645u); }), 0);
    // The refusal uses the same code as a record locked by another, so the caller can't tell the
    // two apart by code.
    EXPECT_EQ(EngineErrorOf([&] { a.LockRecord(2147483647u); }), kErrRecordLocked);
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("retries 0"), "ok");
    EXPECT_EQ(probe->Do("lockrecord 2147483646"), Code(kErrRecordLocked));
    a.UnlockRecord(2147483646u);
    EXPECT_EQ(probe->Do("lockrecord 2147483646"), "ok");
}

TEST_F(LocksTest, CurrentRecordLockAndClosingReleasesEverything) {
    MakeTable();
    engine::TDataFile& file = Open();
    file.SetCurrentRecord(file.GetRecord(2));
    // With a current record set, 0 stands for that record, so the list shows 2.
    file.LockRecord(0);
    EXPECT_EQ(file.LockedRecords(), std::vector<std::uint32_t>{2});
    file.LockRecord(5);
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("retries 0"), "ok");
    EXPECT_EQ(probe->Do("lockrecord 2"), Code(kErrRecordLocked));
    file.Close();
    EXPECT_EQ(probe->Do("lockrecord 2"), "ok");
    EXPECT_EQ(probe->Do("lockrecord 5"), "ok");
    // The probe must give up both records before the table lock below, which covers their bytes
    // and would otherwise be refused.
    EXPECT_EQ(probe->Do("unlockrecord 2"), "ok");
    EXPECT_EQ(probe->Do("unlockrecord 5"), "ok");

    // A closed data file can be opened again, and it starts with none of the locks it had.
    file.Open();
    file.LockTable();
    file.Close();
    EXPECT_EQ(probe->Do("locktable"), "ok");
}

// ---- retries ----

TEST_F(LocksTest, RecordAndTableLocksRetryAsSet) {
    MakeTable();
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("lockrecord 5"), "ok");
    engine::TDataFile& file = Open();
    struct Case {
        std::uint8_t retries;
        std::uint16_t waitTime;
        std::size_t waits;
    };
    // The retry count excludes the first attempt: 0 gives one attempt and no wait, 15 gives 16
    // attempts and 15 waits, and 3 gives 4 attempts with 3 waits of 250.
    for (const Case& c : {Case{0, 100, 0}, Case{15, 100, 15}, Case{3, 250, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.retries));
        file.SetLockRetryCount(c.retries);
        file.SetLockWaitTime(c.waitTime);
        for (bool table : {false, true}) {
            // Both records are cleared for each lock, so opening the table and earlier cases don't
            // count.
            waits_.clear();
            platform::ResetFileCounters();
            EXPECT_EQ(EngineErrorOf([&] { table ? file.LockTable() : file.LockRecord(5); }),
                      table ? kErrFileLocked : kErrRecordLocked);
            EXPECT_EQ(platform::FileCounters().Locks, c.waits + 1) << "attempts";
            // Expects the set wait time repeated once per retry, with no growing delay and no wait
            // after the last attempt.
            EXPECT_EQ(waits_, std::vector<unsigned>(c.waits, c.waitTime));
        }
    }

    // The failure names the data file.
    file.SetLockRetryCount(0);
    try {
        file.LockRecord(5);
        ADD_FAILURE() << "record 5 is the probe's";
    } catch (const engine::EStrataEngineError& e) {
        // The message must contain the file name, since the error code alone doesn't say which
        // table is affected.
        EXPECT_NE(std::string(e.what()).find("t.DAT"), std::string::npos) << e.what();
    }
}

TEST_F(LocksTest, HeaderLockGivesUpAfterItsOwnRetries) {
    MakeTable();
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("lockheader"), "ok");
    // Opening succeeds while another process holds the header lock, so the failure below comes
    // from LockHeader itself.
    engine::TDataFile& file = Open();
    platform::ResetFileCounters();
    EXPECT_EQ(EngineErrorOf([&] { file.LockHeader(); }), kErrLockFailure);
    // One first attempt and 8192 retries. The header lock has its own count, separate from the
    // data file's SetLockRetryCount.
    EXPECT_EQ(platform::FileCounters().Locks, 8193u);
    EXPECT_EQ(waits_, std::vector<unsigned>(8192, engine::kHeaderLockWait));
    EXPECT_FALSE(file.HeaderLocked());

    EXPECT_EQ(probe->Do("unlockheader"), "ok");
    waits_.clear();
    file.LockHeader();
    EXPECT_TRUE(file.HeaderLocked());
    // A free header is taken at the first attempt, without any wait.
    EXPECT_TRUE(waits_.empty());
    file.UnlockHeader();
    EXPECT_FALSE(file.HeaderLocked());
}

TEST_F(LocksTest, KilledHolderOfTheHeaderLockFreesItAtOnce) {
    MakeTable();
    auto probe = StartProbe();
    ASSERT_EQ(probe->Do("lockheader"), "ok");
    probe->Kill();
    engine::TDataFile& file = Open();
    file.LockHeader();
    // The dead process leaves no lock to wait out, so the first attempt succeeds.
    EXPECT_TRUE(waits_.empty());
}

// ---- files that take no locks ----

TEST_F(LocksTest, ExclusiveAndReadOnlyAttributeFilesTakeNoLocks) {
    MakeTable();
    for (const char* kind : {"exclusive", "attribute"}) {
        SCOPED_TRACE(kind);
        const bool exclusive = std::string(kind) == "exclusive";
        if (!exclusive) {
            // The attribute must be set before the probe opens the table, as the probe's open is
            // what has to meet it.
            ASSERT_TRUE(platform::SetReadOnlyAttribute(Path("t.DAT"), true).Ok());
        }
        auto probe = StartProbe(exclusive ? "exclusive" : "shared");
        // The commands succeed although nothing is locked. Even "unlockrecord 9" does, for a
        // record never locked, which is an error on a data file that takes locks.
        for (const char* command : {"lockheader", "lockrecord 2", "lockrecord 0", "locktable",
                                    "unlockrecord 9", "unlockheader"})
            EXPECT_EQ(probe->Do(command), "ok") << command;
        // The probe reports what it believes it holds, and the next check asks the system, so both
        // views must agree on none.
        EXPECT_EQ(probe->Do("held"), "ok 0");
        EXPECT_FALSE(AnyLockOnDataFile());
        EXPECT_EQ(probe->Do("close"), "ok");
        if (!exclusive) {
            ASSERT_TRUE(platform::SetReadOnlyAttribute(Path("t.DAT"), false).Ok());
        }
    }
}

// ---- share modes at table level ----

TEST_F(LocksTest, TableHeldByAnotherProcessCannotBeTakenOverOrReplaced) {
    MakeTable();
    auto probe = StartProbe();
    // Taken while the probe has the table open, for comparing after the three refused operations.
    const std::vector<std::uint8_t> before = ReadWholeFile(Path("t.DAT"));

    engine::TDataFile exclusive;
    exclusive.SetFileName(Path("t"));
    exclusive.SetExclusive(true);
    EXPECT_EQ(EngineErrorOf([&] { exclusive.Open(); }), kErrAccessDenied);
    EXPECT_FALSE(exclusive.IsOpen());
    engine::TTableDefinition def = MakeDefinition({MakeField("Other", engine::FieldType::Integer)});
    // Any engine error will do here. What counts is that the operation is refused and the file
    // keeps its bytes.
    EXPECT_NE(EngineErrorOf([&] { exclusive.CreateTable(def); }), 0);
    EXPECT_NE(EngineErrorOf([&] { exclusive.DeleteFiles(); }), 0);

    EXPECT_EQ(ReadWholeFile(Path("t.DAT")), before);
    // The probe's open table must still work after the refused attempts.
    EXPECT_EQ(probe->Do("get 3"), "ok 30");
}

// ---- the brackets ----

// An index file that records the lock and header calls it receives.
class RecordingIndex : public StandInIndexFile {
public:
    // The log is kept by reference and must outlive the index file; TearDown sees to that by
    // clearing files_ first.
    explicit RecordingIndex(std::vector<std::string>& log) : log_(log) {}
    // The overrides just note the call, so the log shows the order in which the brackets use the
    // index file and nothing is really locked.
    void CheckHeaderChanged() override { log_.push_back("index header"); }
    void LockIndexRead() override { log_.push_back("index read"); }
    void UnlockIndexRead() override { log_.push_back("index read end"); }
    void LockIndexFile() override { log_.push_back("index write"); }
    void UnlockIndexFile() override { log_.push_back("index write end"); }

private:
    std::vector<std::string>& log_;
};

class BracketTest : public LocksTest {
protected:
    engine::TDataFile& OpenWithIndex(bool exclusive = false) {
        // The data file takes ownership of the index file, so the test keeps just the log to look
        // at.
        files_.push_back(std::make_unique<engine::TDataFile>(
            nullptr, std::make_unique<RecordingIndex>(log_), nullptr));
        engine::TDataFile& file = *files_.back();
        file.SetFileName(Path("t"));
        file.SetExclusive(exclusive);
        file.Open();
        // Drops the calls made while opening, so that a test sees the ones its bracket makes.
        log_.clear();
        return file;
    }
    // Whether another data file of this process could take the header lock now.
    bool HeaderFree() {
        // A second data file is needed because locks belong to the data file: the one under test
        // could not conflict with itself. This opens the table shared, so it must not be held
        // exclusively.
        engine::TDataFile& other = Open();
        // With no retries a held lock is reported at once. The engine-wide count is put back
        // before returning.
        engine::SetHeaderLockRetries(0);
        const bool free = EngineErrorOf([&] { other.LockHeader(); }) == 0;
        if (free) other.UnlockHeader();
        engine::SetHeaderLockRetries(engine::kHeaderLockRetries);
        // The closed data file stays in files_ until TearDown, so references to the other files
        // are not disturbed.
        other.Close();
        return free;
    }

    std::vector<std::string> log_;
};

TEST_F(BracketTest, ReadBracketOrderAndSkips) {
    MakeTable();
    engine::TDataFile& file = OpenWithIndex();
    { engine::TReadBracket bracket(file); }
    // The read lock comes before the header check, so the header can't become outdated between the
    // check and the read.
    EXPECT_EQ(log_, (std::vector<std::string>{"index read", "index header", "index read end"}));

    // Under the table lock nobody else can change anything: no read lock.
    file.LockTable();
    log_.clear();
    { engine::TReadBracket bracket(file); }
    // The header is still checked under the table lock; just the pair of read lock calls is left
    // out.
    EXPECT_EQ(log_, std::vector<std::string>{"index header"});
    file.UnlockTable();

    // The fetched record stays locked after a read, and is released when the read fails.
    {
        engine::TReadBracket bracket(file);
        bracket.LockRecord(3);
    }
    // The lock taken through the bracket now belongs to the caller and outlives it.
    EXPECT_EQ(file.LockedRecords(), std::vector<std::uint32_t>{3});
    EXPECT_THROW(
        {
            engine::TReadBracket bracket(file);
            bracket.LockRecord(4);
            throw std::runtime_error("the fetch failed");
        },
        std::runtime_error);
    // The failed bracket gave back record 4, which it had taken itself, and left record 3 from the
    // earlier read alone.
    EXPECT_EQ(file.LockedRecords(), std::vector<std::uint32_t>{3});

    engine::TDataFile& exclusive = *files_.emplace_back(std::make_unique<engine::TDataFile>(
        nullptr, std::make_unique<RecordingIndex>(log_), nullptr));
    // The exclusive open below would be refused while this data file still has the table open.
    file.Close();
    exclusive.SetFileName(Path("t"));
    exclusive.SetExclusive(true);
    exclusive.Open();
    log_.clear();
    { engine::TReadBracket bracket(exclusive); }
    EXPECT_EQ(log_, std::vector<std::string>{"index header"});
}

TEST_F(BracketTest, ChangeBracketTakesAndReleasesInOrder) {
    MakeTable();
    engine::TDataFile& file = OpenWithIndex();
    {
        engine::TChangeBracket bracket(file, engine::TChangeKind::Insert);
        EXPECT_TRUE(file.HeaderLocked());
        // An insert locks the slot it is about to fill. With five records and none free that is 6,
        // locked before the record exists.
        EXPECT_EQ(bracket.LockedRecord(), 6u);
        EXPECT_EQ(file.LockedRecords(), std::vector<std::uint32_t>{6});
        EXPECT_FALSE(HeaderFree());
        AppendRecord(file);
        log_.push_back("change");
        // Commit finishes the change and releases the locks at once, before the bracket goes out
        // of scope.
        bracket.Commit();
        EXPECT_FALSE(file.HeaderLocked());
        EXPECT_TRUE(file.LockedRecords().empty());
    }
    // The index lock is the first taken and its release is logged once, so the destructor after
    // Commit doesn't release it again.
    EXPECT_EQ(log_, (std::vector<std::string>{"index write", "index header", "change",
                                              "index write end"}));
    EXPECT_TRUE(HeaderFree());
    auto probe = StartProbe();
    // A new process has nothing cached, so its count of 6 comes from the file.
    EXPECT_EQ(probe->Do("slots"), "ok 6") << "the insert reached the disk";
}

TEST_F(BracketTest, FailedChangeReleasesEverythingItTook) {
    MakeTable();
    engine::TDataFile& file = OpenWithIndex();
    // A delete works on the current record, so this decides that the bracket locks record 2.
    file.SetCurrentRecord(file.GetRecord(2));
    EXPECT_THROW(
        {
            engine::TChangeBracket bracket(file, engine::TChangeKind::Delete);
            EXPECT_EQ(file.LockedRecords(), std::vector<std::uint32_t>{2});
            throw std::runtime_error("the change failed");
        },
        std::runtime_error);
    // The exception leaves the scope without a Commit, so the destructor has to release the
    // header, the record and the index file.
    EXPECT_FALSE(file.HeaderLocked());
    EXPECT_TRUE(file.LockedRecords().empty());
    EXPECT_EQ(log_.back(), "index write end");
    EXPECT_TRUE(HeaderFree());

    // An update keeps the caller's record lock unless asked to release it.
    file.LockRecord(2);
    { engine::TChangeBracket bracket(file, engine::TChangeKind::Update); bracket.Commit(); }
    EXPECT_EQ(file.LockedRecords(), std::vector<std::uint32_t>{2});
    { engine::TChangeBracket bracket(file, engine::TChangeKind::Update, true); bracket.Commit(); }
    EXPECT_TRUE(file.LockedRecords().empty());

    // A record lock that cannot be had fails the bracket, which lets the header go.
    auto probe = StartProbe();
    // The table still has five records, as the delete failed and the updates added none, so 6 is
    // the slot that the next insert wants.
    ASSERT_EQ(probe->Do("lockrecord 6"), "ok");
    file.SetLockRetryCount(0);
    // C++ runs no destructor for an object whose constructor throws, so the constructor itself
    // must release the header lock it already took.
    EXPECT_EQ(EngineErrorOf([&] { engine::TChangeBracket bracket(file, engine::TChangeKind::Insert); }),
              kErrRecordLocked);
    EXPECT_FALSE(file.HeaderLocked());
    EXPECT_TRUE(HeaderFree());
}

}  // namespace
}  // namespace datafile_test
