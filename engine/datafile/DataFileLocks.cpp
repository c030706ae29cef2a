// TDataFile: the byte-range locks with which several processes share one table (TTableLocks
// keeps them, TableLocks.h), what each brings up to date when taken, and the transaction's hold
// of the header lock. Change detection itself (CheckHeader) is in DataFile.cpp; the order in
// which operations take these locks is in LockBrackets.h.

#include <array>
#include <exception>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"

namespace engine {
namespace {

// The record number a lock request means: 0 stands for the current record.
std::uint32_t LockNumber(std::uint32_t recordNo, const TRecord* current) {
    if (recordNo == 0 && current != nullptr) return current->RecordNo();
    return recordNo;
}

}  // namespace

void TDataFile::LockRecord(std::uint32_t recordNo) {
    if (!TryLockRecord(recordNo, locks_.RetryCount(), false)) Fail(kErrRecordLocked);
}

bool TDataFile::TryLockRecord(std::uint32_t recordNo, std::uint32_t retries, bool waitFirst) {
    return locks_.TryLockRecord(LockNumber(recordNo, current_.Get()), retries, waitFirst);
}

void TDataFile::UnlockRecord(std::uint32_t recordNo) {
    // What a transaction changed is on disk only after Commit: another process that locked the
    // record now would read the old values, and its change, written once the header lock is
    // free, would overwrite this one. The lock goes when the transaction ends.
    locks_.UnlockRecord(LockNumber(recordNo, current_.Get()), transaction_.LocksHeld());
}

void TDataFile::UnlockAllRecords() {
    // Inside a transaction holding its locks the records stay locked until it ends.
    const std::vector<std::uint32_t> held = locks_.LockedRecords();
    for (auto it = held.rbegin(); it != held.rend(); ++it) UnlockRecord(*it);
}

void TDataFile::LockTable() {
    locks_.LockTable([this] {
        // Another process may have changed anything up to now; from here on nobody else edits
        // a record, so what is read now stays valid while the table is locked.
        if (indexFile_) indexFile_->CheckHeaderChanged();
        CheckHeader();
        RefetchCurrentRecord();
        if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->CheckHeaderChanged();
    });
}

void TDataFile::UnlockTable() { locks_.UnlockTable(); }

void TDataFile::LockHeader() {
    locks_.LockHeader([this] {
        journal_.TakeOverUnderHeaderLock(JournalledFiles());
        // The check must run before the lock counts as held: that makes CheckHeader a no-op, and
        // a writer that skipped it would hand out slots and IDs another process already used.
        CheckHeader();
    });
}

void TDataFile::UnlockHeader() {
    if (transaction_.LocksHeld()) return;
    locks_.UnlockHeader();
}
void TDataFile::TakeTransactionLocks() {
    if (!transaction_.Active() || transaction_.LocksHeld()) return;
    if (Exclusive() && !ReadOnly()) {
        // From now on changes stay in memory until commit; what came before reaches the disk
        // (pinned records too, or a rollback would forget them with the transaction), forced
        // there before a durable commit can overwrite any of it. The files are not written
        // again before the commit: they are forced while the transaction's changes are made,
        // and the commit waits for that before it writes its journal.
        const std::uint32_t current = current_.Get() != nullptr ? current_.Get()->RecordNo() : 0;
        UnpinAll();
        FlushAllAsUnit(false);
        if (transaction_.Durable()) {
            const std::array<TFileHandler*, 3> files{
                this, indexFile_ ? indexFile_->Handler() : nullptr,
                blobFile_ && header_.BlobFieldCount() > 0 ? blobFile_->Handler() : nullptr};
            transaction_.StartForce(files);
        }
        if (current != 0 && current < header_.NextRecordNo()) SetCurrentRecord(GetRecord(current));
    }
    LockHeader();
    try {
        if (indexFile_) {
            indexFile_->LockIndexRead();
            struct TRelease {
                TIndexFileLink* file;
                ~TRelease() { file->UnlockIndexRead(); }
            } release{indexFile_.get()};
            indexFile_->CheckHeaderChanged();
        }
        if (blobFile_ && header_.BlobFieldCount() > 0) {
            blobFile_->LockBlobRead();
            struct TRelease {
                TBlobFileLink* file;
                ~TRelease() { file->UnlockBlobRead(); }
            } release{blobFile_.get()};
            blobFile_->CheckHeaderChanged();
        }
        RefetchCurrentRecord();
    } catch (...) {
        locks_.DropHeaderLock();
        throw;
    }
    transaction_.NoteLocksTaken(header_.NextRecordNo());
}

void TDataFile::ReleaseTransactionLocks() {
    // A transaction that ends without its commit's write-back (rolled back, failed) still waits
    // for the force; its outcome is that of a change outside a transaction.
    try {
        transaction_.FinishForce();
    } catch (...) {
    }
    if (!transaction_.NoteLocksReleased()) return;
    // The record locks whose release waited for the transaction go first; a refusal is raised
    // after the header lock went too.
    std::exception_ptr refused;
    try {
        locks_.ReleaseHeldForTransaction();
    } catch (...) {
        refused = std::current_exception();
    }
    UnlockHeader();
    if (refused) std::rethrow_exception(refused);
}

void TDataFile::RefetchCurrentRecord() {
    TRecord* record = current_.Get();
    if (record == nullptr || record->Modified() || record->RecordNo() == 0) return;
    records_.Reload(*record);
}

}  // namespace engine
