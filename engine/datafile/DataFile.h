#pragma once
// TDataFile: one open table at file level.
//
// It is the handler of the table's data file (".DAT", layout in DataFileFormat.h) and owns the
// table's index file and blob file (TableFileLinks.h). It keeps the header and the field
// definitions in memory, caches records in TRecord objects, hands out record numbers and record
// IDs, keeps the free-record chain and writes changes back. Its parts are classes of their own,
// each with its contract: the field definitions and values (TTableFields, TableFields.h), the
// index keys of records (TKeyBuilder, KeyBuilder.h), the record cache's store (TRecordCache,
// RecordCache.h) and when records come into it and go back to the file (TRecordCachePolicy,
// RecordCachePolicy.h), the byte-range locks (TTableLocks), the rollback journal (TTableJournal),
// where the file stands in a transaction (TTransactionState), a restructure in place
// (TInPlaceRestructure) and the swap of a table made over an existing one (TTableReplacement);
// TDataFile says when each is used.
//
// Record cache: at most Capacity() records, kRecordCacheBytes of record buffers and never more
// than kMaxCachedRecords (it grows only inside a transaction, and for a pass whose records a
// change reads again, HoldRecordReads). A modified record is written back before its entry is
// reused; a record is marked clean only after its write succeeded, so a failed write (full
// disk) leaves it modified for a later flush.
//
// Slots exist up to the header's next record number; only AllocRecord creates one. Record IDs
// are drawn from the header's last record ID and are never reused. Freed slots are reused only
// when the table has a primary index (without one, record numbers stay stable).
//
// Scrambling (encrypted tables): the header's password and description characters use the text
// seed pair; the definitions block as one run and every record image as a run of its own use
// the record seed pair (Scrambler.h). The password is kept descrambled only in memory and never
// reaches a log or a message.
//
// One thread uses a data file. Every failure raises EStrataEngineError naming the data file.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/CurrentRecord.h"
#include "engine/datafile/KeyBuilder.h"
#include "engine/datafile/PositionedTransfers.h"
#include "engine/datafile/Record.h"
#include "engine/datafile/RecordCache.h"
#include "engine/datafile/RecordCachePolicy.h"
#include "engine/datafile/RestructureEvents.h"
#include "engine/datafile/TableJournal.h"
#include "engine/datafile/TableLocks.h"
#include "engine/datafile/TransactionState.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/datafile/TableFields.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/FileHandler.h"
#include "engine/files/RollbackJournal.h"
#include "engine/files/TableFileLinks.h"

namespace platform {
class TComponent;
}

namespace engine {

class TDataFile;
class TTableRebuild;

// The index file of a data file made without stand-ins: the index connector, defined with it
// in engine/recordset/IndexFileConnector.cpp. The connector evaluates filters on the data file's
// records, so it sits above the data file and the filter language; the data file knows it only
// through TIndexFileLink.
std::unique_ptr<TIndexFileLink> NewTableIndexFile(TDataFile& dataFile);

class TDataFile : public TFileHandler, public TDataFileLink {
public:
    // Asked for a table password when opening an encrypted table whose password the session
    // does not know; answers true after adding the password to the session, false to give up.
    using TPasswordRoutine = std::function<bool(void* context)>;

    // Counters of the file traffic of the record cache (tests and benchmarks).
    using TIoCounters = TRecordCachePolicy::TIoCounters;

    // The table's own index file (NewTableIndexFile) and blob file (TBlobFile).
    explicit TDataFile(platform::TComponent* owner = nullptr);
    // With the given links (tests plug in stand-ins). Without links, the data file works
    // without index and blob file (no primary index: slots are never reused, reads ahead only
    // in physical order).
    TDataFile(platform::TComponent* owner, std::unique_ptr<TIndexFileLink> indexFile,
              std::unique_ptr<TBlobFileLink> blobFile);
    // Closes the table; a failure while writing back is logged, never thrown.
    ~TDataFile() override;

    platform::TComponent* Owner() const noexcept { return owner_; }
    TIndexFileLink* IndexFile() const noexcept { return indexFile_.get(); }
    TBlobFileLink* BlobFile() const noexcept { return blobFile_.get(); }

    // ---- files ----

    // name without leading and trailing blanks, its extension (after the last "." that follows
    // the last "/") replaced by ".DAT".
    std::string MakeFileName(const std::string& name) const override;
    // Opens the table: the data file, then its index file and (with blob fields) its blob file.
    // Refuses a version other than 3 with 0x2F03 before anything else of the header is used, a
    // damaged layout with 0x2405, an unknown locale with 0x3E06, an encrypted table whose
    // password is neither known to the session nor supplied by the password routine with 0x2902.
    // A truncated header or definitions block raises 0x2405 (0x2401 when shared). After any
    // failure the table is closed. Nothing happens when open.
    void Open() override;
    // Closes the table. An exclusive, writable table writes its modified records and headers
    // first; a failure there propagates after the files were closed.
    void Close() override;
    // Creates the data file and writes the header image (counter +1), then the index file and,
    // with blob fields, the blob file; the data file stays open.
    void CreateFile() override;
    void OpenTable() { Open(); }
    void CloseTable() { Close(); }

    // Makes the table's files from definition (which is validated and normalised in place) and
    // leaves them closed. Needs Exclusive (0x280D) and not ReadOnly (0x2B05); the checks of
    // ValidateTableDef; 0x251A for a 33rd blob field; 0x2505 when the record exceeds 65,535
    // bytes. When writing fails, the files made are deleted again. Over an existing table (any
    // of its three files) the new table is built beside it and replaces it only when complete:
    // a failure leaves the old files as they were, and a table another handle holds is refused
    // with that handle's sharing error before anything is built.
    void CreateTable(TTableDefinition& definition);
    // Deletes the data file, the index file and the blob file when it exists. The table must be
    // closed.
    void DeleteFiles();
    // Renames the data file, the index file and the blob file when it exists.
    void RenameFiles(const std::string& newName);

    // ---- header and definitions ----

    // Reads the header image (a short read is 0x2405) / writes it after adding 1 to the change
    // counter and stamping the time.
    void ReadHeader();
    void WriteHeader();
    // Reads or writes all field definitions at offset 127, scrambled on disk when encrypted.
    void ReadFieldDefs();
    void WriteFieldDefs();
    // Change detection: unless the header counts as current (exclusive or read-only
    // attribute), reads the change counter; when another process changed it, reads the header
    // again and forgets every cached record that is neither pinned nor modified.
    void CheckHeader();

    const TDataHeader& Header() const noexcept { return header_; }
    std::uint16_t GetFieldCount() const noexcept { return header_.FieldCount(); }
    std::size_t GetWorkingFieldCount() const noexcept { return fields_.Working().size(); }
    // In-memory record size (stored part + extra part), and the stored part alone.
    std::size_t GetRecordSize() const noexcept { return records_.RecordSize(); }
    std::size_t GetStoredRecordSize() const noexcept { return records_.StoredSize(); }
    std::uint32_t GetBlobBlockSize() const override;
    std::uint16_t GetLocaleLanguage() const noexcept { return header_.LocaleLanguage(); }
    std::uint16_t GetLocaleSort() const noexcept { return header_.LocaleSort(); }
    // For an open table only (false and empty when closed).
    bool IsEncrypted() const override { return IsOpen() && header_.Encrypted(); }
    std::string GetPassword() const;
    std::string GetDescription() const;
    std::uint32_t GetSlotCount() const override { return header_.NextRecordNo() - 1; }
    std::uint32_t ReadAheadCount() const noexcept { return records_.ReadAheadCount(); }

    // ---- record cache ----

    // The record numbered recordNo, pinned (release it with ReleaseRecord); 0 gives none. A
    // record not cached is read from disk with readAhead: in index order as many as the index
    // file's run allows, in physical order up to ReadAheadCount() towards the end (direction 1
    // forward, anything else backward); most, when not 0, caps the records read. A number at or
    // beyond the next record number, a file that ends before the record, or a cache without a
    // free entry raise 0x2302.
    TRecord* GetRecord(std::uint32_t recordNo, bool readAhead = false, bool indexOrder = false,
                       int direction = 1, std::uint32_t most = 0) {
        return records_.GetRecord(recordNo, readAhead, indexOrder, direction, most);
    }
    // GetRecord of a record asked for on its own (a key search's, a bookmark's): one the cache
    // lacks is read with the records of its page of the file (as many as kRecordPageBytes hold,
    // pages numbered from record 1 on), and those the cache lacks join its cold end while it has
    // room for them; a full cache reads the record alone.
    TRecord* GetRecordAround(std::uint32_t recordNo) { return records_.GetRecordAround(recordNo); }
    // GetRecord of a record asked for by a walk through most of the records stored after it
    // (a phrase check's candidates): one the cache lacks is read with up to count - 1 records
    // that follow it, in one read; it joins the front of the cache, the others its cold end,
    // where they give way to nothing but the least recently used entries, so that those the walk
    // does not ask for are the first to leave again, and the records the walk asked for stay.
    TRecord* GetRecordAhead(std::uint32_t recordNo, std::uint32_t count) {
        return records_.GetRecordAhead(recordNo, count);
    }
    // The bytes of records GetRecordAround reads at most (a page of the system's).
    static constexpr std::size_t kRecordPageBytes = TRecordCachePolicy::kRecordPageBytes;
    // Unpins record; null allowed.
    void ReleaseRecord(TRecord* record) noexcept;
    // A walk forward through the current index that knows which entries it asks for next (a
    // search's rows found, which may lie far apart) asks for this after each record its cursor
    // reached: the cached record of the entry recordAhead places on in the index leaf is
    // brought into the processor's cache while the walker uses this one, and the record
    // cache's slot of the entry slotAhead places on, which the record hint for that entry a
    // step later then finds without a wait, and the index entry entryAhead places on, whose
    // record number the slot hint of the next step reads. Each would otherwise cost a wait for
    // memory. A hint: nothing changes, records not cached are not read, and a distance below 1
    // or past the leaf's end asks for nothing.
    void PrefetchAhead(int recordAhead, int slotAhead, int entryAhead = 0);
    // For a walk forward through the current index that will visit most of the entries after
    // the next one it asks for (a search's walk over a result holding most of the table): the
    // next FindKey whose record the cache lacks reads it together with up to count records
    // that follow it in the index where their slots follow each other too, in one read, as a
    // step forward does; a search otherwise reads its record alone. Used up by that FindKey.
    void ReadAheadOnNextFind(std::uint32_t count) noexcept { findReadAhead_ = count; }
    // For a walk forward through the current index whose next FindKey (of a whole key) asks for
    // an entry that lies at most steps entries after the cursor's when nothing changed (a
    // search's next row found, a few IDs on): that FindKey first steps there from the cursor's
    // entry, and searches only where the steps do not reach an entry equal to the key. Its
    // answer, cursor and record are those of the search either way. Used up by that FindKey.
    void StepOnNextFind(std::uint32_t steps) noexcept { findSteps_ = steps; }
    // For a read that will bring about count records into the cache (a walk over a search's
    // result, a pass over the whole table): the cache's lookup table is sized for them at once,
    // within the cache's capacity. Nothing is read, and what the cache holds stays.
    void ExpectRecordReads(std::size_t count) { cache_.ExpectEntries(count); }
    // Every slot's record in the order of the file, each handed to visit (its number, and its
    // buffer as a cached record holds it, valid during the call only) as the cache holds it, else
    // as the file does: the records the cache lacks are read a run at a time into one buffer and
    // do not join the cache, which keeps what it holds. A pass that reads a field or two of every
    // record once (the texts a search found, by their entries) then takes no memory for records
    // it never reads again, nor pushes the records a walk uses out of the cache. visit must not
    // change the table. 0x2303 when the file ends before a slot it counts.
    void VisitRecords(const std::function<void(std::uint32_t recordNo, const std::uint8_t* buffer)>& visit) {
        records_.VisitRecords(visit);
    }
    // For a pass over about count records whose records a change right after reads again (a
    // search's marks: every entry read, then most of them changed): the cache keeps up to count
    // records (never more than kMaxCachedRecords), so that the change finds them there: a cache
    // of its normal capacity gives the pass's first records up for its last ones, and the change
    // reads every one of them again. Nothing is read. Lasts until the next commit, or until
    // ReleaseHeldRecords.
    void HoldRecordReads(std::size_t count) { records_.HoldRecordReads(count); }
    // The cache back at its normal capacity (the end of HoldRecordReads): the least recently
    // used records that are neither pinned nor modified are dropped beyond it.
    void ReleaseHeldRecords() noexcept { records_.ReleaseHeldRecords(); }
    // For about count inserts to come inside the transaction (which keeps every inserted record
    // in the cache until it commits): the cache's lookup table is sized for them at once.
    // Outside a transaction nothing happens. Nothing is read or changed.
    void ExpectInserts(std::size_t count) {
        if (transaction_.Active()) cache_.ExpectNewEntries(count);
    }
    // The same hint for one record: its cached entry's first bytes (the record object and the
    // start of its buffer, one allocation), when the cache holds it.
    void PrefetchRecord(std::uint32_t recordNo) const noexcept;
    // A step before PrefetchRecord of the same record: the record cache's slot that leads to
    // it (worked out from the number alone, so the hint waits for nothing).
    void PrefetchRecordSlot(std::uint32_t recordNo) const noexcept { cache_.PrefetchSlot(recordNo); }
    // A pinned slot for a new record: the free-chain head when the table has a primary index
    // and the chain is not empty (the head moves on to its next link), else a new zero slot at
    // the end (the next record number grows by one; the slot is written at the next flush even
    // when nothing is put into it). The slot's contents are as found. A chain head that is not
    // a deleted slot (a damaged file) raises 0x2302 and changes nothing.
    TRecord* AllocRecord();
    // Marks record deleted and puts it at the head of the free chain.
    void FreeRecord(TRecord* record);
    // The record number AllocRecord would take.
    std::uint32_t FreeRecordNo() const;
    // The next record ID: the header's last record ID plus one, which is stored. While
    // restructuring, 0 and nothing changes.
    std::int32_t NextRecordID();
    // Writes every modified record that is not pinned, one write per run of consecutive record
    // numbers, and marks each clean once its run is written. Says whether it wrote any.
    bool FlushRecords() { return records_.FlushRecords(); }
    // FlushRecords and, when it wrote, WriteHeader; then the index and blob files flush. With
    // trim, the cache shrinks back to its normal capacity.
    void FlushAll(bool trim);
    // Forgets every change not yet written: reads the header again, drops the cached records
    // (pinned ones stay as objects and are read again from the file) and has the index and blob
    // files do the same.
    void DiscardAll(bool trim);
    // Releases the current record and forgets every cached record that is not modified; pinned
    // ones stay as objects and are read again from the file.
    void InvalidateRecords();
    // Unpins every cached record and lets go of the current record (whoever needs it fetches it
    // again), so that everything can be written back and recycled.
    void UnpinAll() noexcept;

    TRecord* CurrentRecord() const noexcept { return current_.Get(); }
    // Makes record (pinned by the caller's GetRecord) the current record, which keeps one pin;
    // the previous current record is released. Null releases the current record.
    void SetCurrentRecord(TRecord* record) noexcept { current_.Set(record); }

    std::size_t Capacity() const noexcept { return cache_.Capacity(); }
    std::size_t CachedRecordCount() const noexcept { return cache_.Count(); }
    // The cache itself (its records report their pins and changes to it).
    TRecordCache& Cache() noexcept { return cache_; }
    // Test hook: a fixed cache capacity (0 restores the normal one), applied at open and now.
    void SetCacheCapacityLimit(std::size_t capacity) { records_.SetCapacityLimit(capacity, IsOpen()); }
    const TIoCounters& IoCounters() const noexcept { return records_.IoCounters(); }
    void ResetIoCounters() noexcept { records_.ResetIoCounters(); }

    // ---- keys (TKeyBuilder, KeyBuilder.h: how a key is laid out) ----

    // The key of record under the current index / under index indexNo (0 primary, 1 to 30
    // secondary, 31 the record-ID index) into key, which holds at least kMaxIndexKeySize
    // (1,038) bytes. Answers the key size; 0 (and key untouched) when the index is not in use
    // (physical order, a table without primary index under index 0, an undefined number).
    std::uint16_t BuildKey(const std::uint8_t* record, std::uint8_t* key) {
        return indexFile_ ? keys_.BuildKey(record, key, indexFile_->SelectedIndex()) : 0;
    }
    std::uint16_t BuildKey(const std::uint8_t* record, std::uint8_t* key, int indexNo) {
        return keys_.BuildKey(record, key, indexNo);
    }
    // Whether records a and b hold the same bytes in every key field of index indexNo (0 to
    // 30; a blob key field counts as different), so that their keys under it are the same when
    // their record IDs are. False answers nothing: the keys may still be the same.
    bool KeyFieldsAlike(const std::uint8_t* a, const std::uint8_t* b, int indexNo) const {
        return keys_.KeyFieldsAlike(a, b, indexNo, records_.StoredSize());
    }
    // The key under the current index of a record whose first key field holds value (its
    // stored encoding, the field's physical size) and whose other key fields are null: what a
    // key search on the first key field alone compares. 0 (key untouched) where BuildKey builds
    // none, and under the record-ID index.
    std::uint16_t BuildLeadingKey(const std::uint8_t* value, std::uint8_t* key) {
        return keys_.BuildLeadingKey(value, key);
    }
    // The 5-byte record-ID index key: the status byte (0 live, 1 deleted), then the record ID
    // in sortable form. Live records sort by ID before every deleted slot.
    static void BuildRecordIDKey(const std::uint8_t* record, std::uint8_t* key) noexcept {
        TKeyBuilder::BuildRecordIDKey(record, key);
    }
    // Writes value (the stored encoding, at least the physical size) in sortable form behind
    // the flag byte at keyFlag; the caller has written the flag. With descending, inverts the
    // flag and the value bytes (of a string: its first declared-size bytes).
    void EncodeKeyValue(const TFieldDef& definition, const std::uint8_t* value,
                        std::uint8_t* keyFlag, bool caseInsensitive, bool descending) const {
        keys_.EncodeKeyValue(definition, value, keyFlag, caseInsensitive, descending);
    }
    // The same for a value of type fieldType and physical size size whose descending form
    // inverts its first invertSize bytes.
    void EncodeKeyValue(std::uint8_t fieldType, std::size_t size, std::size_t invertSize, const std::uint8_t* value,
                        std::uint8_t* keyFlag, bool caseInsensitive, bool descending) const {
        keys_.EncodeKeyValue(fieldType, size, invertSize, value, keyFlag, caseInsensitive, descending);
    }
    // The record ID at offset 5 of a record buffer.
    static void SetRecordIDInBuffer(std::uint8_t* record, std::int32_t id) noexcept {
        WriteI32(record + RecordLayout::RecordID, id);
    }
    static std::int32_t GetRecordIDFromBuffer(const std::uint8_t* record) noexcept {
        return ReadI32(record + RecordLayout::RecordID);
    }

    // ---- record changes (DataFileChanges.cpp) ----
    //
    // Each change runs inside a TChangeBracket (LockBrackets.h): the transaction's locks when a
    // transaction makes its first change, the header lock, the index and blob write locks (not
    // while the transaction's locks are held: nothing is written before the commit), the
    // headers brought up to date. Validation (0x2604, 0x2602, 0x2603) and every duplicate test
    // (0x2601) run before anything changes, so those failures leave the three files and the
    // caches as they were. Once the first change is made in memory, any failure forgets every
    // unwritten change (DiscardAll) before the locks go and is raised again: a failed change
    // leaves no lock and no trace. Inside a transaction that forgets the transaction's earlier
    // changes as well: the transaction then refuses to go on (see Commit). Outside a transaction, on a shared file, the change reaches
    // the disk (records, index pages, blob blocks and the three headers) before the header lock
    // is released. A read-only file refuses with 0x2B05.

    // Inserts record (the in-memory record size; the caller's buffer receives the new record
    // ID at offset 5 unless restructuring, when the ID the caller put there is kept). The new
    // record takes the head of the free chain (with a primary index) or a new slot, and
    // becomes the current record. Open blob values of the record are written and their first
    // blocks stored in the slot.
    void InsertRecord(std::uint8_t* record);
private:
    class TChangeScope;   // the frame of one change (DataFileChanges.cpp)
    struct TRunKeys;      // the keys a run of inserts put in last, per index (DataFileChanges.cpp)

public:
    // A run of inserts made as one change: each Insert does what InsertRecord does, but the
    // change's frame (locks, header checks, the clean-up that puts the cursor back and follows
    // the record sets) is set up at the first insert and finished once, by Finish or when the
    // run ends. Inside a transaction nothing is written before Commit either way, and a failed
    // insert forgets the transaction's changes as a failed InsertRecord does; outside a
    // transaction every Insert is an InsertRecord of its own. A unique index whose last key
    // the run put after every other finds a larger key no duplicate without a search. REQUIRES
    // no other change of the file's records or indexes between the run's inserts.
    class TInsertRun {
    public:
        // inKeyOrder: the records come in the order of the keys of the file's indexes, into
        // indexes that are new (a table being filled): while the run lasts their pages fill
        // up as the keys come (TIndexFile::FillPagesInOrder). The keys of a secondary index
        // that is neither unique nor the cursor's may come in any order: the run holds them
        // back and puts them in sorted when its change ends (Finish), so that index finds the
        // run's records only from then on. A failure to put them in forgets the change as a
        // failed insert does.
        explicit TInsertRun(TDataFile& file, bool inKeyOrder = false) noexcept;
        // Finishes the run; a failure to finish is not reported here (call Finish to see it).
        ~TInsertRun();
        TInsertRun(const TInsertRun&) = delete;
        TInsertRun& operator=(const TInsertRun&) = delete;
        // As InsertRecord (record).
        void Insert(std::uint8_t* record);
        // Ends the change begun by the run's inserts (nothing when there is none); later inserts
        // begin a new one.
        void Finish();
        // About count inserts are to come in the run's next change (a hint): the keys it holds
        // back get their room at once, where growing with the inserts copied them over and over
        // into memory new each time.
        void Expect(std::size_t count) noexcept { expected_ = count; }

    private:
        TDataFile& file_;
        std::unique_ptr<TChangeScope> scope_;  // the change under way; null before the first insert
        std::unique_ptr<TRunKeys> keys_;       // the keys of the change's last insert
        std::uint32_t inserted_ = 0;           // inserts inside scope_
        std::size_t expected_ = 0;             // the hint of Expect, for the next change
        bool inKeyOrder_ = false;
    };
    // Replaces the current record's fields by record's (whose ID is set to the current one's);
    // only the keys that differ change. Releases the current record's lock when unlock is set
    // (also when the change fails). Without a current record: 0x2206.
    void ModifyRecord(std::uint8_t* record, bool unlock);
    // Gives field fieldNo (of kWorkingFieldDefs, not a blob field) value (as PutField takes it)
    // in each live record numbered in recordNos, in that order, as ModifyRecord would; a record
    // that holds the value already is left alone (nothing of it is written). afterEach (may be
    // empty) runs once per record, after its slot has changed (its keys may change afterwards,
    // index by index for the whole batch). All of it is one change:
    // a failure anywhere leaves every record as it was, and the bracket, the clean-up and the
    // cursor's search for the current record come once, not per record (a search mark set on
    // most of a journal would pay for them on every entry). Which indexes hold the field, and where
    // in their keys, is worked out once: a record's new key is its old one with the field's
    // part replaced. The last record is the current one afterwards. No record lock is taken:
    // REQUIRES the whole table locked by this process (else 0x2812 and nothing changes). A
    // record not live raises 0x2206, a blob field 0x2701.
    void ModifyRecords(std::span<const std::uint32_t> recordNos, int fieldNo, const std::uint8_t* value,
                       const std::function<void()>& afterEach);
    // Deletes the current record: its keys, its blob values (their blocks go to the blob
    // file's free chain) and its slot (onto the free chain; the ID is never given again).
    // Without a current record: 0x2206.
    void DeleteRecord();

    // ---- field values (TTableFields, TableFields.h) ----

    // A copy of field fieldNo (from 1) of definition set (kStoredFieldDefs or
    // kWorkingFieldDefs); an invalid number raises 0x2701. While restructuring, fieldNo is
    // matched against each definition's stored field number instead of its position.
    void GetFieldDef(int set, int fieldNo, TFieldDef& definition) const { definition = fields_.Field(set, fieldNo); }
    const TFieldDef& FieldDef(int set, int fieldNo) const { return fields_.Field(set, fieldNo); }
    // The first definition whose name equals name ignoring case; 0x2701 naming it when none.
    void GetFieldDefByName(int set, const std::string& name, TFieldDef& definition) const {
        definition = fields_.FieldByName(set, name);
    }
    // Reads the value (FieldValue.h); dest may be null. Answers whether it is null.
    bool GetField(int set, int fieldNo, const std::uint8_t* record, void* dest) const {
        return fields_.GetField(set, fieldNo, record, dest);
    }
    // Writes source (null = set null); a not-stored field only with force.
    void PutField(int set, int fieldNo, std::uint8_t* record, const void* source, bool force = false) {
        fields_.PutField(set, fieldNo, record, source, force);
    }
    // Zero-fills the in-memory record and applies the default values.
    void InitRecord(std::uint8_t* record) const { fields_.InitRecord(record, GetRecordSize()); }
    // What the value routines of FieldValue.h need to write this file's fields as PutField
    // does: a caller filling many records takes it once, with the definitions it fills
    // (FieldDef). It names the file and its blob file, and holds while the file stays open.
    TFieldValueContext ValueContext() const { return fields_.ValueContext(); }
    // Required, minimum and maximum checks (0x2604, 0x2602, 0x2603; 0x2716 for a limit text
    // that no longer reads).
    void ValidateRecord(const std::uint8_t* record) const { fields_.ValidateRecord(record); }
    // The checks before a create or restructure (TableDefinition.h), naming this data file.
    void ValidateTableDef(TTableDefinition& definition, bool assignOffsets) const;
    static void CalcFieldSize(TFieldDef& definition) noexcept { definition.CalcFieldSize(); }
    static void CalcFieldScale(TFieldDef& definition) noexcept { definition.CalcFieldScale(); }

    // ---- settings of the owner ----

    void SetPasswordHandler(void* context, TPasswordRoutine routine);
    std::uint8_t LockRetryCount() const noexcept { return locks_.RetryCount(); }
    void SetLockRetryCount(std::uint8_t value) noexcept { locks_.SetRetryCount(value); }
    std::uint16_t LockWaitTime() const noexcept { return locks_.WaitTime(); }
    void SetLockWaitTime(std::uint16_t value) noexcept { locks_.SetWaitTime(value); }
    bool Restructuring() const noexcept { return fields_.Restructuring(); }
    void SetRestructuring(bool value) noexcept {
        fields_.SetRestructuring(value);
        keys_.ForgetLayouts();  // field numbers find their definitions another way while restructuring
    }
    bool RepairMode() const override { return repairMode_; }
    // Rolls back a unit a killed writer left in the journal before a reader reads what it tore
    // (TTableJournal). Asks the journal only when a counter changed.
    void ForeignChangeSeen() override { journal_.ForeignChangeSeen(JournalledFiles()); }
    void SetRepairMode(bool value) noexcept {
        repairMode_ = value;
        journal_.SetRepairMode(value);
    }
    bool InTransaction() const override { return transaction_.Active(); }
    bool TransactionLocksHeld() const override { return transaction_.LocksHeld(); }
    bool TransactionDurable() const override { return transaction_.Durable(); }
    // The header image counts as current for the whole time the file is open (exclusive or
    // read-only attribute), or while the header lock is held.
    bool HeaderLocked() const noexcept { return locks_.HeaderLocked(); }

    // ---- locks between processes (DataFileLocks.cpp) ----
    //
    // The locks themselves and their bookkeeping are TTableLocks (TableLocks.h); these add what
    // a lock must bring up to date when it is taken, and the current record's number.

    // Locks record recordNo (0: the current record, or the byte of record number 0 without
    // one). Skipped while table-locked. 1 + LockRetryCount attempts LockWaitTime ms apart, then
    // 0x2812.
    void LockRecord(std::uint32_t recordNo);
    // Releases record recordNo (0 as above); skipped while table-locked. 0x2802 when the
    // primitive refuses, which it does for a record this data file did not lock. While a
    // transaction holds its locks, a record this data file locked stays locked until Commit or
    // Rollback: its uncommitted change must not be edited from the old values on disk.
    void UnlockRecord(std::uint32_t recordNo);
    // Releases every record lock, the most recent first (inside a transaction holding its
    // locks: when it ends, as UnlockRecord).
    void UnlockAllRecords();
    // Locks the whole table with the record-lock retries (0x2801 when it stays refused), then
    // brings the index header, the data header, the current record and the blob header up to
    // date. Nothing happens when already table-locked.
    void LockTable();
    // Releases the table lock when held; 0x2802 on refusal.
    void UnlockTable();
    // Takes the header lock (1 + HeaderLockRetries() attempts kHeaderLockWait ms apart, then
    // 0x2809), brings the data header up to date and only then marks the header as current.
    // Nothing happens while the header counts as current already.
    void LockHeader();
    // Releases the header lock (0x2802 on refusal); skipped while transaction locks are held.
    void UnlockHeader();
    // The first change inside a transaction: the header lock, held until the transaction ends,
    // and every header brought up to date. Does nothing outside a transaction or when held.
    void TakeTransactionLocks();
    // Ends holding the transaction's locks (commit and rollback): the record locks released
    // during the transaction, then the header lock.
    void ReleaseTransactionLocks();
    // Fetches the current record from the file again unless it holds unwritten changes.
    void RefetchCurrentRecord();
    // Whether record recordNo is a slot this transaction added past the records the table held
    // when it took its locks: no other process can see it before the commit (the header that
    // counts it is written only then, under the header lock held until the end), and the
    // commit ends the transaction, so a record lock on it would protect nothing. A reused
    // deleted slot and every record that existed before are not such slots.
    bool AddedUnseenInTransaction(std::uint32_t recordNo) const noexcept {
        return transaction_.AddedAfterLocks(recordNo) && TakesLocks() && !locks_.TableLocked();
    }

    bool TableLocked() const noexcept { return locks_.TableLocked(); }
    // The record numbers this data file has locked, oldest first.
    const std::vector<std::uint32_t>& LockedRecords() const noexcept { return locks_.LockedRecords(); }
    // Whether this data file takes byte-range locks at all (shared, without the read-only
    // attribute).
    bool TakesLocks() const noexcept { return locks_.TakesLocks(); }


    // ---- cursor (DataFileCursor.cpp) ----
    //
    // The data file is also a cursor: the index file's current index and position say where it
    // stands, and the record at that position (pinned) is the current record. The cursor stands
    // on an entry, or before the first (BOF) or after the last (EOF) with the nearest entry
    // still under it; the current record is none only when the cursor has no entry at all.
    // Every operation that moves, searches, fetches or changes the index, the range or a
    // filter's activation runs inside a TReadBracket (the index read lock, every header up to
    // date), and the read lock is released also on failure. Reading a bookmark, the index name,
    // the count and the number, and adding a filter run outside it. Index numbers: 0 primary,
    // 1 to the number of secondary indexes, 31 the record-ID index, 255 physical record order
    // (as is 0 on a table without primary index).

    // Before the first / after the last entry of the current index and range.
    void First();
    void Last();
    // 0, or kErrBeginningOfFile / kErrEndOfFile with a record of default values in dest; else
    // the current record (in-memory size) in dest. dest may be null. With lock the record is
    // locked first (0x2812 when another process holds it).
    std::uint16_t GetCurrentRecord(std::uint8_t* dest, bool lock = false);
    // From BOF to the first entry, else one step on; at the end kErrEndOfFile and defaults.
    std::uint16_t GetNextRecord(std::uint8_t* dest);
    // From EOF to the last entry, else one step back; at the start kErrBeginningOfFile.
    std::uint16_t GetPriorRecord(std::uint8_t* dest);
    // In an index order the n-th record (from 1) of the range, in physical order record
    // number n or the nearest visible record.
    void SetRecordNumber(std::uint32_t n);
    // Searches the current index for source's key (source is a ready key when keyIsReady,
    // else a record whose key is built). fieldCount key fields (0: all), and partialLength
    // leading characters of the next, a string, make a partial search; nearest goes to the
    // first record at or after the key when there is no match. Answers whether a matching
    // record was found; the record the cursor stands on then is copied into dest. Without a
    // source nothing happens and the answer is false. A record not cached is read alone, without
    // the records after it (as for GotoBookmark): a search asks for one record, a walk reads ahead.
    bool FindKey(const std::uint8_t* source, bool keyIsReady, int fieldCount, int partialLength,
                 bool nearest, std::uint8_t* dest);
    // Restricts the cursor to the keys from start to end (ready keys or records, as in FindKey;
    // startFields / endFields of the key fields count, 0 all). A bound given as null is open on
    // that side: it lies below (start) or above (end) every entry in the index's direction.
    // The current record stays current when it lies inside.
    void SetRange(const std::uint8_t* start, const std::uint8_t* end, bool keyIsReady,
                  int startFields, int endFields);
    void CancelRange();
    bool RangeActive() const;
    // Chooses the index; any number but those above raises 0x2726 naming it. The current
    // record stays current; an active range is cancelled.
    void SetCurrentIndex(int indexNo);
    // By name, ignoring case and surrounding blanks (empty: the primary index); 0x2726 for a
    // name no index has.
    void SetCurrentIndexByName(const std::string& name);
    int GetCurrentIndex() const;
    std::string GetCurrentIndexName() const;

    // Bookmarks: the key of the current entry under the current index (zero without one), or
    // in physical order the record number (4 bytes, little-endian).
    std::uint16_t GetBookmarkSize() const;
    std::vector<std::uint8_t> GetBookmark() const;
    // The same into dest, which holds GetBookmarkSize() bytes (the data set's record buffers).
    void CopyBookmark(std::uint8_t* dest) const;
    // CopyBookmark into dest, answering GetRecordNumber: a data set asks both for every record
    // it stands on.
    std::uint32_t CopyBookmarkAndNumber(std::uint8_t* dest) const;
    // Goes to the bookmark's key (the first entry at or after it) or, in physical order, to its
    // record (the next visible one when it is gone), and fetches it.
    void GotoBookmark(const std::uint8_t* bookmark);
    // Negative, 0 or positive in the current index's order.
    int CompareBookmarks(const std::uint8_t* bookmark1, const std::uint8_t* bookmark2) const;

    // Filters (handles as in TIndexFileLink). Adding refuses with 0x250A while 128 expression
    // filters exist and does not move the cursor. Removing, activating and deactivating answer
    // 0 or the index file's code; on 0 the sets are combined again and the cursor goes back on
    // the current record.
    std::int32_t AddFilter(const TFilterSource& source);
    std::uint16_t RemoveFilter(std::int32_t handle);
    std::uint16_t ActivateFilter(std::int32_t handle);
    std::uint16_t DeactivateFilter(std::int32_t handle);

    // Puts this cursor on other's current record (same table): 0, or kErrRecordNotFound when
    // its key is not in this cursor's index (always in physical order); the cursor then stays.
    std::uint16_t GotoCursor(TDataFile& other);
    // A second cursor on the same table, shared, in the same state: index, range, filters and
    // (in an index order) the current record. An exclusive data file refuses with 0x2B05. A
    // password the session did not know is known to it only while the clone opens.
    std::unique_ptr<TDataFile> CloneCursor();

    // The records the cursor reaches (current index, range, filters), and the current one's
    // number: its position among them, or in physical order its record number.
    std::uint32_t GetRecordCount();
    std::uint32_t GetRecordNumber();
    // Brings the header up to date and fetches the current record again.
    void RefreshCurrent();
    // After records, the index, the range or the index header changed: the range's positions
    // and the record sets computed again.
    void ReapplyFilters();
    // After this cursor's own insert, update or delete of record recordNo (0: a change given
    // up or unknown): as ReapplyFilters, but in set mode the sets follow that record only
    // when nothing else changed the table since they were built; otherwise they are rebuilt.
    void ReapplyFiltersAfterChange(std::uint32_t recordNo);
    // Puts the index cursor back on the current record (the nearest entry at or after its key,
    // the end flags as they were), or in physical order on its record number.
    void PositionOnCurrent();

    // ---- transactions (DataFileTransactions.cpp, the state in TTransactionState) ----
    //
    // A transaction at file level: its first change takes the header lock and holds it to the
    // end (an exclusive file first writes and forces out what came before); from then on
    // changes stay in the caches, which grow instead of writing back. Commit writes them under
    // the index and blob write locks and forces them to the disk as one journalled unit, so a
    // crash or power loss leaves the transaction whole or absent once the next process rolled
    // the journal back; Rollback forgets them. A commit that fails leaves the table as it was
    // before the transaction, whenever the files still take writes.
    //
    // A transaction that is not durable commits the same one journalled unit without forcing
    // anything to the disk (nor, on an exclusive file, what came before it): against a killed
    // process it is as whole as a durable one, against a power loss as exposed as a single
    // change outside a transaction. It is for several changes that belong together and would
    // otherwise each be such a change.

    // Nothing on a read-only file or inside a transaction.
    void StartTransaction(bool durable = true);
    // Writes the transaction's changes. On failure the engine error is raised after the
    // changes are forgotten, the files put back as they were and every lock released. When a
    // change inside the transaction failed after earlier changes of it (so forgetting the
    // failed change forgot them all), every further change raises that failure again and
    // Commit ends the transaction storing nothing and raises it: a commit never succeeds with
    // part of the transaction missing.
    void Commit();
    // Forgets the transaction's changes and finds the current record's key again.
    void Rollback();
    bool ModifiedInTransaction() const noexcept { return transaction_.Modified(); }

    // ---- restructure (DataFileRestructure.cpp) ----
    //
    // A restructure gives the closed table a new definition. When only names, descriptions,
    // the password, the description of the table or the user versions change, the definitions
    // are edited in place (TInPlaceRestructure); anything else builds a new table under a
    // temporary name in the session's private directory, copies every live record across in
    // physical order (values converted to the new types, fields matched by field number, record
    // IDs kept), and swaps the files: the old ones stay beside the new as ".DBK", ".IBK" and
    // ".BBK".
    //
    // Guarantees: a restructure that fails or is stopped leaves the table's three files
    // byte-identical and no file of the temporary table behind. The old files are held open
    // exclusively until they carry their backup names, and the new files and their folder
    // reach the disk before the new files take the table's name, so that at every moment the
    // folder holds the old set, the new set with the backups, or a set without data file
    // (which refuses to open); never old and new files mixed. Should a crash leave no ".DAT",
    // renaming the ".DBK", ".IBK" and ".BBK" files back to ".DAT", ".IDX" and ".BLB" restores
    // the old table.

    // Restructures the closed table to definition (validated and normalised here first; its
    // fields carry the field numbers that match them with the old fields). Needs the table
    // closed (0x272F), Exclusive (0x280D) and not ReadOnly (0x2B05); raises the errors of
    // opening the table, of ValidateTableDef and of creating the new table. Lost data goes to
    // OnDataLost; without a handler the first loss fails the restructure with the insert's own
    // error, or 0x2710 naming the field for a dropped field or a value that does not convert.
    // A stop by the handler returns normally with the table unchanged. The table is closed
    // afterwards.
    void RestructureTable(TTableDefinition definition);
    // Converts value (kMaxFieldValueSize bytes, the encoding of oldDef) to newDef's encoding in
    // place; false when no conversion exists for the two types (value then zero). See
    // ConvertValue.h for the table and for what counts as a loss.
    bool ConvertValue(const TFieldDef& oldDef, const TFieldDef& newDef, std::uint8_t* value) const;
    // Kind 0: the engine version text of the file's version byte ("1.00", "1.02", "1.04",
    // "1.08"; an in-memory table "1.08"); kind 1 and 2: the user major and minor version in
    // decimal; other kinds "". A closed table's header is read from the file, shared and
    // read-only, without opening the table.
    std::string GetVersionInfo(int kind);
    // Hands message to OnRepairLog when one is set.
    void LogRepairMessage(const std::string& message);
    // A zero-filled scratch buffer of size bytes for the repair (0 frees it; closing frees it).
    void SetWorkBuffer(std::size_t size);
    // Test hooks: the scratch buffer and its size.
    std::uint8_t* WorkBuffer() noexcept { return workBuffer_.empty() ? nullptr : workBuffer_.data(); }
    std::size_t WorkBufferSize() const noexcept { return workBuffer_.size(); }

    // Set by the owner for one restructure or repair.
    TProgressEvent OnRestructureProgress;
    TDataLostEvent OnDataLost;
    TProgressEvent OnRepairProgress;
    TLogEvent OnRepairLog;
    // Repair-mode opening: while RepairMode is set, Open calls this once the data file itself is
    // open (and, for an encrypted table, the password is known to the session) but before any
    // header or definition is checked, so that the repair mends the headers on the file this
    // data file holds and no other process can take the table in between. The index and blob
    // files are not open yet. Open then reads and checks the headers as always.
    std::function<void(TDataFile& file)> OnRepairOpen;

private:
    // LockRecord with retries given here (waiting LockWaitTime before each, none before the
    // first attempt when waitFirst is off); false instead of 0x2812.
    bool TryLockRecord(std::uint32_t recordNo, std::uint32_t retries, bool waitFirst);

    // Cursor and transactions.
    // The index file as the cursor; 0x2A06 when the data file has none.
    TIndexFileLink& Cursor() const;
    // Releases the current record and fetches the one the index cursor stands on (read ahead
    // in direction 1 forward, -1 backward; 0 without read-ahead, unless readAhead above 1 asks
    // for up to that many records forward).
    void FetchCurrent(int direction, std::uint32_t readAhead = 0);
    // A reading operation of the cursor: from the caches alone when nothing can have changed
    // since they were last brought up to date (CanReadFromCaches), without the index read lock;
    // otherwise, or when the caches lack anything it needs, inside a TReadBracket as always.
    template <typename F>
    auto ReadOperation(F&& operation) -> decltype(operation());
    // Shared and not holding the table's or a transaction's locks (where a read bracket takes
    // the index read lock), and the data and index files' change counters, read through their
    // shared mappings, are the ones the caches were last brought up to date with.
    bool CanReadFromCaches();
    class TCachesOnly;
    // FindKey's search, inside its read bracket or from the caches alone.
    bool FindKeyInBracket(const std::uint8_t* source, bool keyIsReady, int fieldCount, int partialLength,
                          bool nearest, std::uint8_t* dest, std::uint32_t readAhead, std::uint32_t steps);
    // Copies the current record into dest (when both exist).
    void CopyCurrent(std::uint8_t* dest) const;
    // code, with a record of default values in dest.
    std::uint16_t AtEnd(std::uint16_t code, std::uint8_t* dest) const;
    // The key of record under the current index.
    std::vector<std::uint8_t> KeyOfRecord(const std::uint8_t* record);
    // A key of the current index's size below (or above) every entry in its direction.
    std::vector<std::uint8_t> OutermostKey(bool below) const;
    // The search key of FindKey and SetRange: source itself or its record's key.
    std::vector<std::uint8_t> SourceKey(const std::uint8_t* source, bool keyIsReady);
    // Bytes of the first fieldCount key fields of the current index (flag + value each).
    std::size_t KeyFieldsLength(int fieldCount) const;
    // Range keys set on the index file, then range, filters and position re-established.
    void ApplyRange(const std::vector<std::uint8_t>& start, const std::vector<std::uint8_t>& end);
    // After a filter was removed, activated (activation) or deactivated with result code:
    // on 0 the sets are combined again and the cursor goes back on the current record.
    std::uint16_t AfterFilterChange(std::uint16_t code, bool activation, std::int32_t handle);
    // Commit's write-back under the index and blob write locks.
    void WriteTransaction();

    // ---- rollback journal (TTableJournal, TableJournal.h) ----
    // The index and blob files as a unit writes them.
    TJournalledFiles JournalledFiles() const noexcept {
        return {indexFile_.get(), blobFile_.get(), blobFile_ && header_.BlobFieldCount() > 0};
    }
    // Starts keeping back the writes of the three files (TFileHandler::BeginUndo).
    void BeginJournalUnit() { journal_.Begin(JournalledFiles()); }
    // Journals and makes the kept writes once the force of what came before them ended;
    // durable forces them to the disk.
    void CompleteJournalUnit(bool durable);
    // Writes every modified record, page and block as one journalled unit (an exclusive table's
    // write-back outside a change).
    void FlushAllAsUnit(bool trim);
    // Forgets a failed or rolled back transaction's changes and finds the current record again.
    void ForgetTransaction();
    // Called while a change's failure is being handled, after the change was forgotten: inside
    // a transaction that had already changed something, forgetting the caches forgot those
    // changes too, so the transaction keeps the failure; every further change and the Commit
    // raise it (see Commit).
    void NoteFailedChange() noexcept { transaction_.NoteFailedChange(); }
    // Raises the failure a transaction keeps (NoteFailedChange); nothing otherwise.
    void CheckTransactionIntact() const { transaction_.CheckIntact(); }

private:
    void CloseFiles() noexcept;
    void AttachOwnedFiles();
    void CheckLayout(std::span<const TFieldDef> definitions);
    void AskForPassword();
    // Lets go of the current record and drops every cached one (see TRecordCachePolicy::Reset).
    void ResetCache(bool trim);
    void DeleteCreatedFiles() noexcept;
    // Creates the index or blob file; created tells whether a half-made file may carry its name.
    void CreateOwnedFile(TOwnedFileLink& file, bool& created);

    // Positioned transfers on the data file (PositionedTransfers.h).
    void ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::uint16_t shortReadCode,
                std::size_t* countRead = nullptr) {
        ReadFileAt(*this, offset, buffer, count, shortReadCode, countRead);
    }
    void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) { WriteFileAt(*this, offset, buffer, count); }
    // The same with bytes handed over: a commit keeps them as they are instead of a copy.
    void WriteAt(std::uint64_t offset, std::shared_ptr<const std::uint8_t[]> bytes, std::size_t count) {
        WriteFileAt(*this, offset, std::move(bytes), count);
    }


    platform::TComponent* owner_;
    std::unique_ptr<TIndexFileLink> indexFile_;
    // An insert's keys, one kMaxKeyBytes run per maintained index, built once for the
    // duplicate checks and the inserts; and their sizes.
    std::vector<std::uint8_t> insertKeys_;
    std::vector<std::uint16_t> insertKeySizes_;
    // An insert's record-ID key: its first kRecordIdKeySize bytes are built for each insert, the
    // rest stays zero (the index reads as many bytes as its descriptor says: more only in a
    // damaged header), so that no insert clears a whole key's room.
    std::array<std::uint8_t, kMaxKeyBytes> insertIdKey_{};
    // A record update's old and new keys (two kMaxKeyBytes slices per index), and the indexes
    // whose keys it changes.
    std::vector<std::uint8_t> modifyKeys_;
    std::vector<int> modifyIndexes_;
    std::vector<std::uint8_t> modifyBefore_;  // an updated record's old bytes, for its blob fields
    // The first blocks of the values a change saves, by field number (StoreBlobFields).
    std::vector<std::pair<std::uint16_t, std::uint32_t>> blobOffsets_;
    std::unique_ptr<TBlobFileLink> blobFile_;

    TDataHeader header_;
    TTableFields fields_{*this, header_, blobFile_.get()};  // the field definitions and values
    TKeyBuilder keys_{*this, indexFile_.get(), fields_, header_};  // the index keys of records
    std::uint32_t findReadAhead_ = 0;     // ReadAheadOnNextFind's count, until a FindKey uses it
    std::uint32_t findSteps_ = 0;         // StepOnNextFind's steps, until a FindKey uses them

    TRecordCache cache_{*this};
    // When records come into the cache and go back to the file.
    TRecordCachePolicy records_{*this, *this, header_, indexFile_.get(), cache_, [this] { WriteHeader(); }};
    TTableLocks locks_{*this};  // the byte-range locks this data file holds
    // The rollback journal and the recovery of what a killed writer left in it.
    TTableJournal journal_{*this, locks_, [this](const std::string& message) { LogRepairMessage(message); }};
    TCurrentRecord current_;  // the record the cursor stands on, pinned once

    // Where the file stands in a transaction. An exclusive table's durable transaction forces
    // what came before it while its changes are made in memory (TakeTransactionLocks).
    TTransactionState transaction_;
    bool repairMode_ = false;
    // Files the running CreateTable made, so a failure removes those and nothing else.
    bool createdData_ = false;
    bool createdIndex_ = false;
    bool createdBlob_ = false;

    void* passwordContext_ = nullptr;
    TPasswordRoutine passwordRoutine_;
    std::string password_;  // descrambled password of the open table; never logged

    // ---- record changes (DataFileChanges.cpp) ----
    // The current record's key in patch's index (into oldKey) and the key record gives it (into
    // newKey: the first time built whole and kept in the patch, then the old key patched); the
    // keys' size, 0 when the record has no key there.
    std::uint16_t PatchedKeys(const std::uint8_t* record, TKeyPatch& patch, std::uint8_t* oldKey, std::uint8_t* newKey);
    // The body of an insert inside scope (InsertRecord, TInsertRun); with runKeys, the keys the
    // run's previous insert put in spare duplicate searches, and this insert's are kept there.
    void InsertInScope(std::uint8_t* record, TChangeScope& scope, TRunKeys* runKeys = nullptr);
    // The keys a run in key order held back, put into their indexes in key order.
    void PutHeldBackKeys(TRunKeys& keys);
    // The same for index alone.
    void PutHeldBackKeys(TRunKeys& keys, int index);
    // At a run's first insert: which indexes whose keys must come in order (the primary, the
    // unique, the cursor's and the record-ID index) are empty, to be made from the run's keys
    // (TRunKeys::Loading).
    void NoteIndexesToLoad(TRunKeys& keys, int cursorIndex);
    // A key of index came out of its order: the index takes the keys held back for it, and is
    // no longer made from them. index is selected afterwards.
    void StopLoading(TRunKeys& keys, int index, TChangeScope& scope);
    // The body of an update of the current record inside scope (ModifyRecord, ModifyRecords).
    // With patches, only the keys of their indexes can change, and the new ones are the old
    // ones patched; without, every maintained index is looked at.
    void UpdateCurrent(std::uint8_t* record, TChangeScope& scope, std::vector<TKeyPatch>* patches = nullptr);
    // The part of an update of the current record that changes its slot (ModifyRecords, when
    // every index the change reaches is patched without a duplicate check and is not the
    // cursor's): each patched index whose key changes notes the record and its old key, for
    // the caller to change the keys afterwards.
    void ChangeSlotKeepingKeys(std::uint8_t* record, std::vector<TKeyPatch>& patches, TChangeScope& scope);
    // After a change wrote its records: the open blob values' first blocks replace their
    // handles in slot; a handle no value answers for gets fallback.
    void StoreBlobFields(TRecord& slot, const std::uint8_t* fallback);

    // ---- restructure (DataFileRestructure.cpp) ----
    // The rebuild (TableRebuild.h) works on the old table's files and caches.
    friend class TTableRebuild;
    // Whether a data, index or blob file carries the table's name.
    bool TableFilesExist();
    // CreateTable over an existing table: the new table is built beside the old one under a
    // name of its own and takes the table's name only when complete; the old files go only
    // after that. A failure at any step leaves the old files as they were.
    void ReplaceTable(TTableDefinition& definition);
    std::vector<std::uint8_t> workBuffer_;  // the repair's scratch buffer
};

}  // namespace engine
