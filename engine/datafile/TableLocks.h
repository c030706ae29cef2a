#pragma once
// TTableLocks: the byte-range locks one data file holds on its file, and the record of which.
//
// Byte-range locks on the data file (TFileHandler::LockRegion) co-ordinate the processes that
// share a table: the header lock serialises writers, record locks mark records being edited and
// the table lock excludes every other process's record locks. None are taken (nor released)
// while the file is closed, open exclusively or carries the read-only attribute (TakesLocks).
// Locks are not counted: a second lock of what is held answers at once and one unlock releases
// it. Every failure names the data file.
//
// Invariants:
// - LockedRecords() names each record this file holds a lock on once, oldest first, and
//   HoldsRecordLock answers for exactly those numbers;
// - a record whose release waits for the end of a transaction (UnlockRecord while the
//   transaction's locks are held) is one of them, until ReleaseHeldForTransaction;
// - while the table lock is held no record lock is taken or released;
// - HeaderLocked() and TableLocked() turn true only once what the lock protects has been brought
//   up to date (the callers' step given to LockHeader and LockTable), so that nothing that reads
//   under the flag reads a stale header.
//
// What a lock must bring up to date when taken (headers, the rollback journal) is the data
// file's business: it hands that step in. This class keeps the lock bytes and the bookkeeping.

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace engine {

class TFileHandler;

// Offsets of the data file's lock bytes. The header and record locks lie at the top of the
// signed 32-bit range; record n locks the byte kRecordLockBase - n. The table lock covers
// everything below record 0's byte, so it excludes every record lock of another process (also
// those of record numbers above 100,000,000) and still not the header lock.
inline constexpr std::int32_t kHeaderLockOffset = 2147483647;
inline constexpr std::int32_t kRecordLockBase = 2147483646;
inline constexpr std::int32_t kTableLockOffset = 0;
inline constexpr std::int32_t kTableLockLength = 2147483646;
// Retries of the header lock and the wait between them (about 82 seconds in all).
inline constexpr std::uint32_t kHeaderLockRetries = 8192;
inline constexpr unsigned kHeaderLockWait = 10;
// The header lock's retries in force (kHeaderLockRetries unless a test lowered them).
std::uint32_t HeaderLockRetries() noexcept;
void SetHeaderLockRetries(std::uint32_t retries) noexcept;

class TTableLocks {
public:
    // Locks taken on file (the data file's own handler), which outlives this object.
    explicit TTableLocks(TFileHandler& file) noexcept : file_(file) {}
    TTableLocks(const TTableLocks&) = delete;
    TTableLocks& operator=(const TTableLocks&) = delete;

    // Whether the file takes byte-range locks at all (open, shared, without the read-only
    // attribute).
    bool TakesLocks() const noexcept;

    // Tries the range once and then retries more times, waiting waitTime ms before each retry.
    bool TryLockRange(std::int32_t offset, std::int32_t length, std::uint32_t retries, unsigned waitTime);

    // Locks record number (nothing where no locks are taken, while table-locked or when held):
    // 1 + retries attempts WaitTime() ms apart (a wait before the first too with waitFirst);
    // false when it stays refused or the number has no lock byte.
    bool TryLockRecord(std::uint32_t number, std::uint32_t retries, bool waitFirst);
    // Releases record number (nothing where no locks are taken or while table-locked); with
    // holdForTransaction a lock this file holds stays held until ReleaseHeldForTransaction.
    // 0x2802 when the primitive refuses, which it does for a record this file did not lock.
    void UnlockRecord(std::uint32_t number, bool holdForTransaction);
    bool HoldsRecordLock(std::uint32_t number) const { return lockedSet_.count(number) != 0; }
    // The record numbers this file has locked, oldest first.
    const std::vector<std::uint32_t>& LockedRecords() const noexcept { return lockedRecords_; }
    // Releases the record locks whose release waited for the transaction, each run of
    // consecutive numbers with one call; a refusal (0x2802) is raised after the others went.
    void ReleaseHeldForTransaction();

    // Takes the table lock with the record-lock retries (0x2801 when it stays refused), runs
    // bringUpToDate while holding it and only then counts it held; when that step fails the lock
    // goes again and its failure propagates. Nothing happens when held or where no locks are taken.
    void LockTable(const std::function<void()>& bringUpToDate);
    // Releases the table lock when held; 0x2802 on refusal.
    void UnlockTable();
    bool TableLocked() const noexcept { return tableLocked_; }

    // Takes the header lock (1 + HeaderLockRetries() attempts kHeaderLockWait ms apart, then
    // 0x2809), runs bringUpToDate while holding it and only then counts it held (as LockTable).
    // Nothing happens while the header counts as held already.
    void LockHeader(const std::function<void()>& bringUpToDate);
    // Releases the header lock (0x2802 on refusal); nothing where no locks are taken.
    void UnlockHeader();
    // Releases the header byte ignoring a refusal, and no longer counts the header held.
    void DropHeaderLock() noexcept;
    // No longer counts the header held (where locks are taken: the lock itself went already or
    // goes with the file).
    void ForgetHeaderLock() noexcept;
    // The header counts as current for the whole open time: exclusive and read-only-attribute
    // files (set at open).
    void HoldHeaderWhileOpen() noexcept { headerLocked_ = true; }
    bool HeaderLocked() const noexcept { return headerLocked_; }

    // Closing: releases the table lock or every record lock, ignoring refusals (closing the
    // descriptor frees what is left).
    void ReleaseOnClose() noexcept;
    // Forgets every lock without releasing any (the file is closed, or about to open).
    void Reset() noexcept;

    std::uint8_t RetryCount() const noexcept { return retryCount_; }
    void SetRetryCount(std::uint8_t value) noexcept { retryCount_ = value; }
    std::uint16_t WaitTime() const noexcept { return waitTime_; }
    void SetWaitTime(std::uint16_t value) noexcept { waitTime_ = value; }

private:
    // Takes number off the list of locked records (searching from the newest).
    void ForgetRecordLock(std::uint32_t number);

    TFileHandler& file_;
    bool headerLocked_ = false;  // the header lock is held, or the file needs none (see above)
    bool tableLocked_ = false;
    std::vector<std::uint32_t> lockedRecords_;  // oldest first
    // The same numbers as a set, and those of heldForTransaction_: a transaction may hold a
    // lock per record it added, and every change asks whether it holds one.
    std::unordered_set<std::uint32_t> lockedSet_;
    std::unordered_set<std::uint32_t> heldSet_;
    // Record locks released while a transaction held its locks: released when it ends.
    std::vector<std::uint32_t> heldForTransaction_;
    std::uint8_t retryCount_ = 15;   // retries of a record or table lock
    std::uint16_t waitTime_ = 100;   // ms between them
};

}  // namespace engine
