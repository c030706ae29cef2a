#pragma once
// The order in which table operations take and release the locks of the data, index and blob
// files, as two scope objects. Every reading operation runs inside a TReadBracket, every insert,
// update and delete inside a TChangeBracket. Both release what they took in reverse order when
// they end, also when the operation throws, so a failed operation never leaves a lock held
// (least of all the header lock, which would stop every writer of the table).
//
// A small family: the two brackets are the two halves of one lock order (a change takes what a
// read takes, and more), and TChangeKind is what a change bracket is told of its change.
//
// The index and blob steps go through the data file's TIndexFileLink and TBlobFileLink; the
// transaction step through TDataFile::TakeTransactionLocks.

#include <cstdint>

namespace engine {

class TDataFile;

// A reading operation (first, last, next, prior, go to a record, key search, set index, ranges,
// filters, fetching the current record). On construction: the index read lock (skipped when the
// data file takes no locks, holds the table lock or the transaction's locks), the index header
// and the data header brought up to date.
class TReadBracket {
public:
    explicit TReadBracket(TDataFile& file);
    // Releases what is still held; a record lock taken through LockRecord stays held unless the
    // bracket ends by an exception.
    ~TReadBracket();
    TReadBracket(const TReadBracket&) = delete;
    TReadBracket& operator=(const TReadBracket&) = delete;

    // Locks the fetched record (for editing): TDataFile::LockRecord inside the bracket.
    void LockRecord(std::uint32_t recordNo);
    // Releases the index read lock now, raising a refusal.
    void Release();

private:
    TDataFile& file_;
    bool indexLocked_ = false;
    std::uint32_t lockedRecord_ = 0;
    bool recordLocked_ = false;
    int exceptionsAtStart_;
};

enum class TChangeKind {
    Insert,  // locks the record number the new record will occupy
    Update,  // the caller locked the record when fetching it for editing
    Delete,  // locks the current record
};

// A change (insert, update, delete). On construction, in this order: the transaction's locks
// when a transaction makes its first change; the header lock unless already held; unless the
// transaction's locks are held (its changes reach the files only at the commit): the index
// write lock and the blob write lock when the table has blob fields; unless the data file takes no
// locks, holds the table lock or the transaction's locks: the index, data and blob headers
// brought up to date and the current record fetched again; then the record lock of the kind.
// The caller changes the records and calls Commit.
class TChangeBracket {
public:
    // releaseRecordLock: an update also releases the current record's lock at the end.
    TChangeBracket(TDataFile& file, TChangeKind kind, bool releaseRecordLock = false);
    // Releases what is still held, in reverse order, ignoring refusals.
    ~TChangeBracket();
    TChangeBracket(const TChangeBracket&) = delete;
    TChangeBracket& operator=(const TChangeBracket&) = delete;

    // The record number whose lock the bracket holds (insert: the slot the new record will
    // occupy; delete: the current record); 0 when it holds none.
    std::uint32_t LockedRecord() const noexcept { return recordLocked_ ? lockedRecord_ : 0; }
    // Writes the changes (unpinned modified records and the header, TDataFile::FlushAll)
    // unless the file is exclusive, has the read-only attribute or holds the transaction's
    // locks, then releases in reverse order. A failed write still releases everything.
    void Commit();
    // Releases in reverse order now, without writing (the caller wrote what it changed),
    // raising the first refusal; what follows it is still released.
    void Release();

private:
    void ReleaseAll(bool quietly);

    TDataFile& file_;
    TChangeKind kind_;
    bool releaseRecordLock_;
    bool headerTaken_ = false;
    bool indexLocked_ = false;
    bool blobLocked_ = false;
    std::uint32_t lockedRecord_ = 0;
    bool recordLocked_ = false;
};

}  // namespace engine
