#pragma once
// TTransactionState: where one data file stands in a file-level transaction.
//
// A transaction begins (Begin), takes the table's header lock at its first change and holds it
// to the end (NoteLocksTaken ... NoteLocksReleased), and ends by a commit or a rollback (End).
// While its locks are held, the caches grow instead of writing back, so that nothing of it
// reaches the disk before the commit. The data file takes and releases the locks and writes or
// forgets the changes; this class keeps what it has to know for that, and these invariants:
// - LocksHeld() only after NoteLocksTaken while Active(), until NoteLocksReleased or Reset; the
//   number of slots the table held then (SlotsBefore) holds exactly while the locks are held;
// - Modified() turns true only by a change while Active(), and stays until the end has written
//   or forgotten the changes (ClearModified), so that the files' caches see the transaction's
//   changes as unwritten all through the commit;
// - a failure is kept only while Active(), and only when a change failed under the locks after
//   earlier changes (forgetting the failed change forgot those too): every further change and the
//   end learn it (CheckIntact, End), so that a commit never stores part of a transaction;
// - a force of what came before the transaction, started beside its changes (StartForce), ends
//   (FinishForce) before the commit writes anything, before the locks go and before the files
//   close; a second one waits for the first.

#include <cstdint>
#include <exception>
#include <memory>
#include <span>

namespace engine {

class TBackgroundFlush;
class TFileHandler;

class TTransactionState {
public:
    TTransactionState() noexcept;
    // A force left unfinished (its owner gone on an error) still ends before its files may.
    ~TTransactionState();
    TTransactionState(const TTransactionState&) = delete;
    TTransactionState& operator=(const TTransactionState&) = delete;

    bool Active() const noexcept { return active_; }
    // The commit forces the files to the disk.
    bool Durable() const noexcept { return durable_; }
    bool LocksHeld() const noexcept { return locksHeld_; }
    bool Modified() const noexcept { return modified_; }
    // Whether ending it has anything to write or forget: a change, or the locks a change took.
    bool HasWork() const noexcept { return modified_ || locksHeld_; }

    // Begins a transaction (durable: its commit forces the files); false, and nothing changes,
    // when one is active.
    bool Begin(bool durable) noexcept;
    // The transaction took its locks; the table then held slots up to nextRecordNo - 1.
    void NoteLocksTaken(std::uint32_t nextRecordNo) noexcept {
        slotsBefore_ = nextRecordNo;
        locksHeld_ = true;
    }
    // The locks are being released; answers whether they were held.
    bool NoteLocksReleased() noexcept {
        const bool held = locksHeld_;
        locksHeld_ = false;
        return held;
    }
    // A change was made (nothing outside a transaction).
    void NoteChange() noexcept {
        if (active_) modified_ = true;
    }
    // Whether record recordNo is a slot added past those the table held when the locks were
    // taken (see TDataFile::AddedUnseenInTransaction).
    bool AddedAfterLocks(std::uint32_t recordNo) const noexcept {
        return locksHeld_ && recordNo != 0 && recordNo >= slotsBefore_;
    }
    // Called while a change's failure is being handled, after the change was forgotten: keeps
    // that failure when the transaction had already changed something under its locks.
    void NoteFailedChange() noexcept;
    // Raises the failure kept (NoteFailedChange); nothing otherwise.
    void CheckIntact() const;
    // Ends the transaction (commit or rollback): no longer active; answers the failure kept, if
    // any, which is forgotten.
    std::exception_ptr End() noexcept;
    // The end wrote or forgot the transaction's changes.
    void ClearModified() noexcept { modified_ = false; }
    // No transaction (the file opens or closes): every flag cleared, the locks counted gone.
    void Reset() noexcept;

    // Forces files to the disk on a thread of its own (TFileHandler::StartFlushTogether), after
    // waiting for the force started before.
    void StartForce(std::span<TFileHandler* const> files);
    // Waits for the force StartForce started, if any; raises as its first failed file would.
    void FinishForce();

private:
    bool active_ = false;
    bool durable_ = true;
    bool locksHeld_ = false;
    bool modified_ = false;
    std::uint32_t slotsBefore_ = 0;     // the header's next record number when the locks were taken
    std::exception_ptr failure_;        // the failed change that lost the transaction's changes
    std::unique_ptr<TBackgroundFlush> force_;  // what came before the transaction, being forced
};

}  // namespace engine
