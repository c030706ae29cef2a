// TDataFile: file-level transactions. The first change inside a transaction takes the header
// lock and keeps it (TDataFile::TakeTransactionLocks, DataFileLocks.cpp); from then on the
// record cache and the index and blob files' caches grow instead of writing back, so nothing of
// the transaction reaches the disk before Commit. Rollback forgets the caches and reads the
// headers again. Where the file stands in a transaction, and what it keeps for the end, is
// TTransactionState's (TransactionState.h).
//
// A commit is one journalled unit (TTableJournal, TableJournal.h) forced to the disk: the journal before
// anything is overwritten, the three files before the journal is emptied. A process killed, or
// a machine that loses power, in the middle of a commit leaves the transaction whole or absent
// once the next process has rolled the journal back. A transaction that is not durable makes
// the same unit without forcing: whole or absent after a kill, and after a power loss as a
// change outside a transaction is.

#include <exception>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Quietly.h"
#include "engine/datafile/DataFile.h"

namespace engine {

void TDataFile::CompleteJournalUnit(bool durable) {
    // No unit's write may reach the files before the force of what came before them ended.
    transaction_.FinishForce();
    // A restructure's new table has a name of its own until it is complete, and a failed or
    // killed restructure discards it whole: it needs no journal.
    journal_.Complete(JournalledFiles(), durable, !Restructuring());
}

void TDataFile::FlushAllAsUnit(bool trim) {
    journal_.WriteAsUnit(JournalledFiles(), [&] {
        FlushAll(trim);
        CompleteJournalUnit(false);
    });
}

void TDataFile::StartTransaction(bool durable) {
    if (!IsOpen() || ReadOnly()) return;
    transaction_.Begin(durable);
}

void TDataFile::WriteTransaction() {
    // What came before the transaction is on the disk before the journal (and then the files)
    // is written.
    transaction_.FinishForce();
    // The write locks keep readers of other processes out of the index and blob files while
    // they change under them; they go in reverse order, also on failure.
    struct TWriteLocks {
        TIndexFileLink* index = nullptr;
        TBlobFileLink* blob = nullptr;
        ~TWriteLocks() {
            if (blob != nullptr) Quietly([this] { blob->UnlockBlobFile(); });
            if (index != nullptr) Quietly([this] { index->UnlockIndexFile(); });
        }
    } locks;
    if (indexFile_) {
        indexFile_->LockIndexFile();
        locks.index = indexFile_.get();
    }
    const bool blobs = blobFile_ && header_.BlobFieldCount() > 0;
    if (blobs) {
        blobFile_->LockBlobFile();
        locks.blob = blobFile_.get();
    }
    // Each file keeps the bytes the commit overwrites: when a write or the final flush fails,
    // the files are put back as they were before the commit, so another process (kept out by
    // the write locks until now) never finds half a transaction.
    std::vector<TOwnedFileLink*> owned;
    if (indexFile_) owned.push_back(indexFile_.get());
    if (blobs) owned.push_back(blobFile_.get());
    struct TUndo {
        TDataFile& file;
        std::vector<TOwnedFileLink*>& owned;
        ~TUndo() {
            file.EndUndo();
            for (TOwnedFileLink* link : owned) link->EndWriteUndo();
        }
    } undo{*this, owned};
    TFileHandler::BeginUndo();
    for (TOwnedFileLink* link : owned) link->BeginWriteUndo();
    // Pinned records are not written back: every holder lets go, and the current record is
    // taken up again afterwards.
    const std::uint32_t current = current_.Get() != nullptr ? current_.Get()->RecordNo() : 0;
    UnpinAll();
    try {
        FlushAll(true);
        CompleteJournalUnit(transaction_.Durable());
        // In-memory files were written through; there is nothing to force.
    } catch (...) {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
            (*it)->UndoWrites();
            if (TFileHandler* handler = (*it)->Handler()) Quietly([handler] { handler->Flush(); });
        }
        RestoreUndo();
        Quietly([this] { Flush(); });
        throw;
    }
    if (current != 0 && current < header_.NextRecordNo()) SetCurrentRecord(GetRecord(current));
}

void TDataFile::ForgetTransaction() {
    TIndexFileLink* cursor = indexFile_.get();
    const bool physical = cursor == nullptr || cursor->PhysicalOrder();
    // Where the cursor stood, remembered before the changes are forgotten.
    const std::uint32_t currentNo = current_.Get() != nullptr ? current_.Get()->RecordNo() : 0;
    std::vector<std::uint8_t> key;
    if (!physical) key = current_.Get() != nullptr ? KeyOfRecord(current_.Get()->GetBuffer()) : OutermostKey(true);
    // Nobody may keep a record of the transaction: slots it added are gone with it.
    UnpinAll();
    DiscardAll(true);
    if (cursor == nullptr) return;
    ReapplyFilters();
    if (physical) {
        if (currentNo != 0)
            cursor->GotoPhysicalRecord(currentNo);
        else
            cursor->First();
    } else {
        cursor->FindKey(key.data(), true, true);
    }
    FetchCurrent(0);
}

void TDataFile::Commit() {
    if (!transaction_.Active() || ReadOnly()) return;
    if (const std::exception_ptr failure = transaction_.End()) {
        // Nothing of the transaction is left to write: the caller learns it here, with the
        // failure that lost it, and the transaction ends as a rollback would end it.
        transaction_.ClearModified();
        Quietly([this] { ForgetTransaction(); });
        Quietly([this] { ReleaseTransactionLocks(); });
        locks_.ForgetHeaderLock();
        std::rethrow_exception(failure);
    }
    if (transaction_.HasWork()) {
        try {
            WriteTransaction();
        } catch (...) {
            // Every writer of the table waits for the header lock: it must go whatever else
            // fails, and what stayed unwritten must not reach the disk with a later change.
            transaction_.ClearModified();
            Quietly([this] { ForgetTransaction(); });
            Quietly([this] { ReleaseTransactionLocks(); });
            locks_.ForgetHeaderLock();
            throw;
        }
    }
    transaction_.ClearModified();
    ReleaseTransactionLocks();
}

void TDataFile::Rollback() {
    if (!transaction_.Active() || ReadOnly()) return;
    transaction_.End();
    if (transaction_.HasWork()) {
        try {
            ForgetTransaction();
        } catch (...) {
            transaction_.ClearModified();
            Quietly([this] { ReleaseTransactionLocks(); });
            locks_.ForgetHeaderLock();
            throw;
        }
    }
    transaction_.ClearModified();
    ReleaseTransactionLocks();
}

}  // namespace engine
