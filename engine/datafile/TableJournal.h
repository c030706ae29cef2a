#pragma once
// TTableJournal: the rollback journal of one open table (RollbackJournal.h), and the recovery of
// a unit that a killed writer left in it.
//
// A change outside a transaction, a commit and an exclusive table's write-back each write the
// data, index and blob files as one unit: the handlers keep the writes back (Begin), the journal
// takes what they overwrite, then the writes are made and the journal is emptied (Complete). A
// process that finds a journal with content when it takes the header lock, or opens the table,
// knows that its writer is gone (the writer held the header lock, or the table exclusively, for
// the whole unit) and rolls the three files back before anything else.
//
// Invariants:
// - a roll-back runs only where no writer of the table can be at work: under the header lock,
//   on an exclusive file, or through a writable handle of its own that took the header lock
//   (a data file opened for reading);
// - ForeignChangeSeen never runs inside itself (a roll-back reads headers that ask for it again);
// - the journal file is always the one named after the data file (TRollbackJournal::NameFor);
// - an in-memory table and a file with the read-only attribute have no journal.
//
// The data file's handler and its lock record are the table's; the index and blob files are
// handed in with each call (TJournalledFiles), as the table holds them at that moment.

#include <functional>
#include <string>

#include "engine/files/RollbackJournal.h"

namespace engine {

class TFileHandler;
class TOwnedFileLink;
class TTableLocks;

// The index and blob files of a table as its journal sees them: null where the table has none;
// BlobFields tells whether the table's records hold blob values (only then does a unit write
// the blob file).
struct TJournalledFiles {
    TOwnedFileLink* Index = nullptr;
    TOwnedFileLink* Blob = nullptr;
    bool BlobFields = false;
};

class TTableJournal {
public:
    // The journal of the table whose data file is dataFile, whose locks are locks; repairLog
    // takes the repair log's lines.
    TTableJournal(TFileHandler& dataFile, TTableLocks& locks, std::function<void(const std::string&)> repairLog);
    TTableJournal(const TTableJournal&) = delete;
    TTableJournal& operator=(const TTableJournal&) = delete;

    // Repair mode: a journal that names what no unit writes is set aside (the repair mends the
    // files itself) with kDiscardedJournalLine in the repair log, instead of being refused.
    void SetRepairMode(bool value) noexcept { repairMode_ = value; }

    // Starts keeping back the writes of the three files (TFileHandler::BeginUndo).
    void Begin(const TJournalledFiles& files);
    // Journals and makes the kept writes (CompleteJournalUnit); durable forces them to the disk.
    // Without journalled (a restructure's new table, which a failure discards whole) the writes
    // are made without a journal. Nothing for a closed or in-memory data file.
    void Complete(const TJournalledFiles& files, bool durable, bool journalled);
    // Runs write as one unit: Begin, write (which ends with Complete), and the recording ended
    // also on failure; a failure puts the kept writes back first and propagates.
    void WriteAsUnit(const TJournalledFiles& files, const std::function<void()>& write);

    // The header lock was just taken: the journal is held open from now on (made when missing)
    // and a unit left in it is rolled back. REQUIRES the header lock.
    void TakeOverUnderHeaderLock(const TJournalledFiles& files);
    // Opening: rolls back a unit left behind, under the header lock unless exclusive (a data file
    // opened for reading through a writable handle of its own).
    void RecoverOnOpen(const TJournalledFiles& files);
    // A reader saw another process's change: rolls back a unit a killed writer left in the
    // journal before anything it tore is read, or waits while another process rolls it back.
    // Nothing under the header lock (the unit was rolled back when it was taken).
    void ForeignChangeSeen(const TJournalledFiles& files);
    // Lets go of the journal file.
    void Close() noexcept { journal_.Close(); }

    // The repair log's line for a journal the repair-mode opening refused and emptied.
    static constexpr const char* kDiscardedJournalLine =
        "Invalid rollback journal, error fixed - unfinished change discarded";

private:
    // Rolls back a unit a killed process left in the journal. REQUIRES the header lock or an
    // exclusive file. The index and blob files are used through their handlers when open,
    // otherwise opened for the roll-back alone; the data file through dataFile when given.
    void RollBackUnfinished(const TJournalledFiles& files, TFileHandler* dataFile = nullptr);
    // A data file opened for reading rolls back through a writable handle of its own, under the
    // header lock it takes there.
    void RollBackAsReader(const TJournalledFiles& files);
    // Points the journal at the file named after the data file.
    void Name();

    TFileHandler& dataFile_;
    TTableLocks& locks_;
    std::function<void(const std::string&)> repairLog_;
    TRollbackJournal journal_;  // beside the table; used under the header lock
    bool recovering_ = false;   // ForeignChangeSeen is at work (no second one inside)
    bool repairMode_ = false;
};

}  // namespace engine
