// TDataFile: the byte-range locks with which several processes share one table, and the
// transaction's hold of the header lock. Change detection itself (CheckHeader) is in
// DataFile.cpp; the order in which operations take these locks is in LockBrackets.h.

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"

namespace engine {
namespace {

std::atomic<std::uint32_t>& HeaderRetries() {
    static std::atomic<std::uint32_t> retries{kHeaderLockRetries};
    return retries;
}

}  // namespace

std::uint32_t HeaderLockRetries() noexcept { return HeaderRetries().load(); }
void SetHeaderLockRetries(std::uint32_t retries) noexcept { HeaderRetries().store(retries); }

bool TDataFile::TryLockRange(std::int32_t offset, std::int32_t length, std::uint32_t retries,
                             unsigned waitTime) {
    if (LockRegion(offset, length, true)) return true;
    for (std::uint32_t retry = 0; retry < retries; ++retry) {
        Wait(waitTime);
        if (LockRegion(offset, length, true)) return true;
    }
    return false;
}

namespace {

// The record number a lock request means: 0 stands for the current record.
std::uint32_t LockNumber(std::uint32_t recordNo, const TRecord* current) {
    if (recordNo == 0 && current != nullptr) return current->RecordNo();
    return recordNo;
}

}  // namespace

void TDataFile::LockRecord(std::uint32_t recordNo) {
    if (!TryLockRecord(recordNo, lockRetryCount_, false)) Fail(kErrRecordLocked);
}

bool TDataFile::TryLockRecord(std::uint32_t recordNo, std::uint32_t retries, bool waitFirst) {
    if (!TakesLocks() || tableLocked_) return true;
    const std::uint32_t number = LockNumber(recordNo, currentRecord_);
    if (HoldsRecordLock(number)) return true;
    // A number beyond the lock bytes cannot exist in a file of 32-bit positions.
    if (number > static_cast<std::uint32_t>(kRecordLockBase)) return false;
    const auto offset = static_cast<std::int32_t>(kRecordLockBase - static_cast<std::int32_t>(number));
    if (waitFirst) Wait(lockWaitTime_);
    if (!TryLockRange(offset, 1, retries, lockWaitTime_)) return false;
    lockedRecords_.push_back(number);
    lockedSet_.insert(number);
    return true;
}

void TDataFile::ForgetRecordLock(std::uint32_t number) {
    if (lockedSet_.erase(number) == 0) return;
    // Locks mostly go in reverse order of taking: the search starts at the newest.
    const auto it = std::find(lockedRecords_.rbegin(), lockedRecords_.rend(), number);
    if (it != lockedRecords_.rend()) lockedRecords_.erase(std::next(it).base());
}

void TDataFile::UnlockRecord(std::uint32_t recordNo) {
    if (!TakesLocks() || tableLocked_) return;
    const std::uint32_t number = LockNumber(recordNo, currentRecord_);
    if (number > static_cast<std::uint32_t>(kRecordLockBase)) Fail(kErrUnlock);
    if (transactionLocksHeld_ && HoldsRecordLock(number)) {
        // What the transaction changed is on disk only after Commit: another process that
        // locked the record now would read the old values, and its change, written once the
        // header lock is free, would overwrite this one. The lock goes when the transaction
        // ends.
        if (heldSet_.insert(number).second) heldForTransaction_.push_back(number);
        return;
    }
    const auto offset = static_cast<std::int32_t>(kRecordLockBase - static_cast<std::int32_t>(number));
    if (!LockRegion(offset, 1, false)) Fail(kErrUnlock);
    ForgetRecordLock(number);
}

void TDataFile::UnlockAllRecords() {
    // Inside a transaction holding its locks the records stay locked until it ends.
    const std::vector<std::uint32_t> held = lockedRecords_;
    for (auto it = held.rbegin(); it != held.rend(); ++it) UnlockRecord(*it);
}

void TDataFile::LockTable() {
    if (!TakesLocks() || tableLocked_) return;
    if (!TryLockRange(kTableLockOffset, kTableLockLength, lockRetryCount_, lockWaitTime_))
        Fail(kErrFileLocked);
    try {
        // Another process may have changed anything up to now; from here on nobody else edits
        // a record, so what is read now stays valid while the table is locked.
        if (indexFile_) indexFile_->CheckHeaderChanged();
        CheckHeader();
        RefetchCurrentRecord();
        if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->CheckHeaderChanged();
    } catch (...) {
        LockRegion(kTableLockOffset, kTableLockLength, false);
        throw;
    }
    tableLocked_ = true;
}

void TDataFile::UnlockTable() {
    if (!TakesLocks() || !tableLocked_) return;
    if (!LockRegion(kTableLockOffset, kTableLockLength, false)) Fail(kErrUnlock);
    tableLocked_ = false;
}

void TDataFile::LockHeader() {
    // Exclusive and read-only-attribute files keep the flag for their whole open time.
    if (!TakesLocks() || headerLocked_) return;
    if (!TryLockRange(kHeaderLockOffset, 1, HeaderLockRetries(), kHeaderLockWait))
        Fail(kErrLockFailure);
    try {
        // Whoever left a unit in the journal no longer holds this lock: it was killed in the
        // middle of writing, and its unit is rolled back before anything is read.
        journal_.SetFileName(TRollbackJournal::NameFor(FileName()));
        if (!InMemory()) journal_.Open();
        RollBackUnfinishedUnit();
        // The check must run before the flag is set: the flag makes CheckHeader a no-op, and a
        // writer that skipped it would hand out slots and IDs another process already used.
        CheckHeader();
    } catch (...) {
        LockRegion(kHeaderLockOffset, 1, false);
        throw;
    }
    headerLocked_ = true;
}

void TDataFile::UnlockHeader() {
    if (!TakesLocks() || transactionLocksHeld_) return;
    if (!LockRegion(kHeaderLockOffset, 1, false)) Fail(kErrUnlock);
    headerLocked_ = false;
}

void TDataFile::TakeTransactionLocks() {
    if (!inTransaction_ || transactionLocksHeld_) return;
    if (Exclusive() && !ReadOnly()) {
        // From now on changes stay in memory until commit; what came before reaches the disk
        // (pinned records too, or a rollback would forget them with the transaction), forced
        // there before a durable commit can overwrite any of it. The files are not written
        // again before the commit: they are forced while the transaction's changes are made,
        // and the commit waits for that before it writes its journal.
        const std::uint32_t current = currentRecord_ != nullptr ? currentRecord_->RecordNo() : 0;
        UnpinAll();
        FlushAllAsUnit(false);
        if (transactionDurable_) {
            const std::array<TFileHandler*, 3> files{
                this, indexFile_ ? indexFile_->Handler() : nullptr,
                blobFile_ && header_.BlobFieldCount() > 0 ? blobFile_->Handler() : nullptr};
            FinishPreTransactionForce();
            preTransactionForce_ = TFileHandler::StartFlushTogether(files);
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
        if (TakesLocks()) {
            LockRegion(kHeaderLockOffset, 1, false);
            headerLocked_ = false;
        }
        throw;
    }
    slotsBeforeTransaction_ = header_.NextRecordNo();
    transactionLocksHeld_ = true;
}

void TDataFile::FinishPreTransactionForce() { TFileHandler::FinishFlushTogether(preTransactionForce_); }

void TDataFile::ReleaseTransactionLocks() {
    // A transaction that ends without its commit's write-back (rolled back, failed) still waits
    // for the force; its outcome is that of a change outside a transaction.
    try {
        FinishPreTransactionForce();
    } catch (...) {
    }
    if (!transactionLocksHeld_) return;
    transactionLocksHeld_ = false;
    // The record locks whose release waited for the transaction go first, the most recent
    // first; a refusal is raised after the header lock went too.
    std::vector<std::uint32_t> held;
    held.swap(heldForTransaction_);
    heldSet_.clear();
    std::exception_ptr refused;
    if (TakesLocks() && !tableLocked_) {
        // Numbers that follow each other have their lock bytes back to back: each such run goes
        // with one call (a transaction of many inserts holds one long run).
        std::vector<std::uint32_t> numbers;
        numbers.reserve(held.size());
        for (const std::uint32_t number : held)
            if (HoldsRecordLock(number)) numbers.push_back(number);
        std::sort(numbers.begin(), numbers.end());
        std::unordered_set<std::uint32_t> kept;  // runs whose release was refused
        for (std::size_t i = 0; i < numbers.size();) {
            std::size_t j = i + 1;
            while (j < numbers.size() && numbers[j] == numbers[j - 1] + 1) ++j;
            const auto offset = static_cast<std::int32_t>(kRecordLockBase - static_cast<std::int32_t>(numbers[j - 1]));
            if (!UnlockByteRun(offset, static_cast<std::int32_t>(j - i))) {
                for (std::size_t k = i; k < j; ++k) kept.insert(numbers[k]);
                if (!refused) {
                    try {
                        Fail(kErrUnlock);
                    } catch (...) {
                        refused = std::current_exception();
                    }
                }
            }
            i = j;
        }
        // Forgotten the most recent first, as they were taken.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            if (!kept.count(*it)) ForgetRecordLock(*it);
    }
    UnlockHeader();
    if (refused) std::rethrow_exception(refused);
}

void TDataFile::RefetchCurrentRecord() {
    TRecord* record = currentRecord_;
    if (record == nullptr || record->Modified() || record->RecordNo() == 0) return;
    if (record->RecordNo() >= header_.NextRecordNo()) {
        record->Clear();
        return;
    }
    std::vector<std::uint8_t> image(storedSize_);
    ReadAt(RecordOffset(header_.FieldCount(), storedSize_, record->RecordNo()), image.data(),
           image.size(), kErrRecordBuffersCorrupt);
    ++counters_.RecordReads;
    record->LoadFrom(image.data());
}

void TDataFile::ReleaseLocksOnClose() noexcept {
    if (!TakesLocks()) return;
    // A refused release does not stop the others; closing the descriptor frees what is left.
    auto release = [this](std::int32_t offset, std::int32_t length) noexcept {
        try {
            LockRegion(offset, length, false);
        } catch (...) {
        }
    };
    if (tableLocked_) {
        release(kTableLockOffset, kTableLockLength);
    } else {
        for (auto it = lockedRecords_.rbegin(); it != lockedRecords_.rend(); ++it)
            release(kRecordLockBase - static_cast<std::int32_t>(*it), 1);
    }
    lockedRecords_.clear();
    lockedSet_.clear();
    tableLocked_ = false;
}

}  // namespace engine
