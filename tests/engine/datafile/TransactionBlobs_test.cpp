// Memo values inside a file transaction: a committed value is never overwritten before the
// commit of a durable transaction (one that is not durable rewrites values where they are). A value the transaction rewrites moves to other blocks, the chains it leaves (and those
// of records it deletes) join the free chain only at the commit, so the commit's rollback journal
// keeps no copy of the old values; the freed blocks are taken again after the commit. Blocks the
// transaction itself added are rewritten where they are.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/RollbackJournal.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

namespace records_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Blocks of 64 bytes: 46 data bytes each, so a note of 460 bytes takes ten blocks.
constexpr std::uint32_t kBlock = 64;
constexpr std::size_t kTenBlocks = 460;

class TransactionBlobsTest : public RecordTableTest {
protected:
    void SetUp() override {
        RecordTableTest::SetUp();
        Create(JournalDefinition(true, kBlock));
        engine::TDataFile& file = Open();
        a_ = Insert(file, {"A", 1, std::string(kTenBlocks, 'a'), 1});
        b_ = Insert(file, {"B", 2, std::string(kTenBlocks, 'b'), 2});
        files_.clear();
    }
    static std::uint32_t FirstBlockOf(engine::TDataFile& file, std::uint32_t recordNo) {
        std::uint32_t first = 0;
        file.GetField(engine::kStoredFieldDefs, kNote, Fetch(file, recordNo).data(), &first);
        return first;
    }
    // Replaces the note of slot recordNo as a data set's edit does: the value opened from its
    // first block, emptied and written anew; a stream in write mode opens it without reading it.
    static void RewriteNote(engine::TDataFile& file, std::uint32_t recordNo, const std::string& note,
                            bool readFirst = false) {
        MakeCurrent(file, recordNo);
        Bytes record = Fetch(file, recordNo);
        std::int32_t handle = 0;
        ASSERT_EQ(BlobsOf(file).OpenBlob(FirstBlockOf(file, recordNo), kNote, handle, readFirst), 0);
        ASSERT_EQ(BlobsOf(file).SetBlobSize(handle, 0), 0);
        ASSERT_EQ(BlobsOf(file).WriteBlob(handle, 0, static_cast<std::uint32_t>(note.size()), note.data()), 0);
        const std::int32_t stored = -handle;
        file.PutField(engine::kWorkingFieldDefs, kNote, record.data(), &stored, true);
        file.ModifyRecord(record.data(), false);
        BlobsOf(file).FreeAllBlobs();
    }

    std::uint32_t a_ = 0, b_ = 0;
};

TEST_F(TransactionBlobsTest, ARewrittenValueMovesAndTheCommitJournalsNoOldValue) {
    engine::TDataFile& file = Open();
    const std::uint32_t end = BlobsOf(file).GetEndOffset();
    const std::uint32_t oldFirst = FirstBlockOf(file, a_);
    const Bytes blobsBefore = datafile_test::ReadWholeFile(Path("t.BLB"));

    file.StartTransaction();
    RewriteNote(file, a_, std::string(kTenBlocks, 'n'));
    EXPECT_EQ(NoteOf(file, Fetch(file, a_)), std::string(kTenBlocks, 'n'));
    EXPECT_EQ(datafile_test::ReadWholeFile(Path("t.BLB")), blobsBefore);
    const std::uint64_t journalBefore = engine::TRollbackJournal::BytesWritten();
    file.Commit();

    // The journal took the headers, the record and one link, not the 460 bytes of the old value
    // (nor the 640 of its blocks).
    EXPECT_LT(engine::TRollbackJournal::BytesWritten() - journalBefore, kTenBlocks);
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end + 10 * kBlock);
    EXPECT_NE(FirstBlockOf(file, a_), oldFirst);
    EXPECT_EQ(BlobsOf(file).GetFreeHead(), oldFirst);
    EXPECT_EQ(NoteOf(file, Fetch(file, a_)), std::string(kTenBlocks, 'n'));
    EXPECT_EQ(NoteOf(file, Fetch(file, b_)), std::string(kTenBlocks, 'b'));
    ExpectSound();

    // After the commit the ten blocks are free like any other: the next value takes them.
    Insert(file, {"C", 3, std::string(kTenBlocks, 'c'), 3});
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end + 10 * kBlock);
    EXPECT_EQ(BlobsOf(file).GetFreeHead(), 0u);
    ExpectSound();
    files_.clear();
    engine::TDataFile& again = Open();
    EXPECT_EQ(NoteOf(again, Fetch(again, a_)), std::string(kTenBlocks, 'n'));
}

// A transaction that is not durable rewrites a value in its own blocks, as a change outside a
// transaction does: its commit journals the one block that changed and forces nothing.
TEST_F(TransactionBlobsTest, ATransactionThatIsNotDurableRewritesAValueWhereItIs) {
    engine::TDataFile& file = Open();
    const std::uint32_t end = BlobsOf(file).GetEndOffset();
    const std::uint32_t oldFirst = FirstBlockOf(file, a_);
    std::string note(kTenBlocks, 'a');
    note[kTenBlocks / 2] = 'n';

    file.StartTransaction(false);
    RewriteNote(file, a_, note);
    const std::uint64_t journalBefore = engine::TRollbackJournal::BytesWritten();
    platform::ResetFileCounters();
    file.Commit();

    EXPECT_EQ(platform::FileCounters().Flushes, 0u);
    EXPECT_LT(engine::TRollbackJournal::BytesWritten() - journalBefore, 2 * kTenBlocks / 10 + 3 * kBlock);
    EXPECT_EQ(FirstBlockOf(file, a_), oldFirst);
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end);
    EXPECT_EQ(BlobsOf(file).GetFreeHead(), 0u);
    ExpectSound();
    files_.clear();
    engine::TDataFile& again = Open();
    EXPECT_EQ(NoteOf(again, Fetch(again, a_)), note);
    EXPECT_EQ(NoteOf(again, Fetch(again, b_)), std::string(kTenBlocks, 'b'));
}

TEST_F(TransactionBlobsTest, BlocksFreedInATransactionAreTakenAgainOnlyAfterItsCommit) {
    engine::TDataFile& file = Open();
    const std::uint32_t end = BlobsOf(file).GetEndOffset();
    const std::uint32_t bFirst = FirstBlockOf(file, b_);

    file.StartTransaction();
    MakeCurrent(file, a_);
    file.DeleteRecord();
    const std::uint32_t c = Insert(file, {"C", 3, std::string(kTenBlocks, 'c'), 3});
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end + 10 * kBlock);  // not in A's blocks
    // C's blocks are the transaction's own: rewritten where they are, shorter, the rest freed
    // for the transaction to take again.
    const std::uint32_t cFirst = FirstBlockOf(file, c);
    RewriteNote(file, c, std::string(5 * 46, 'C'));
    EXPECT_EQ(FirstBlockOf(file, c), cFirst);
    RewriteNote(file, c, std::string(kTenBlocks, 'D'));
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end + 10 * kBlock);
    RewriteNote(file, b_, std::string(kTenBlocks, 'e'), true);
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end + 20 * kBlock);
    EXPECT_EQ(BlobsOf(file).GetFreeHead(), 0u);
    file.Commit();

    // Both left chains joined the free chain, the later one first.
    EXPECT_EQ(BlobsOf(file).GetFreeHead(), bFirst);
    ExpectSound();
    EXPECT_EQ(NoteOf(file, Fetch(file, c)), std::string(kTenBlocks, 'D'));
    EXPECT_EQ(NoteOf(file, Fetch(file, b_)), std::string(kTenBlocks, 'e'));
    Insert(file, {"F", 6, std::string(2 * kTenBlocks, 'f'), 6});
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), end + 20 * kBlock);
    EXPECT_EQ(BlobsOf(file).GetFreeHead(), 0u);
    ExpectSound();
}

TEST_F(TransactionBlobsTest, ARollbackForgetsTheChainsSetAside) {
    const std::vector<Bytes> before = Files();
    {
        engine::TDataFile& file = Open();
        file.StartTransaction();
        RewriteNote(file, a_, std::string(kTenBlocks, 'n'));
        MakeCurrent(file, b_);
        file.DeleteRecord();
        file.Rollback();
        EXPECT_EQ(BlobsOf(file).GetFreeHead(), 0u);
        EXPECT_EQ(NoteOf(file, Fetch(file, a_)), std::string(kTenBlocks, 'a'));
        EXPECT_EQ(NoteOf(file, Fetch(file, b_)), std::string(kTenBlocks, 'b'));
        EXPECT_EQ(Files(), before);

        // What was set aside before the rollback does not join the free chain at a later commit.
        file.StartTransaction();
        Insert(file, {"C", 3, "short", 3});
        file.Commit();
        EXPECT_EQ(BlobsOf(file).GetFreeHead(), 0u);
        ExpectSound();
    }
    files_.clear();
    engine::TDataFile& again = Open();
    EXPECT_EQ(NoteOf(again, Fetch(again, a_)), std::string(kTenBlocks, 'a'));
    EXPECT_EQ(NoteOf(again, Fetch(again, b_)), std::string(kTenBlocks, 'b'));
}

// A value the transaction moves to the end of the file is held as one run of encoded blocks until
// something asks for its blocks: reading it back, rewriting it, deleting its record. Whatever
// happened to it inside the transaction, the commit leaves exactly what was last saved (another
// handle reads it from the files) and a rollback leaves the files as they were.
TEST_F(TransactionBlobsTest, AValueHeldAsARunIsSeenAsBlocksByEverythingInsideTheTransaction) {
    const std::string moved(kTenBlocks, 'n');
    struct Case {
        const char* what;
        std::function<void(engine::TDataFile&, std::uint32_t)> then;
        std::int32_t runBlocks;  // held in runs after `then`
        std::string note;        // A's note once committed ("": deleted)
    } const cases[] = {
        {"left alone", [](engine::TDataFile&, std::uint32_t) {}, 10, moved},
        {"read back", [&](engine::TDataFile& file, std::uint32_t a) { EXPECT_EQ(NoteOf(file, Fetch(file, a)), moved); },
         0, moved},
        {"rewritten longer",
         [](engine::TDataFile& file, std::uint32_t a) {
             const std::uint32_t first = FirstBlockOf(file, a);
             RewriteNote(file, a, std::string(2 * kTenBlocks, 'L'));
             EXPECT_EQ(FirstBlockOf(file, a), first);
         },
         0, std::string(2 * kTenBlocks, 'L')},
        {"rewritten shorter", [](engine::TDataFile& file, std::uint32_t a) { RewriteNote(file, a, std::string(100, 's')); },
         0, std::string(100, 's')},
        {"record deleted",
         [](engine::TDataFile& file, std::uint32_t a) {
             MakeCurrent(file, a);
             file.DeleteRecord();
         },
         0, ""},
    };
    const std::vector<Bytes> pristine = Files();
    for (const Case& c : cases) {
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (commit ? ", committed" : ", rolled back"));
            files_.clear();
            for (std::size_t n = 0; n < pristine.size(); ++n)
                datafile_test::WriteWholeFile(Path(n == 0 ? "t.DAT" : n == 1 ? "t.IDX" : "t.BLB"), pristine[n]);
            engine::TDataFile& file = Open();
            const std::uint32_t end = BlobsOf(file).GetEndOffset();
            file.StartTransaction();
            RewriteNote(file, a_, moved);
            EXPECT_EQ(FirstBlockOf(file, a_), end);
            EXPECT_EQ(BlobsOf(file).RunBlocks(), 10);
            c.then(file, a_);
            EXPECT_EQ(BlobsOf(file).RunBlocks(), c.runBlocks);
            EXPECT_EQ(NoteOf(file, Fetch(file, b_)), std::string(kTenBlocks, 'b'));
            if (!commit) {
                file.Rollback();
                EXPECT_EQ(BlobsOf(file).RunBlocks(), 0);
                EXPECT_EQ(Files(), pristine);
                EXPECT_EQ(NoteOf(file, Fetch(file, a_)), std::string(kTenBlocks, 'a'));
                continue;
            }
            file.Commit();
            EXPECT_EQ(BlobsOf(file).RunBlocks(), 0);
            ExpectSound();
            engine::TDataFile& other = Open();
            if (c.note.empty()) {
                EXPECT_EQ(other.GetRecordCount(), 1u);
            } else {
                EXPECT_EQ(NoteOf(other, Fetch(other, a_)), c.note);
            }
            EXPECT_EQ(NoteOf(other, Fetch(other, b_)), std::string(kTenBlocks, 'b'));
        }
    }
}

// A commit forces the journal, then each file this process wrote and has not forced yet, then
// the emptied journal: a file that neither the transaction nor an earlier change wrote is not
// forced, one that an earlier change outside a transaction wrote is. The first commit through
// the table's journal syncs the journal's folder first.
TEST_F(TransactionBlobsTest, ACommitForcesOnlyTheFilesWithWritesNotYetForced) {
    engine::TDataFile& file = Open();
    struct Case {
        const char* what;
        bool amountChangedBefore;  // an indexed field of B changed outside a transaction first
        std::uint64_t flushes;
    } const cases[] = {
        {"a memo alone: folder, journal, data file, blob file, emptied journal", false, 5},
        {"after an unforced change to an index: the index file too", true, 5},
        {"that change was forced by the commit before", false, 4},
    };
    char letter = 'm';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.amountChangedBefore) {
            MakeCurrent(file, b_);
            Bytes record = Fetch(file, b_);
            const std::int32_t amount = 77;
            file.PutField(engine::kWorkingFieldDefs, kAmount, record.data(), &amount);
            file.ModifyRecord(record.data(), false);
        }
        file.StartTransaction();
        RewriteNote(file, a_, std::string(kTenBlocks, letter++));
        platform::ResetFileCounters();
        file.Commit();
        EXPECT_EQ(platform::FileCounters().Flushes, c.flushes);
    }
    ExpectSound();
}

// A change outside a transaction forces nothing, also when it writes a long memo (whose writes
// it only starts on their way to the disk); the next commit still forces the blob file those
// writes went to, so that they survive a power loss with it.
TEST_F(TransactionBlobsTest, ALongMemoOutsideATransactionIsForcedOnlyByTheNextCommit) {
    engine::TDataFile& file = Open();
    const std::string longNote(40000, 'L');  // about 57 KB of blocks, written at once
    RewriteNote(file, a_, "short");  // the first change makes the journal
    platform::ResetFileCounters();
    RewriteNote(file, b_, longNote);
    EXPECT_EQ(platform::FileCounters().Flushes, 0u);
    EXPECT_EQ(NoteOf(file, Fetch(file, b_)), longNote);

    file.StartTransaction();
    RewriteNote(file, a_, std::string(kTenBlocks, 'n'));
    platform::ResetFileCounters();
    file.Commit();
    // The journal's folder (the first commit through the journal), the journal, the data file,
    // the blob file, the emptied journal.
    EXPECT_EQ(platform::FileCounters().Flushes, 5u);
    ExpectSound();
    files_.clear();
    engine::TDataFile& again = Open();
    EXPECT_EQ(NoteOf(again, Fetch(again, b_)), longNote);
}

// The journal a table makes at its first change is named in its folder; only a forced unit,
// which promises to survive a power loss, needs that name on the disk, and it syncs the folder
// before it forces the journal, once for the journal's handle. Changes outside a transaction
// force nothing, the journal's making included.
TEST_F(TransactionBlobsTest, OnlyTheFirstCommitThroughAJournalSyncsItsFolder) {
    const std::string journal = Path("t.JNL");
    ASSERT_FALSE(std::filesystem::exists(journal));
    engine::TDataFile& file = Open();
    platform::ResetFileCounters();
    RewriteNote(file, a_, "short");
    EXPECT_TRUE(std::filesystem::exists(journal));
    RewriteNote(file, b_, "also short");
    EXPECT_EQ(platform::FileCounters().Flushes, 0u);

    for (const std::uint64_t flushes : {5u, 4u}) {
        SCOPED_TRACE(flushes == 5u ? "the first commit: the folder too" : "the second commit");
        file.StartTransaction();
        RewriteNote(file, a_, std::string(kTenBlocks, flushes == 5u ? 'f' : 's'));
        platform::ResetFileCounters();
        file.Commit();
        // (The folder,) the journal, the data file, the blob file, the emptied journal.
        EXPECT_EQ(platform::FileCounters().Flushes, flushes);
    }
    ExpectSound();
}

}  // namespace
}  // namespace records_test
