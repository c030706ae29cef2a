#pragma once
// The narrow seams between a data file and the two files it owns: the index file (".IDX") and
// the blob file (".BLB"). The data file reaches them only through TIndexFileLink and
// TBlobFileLink; they ask the data file only what TDataFileLink offers. The real index and blob
// file classes implement these interfaces; tests plug in stand-ins.
//
// A small family of interfaces, kept in one header because they are one seam seen from its
// sides: TDataFileLink (what the owned files ask the data file), TOwnedFileLink (what both owned
// files share), TIndexFileLink and TBlobFileLink (each owned file as the data file sees it), and
// TFilterSource and TFilterCopy, the two values a filter crosses the seam as. A class that plugs
// into the seam includes this one header and finds every party to it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/FilterRoutine.h"
#include "engine/files/WalkDirection.h"

namespace engine {

struct TIndexDef;
struct TCompiledNode;
class TFileHandler;
class TBlobFile;

// A filter as the data file hands it to its index file: an expression buffer (compiled by the
// filter), or a compiled tree (a cloned cursor's copy, freed by the filter when OwnsTree), or a
// routine with its context. Exactly one of Buffer, Tree and Routine is given.
struct TFilterSource {
    const std::uint8_t* Buffer = nullptr;
    // Bytes of Buffer; 0 takes the total size its header gives (the buffer must then hold at
    // least its 10-byte header).
    std::size_t BufferSize = 0;
    TCompiledNode* Tree = nullptr;
    bool OwnsTree = false;
    TFilterRoutine Routine;
    void* Context = nullptr;
};

// One filter of a cursor as a clone needs it: a source that adds an equal filter to another
// index file (a tree copy the new filter owns), and whether it is active.
struct TFilterCopy {
    TFilterSource Source;
    bool Active = false;
};
class TFilterSet;

// What the index and blob files ask of the data file that owns them.
class TDataFileLink {
public:
    virtual ~TDataFileLink() = default;
    // The table has a password: index and blob contents are scrambled.
    virtual bool IsEncrypted() const = 0;
    virtual bool InTransaction() const = 0;
    // A transaction made its first change: caches grow instead of writing back.
    virtual bool TransactionLocksHeld() const = 0;
    // The transaction's commit forces its unit to the disk (see TDataFile::StartTransaction).
    virtual bool TransactionDurable() const { return true; }
    // The administration program's repair is running on this table.
    virtual bool RepairMode() const = 0;
    // Record slots, live or deleted (next record number - 1).
    virtual std::uint32_t GetSlotCount() const = 0;
    // Blob block size in bytes (512 when the header holds 0).
    virtual std::uint32_t GetBlobBlockSize() const = 0;
    // A file's change counter differs from the one read last: before anything of the file is
    // read, the data file rolls back a unit a killed writer left torn (see RollbackJournal.h).
    virtual void ForeignChangeSeen() {}
};

// The operations both owned files share. Settings change only while the file is closed.
class TOwnedFileLink {
public:
    virtual ~TOwnedFileLink() = default;
    // Takes the data file's full name (the own extension replaces ".DAT") and its open settings.
    virtual void Attach(const std::string& dataFileName, bool exclusive, bool readOnly,
                        bool inMemory) = 0;
    // Creates the file with an empty header and leaves it open.
    virtual void CreateFile() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Exists() = 0;
    virtual void DeleteFile() = 0;
    // newName as given to the data file; the own extension is put on.
    virtual void RenameFile(const std::string& newName) = 0;
    // Writes modified pages or blocks and, when anything was written, the header; trim shrinks
    // the cache back to its normal capacity. Says whether anything was written.
    virtual bool FlushAll(bool trim) = 0;
    // Forgets every cached page or block and reads the header again.
    virtual void DiscardAll(bool trim) = 0;
    // Reads the header again when another process changed it.
    virtual void CheckHeaderChanged() = 0;

    // Around one record change: keep what the file's writes overwrite (BeginWriteUndo), and
    // either forget it (EndWriteUndo) or put it back after a failure (UndoWrites, which reports
    // nothing). Stand-ins that write nothing may leave these as they are.
    virtual void BeginWriteUndo() {}
    virtual void EndWriteUndo() noexcept {}
    virtual void UndoWrites() noexcept {}
    // The file's handler (a commit forces it to the disk); null for a stand-in without a file.
    virtual TFileHandler* Handler() { return nullptr; }

    // ---- reading from the caches alone ----
    // Whether the file's change counter, read without a system call (TFileHandler::PeekHead),
    // is the one the file's caches were last brought up to date with; also true while the header
    // counts as current (exclusive, read-only attribute). False when it cannot be read so
    // (in-memory files, tracing, a refused mapping, stand-ins): the caller takes the lock.
    virtual bool CounterUnchanged() { return false; }
    // While set, any read or write of the file raises TCacheMiss (TFileHandler::SetCacheOnly).
    virtual void ReadCachesOnly(bool /*on*/) noexcept {}

    // ---- restructure ----
    // Renames the open file to fullName (taken as it is, no extension put on) while keeping it
    // open, so that no other handle can open it in between; the file is closed afterwards.
    // Stand-ins rename as if closed.
    virtual void RenameOpenFile(const std::string& fullName) { RenameFile(fullName); }
};

// What the data file calls on its index file.
class TIndexFileLink : public TOwnedFileLink {
public:
    virtual void DefinePrimaryIndex(const TIndexDef& definition) = 0;
    virtual void AddSecondaryIndex(const TIndexDef& definition) = 0;
    // The primary index has key fields (freed slots are then reused).
    virtual bool HasPrimaryIndex() const = 0;
    // How many records, at most maximum, follow the current index entry in direction as a run
    // of consecutive record numbers, the current one included (at least 1).
    virtual std::uint32_t CountRun(std::uint32_t maximum, TWalkDirection direction) = 0;
    virtual void LockIndexRead() = 0;
    virtual void UnlockIndexRead() = 0;
    virtual void LockIndexFile() = 0;
    virtual void UnlockIndexFile() = 0;
    // Whether a cursor move may be tried from the caches alone: the counter is unchanged
    // (CounterUnchanged) and no filter is active, whose record sets or callback the move would
    // ask. KeepCursor keeps the cursor as it stands; PutCursorBack puts it back there (an
    // operation tried from the caches alone needed the file and starts again under the read
    // lock); ForgetKeptCursor lets the kept cursor go. Stand-ins answer false and keep nothing.
    virtual bool CursorFromCaches() { return false; }
    virtual void KeepCursor() {}
    virtual void PutCursorBack() noexcept {}
    virtual void ForgetKeptCursor() noexcept {}
    // The two ends of such an operation, one call each (a walk makes one at every row):
    // BeginCachesOnly keeps the cursor and then reads from the caches alone; EndCachesOnly
    // reads as usual again and then puts the cursor back (putBack) or lets the kept one go.
    virtual void BeginCachesOnly() {
        KeepCursor();
        ReadCachesOnly(true);
    }
    virtual void EndCachesOnly(bool putBack) noexcept {
        ReadCachesOnly(false);
        if (putBack) PutCursorBack();
        else ForgetKeptCursor();
    }

    // ---- record changes ----
    // Stand-ins that keep no indexes may leave these as they are: no index is defined, and the
    // key operations have nothing to change.

    // The definition of index indexNo (0 primary, 1 to 30 secondary, 31 record-ID index) as
    // the key builder needs it: key size, flags and key fields. False when the index is not in
    // use (a primary index without key fields counts as not in use).
    virtual bool GetIndexDef(int /*indexNo*/, TIndexDef& /*definition*/) const { return false; }
    // A number that stays the same as long as GetIndexDef answers the same for every index, and
    // is never the same for two index files; 0 when the file cannot tell (ask every time).
    virtual std::uint64_t DefinitionsVersion() const { return 0; }
    // Selects the index the key operations below work on (the cursor does not move), and the
    // one selected.
    virtual void SelectIndex(int /*indexNo*/) {}
    virtual int SelectedIndex() const { return 0; }
    // Inserts key (the current index's key size) with recordNo.
    virtual void InsertKey(const std::uint8_t* /*key*/, std::uint32_t /*recordNo*/) {}
    // The same, leaving the cursor on the new entry for StayOnInsertedEntry (a change inserts
    // the key of the index the cursor will stand in this way, and last).
    virtual void InsertKeyLeavingCursor(const std::uint8_t* key, std::uint32_t recordNo) { InsertKey(key, recordNo); }
    // Deletes key; 0x2204 when the index does not hold it.
    virtual void DeleteKey(const std::uint8_t* /*key*/) {}
    // count keys lying stride bytes apart, deleted (inserted with recordNos) in that order, to
    // the effect of DeleteKey (InsertKey) called for each (TIndexFile::DeleteKeys).
    virtual void DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) DeleteKey(keys + i * stride);
    }
    virtual void InsertKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNos,
                            std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) InsertKey(keys + i * stride, recordNos[i]);
    }
    // TIndexFile::SortKeys on the selected index; stand-ins, which order no keys, keep the
    // order given.
    virtual void SortKeys(const std::uint8_t* /*keys*/, std::size_t /*stride*/, std::size_t count,
                          std::vector<std::uint32_t>& order) const {
        order.resize(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    }
    // count keys lying stride bytes apart, and their recordNos, put in the selected index's order
    // (TIndexFile::OrderKeys); stand-ins leave them as they are.
    virtual void OrderKeys(std::uint8_t* /*keys*/, std::size_t /*stride*/, std::uint32_t* /*recordNos*/,
                           std::size_t /*count*/) const {}
    // TIndexFile::FillPagesInOrder, for every index of the file.
    virtual void FillPagesInOrder(bool /*fill*/) noexcept {}
    // Whether the selected index holds no key; stand-ins answer false.
    virtual bool IndexEmpty() const { return false; }
    // Raises 0x2601 when the primary or a unique secondary index holds key already.
    virtual void CheckDuplicateKey(const std::uint8_t* /*key*/) {}
    // TIndexFile::AboveLastAppended on the selected index; stand-ins answer false.
    virtual bool AboveLastAppended(const std::uint8_t* /*key*/, const std::uint8_t* /*lastInserted*/) const {
        return false;
    }
    // The live-record count in the index header.
    virtual void IncRecordCount() {}
    virtual void DecRecordCount() {}

    // ---- cursor: the current index, its position, range and filters ----
    // Index numbers: 0 primary, 1 to GetIndexCount() secondary, 31 the record-ID index, 255
    // physical record order (as is 0 on a table without primary index). Stand-ins that keep no
    // indexes may leave these as they are: a cursor in physical order without any entry.

    virtual int GetIndexCount() const { return 0; }
    // The name of index indexNo (empty for the primary index and physical order).
    virtual std::string GetIndexName(int /*indexNo*/) const { return {}; }
    virtual bool PhysicalOrder() const { return true; }
    // Of the selected index.
    virtual std::uint16_t KeySize() const { return 0; }
    virtual bool Descending() const { return false; }
    virtual bool Unique() const { return true; }
    virtual std::vector<std::uint16_t> KeyFields() const { return {}; }
    // What a key search asks of the selected index, in one call: its number, whether it is
    // physical order (the rest then zero), its key size and field count, and Unique.
    struct TKeyShape {
        int Index = 0;
        bool PhysicalOrder = true;
        std::uint16_t KeySize = 0;
        int KeyFieldCount = 0;
        bool Unique = true;
    };
    virtual TKeyShape SelectedKeyShape() const {
        if (PhysicalOrder()) return {SelectedIndex(), true, 0, 0, true};
        return {SelectedIndex(), false, KeySize(), KeyFieldCount(), Unique()};
    }
    // How many KeyFields has (without building them).
    virtual int KeyFieldCount() const { return static_cast<int>(KeyFields().size()); }
    // -1, 0 or 1 as the selected index orders the first length bytes of two keys.
    virtual int CompareKeys(const std::uint8_t* /*key1*/, const std::uint8_t* /*key2*/,
                            std::uint16_t /*length*/) const {
        return 0;
    }

    // Moves of the cursor (honouring the range and the filters).
    virtual void First() {}
    virtual void Last() {}
    virtual void MoveBy(std::int32_t /*distance*/) {}
    // The record of the entry whose key equals key, as an exact FindKey finds it (range and
    // filters apply), leaving the cursor where it is; 0 when there is none.
    virtual std::uint32_t LookupKey(const std::uint8_t* /*key*/) { return 0; }
    // After a run of LookupKey calls: what they kept for the next one goes.
    virtual void EndLookups() noexcept {}
    // For a walk forward that brings the records it will ask for next into the processor's cache
    // ahead of time, in one call per step: the record numbers of the entries recordAhead and
    // slotAhead places after the cursor's entry in the current index's leaf, into numbers[0] and
    // numbers[1] (0 where there is no such entry: a distance below 1, past the leaf's end), and
    // the entry entryAhead places after it brought into the processor's cache, whose record
    // number a later step asks for. A hint: neither checked nor filtered, nothing changes.
    virtual void LookAhead(int /*recordAhead*/, int /*slotAhead*/, int /*entryAhead*/, std::uint32_t* numbers) noexcept {
        numbers[0] = numbers[1] = 0;
    }
    // True when an accepted entry equal to key was found; nearest goes to the first accepted
    // entry not below key otherwise; restoreEnds re-establishes the end flags as they were.
    virtual bool FindKey(const std::uint8_t* /*key*/, bool /*nearest*/, bool /*restoreEnds*/) {
        return false;
    }
    // For a walk forward in key order: true when the cursor reached the accepted entry equal to
    // key by stepping at most steps entries on from an entry below it, as FindKey(key, false,
    // false) would leave it; false (nothing moved) when a search has to decide.
    virtual bool StepToKey(const std::uint8_t* /*key*/, std::uint32_t /*steps*/) { return false; }
    // After a change whose last key inserted was recordNo's in the selected index: true when the
    // cursor could stay on that entry, as FindKey(its key, true, true) would leave it; false
    // (nothing moved) when a search is needed.
    virtual bool StayOnInsertedEntry(std::uint32_t /*recordNo*/) { return false; }
    // In an index order the n-th entry of the range, in physical order record number n (or
    // the nearest visible record).
    virtual void SetRecordNumber(std::uint32_t /*n*/) {}
    virtual void GotoPhysicalRecord(std::uint32_t /*recordNo*/) {}
    virtual bool AtBOF() const { return true; }
    virtual bool AtEOF() const { return true; }
    // The record number of the entry the cursor stands on (0 without one).
    virtual std::uint32_t GetRecordNumber() { return 0; }
    // The records the cursor can reach, and the current one's ordinal among them.
    virtual std::uint32_t GetRecordCount() { return 0; }
    virtual std::uint32_t GetPosition() const { return 0; }
    // The key of the entry the cursor stands on (null without one).
    virtual const std::uint8_t* CurrentKey() const { return nullptr; }
    // The bookmark of the entry the cursor stands on into dest: in physical order its record
    // number (4 bytes), answered; else the key (KeySize bytes, zeros without an entry), and
    // GetPosition answered. Asked for every record a walk stands on, so in one call.
    virtual std::uint32_t CopyBookmarkAndNumber(std::uint8_t* dest);

    // The range: both keys of the selected index's key size; nothing in physical order.
    virtual void SetRange(const std::uint8_t* /*startKey*/, const std::uint8_t* /*endKey*/) {}
    virtual void ClearRange() {}
    virtual bool RangeActive() const { return false; }
    virtual std::vector<std::uint8_t> RangeStartKey() const { return {}; }
    virtual std::vector<std::uint8_t> RangeEndKey() const { return {}; }
    virtual void ComputeRangePositions() {}

    // Filters. Handles: an expression filter's is positive, a callback filter's negative, 0
    // stands for every filter. Remove, activate and deactivate answer 0 or an engine code.
    virtual std::int32_t AddFilter(const TFilterSource& /*source*/) { return 0; }
    virtual std::uint16_t RemoveFilter(std::int32_t /*handle*/) { return 0; }
    virtual std::uint16_t ActivateFilter(std::int32_t /*handle*/) { return 0; }
    virtual std::uint16_t DeactivateFilter(std::int32_t /*handle*/) { return 0; }
    virtual int GetExpressionFilterCount() const { return 0; }
    // Every filter, expression filters first, each in the order added.
    virtual std::vector<TFilterCopy> CopyFilters() const { return {}; }
    // The record-set steps: whether the cursor navigates through record sets (active
    // expression filters, or physical order), building one activated filter's set, every set
    // anew, and the visible set from the others.
    virtual bool SetMode() const { return false; }
    virtual void BuildFilterSet(std::int32_t /*handle*/) {}
    virtual void RebuildFilterSets() {}
    virtual void CombineFilterSets() {}
    // After this cursor's own change of record recordNo, nothing else having changed the table
    // since the sets were last brought up to date: only that record's bits follow. False when
    // they cannot; the caller then rebuilds and combines every set.
    virtual bool FollowRecordChange(std::uint32_t /*recordNo*/) { return false; }
    // The table changed behind the sets (another process's change read from the header): they
    // are built again before they are next used.
    virtual void ForgetFilterSets() {}

    // ---- restructure ----
    // Stand-ins that keep no definitions may leave these as they are (an empty image: no index).

    // The unscrambled header image in memory (kIndexHeaderSize bytes, IndexFormat.h).
    virtual std::vector<std::uint8_t> IndexHeaderImage() const { return {}; }
    // Index indexNo (0 primary, 1 to 30 secondary) takes the name and key field numbers of
    // definition, in memory. Requires the file open exclusively (0x280D).
    virtual void UpdateIndexDefinition(int /*indexNo*/, const TIndexDef& /*definition*/) {}
    // Writes the header (change counter + 1).
    virtual void WriteIndexHeader() {}
    // Puts image (from IndexHeaderImage) back in memory and writes it exactly as it was, the
    // change counter included.
    virtual void RestoreIndexHeader(const std::vector<std::uint8_t>& /*image*/) {}
    // The cursor's filters and record sets (engine/recordset/FilterSet.h): filter handles, set mode,
    // the visible set and its rebuild. Null for an index file without them (stand-ins).
    virtual TFilterSet* FilterSet() { return nullptr; }
};

// What the data file calls on its blob file.
class TBlobFileLink : public TOwnedFileLink {
public:
    // The blob file itself, whose open values the data set reads and writes; null for a file
    // that holds no values (a stand-in).
    virtual TBlobFile* ValueFile() noexcept { return nullptr; }
    // The length of the value in the open blob buffer with this (negative) handle.
    virtual std::uint32_t BlobBufferSize(std::int32_t handle) const = 0;
    virtual void LockBlobRead() = 0;
    virtual void UnlockBlobRead() = 0;
    virtual void LockBlobFile() = 0;
    virtual void UnlockBlobFile() = 0;

    // ---- record changes ----
    // Stand-ins without values may leave these as they are.

    // Gives every open value the record number it is stored for.
    virtual void SetBuffersRecordNo(std::uint32_t /*recordNo*/) {}
    // Writes every modified open value back as a chain (an emptied one frees its chain).
    virtual void SaveBlobs() {}
    // Hands each open value's field number and first block to store.
    virtual void StoreBlobOffsets(
        const std::function<void(std::uint16_t fieldNumber, std::uint32_t firstBlock)>& /*store*/)
        const {}
    // Frees the chain at firstBlock, owned by recordNo, after checking all of it (0x270E for a
    // chain that loops or runs into another record's block); firstBlock becomes 0.
    virtual void FreeBlob(std::uint32_t& /*firstBlock*/, std::uint32_t /*recordNo*/) {}
    // Around one record change: remember each open value's first block, record number and
    // modified flag; after a failure put them back, so that saving the values again starts
    // from the chains the file still holds (never from blocks the failed change took).
    virtual void KeepBufferStates() {}
    virtual void RestoreBufferStates() noexcept {}
};

}  // namespace engine
