// Byte-range locks between handles of one process and between processes, as the engine's
// locking protocol needs them.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "tests/platform/core/FileTestSupport.h"
#include "platform/core/process/Process.h"
#include "platform/core/files/WinFile.h"

using namespace platform;
using filetest::PeerAnswer;

namespace {

constexpr std::int64_t kHeaderByte = 2147483647;
constexpr std::int64_t kTableStart = 2047483646;
constexpr std::int64_t kTableLength = 100000000;
std::int64_t RecordByte(std::int64_t n) { return 2147483646 - n; }

// The other side of a lock test: a second handle in this process, or the peer process.
class TOtherHolder {
public:
    virtual ~TOtherHolder() = default;
    virtual std::string Open(const std::string& path, const std::string& access, const std::string& share) = 0;
    virtual std::string Lock(std::int64_t offset, std::int64_t length) = 0;
    virtual std::string Unlock(std::int64_t offset, std::int64_t length) = 0;
    virtual void Close() = 0;
};

class TSecondHandle : public TOtherHolder {
public:
    std::string Open(const std::string& path, const std::string& access, const std::string& share) override {
        return PeerAnswer(file_
                              .Open(path, access == "r" ? TFileAccess::Read : TFileAccess::ReadWrite,
                                    share == "shared" ? TFileShare::DenyNone : TFileShare::Exclusive)
                              .Kind());
    }
    std::string Lock(std::int64_t offset, std::int64_t length) override {
        return PeerAnswer(file_.Lock(offset, length).Kind());
    }
    std::string Unlock(std::int64_t offset, std::int64_t length) override {
        return PeerAnswer(file_.Unlock(offset, length).Kind());
    }
    void Close() override { file_.Close(); }

private:
    TWinFile file_;
};

class TPeerHolder : public TOtherHolder {
public:
    std::string Open(const std::string& path, const std::string& access, const std::string& share) override {
        return peer_.Ask("open " + access + " " + share + " " + path);
    }
    std::string Lock(std::int64_t offset, std::int64_t length) override {
        return peer_.Ask("lock " + std::to_string(offset) + " " + std::to_string(length));
    }
    std::string Unlock(std::int64_t offset, std::int64_t length) override {
        return peer_.Ask("unlock " + std::to_string(offset) + " " + std::to_string(length));
    }
    void Close() override { peer_.Ask("close"); }
    filetest::TPeer& Peer() { return peer_; }

private:
    filetest::TPeer peer_;
};

const std::string kOk = PeerAnswer(TFileErrorKind::None);
const std::string kLocked = PeerAnswer(TFileErrorKind::LockViolation);

class FileLocks : public filetest::TempFolderTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (GetParam())
            other_ = std::make_unique<TPeerHolder>();
        else
            other_ = std::make_unique<TSecondHandle>();
        table_ = Make("Journal.DAT", "");
    }
    std::unique_ptr<TOtherHolder> other_;
    std::string table_;
};

TEST_P(FileLocks, RangesConflictUntilReleased) {
    TWinFile mine;
    ASSERT_TRUE(mine.Open(table_, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
    ASSERT_EQ(other_->Open(table_, "rw", "shared"), kOk);
    ASSERT_TRUE(mine.Lock(100, 10).Ok());

    EXPECT_EQ(other_->Lock(100, 10), kLocked);
    EXPECT_EQ(other_->Lock(109, 1), kLocked);
    EXPECT_EQ(other_->Lock(90, 11), kLocked);
    EXPECT_EQ(other_->Lock(110, 5), kOk);  // adjacent ranges do not touch
    EXPECT_EQ(mine.Lock(112, 1).Kind(), TFileErrorKind::LockViolation);

    ASSERT_TRUE(mine.Unlock(100, 10).Ok());
    EXPECT_EQ(other_->Lock(100, 10), kOk);
}

TEST_P(FileLocks, ClosingOneHandleKeepsTheLocksOfAnother) {
    TWinFile first;
    ASSERT_TRUE(first.Open(table_, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
    ASSERT_TRUE(first.Lock(RecordByte(1), 1).Ok());
    {
        TWinFile second;
        ASSERT_TRUE(second.Open(table_, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
        ASSERT_TRUE(second.Lock(RecordByte(2), 1).Ok());
    }  // closing the second handle releases only its own lock
    ASSERT_EQ(other_->Open(table_, "rw", "shared"), kOk);
    EXPECT_EQ(other_->Lock(RecordByte(1), 1), kLocked);
    EXPECT_EQ(other_->Lock(RecordByte(2), 1), kOk);
}

TEST_P(FileLocks, HandleOpenedForReadingLocksExclusively) {
    TWinFile reader;
    ASSERT_TRUE(reader.Open(table_, TFileAccess::Read, TFileShare::DenyNone).Ok());
    ASSERT_TRUE(reader.Lock(kHeaderByte, 1).Ok());
    ASSERT_EQ(other_->Open(table_, "r", "shared"), kOk);
    EXPECT_EQ(other_->Lock(kHeaderByte, 1), kLocked);
    other_->Close();
    ASSERT_EQ(other_->Open(table_, "rw", "shared"), kOk);
    EXPECT_EQ(other_->Lock(kHeaderByte, 1), kLocked);
}

TEST_P(FileLocks, TableRangesBeyondTheEndOfAnEmptyFile) {
    TWinFile mine;
    ASSERT_TRUE(mine.Open(table_, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
    ASSERT_EQ(other_->Open(table_, "rw", "shared"), kOk);

    ASSERT_TRUE(mine.Lock(kTableStart, kTableLength).Ok());
    EXPECT_EQ(other_->Lock(RecordByte(1), 1), kLocked);
    EXPECT_EQ(other_->Lock(RecordByte(100000000), 1), kLocked);
    EXPECT_EQ(other_->Lock(RecordByte(100000001), 1), kOk);  // just below the table range
    EXPECT_EQ(other_->Lock(kHeaderByte, 1), kOk);
    EXPECT_EQ(mine.Lock(kHeaderByte, 1).Kind(), TFileErrorKind::LockViolation);

    ASSERT_TRUE(mine.Unlock(kTableStart, kTableLength).Ok());
    EXPECT_EQ(other_->Lock(RecordByte(5), 1), kOk);
    EXPECT_EQ(mine.Lock(kTableStart, kTableLength).Kind(), TFileErrorKind::LockViolation);

    std::int64_t size = -1;
    ASSERT_TRUE(mine.Size(size).Ok());
    EXPECT_EQ(size, 0);
}

TEST_P(FileLocks, ExclusiveOpenExcludesTheOtherEntirely) {
    TWinFile mine;
    ASSERT_TRUE(mine.Open(table_, TFileAccess::ReadWrite, TFileShare::Exclusive).Ok());
    EXPECT_EQ(other_->Open(table_, "r", "shared"), PeerAnswer(TFileErrorKind::SharingViolation));
}

// A transaction's record locks, one byte each and back to back, go with one call at its end:
// only a run the handle holds whole, range by range, is released, and nothing else is.
TEST_P(FileLocks, ARunOfRangesHeldBackToBackIsReleasedWhole) {
    TWinFile mine;
    ASSERT_TRUE(mine.Open(table_, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
    ASSERT_EQ(other_->Open(table_, "rw", "shared"), kOk);
    // Held: the records 1 to 5 (bytes RecordByte(5) .. RecordByte(1)), record 7, and 20..29.
    for (std::int64_t n = 1; n <= 5; ++n) ASSERT_TRUE(mine.Lock(RecordByte(n), 1).Ok());
    ASSERT_TRUE(mine.Lock(RecordByte(7), 1).Ok());
    ASSERT_TRUE(mine.Lock(1020, 10).Ok());
    struct {
        const char* what;
        std::int64_t offset, length;
    } const refused[] = {
        {"one byte past the run", RecordByte(6), 6},
        {"one byte before the run", RecordByte(5), 6},
        {"across the gap to record 7", RecordByte(7), 7},
        {"part of a range", 1020, 5},
        {"a range and a byte past it", 1020, 11},
        {"nothing held", 5000, 3},
        {"no length", RecordByte(5), 0},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(mine.UnlockRun(r.offset, r.length).Kind(), TFileErrorKind::NotLocked) << r.what;
        EXPECT_EQ(mine.HeldLocks().size(), 7u) << r.what;
        EXPECT_EQ(other_->Lock(RecordByte(3), 1), kLocked) << r.what;
    }
    ASSERT_TRUE(mine.UnlockRun(RecordByte(5), 5).Ok());
    EXPECT_EQ(mine.HeldLocks(), (std::vector<TLockRange>{{RecordByte(7), 1}, {1020, 10}}));
    for (std::int64_t n = 1; n <= 5; ++n) EXPECT_EQ(other_->Lock(RecordByte(n), 1), kOk) << n;
    EXPECT_EQ(other_->Lock(RecordByte(7), 1), kLocked);
    EXPECT_EQ(other_->Lock(RecordByte(6), 1), kOk);  // never held
    // A run of one range is that range.
    ASSERT_TRUE(mine.UnlockRun(1020, 10).Ok());
    EXPECT_EQ(other_->Lock(1020, 10), kOk);
    EXPECT_EQ(mine.HeldLocks(), (std::vector<TLockRange>{{RecordByte(7), 1}}));
}

INSTANTIATE_TEST_SUITE_P(Holders, FileLocks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Peer" : "SameProcess"; });

using FileLockRecord = filetest::TempFolderTest;

TEST_F(FileLockRecord, OneHandleRefusesOverlapsAndUnmatchedUnlocks) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("t.dat")).Ok());
    ASSERT_TRUE(file.Lock(1000, 10).Ok());

    // A second lock of bytes the handle holds fails rather than merging into one range.
    EXPECT_EQ(file.Lock(1000, 10).Kind(), TFileErrorKind::LockViolation);
    EXPECT_EQ(file.Lock(1005, 1).Kind(), TFileErrorKind::LockViolation);
    EXPECT_EQ(file.Lock(995, 6).Kind(), TFileErrorKind::LockViolation);

    struct {
        std::int64_t offset, length;
    } const unmatched[] = {{1000, 5}, {1000, 11}, {1001, 9}, {2000, 1}};
    for (const auto& u : unmatched)
        EXPECT_EQ(file.Unlock(u.offset, u.length).Kind(), TFileErrorKind::NotLocked) << u.offset << "+" << u.length;
    ASSERT_EQ(file.HeldLocks().size(), 1u);

    EXPECT_TRUE(file.Unlock(1000, 10).Ok());
    EXPECT_EQ(file.Unlock(1000, 10).Kind(), TFileErrorKind::NotLocked);  // locks are not counted
    EXPECT_TRUE(file.HeldLocks().empty());
    EXPECT_TRUE(file.Lock(1000, 10).Ok());
}

// Many ranges held at once (a transaction holds a record lock per record it added): a range
// touching a held one from either side by one byte is refused, one that only borders it is
// taken, and released ranges leave the others in their order.
TEST_F(FileLockRecord, ManyHeldRangesKeepTheirBordersExact) {
    TWinFile file;
    ASSERT_TRUE(file.Create(Path("t.dat")).Ok());
    for (std::int64_t n = 0; n < 1000; ++n) ASSERT_TRUE(file.Lock(10000 + 10 * n, 5).Ok()) << n;
    // Held: [10500, 10505).
    EXPECT_EQ(file.Lock(10496, 5).Kind(), TFileErrorKind::LockViolation);  // ends at 10500: one byte in
    EXPECT_EQ(file.Lock(10504, 2).Kind(), TFileErrorKind::LockViolation);  // starts at its last byte
    EXPECT_EQ(file.Lock(10499, 10).Kind(), TFileErrorKind::LockViolation); // covers it
    EXPECT_TRUE(file.Lock(10495, 5).Ok());                                 // ends where it starts
    EXPECT_TRUE(file.Lock(10505, 5).Ok());                                 // starts where it ends
    EXPECT_EQ(file.Unlock(10500, 4).Kind(), TFileErrorKind::NotLocked);
    EXPECT_TRUE(file.Unlock(10500, 5).Ok());
    EXPECT_TRUE(file.Lock(10500, 5).Ok());
    ASSERT_EQ(file.HeldLocks().size(), 1002u);
    EXPECT_EQ(file.HeldLocks().front(), (platform::TLockRange{10000, 5}));
    EXPECT_EQ(file.HeldLocks().back(), (platform::TLockRange{10500, 5}));
    for (std::int64_t n = 999; n >= 0; --n) ASSERT_TRUE(file.Unlock(10000 + 10 * n, 5).Ok()) << n;
    EXPECT_EQ(file.HeldLocks(), (std::vector<platform::TLockRange>{{10495, 5}, {10505, 5}}));
}

TEST_F(FileLockRecord, InvalidRangesAndClosedHandles) {
    TWinFile file;
    EXPECT_EQ(file.Lock(0, 1).Kind(), TFileErrorKind::BadHandle);
    EXPECT_EQ(file.Unlock(0, 1).Kind(), TFileErrorKind::BadHandle);
    ASSERT_TRUE(file.Create(Path("t.dat")).Ok());
    // A length of 0 would mean "to the end of all offsets" to the system; it is refused here.
    EXPECT_EQ(file.Lock(10, 0).Kind(), TFileErrorKind::Other);
    EXPECT_EQ(file.Lock(-1, 1).Kind(), TFileErrorKind::Other);
    EXPECT_EQ(file.Lock(INT64_MAX, 2).Kind(), TFileErrorKind::Other);
    EXPECT_TRUE(file.HeldLocks().empty());
}

TEST_F(FileLockRecord, WhereWritingIsDeniedAReaderTakesReadLocks) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the peer as another user";
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    std::string table = Make("Codes.DAT", "system table");
    ASSERT_EQ(::chmod(table.c_str(), 0644), 0);  // root's file: others may only read it

    filetest::TPeer peer(65534);
    ASSERT_EQ(peer.Ask("open rw shared " + table), PeerAnswer(TFileErrorKind::AccessDenied));
    ASSERT_EQ(peer.Ask("open r shared " + table), kOk);
    ASSERT_EQ(peer.Ask("lock 100 1"), kOk);

    // A read lock still keeps writers' locks out; only readers share it.
    TWinFile writer;
    ASSERT_TRUE(writer.Open(table, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
    EXPECT_EQ(writer.Lock(100, 1).Kind(), TFileErrorKind::LockViolation);
    ASSERT_TRUE(writer.Lock(200, 1).Ok());
    EXPECT_EQ(peer.Ask("lock 200 1"), kLocked);
    EXPECT_EQ(peer.Ask("unlock 100 1"), kOk);
    EXPECT_TRUE(writer.Lock(100, 1).Ok());
}

TEST_F(FileLockRecord, KillingThePeerFreesItsLocksAtOnce) {
    std::string table = Make("Journal.DAT", "");
    filetest::TPeer peer;
    ASSERT_EQ(peer.Ask("open rw shared " + table), kOk);
    ASSERT_EQ(peer.Ask("lock " + std::to_string(kHeaderByte) + " 1"), kOk);
    ASSERT_EQ(peer.Ask("lock " + std::to_string(kTableStart) + " " + std::to_string(kTableLength)), kOk);

    TWinFile mine;
    ASSERT_TRUE(mine.Open(table, TFileAccess::ReadWrite, TFileShare::DenyNone).Ok());
    EXPECT_EQ(mine.Lock(kHeaderByte, 1).Kind(), TFileErrorKind::LockViolation);
    peer.Kill();
    EXPECT_TRUE(mine.Lock(kHeaderByte, 1).Ok());
    EXPECT_TRUE(mine.Lock(RecordByte(7), 1).Ok());
}

TEST_F(FileLockRecord, StartedProgramsInheritNoLocks) {
    std::string table = Make("Journal.DAT", "");
    auto file = std::make_unique<TWinFile>();
    ASSERT_TRUE(file->Open(table, TFileAccess::ReadWrite, TFileShare::Exclusive).Ok());
    ASSERT_TRUE(file->Lock(kHeaderByte, 1).Ok());
    TSpawnResult child = Spawn(filetest::ProgramPath("argv_echo"), {"--sleep", "5000"});
    ASSERT_TRUE(child.Started) << child.Errno;
    file.reset();

    // The sleeping child would keep the share lock and the byte lock if it had inherited them.
    filetest::TPeer peer;
    EXPECT_EQ(peer.Ask("open rw exclusive " + table), kOk);
    EXPECT_EQ(peer.Ask("lock " + std::to_string(kHeaderByte) + " 1"), kOk);
    ::kill(child.ProcessId, SIGKILL);
}

}  // namespace
