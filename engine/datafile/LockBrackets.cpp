// The lock brackets of reading and changing operations.

#include "engine/datafile/LockBrackets.h"

#include <exception>

#include "engine/base/Quietly.h"
#include "engine/datafile/DataFile.h"

namespace engine {
namespace {

// Whether the headers must be checked and the index read lock taken: not while the file takes
// no locks (its header counts as current the whole time), nor while this data file holds the
// table lock or the transaction's locks (nobody else can change the table then).
bool SharedAndUnlocked(const TDataFile& file) {
    return file.TakesLocks() && !file.TableLocked() && !file.TransactionLocksHeld();
}

bool HasBlobFile(const TDataFile& file) {
    return file.BlobFile() != nullptr && file.Header().BlobFieldCount() > 0;
}

}  // namespace

// ---- TReadBracket ----

TReadBracket::TReadBracket(TDataFile& file)
    : file_(file), exceptionsAtStart_(std::uncaught_exceptions()) {
    try {
        if (file_.IndexFile() != nullptr) {
            if (SharedAndUnlocked(file_)) {
                file_.IndexFile()->LockIndexRead();
                indexLocked_ = true;
            }
            // While the transaction holds the header lock no other process can change the
            // table (every change takes that lock first), and the transaction's own changes
            // are in the caches: the index header is current without a read.
            if (!file_.TransactionLocksHeld()) file_.IndexFile()->CheckHeaderChanged();
        }
        file_.CheckHeader();
    } catch (...) {
        if (indexLocked_) Quietly([&] { file_.IndexFile()->UnlockIndexRead(); });
        throw;
    }
}

// A release refused on the way out is dropped: closing the descriptor frees what it keeps.
TReadBracket::~TReadBracket() {
    if (recordLocked_ && std::uncaught_exceptions() > exceptionsAtStart_)
        Quietly([&] { file_.UnlockRecord(lockedRecord_); });
    if (indexLocked_) Quietly([&] { file_.IndexFile()->UnlockIndexRead(); });
}

void TReadBracket::LockRecord(std::uint32_t recordNo) {
    if (recordNo == 0 && file_.CurrentRecord() != nullptr) recordNo = file_.CurrentRecord()->RecordNo();
    file_.LockRecord(recordNo);
    lockedRecord_ = recordNo;
    recordLocked_ = true;
}

void TReadBracket::Release() {
    if (!indexLocked_) return;
    indexLocked_ = false;
    file_.IndexFile()->UnlockIndexRead();
}

// ---- TChangeBracket ----

TChangeBracket::TChangeBracket(TDataFile& file, TChangeKind kind, bool releaseRecordLock)
    : file_(file), kind_(kind), releaseRecordLock_(releaseRecordLock) {
    try {
        if (file_.InTransaction()) file_.TakeTransactionLocks();
        if (file_.TakesLocks() && !file_.HeaderLocked()) {
            file_.LockHeader();
            headerTaken_ = true;
        }
        // While the transaction holds its locks, its changes stay in the caches until the
        // commit, which takes both write locks around its writes, and every other writer waits
        // for the header lock: nothing writes the index or blob file that the write locks could
        // keep readers away from, so readers of other processes go on unhindered.
        const bool writesThrough = !file_.TransactionLocksHeld();
        if (file_.IndexFile() != nullptr && writesThrough) {
            file_.IndexFile()->LockIndexFile();
            indexLocked_ = true;
        }
        if (HasBlobFile(file_) && writesThrough) {
            file_.BlobFile()->LockBlobFile();
            blobLocked_ = true;
        }
        if (SharedAndUnlocked(file_)) {
            if (file_.IndexFile() != nullptr) file_.IndexFile()->CheckHeaderChanged();
            file_.CheckHeader();
            if (HasBlobFile(file_)) file_.BlobFile()->CheckHeaderChanged();
            file_.RefetchCurrentRecord();
        }
        const TRecord* current = file_.CurrentRecord();
        switch (kind_) {
        case TChangeKind::Insert:
            lockedRecord_ = file_.FreeRecordNo();
            // A slot the transaction appends is out of every other process's reach until the
            // commit, which ends the transaction anyway.
            if (file_.AddedUnseenInTransaction(lockedRecord_)) break;
            file_.LockRecord(lockedRecord_);
            recordLocked_ = true;
            break;
        case TChangeKind::Delete:
            lockedRecord_ = current != nullptr ? current->RecordNo() : 0;
            file_.LockRecord(lockedRecord_);
            recordLocked_ = true;
            break;
        case TChangeKind::Update:
            if (releaseRecordLock_) {
                lockedRecord_ = current != nullptr ? current->RecordNo() : 0;
                recordLocked_ = true;
            }
            break;
        }
    } catch (...) {
        // The record lock of an update is the caller's; only what was taken here goes.
        if (kind_ == TChangeKind::Update) recordLocked_ = false;
        ReleaseAll(true);
        throw;
    }
}

TChangeBracket::~TChangeBracket() { ReleaseAll(true); }

void TChangeBracket::Commit() {
    try {
        if (file_.TakesLocks() && !file_.TransactionLocksHeld()) file_.FlushAll(false);
    } catch (...) {
        ReleaseAll(true);
        throw;
    }
    ReleaseAll(false);
}

void TChangeBracket::Release() {
    try {
        ReleaseAll(false);
    } catch (...) {
        ReleaseAll(true);
        throw;
    }
}

void TChangeBracket::ReleaseAll(bool quietly) {
    // Each step is marked done before it runs, so a refusal is reported once and the
    // destructor does not try it again.
    auto step = [quietly](auto&& release) {
        if (quietly)
            Quietly(release);
        else
            release();
    };
    if (recordLocked_) {
        recordLocked_ = false;
        step([&] { file_.UnlockRecord(lockedRecord_); });
    }
    if (blobLocked_) {
        blobLocked_ = false;
        step([&] { file_.BlobFile()->UnlockBlobFile(); });
    }
    if (indexLocked_) {
        indexLocked_ = false;
        step([&] { file_.IndexFile()->UnlockIndexFile(); });
    }
    if (headerTaken_) {
        headerTaken_ = false;
        step([&] { file_.UnlockHeader(); });
    }
}

}  // namespace engine
