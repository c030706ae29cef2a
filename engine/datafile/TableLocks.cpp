// TTableLocks: the lock bytes of a data file and the record of which of them this file holds.

#include "engine/datafile/TableLocks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>

#include "engine/base/EngineError.h"
#include "engine/files/FileHandler.h"

namespace engine {
namespace {

// Takes and releases the lock bytes through the file handler and keeps the lists and flags in step
// with what was granted. Record locks go through TryLockRecord and UnlockRecord; a release put off
// for a transaction is queued and carried out by ReleaseHeldForTransaction. The table and header
// locks run the caller's step between taking the byte range and setting their flag. Bookkeeping
// changes after the file call succeeds, except on the closing and dropping paths, which ignore
// refusals.
std::atomic<std::uint32_t>& HeaderRetries() {
    static std::atomic<std::uint32_t> retries{kHeaderLockRetries};
    return retries;
}

}  // namespace

std::uint32_t HeaderLockRetries() noexcept { return HeaderRetries().load(); }
// Holds for every table in the process; a TryLockRange already running keeps the count it was
// passed.
void SetHeaderLockRetries(std::uint32_t retries) noexcept { HeaderRetries().store(retries); }

bool TTableLocks::TakesLocks() const noexcept {
    return file_.IsOpen() && !file_.Exclusive() && !file_.ReadOnlyFile();
}

// With 15 retries and 100 ms this makes 16 attempts and waits 1500 ms at most, with no wait after
// the last refusal. Nothing is recorded here: the caller notes the lock.
bool TTableLocks::TryLockRange(std::int32_t offset, std::int32_t length, std::uint32_t retries,
                               unsigned waitTime) {
    if (file_.LockRegion(offset, length, true)) return true;
    for (std::uint32_t retry = 0; retry < retries; ++retry) {
        Wait(waitTime);
        if (file_.LockRegion(offset, length, true)) return true;
    }
    return false;
}

bool TTableLocks::TryLockRecord(std::uint32_t number, std::uint32_t retries, bool waitFirst) {
    // Answers true without recording the number, so HoldsRecordLock does not report a record
    // covered this way.
    if (!TakesLocks() || tableLocked_) return true;
    if (HoldsRecordLock(number)) return true;
    // A number beyond the lock bytes cannot exist in a file of 32-bit positions.
    if (number > static_cast<std::uint32_t>(kRecordLockBase)) return false;
    // Record 5 locks byte 2147483641; the check above keeps the offset from going below 0.
    const auto offset = static_cast<std::int32_t>(kRecordLockBase - static_cast<std::int32_t>(number));
    if (waitFirst) Wait(waitTime_);
    if (!TryLockRange(offset, 1, retries, waitTime_)) return false;
    lockedRecords_.push_back(number);
    lockedSet_.insert(number);
    return true;
}

void TTableLocks::ForgetRecordLock(std::uint32_t number) {
    if (lockedSet_.erase(number) == 0) return;
    // Locks mostly go in reverse order of taking: the search starts at the newest.
    const auto it = std::find(lockedRecords_.rbegin(), lockedRecords_.rend(), number);
    // A reverse iterator's base() is one element further on, hence std::next: with 4, 7, 9 and
    // number 7, it.base() points at 9 and std::next(it).base() at 7.
    if (it != lockedRecords_.rend()) lockedRecords_.erase(std::next(it).base());
}

void TTableLocks::UnlockRecord(std::uint32_t number, bool holdForTransaction) {
    if (!TakesLocks() || tableLocked_) return;
    if (number > static_cast<std::uint32_t>(kRecordLockBase)) RaiseEngineError(kErrUnlock, file_.FileName());
    if (holdForTransaction && HoldsRecordLock(number)) {
        // A second unlock of the same record finds it in heldSet_ and is not queued twice.
        if (heldSet_.insert(number).second) heldForTransaction_.push_back(number);
        return;
    }
    const auto offset = static_cast<std::int32_t>(kRecordLockBase - static_cast<std::int32_t>(number));
    if (!file_.LockRegion(offset, 1, false)) RaiseEngineError(kErrUnlock, file_.FileName());
    // Reached only after the release went through, so a refused record still counts as locked.
    ForgetRecordLock(number);
}

void TTableLocks::ReleaseHeldForTransaction() {
    std::vector<std::uint32_t> held;
    // Emptied up front, so nothing stays queued whether this returns early or raises.
    held.swap(heldForTransaction_);
    heldSet_.clear();
    if (!TakesLocks() || tableLocked_) return;
    std::exception_ptr refused;
    // Numbers that follow each other have their lock bytes back to back: each such run goes
    // with one call (a transaction of many inserts holds one long run).
    std::vector<std::uint32_t> numbers;
    numbers.reserve(held.size());
    // A queued lock may be gone by now, through a later plain UnlockRecord or ReleaseOnClose,
    // which leave the queue alone; such numbers are not released again.
    for (const std::uint32_t number : held)
        if (HoldsRecordLock(number)) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    std::unordered_set<std::uint32_t> kept;  // runs whose release was refused
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i + 1;
        while (j < numbers.size() && numbers[j] == numbers[j - 1] + 1) ++j;
        // Higher numbers lie at lower offsets, so a run starts at its greatest number: 5, 6, 7
        // give offset 2147483639 and length 3.
        const auto offset = static_cast<std::int32_t>(kRecordLockBase - static_cast<std::int32_t>(numbers[j - 1]));
        if (!file_.UnlockByteRun(offset, static_cast<std::int32_t>(j - i))) {
            // The bytes of a refused run are still locked, so its numbers stay in the lock record.
            for (std::size_t k = i; k < j; ++k) kept.insert(numbers[k]);
            if (!refused) {
                // Raised and caught at once to keep the first refusal as an exception while the
                // remaining runs are released.
                try {
                    RaiseEngineError(kErrUnlock, file_.FileName());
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
    if (refused) std::rethrow_exception(refused);
}

void TTableLocks::LockTable(const std::function<void()>& bringUpToDate) {
    if (!TakesLocks() || tableLocked_) return;
    if (!TryLockRange(kTableLockOffset, kTableLockLength, retryCount_, waitTime_)) RaiseEngineError(kErrFileLocked, file_.FileName());
    try {
        bringUpToDate();
    } catch (...) {
        // The result is ignored so that the step's own failure is what the caller sees.
        file_.LockRegion(kTableLockOffset, kTableLockLength, false);
        throw;
    }
    tableLocked_ = true;
}

void TTableLocks::UnlockTable() {
    if (!TakesLocks() || !tableLocked_) return;
    if (!file_.LockRegion(kTableLockOffset, kTableLockLength, false)) RaiseEngineError(kErrUnlock, file_.FileName());
    tableLocked_ = false;
}

void TTableLocks::LockHeader(const std::function<void()>& bringUpToDate) {
    if (!TakesLocks() || headerLocked_) return;
    if (!TryLockRange(kHeaderLockOffset, 1, HeaderLockRetries(), kHeaderLockWait)) RaiseEngineError(kErrLockFailure, file_.FileName());
    try {
        bringUpToDate();
    } catch (...) {
        file_.LockRegion(kHeaderLockOffset, 1, false);
        throw;
    }
    headerLocked_ = true;
}

void TTableLocks::UnlockHeader() {
    // Leaves the flag alone for files that take no locks, so one set by HoldHeaderWhileOpen
    // survives.
    if (!TakesLocks()) return;
    if (!file_.LockRegion(kHeaderLockOffset, 1, false)) RaiseEngineError(kErrUnlock, file_.FileName());
    headerLocked_ = false;
}

void TTableLocks::DropHeaderLock() noexcept {
    if (!TakesLocks()) return;
    // An exception leaving a noexcept function would end the process, so it is swallowed and the
    // flag cleared regardless.
    try {
        file_.LockRegion(kHeaderLockOffset, 1, false);
    } catch (...) {
    }
    headerLocked_ = false;
}

void TTableLocks::ForgetHeaderLock() noexcept {
    if (TakesLocks()) headerLocked_ = false;
}

void TTableLocks::ReleaseOnClose() noexcept {
    // TakesLocks needs an open file, so this must run before the handler is closed.
    if (TakesLocks()) {
        // A refused release does not stop the others; closing the descriptor frees what is left.
        auto release = [this](std::int32_t offset, std::int32_t length) noexcept {
            try {
                file_.LockRegion(offset, length, false);
            } catch (...) {
            }
        };
        if (tableLocked_) {
            release(kTableLockOffset, kTableLockLength);
        } else {
            for (auto it = lockedRecords_.rbegin(); it != lockedRecords_.rend(); ++it)
                release(kRecordLockBase - static_cast<std::int32_t>(*it), 1);
        }
        // The header flag and the transaction's queue are not touched here; Reset clears those.
        lockedRecords_.clear();
        lockedSet_.clear();
        tableLocked_ = false;
    }
}

// Makes no file call, so it also works on a closed file; it has to come before
// HoldHeaderWhileOpen, whose flag it would clear.
void TTableLocks::Reset() noexcept {
    lockedRecords_.clear();
    lockedSet_.clear();
    heldForTransaction_.clear();
    heldSet_.clear();
    headerLocked_ = tableLocked_ = false;
}

}  // namespace engine
