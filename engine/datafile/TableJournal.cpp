// TTableJournal: the units that write a table's three files, and their roll-back after a kill.

#include "engine/datafile/TableJournal.h"

#include <array>
#include <memory>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/base/ShortString.h"
#include "engine/datafile/TableLocks.h"
#include "engine/files/FileHandler.h"
#include "engine/files/TableFileLinks.h"
#include "platform/core/files/FileSystem.h"

namespace engine {

TTableJournal::TTableJournal(TFileHandler& dataFile, TTableLocks& locks,
                             std::function<void(const std::string&)> repairLog)
    : dataFile_(dataFile), locks_(locks), repairLog_(std::move(repairLog)) {}

void TTableJournal::Name() { journal_.SetFileName(TRollbackJournal::NameFor(dataFile_.FileName())); }

void TTableJournal::Begin(const TJournalledFiles& files) {
    dataFile_.BeginUndo();
    if (files.Index != nullptr) files.Index->BeginWriteUndo();
    if (files.Blob != nullptr && files.BlobFields) files.Blob->BeginWriteUndo();
}

void TTableJournal::Complete(const TJournalledFiles& files, bool durable, bool journalled) {
    if (dataFile_.InMemory() || !dataFile_.IsOpen()) return;
    // The handlers of the files the table has open, as the journal numbers them.
    std::array<TFileHandler*, kJournalFiles> handlers{};
    handlers[0] = &dataFile_;
    if (files.Index != nullptr && files.Index->Handler() != nullptr && files.Index->Handler()->IsOpen())
        handlers[1] = files.Index->Handler();
    if (files.Blob != nullptr && files.Blob->Handler() != nullptr && files.Blob->Handler()->IsOpen())
        handlers[2] = files.Blob->Handler();
    Name();
    CompleteJournalUnit(journalled ? &journal_ : nullptr, handlers, durable);
}

void TTableJournal::WriteAsUnit(const TJournalledFiles& files, const std::function<void()>& write) {
    struct TEnd {
        TFileHandler& data;
        const TJournalledFiles& files;
        ~TEnd() {
            data.EndUndo();
            if (files.Index != nullptr) files.Index->EndWriteUndo();
            if (files.Blob != nullptr) files.Blob->EndWriteUndo();
        }
    } end{dataFile_, files};
    Begin(files);
    try {
        write();
    } catch (...) {
        dataFile_.RestoreUndo();
        if (files.Index != nullptr) files.Index->UndoWrites();
        if (files.Blob != nullptr) files.Blob->UndoWrites();
        throw;
    }
}

void TTableJournal::TakeOverUnderHeaderLock(const TJournalledFiles& files) {
    // Whoever left a unit in the journal no longer holds this lock: it was killed in the middle
    // of writing, and its unit is rolled back before anything is read.
    Name();
    if (!dataFile_.InMemory()) journal_.Open();
    RollBackUnfinished(files);
}

void TTableJournal::RollBackUnfinished(const TJournalledFiles& files, TFileHandler* dataFile) {
    if (dataFile_.InMemory() || !dataFile_.IsOpen()) return;
    Name();
    // Under the header lock the journal is kept open: asking its handle is one call.
    if (!journal_.HasContent()) return;
    std::array<TFileHandler*, kJournalFiles> handlers{};
    handlers[0] = dataFile != nullptr ? dataFile : &dataFile_;
    // A file the table has not open (yet) is opened for the roll-back alone, as the table
    // holds it: exclusively when the table is exclusive.
    std::unique_ptr<TFileHandler> opened[kJournalFiles];
    const char* extensions[kJournalFiles] = {nullptr, ".IDX", ".BLB"};
    TFileHandler* held[kJournalFiles] = {nullptr, files.Index != nullptr ? files.Index->Handler() : nullptr,
                                         files.Blob != nullptr ? files.Blob->Handler() : nullptr};
    for (std::size_t n = 1; n < kJournalFiles; ++n) {
        if (held[n] != nullptr && held[n]->IsOpen()) {
            handlers[n] = held[n];
            continue;
        }
        auto file = std::make_unique<TFileHandler>();
        file->SetFileName(StripExtension(dataFile_.FileName()) + extensions[n]);
        file->SetExclusive(dataFile_.Exclusive());
        if (!file->Exists()) continue;
        file->Open();
        handlers[n] = file.get();
        opened[n] = std::move(file);
    }
    try {
        RollBackJournal(journal_, handlers);
    } catch (const EStrataEngineError&) {
        // A journal that names what no unit writes is refused and left for the repair; the
        // repair itself mends the files, so for it the journal is set aside, and its log says so.
        if (!repairMode_) throw;
        journal_.Clear(true);
        if (repairLog_) repairLog_(kDiscardedJournalLine);
    }
}

void TTableJournal::ForeignChangeSeen(const TJournalledFiles& files) {
    // Under the header lock (or exclusive) the unit was rolled back when the lock was taken.
    if (locks_.HeaderLocked() || recovering_ || dataFile_.InMemory() || dataFile_.ReadOnlyFile()) return;
    if (!journal_.IsOpen()) {
        // Made by a writer's first change and held from then on; a reader holds it once seen.
        Name();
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
    if (dataFile_.ReadOnly()) {
        if (journal_.HasContent()) RollBackAsReader(files);
        return;
    }
    for (std::uint32_t attempt = 0; journal_.HasContent(); ++attempt) {
        if (dataFile_.LockRegion(kHeaderLockOffset, 1, true)) {
            struct TUnlock {
                TFileHandler& file;
                ~TUnlock() { file.LockRegion(kHeaderLockOffset, 1, false); }
            } unlock{dataFile_};
            RollBackUnfinished(files);
            return;
        }
        if (attempt >= HeaderLockRetries()) RaiseEngineError(kErrLockFailure, dataFile_.FileName());
        Wait(kHeaderLockWait);
    }
}

void TTableJournal::RollBackAsReader(const TJournalledFiles& files) {
    // Through a handle of its own that may write (and take the header lock).
    TFileHandler writer;
    writer.SetFileName(dataFile_.FileName());
    writer.Open();
    if (!writer.LockRegion(kHeaderLockOffset, 1, true)) {
        bool locked = false;
        for (std::uint32_t retry = 0; retry < HeaderLockRetries() && !locked; ++retry) {
            Wait(kHeaderLockWait);
            locked = writer.LockRegion(kHeaderLockOffset, 1, true);
        }
        if (!locked) RaiseEngineError(kErrLockFailure, dataFile_.FileName());
    }
    struct TUnlock {
        TFileHandler& file;
        ~TUnlock() { file.LockRegion(kHeaderLockOffset, 1, false); }
    } unlock{writer};
    RollBackUnfinished(files, &writer);
}

void TTableJournal::RecoverOnOpen(const TJournalledFiles& files) {
    if (dataFile_.InMemory() || dataFile_.ReadOnlyFile()) return;
    Name();
    if (dataFile_.ReadOnly()) {
        // A reader must not read what a killed writer tore either.
        if (platform::FileExists(journal_.FileName()) && journal_.HasContent()) RollBackAsReader(files);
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
    const bool lock = locks_.TakesLocks();
    if (lock && !locks_.TryLockRange(kHeaderLockOffset, 1, HeaderLockRetries(), kHeaderLockWait))
        RaiseEngineError(kErrLockFailure, dataFile_.FileName());
    struct TUnlock {
        TFileHandler& file;
        bool lock;
        ~TUnlock() {
            if (lock) file.LockRegion(kHeaderLockOffset, 1, false);
        }
    } unlock{dataFile_, lock};
    RollBackUnfinished(files);
}

}  // namespace engine
