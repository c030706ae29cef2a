// TDataFile: the rollback journal around every write-back of a table (RollbackJournal.h). A
// change outside a transaction, a commit and an exclusive table's write-back each write the
// data, index and blob files as one unit: the handlers keep the writes back, the journal takes
// what they overwrite, then the writes are made and the journal is emptied. A process that
// finds a journal with content when it takes the header lock, or opens the table, knows that
// its writer is gone (the writer held the header lock, or the table exclusively, for the whole
// unit) and rolls the three files back before anything else.

#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ShortString.h"
#include "engine/datafile/DataFile.h"
#include "platform/core/files/FileSystem.h"

namespace engine {

std::array<TFileHandler*, kJournalFiles> TDataFile::JournalFiles() {
    std::array<TFileHandler*, kJournalFiles> files{};
    if (InMemory() || !IsOpen()) return files;
    files[0] = this;
    if (indexFile_ && indexFile_->Handler() != nullptr && indexFile_->Handler()->IsOpen())
        files[1] = indexFile_->Handler();
    if (blobFile_ && blobFile_->Handler() != nullptr && blobFile_->Handler()->IsOpen())
        files[2] = blobFile_->Handler();
    return files;
}

void TDataFile::BeginJournalUnit() {
    TFileHandler::BeginUndo();
    if (indexFile_) indexFile_->BeginWriteUndo();
    if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->BeginWriteUndo();
}

void TDataFile::CompleteJournalUnit(bool durable) {
    // No unit's write may reach the files before the force of what came before them ended.
    FinishPreTransactionForce();
    const std::array<TFileHandler*, kJournalFiles> files = JournalFiles();
    if (files[0] == nullptr) return;
    journal_.SetFileName(TRollbackJournal::NameFor(FileName()));
    // A restructure's new table has a name of its own until it is complete, and a failed or
    // killed restructure discards it whole: it needs no journal.
    engine::CompleteJournalUnit(restructuring_ ? nullptr : &journal_, files, durable);
}

void TDataFile::FlushAllAsUnit(bool trim) {
    struct TEnd {
        TDataFile& file;
        ~TEnd() {
            file.TFileHandler::EndUndo();
            if (file.indexFile_) file.indexFile_->EndWriteUndo();
            if (file.blobFile_) file.blobFile_->EndWriteUndo();
        }
    } end{*this};
    BeginJournalUnit();
    try {
        FlushAll(trim);
        CompleteJournalUnit(false);
    } catch (...) {
        TFileHandler::RestoreUndo();
        if (indexFile_) indexFile_->UndoWrites();
        if (blobFile_) blobFile_->UndoWrites();
        throw;
    }
}

void TDataFile::RollBackUnfinishedUnit(TFileHandler* dataFile) {
    if (InMemory() || !IsOpen()) return;
    journal_.SetFileName(TRollbackJournal::NameFor(FileName()));
    // Under the header lock the journal is kept open: asking its handle is one call.
    if (!journal_.HasContent()) return;
    std::array<TFileHandler*, kJournalFiles> files{};
    files[0] = dataFile != nullptr ? dataFile : this;
    // A file the table has not open (yet) is opened for the roll-back alone, as the table
    // holds it: exclusively when the table is exclusive.
    std::unique_ptr<TFileHandler> opened[kJournalFiles];
    const char* extensions[kJournalFiles] = {nullptr, ".IDX", ".BLB"};
    TFileHandler* handlers[kJournalFiles] = {
        nullptr, indexFile_ ? indexFile_->Handler() : nullptr, blobFile_ ? blobFile_->Handler() : nullptr};
    for (std::size_t n = 1; n < kJournalFiles; ++n) {
        if (handlers[n] != nullptr && handlers[n]->IsOpen()) {
            files[n] = handlers[n];
            continue;
        }
        auto file = std::make_unique<TFileHandler>();
        file->SetFileName(StripExtension(FileName()) + extensions[n]);
        file->SetExclusive(Exclusive());
        if (!file->Exists()) continue;
        file->Open();
        files[n] = file.get();
        opened[n] = std::move(file);
    }
    try {
        RollBackJournal(journal_, files);
    } catch (const EStrataEngineError&) {
        // A journal that names what no unit writes is refused and left for the repair; the
        // repair itself mends the files, so for it the journal is set aside, and its log says so.
        if (!repairMode_) throw;
        journal_.Clear(true);
        LogRepairMessage("Invalid rollback journal, error fixed - unfinished change discarded");
    }
}

void TDataFile::ForeignChangeSeen() {
    // Under the header lock (or exclusive) the unit was rolled back when the lock was taken.
    if (headerLocked_ || recovering_ || InMemory() || ReadOnlyFile()) return;
    if (!journal_.IsOpen()) {
        // Made by a writer's first change and held from then on; a reader holds it once seen.
        journal_.SetFileName(TRollbackJournal::NameFor(FileName()));
        if (!platform::FileExists(journal_.FileName())) return;
        try {
            journal_.Open(false);
        } catch (const EStrataEngineError&) {
            return;  // deleted by its last holder meanwhile: empty
        }
    }
    // A writer writes its journal and its files under the index and blob write locks, which
    // keep this reader out: a journal with content seen now was left by a killed writer, or
    // another process is rolling it back at this moment (holding the header lock, and never
    // waiting for this reader's locks while it does). So the reader takes the header lock and
    // rolls back itself, or waits until the journal is empty.
    recovering_ = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{recovering_};
    if (ReadOnly()) {
        if (journal_.HasContent()) RollBackAsReader();
        return;
    }
    for (std::uint32_t attempt = 0; journal_.HasContent(); ++attempt) {
        if (LockRegion(kHeaderLockOffset, 1, true)) {
            struct TUnlock {
                TDataFile& file;
                ~TUnlock() { file.LockRegion(kHeaderLockOffset, 1, false); }
            } unlock{*this};
            RollBackUnfinishedUnit();
            return;
        }
        if (attempt >= HeaderLockRetries()) Fail(kErrLockFailure);
        Wait(kHeaderLockWait);
    }
}

void TDataFile::RollBackAsReader() {
    // Through a handle of its own that may write (and take the header lock).
    TFileHandler writer;
    writer.SetFileName(FileName());
    writer.Open();
    if (!writer.LockRegion(kHeaderLockOffset, 1, true)) {
        bool locked = false;
        for (std::uint32_t retry = 0; retry < HeaderLockRetries() && !locked; ++retry) {
            Wait(kHeaderLockWait);
            locked = writer.LockRegion(kHeaderLockOffset, 1, true);
        }
        if (!locked) Fail(kErrLockFailure);
    }
    struct TUnlock {
        TFileHandler& file;
        ~TUnlock() { file.LockRegion(kHeaderLockOffset, 1, false); }
    } unlock{writer};
    RollBackUnfinishedUnit(&writer);
}

void TDataFile::RecoverOnOpen() {
    if (InMemory() || ReadOnlyFile()) return;
    journal_.SetFileName(TRollbackJournal::NameFor(FileName()));
    if (ReadOnly()) {
        // A reader must not read what a killed writer tore either.
        if (platform::FileExists(journal_.FileName()) && journal_.HasContent()) RollBackAsReader();
        journal_.Close();
        return;
    }
    // A table makes its journal with its first change; without one nothing was left torn.
    if (!platform::FileExists(journal_.FileName())) return;
    if (!journal_.HasContent()) {
        // Held open with the table, so that a later look at it is one call.
        try {
            journal_.Open(false);
        } catch (const EStrataEngineError&) {
        }
        return;
    }
    // The journal's writer may still be at work: only the header lock (or an exclusive open)
    // proves it gone.
    const bool lock = TakesLocks();
    if (lock && !TryLockRange(kHeaderLockOffset, 1, HeaderLockRetries(), kHeaderLockWait)) Fail(kErrLockFailure);
    struct TUnlock {
        TDataFile& file;
        bool lock;
        ~TUnlock() {
            if (lock) file.LockRegion(kHeaderLockOffset, 1, false);
        }
    } unlock{*this, lock};
    RollBackUnfinishedUnit();
}

}  // namespace engine
