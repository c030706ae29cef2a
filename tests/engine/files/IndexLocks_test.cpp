// Several handles on one index file: the write and read locks between handles and between
// processes, and change detection through the header's counter, plain and scrambled.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/FileHandler.h"
#include "engine/files/IndexFile.h"
#include "tests/engine/support/IndexFixture.h"
#include "tests/support/ChildProcess.h"

using namespace engine;
using enginetest::ErrorCode;
using enginetest::IntKey;

namespace {

class IndexLocksTest : public enginetest::IndexFixture {
protected:
    void SetUp() override {
        IndexFixture::SetUp();
        // Lock retries count their waits instead of sleeping.
        SetWaitHandler([this](unsigned ms) { waited_ += ms; });
    }
    void TearDown() override {
        SetWaitHandler({});
        IndexFixture::TearDown();
    }
    // Writes under the write lock as the data file does: check, change, write back, unlock.
    static void WriteUnderLock(TIndexFile& file, std::uint32_t value) {
        file.LockIndexFile();
        file.CheckHeaderChanged();
        file.InsertKey(IntKey(value, 16).data(), value);
        file.IncRecordCount();
        Save(file);
        file.UnlockIndexFile();
    }

    unsigned waited_ = 0;
};

TEST_F(IndexLocksTest, TwoHandlesSeeEachOthersWrites) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        owner_.Encrypted = encrypted;
        const std::string table = encrypted ? "S" : "P";
        {
            auto file = Create(table);
            DefinePrimary(*file, 16, false);
        }
        auto a = OpenFile(false, table);
        auto b = OpenFile(false, table);
        for (std::uint32_t v = 1; v <= 40; ++v) {
            TIndexFile& writer = v % 2 ? *a : *b;
            TIndexFile& reader = v % 2 ? *b : *a;
            WriteUnderLock(writer, v * 10);
            reader.LockIndexRead();
            EXPECT_TRUE(reader.CheckHeaderChanged());
            for (std::uint32_t w = 1; w <= v; ++w) ASSERT_TRUE(reader.FindExactKey(IntKey(w * 10, 16).data())) << w;
            EXPECT_EQ(reader.GetHeaderRecordCount(), v);
            reader.UnlockIndexRead();
        }
        // Nothing changed since: the counter matches and no page is read again.
        b->LockIndexRead();
        b->CheckHeaderChanged();
        b->FindExactKey(IntKey(10, 16).data());
        b->UnlockIndexRead();
        const auto reads = b->PageReads();
        b->LockIndexRead();
        EXPECT_FALSE(b->CheckHeaderChanged());
        for (std::uint32_t w = 1; w <= 40; ++w) EXPECT_TRUE(b->FindExactKey(IntKey(w * 10, 16).data()));
        b->UnlockIndexRead();
        EXPECT_EQ(b->PageReads(), reads);
        EXPECT_GT(owner_.Reapplied, 0);
        EXPECT_EQ(Problems(*b), "");
    }
    owner_.Encrypted = false;
}

TEST_F(IndexLocksTest, ReadersShareWritersExclude) {
    Create()->Close();
    auto a = OpenFile(false);
    auto b = OpenFile(false);
    SeedEngineRandom(11);
    a->LockIndexRead();
    b->LockIndexRead();  // a different slot: both hold read locks
    b->SetLockAttempts(3);
    EXPECT_EQ(ErrorCode([&] { b->LockIndexFile(); }), kErrLockFailure);
    EXPECT_EQ(waited_, 2u * kIndexLockWait);
    a->UnlockIndexRead();
    b->UnlockIndexRead();
    b->LockIndexFile();
    a->SetLockAttempts(2);
    EXPECT_EQ(ErrorCode([&] { a->LockIndexRead(); }), kErrLockFailure);
    b->UnlockIndexFile();
    a->LockIndexRead();
    a->UnlockIndexRead();
    EXPECT_EQ(ErrorCode([&] { a->UnlockIndexRead(); }), kErrUnlock);
    EXPECT_EQ(ErrorCode([&] { a->UnlockIndexFile(); }), kErrUnlock);
}

// A writer in another process waits while this process's two readers hold their locks and
// gets the lock once they let go.
TEST_F(IndexLocksTest, WriterInAnotherProcessWaitsForReaders) {
    SetWaitHandler({});  // the other process sleeps for real; so do we
    {
        auto file = Create();
        DefinePrimary(*file, 16, false);
    }
    auto a = OpenFile(false);
    auto b = OpenFile(false);
    a->LockIndexRead();
    b->LockIndexRead();
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/index_lock_probe", {});
    ASSERT_EQ(probe.ReadLine(), "ready");
    probe.WriteLine("open " + Name());
    ASSERT_EQ(probe.ReadLine(), "ok");
    probe.WriteLine("lockwrite 3");
    EXPECT_EQ(probe.ReadLine(), "err " + std::to_string(kErrLockFailure));
    probe.WriteLine("lockwrite");
    EXPECT_EQ(probe.ReadLine(300), "");  // still waiting
    a->UnlockIndexRead();
    EXPECT_EQ(probe.ReadLine(200), "");  // one reader is left
    b->UnlockIndexRead();
    EXPECT_EQ(probe.ReadLine(5000), "ok");
    // While the other process writes, this one cannot read.
    a->SetLockAttempts(2);
    EXPECT_EQ(ErrorCode([&] { a->LockIndexRead(); }), kErrLockFailure);
    // Its write becomes visible here.
    probe.WriteLine("unlockwrite");
    EXPECT_EQ(probe.ReadLine(), "ok");
    WriteUnderLock(*a, 77);
    probe.WriteLine("lockread");
    EXPECT_EQ(probe.ReadLine(), "ok");
    probe.WriteLine("find 77 16");
    EXPECT_EQ(probe.ReadLine(), "yes");
    probe.WriteLine("quit");
    EXPECT_EQ(probe.Wait(), 0);
}

}  // namespace
