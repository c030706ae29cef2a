#pragma once
// The repair of one table: its data, index and blob files brought back, in one exclusive pass,
// to a state the engine opens and the table checker accepts. Every correction is reported as one
// line to the data file's OnRepairLog, progress once per record slot to OnRepairProgress.
//
// A small family around that one pass, kept in one header so that its ways in (RepairTable on a
// closed table, RepairFiles on a data file), its result (TRepairResult), its words in the log and
// the data and blob file's own repair steps the pass is made of (the progress notice, emptying
// and mending a record's blob chains) are found together.
//
// The pass, in order:
// 0. The table is opened as the engine opens it and checked (TableCheck.h), read-only, so that
//    the log tells what the rebuild of the indexes and of the chain of deleted records mends, and
//    the entries the old indexes held are kept (OldIndexEntries.h). A table that does not open as
//    it stands is left to the header stage, its old entries read from the index file directly. A
//    unit a killed writer left in the rollback journal is undone by that opening and logged.
// 1. The header stage (HeaderRepair.h) on the files the data file itself holds open
//    exclusively (its repair-mode opening): first the field layout and the blob block size that
//    the records, the blob file and the template table vouch for are chosen (LayoutChoice.h),
//    field names mended from the template, the key fields settled (KeyFields.h), then damage it
//    cannot mend is refused before anything is written, so such a table keeps its three files
//    byte-identical: a layout most records contradict, a key field nothing vouches for, a primary
//    key that many records repeat. The index file is emptied.
// 2. The engine opens the mended table as always.
// 3. A first walk over the slots settles which of two live records claiming one record ID, or
//    one primary key, keeps it (see below). With a unique secondary index, a second walk: an
//    index whose keys repeat among the records the pass will keep is made non-unique.
//    The record pass over every slot in physical order: blob chains cut where broken or where
//    a reader would stop, the keys of every live record inserted into every index, deleted
//    slots chained anew.
// 4. The live-record count, the record-ID counter and the three headers written; the files
//    closed.
// 5. The table opened as a program opens it and checked (TableCheck.h), every memo read: what
//    the check still finds is logged and raised, so the table is not reported repaired.
//
// What it promises about records: a live record is deleted only when its primary key repeats
// another live record's that keeps it, or when its own bytes give no key; such a record gets
// the "record keys" line (with the key and the slot that keeps it) and keeps no key anywhere (a
// record's keys are all checked before any is inserted). Of records claiming one ID or one
// primary key, the one the old indexes vouch for keeps it (its keys agree with the entries they
// held for its slot), else the one whose values check (field limits, flag bytes, memos, keys),
// else the first: damage to an earlier slot can make it repeat an untouched later record. A
// live record whose ID another keeps, or that has none, takes back the ID the old record-ID
// index held for its slot where no other record holds it, else a new one above every ID in
// the table; deleted records repeating an earlier one's ID get a new one too (each logged).
// A unique secondary index whose keys repeat loses its uniqueness instead of records (the
// kNonUniqueIndexLine line): its definition lives only in the index file, where a damaged unique
// flag or key field reads as a sound definition, and the records are the part of the table
// worth keeping. A broken blob chain never costs the record: the chain is cut before the bad
// link or the first block that is not full (or the value emptied) and the length corrected;
// where the value's length vouches for the blocks being full, only their byte counts are mended.
//
// Failures: I/O errors, a full disk and an exhausted cache end the repair with the engine's
// error after the files are closed; what was written stays, and a second repair starts again
// from the header stage and completes.

#include <cstdint>

namespace engine {
class TBlobFile;
class TDataFile;
class TRecord;
class TStrataTable;
}  // namespace engine

namespace supervisor::repair {

// The administrator's log lines of the record pass (a record number, ", " and "error fixed"
// follow each; "error fixed but physical record deleted" after the record keys line).
inline constexpr const char* kBlobOffsetLine = "Invalid BLOB offset into BLOB file for physical record # ";
inline constexpr const char* kBlobLengthLine = "BLOB size mismatch in BLOB file for physical record # ";
inline constexpr const char* kRecordKeysLine = "Error rebuilding index keys for physical record # ";
// A record given a new record ID: it had none (0), or a deleted record repeats an earlier one's.
inline constexpr const char* kRecordIdLine = "Invalid record ID for physical record # ";
// A unique secondary index whose keys repeat among the records kept (the index's name and
// kNonUniqueIndexOutcome follow).
inline constexpr const char* kNonUniqueIndexLine = "Duplicate keys in unique secondary index ";
inline constexpr const char* kNonUniqueIndexOutcome = ", error fixed - index made non-unique, no record deleted";
inline constexpr const char* kRecordIdCounterLine =
    "Invalid next available record ID (auto-increment), error fixed";
// A counter at the highest ID there is, above every ID in the table, would hand out no new ID.
inline constexpr const char* kRecordIdCounterLoweredLine =
    "Invalid next available record ID (auto-increment), error fixed - lowered to the highest record ID in use";
// What the table's check found before the indexes were built anew (an index's words and
// kIndexRebuiltOutcome follow the first two).
inline constexpr const char* kIndexPagesLine = "Damaged index pages for ";
inline constexpr const char* kIndexEntriesLine = "Index entries not matching the records for ";
inline constexpr const char* kIndexRebuiltOutcome = ", error fixed - index rebuilt";
inline constexpr const char* kIndexFileRebuiltLine = "Damaged index file, error fixed - indexes rebuilt";
inline constexpr const char* kIndexRecordCountLine = "Invalid record count in index file header, error fixed";
inline constexpr const char* kFreeChainLine = "Invalid chain of deleted records in data file, error fixed";
// The rollback journal held a change a killed program left unfinished; opening the table rolled
// it back (or discarded it, torn before any file was written).
inline constexpr const char* kUnfinishedChangeLine = "Unfinished change in rollback journal, error fixed";
// What the table's check still finds after the repair (the finding and ", error not fixed" follow).
inline constexpr const char* kCheckAfterRepairLine = "Table check after repair: ";

struct TTemplateTable;

// What a repair did to a table's records.
struct TRepairResult {
    std::uint32_t Records = 0;     // live records the table held before the repair
    std::uint32_t Removed = 0;     // live records it deleted
    std::uint32_t Renumbered = 0;  // live records it gave a new record ID
};

// Repairs the table named by table's database folder and TableName. REQUIRES: the table is
// closed (the data set's inactive check raises otherwise). Runs RepairFiles on an exclusive
// data file made through the table's maintenance entry (its settings, the session's password
// routine and the table's OnRepairProgress and OnRepairLog).
TRepairResult RepairTable(engine::TStrataTable& table, const TTemplateTable* templateTable = nullptr);

// The repair pass on an unopened data file. An in-memory table is left untouched. Raises, with
// the data file's name and before anything is touched: 0x272F when the file is open, 0x280D
// without Exclusive, 0x2B05 when read-only (also a data or index file without write
// permission). A refused or wrong password raises the engine's password error before anything
// changes; so do the header stage's refusals and a locale that is not installed (0x3E06). The repair-mode flag is set for the length of the pass and the files are closed
// afterwards, also when a step raised. With templateTable (the table's template, TemplateTable.h),
// the header stage takes from it what a damaged header no longer tells, where the table's
// surviving definitions agree with it.
TRepairResult RepairFiles(engine::TDataFile& file, const TTemplateTable* templateTable = nullptr);

// Hands (currentRecord, percentDone) to file's OnRepairProgress, when set, with the file's owner
// as the sender.
void DoRepairProgress(engine::TDataFile& file, std::int32_t currentRecord, std::uint16_t percentDone);

// Frees the chain of every blob field of record (a slot of file) as far as the record owns it,
// and stores 0 into the field; the record is marked modified. A chain is followed only over
// blocks of the file owned by the record's number, each once: blocks of other records and the
// rest of a broken chain are never touched.
void EmptyBlobFields(engine::TDataFile& file, engine::TRecord& record);

// Checks the chain of one blob value of physical record recordNo that starts at offset (0: no
// value) and mends it, logging one line per correction to file's OnRepairLog: a first block
// that lies outside the file's blocks, does not load or belongs to another record makes offset
// 0 (the blocks stay where they are); a link that is negative, outside the file's blocks,
// repeats a block of the chain, leads to a block that does not load or to another record's
// block is cut; its previous link becomes 0. A block before the last that is not full ends what
// a reader reads: when the first block's total length equals the chain's bytes with every block
// but the last counted full, those blocks get their full byte count back (the length line is
// logged, the value is as it was); otherwise the chain is cut after that block. Then the total
// length is set to the bytes the kept blocks hold, with the length line. The walk is bounded by
// the blob file's block count. Afterwards the value reads whole.
void RepairBlobChain(engine::TDataFile& file, engine::TBlobFile& blob, std::uint32_t& offset,
                     std::uint32_t recordNo);

}  // namespace supervisor::repair
