/*
 * Opens a read bracket and, where the table has blob values, a blob read lock and mapping, then
 * finds records by one integer key and reads their values under those locks. A search turns the
 * integer into an index key, the index gives a record number, and the record cache gives a pinned
 * buffer that the blob methods read from. The prefetch hints run the same look-up early and keep
 * its answer for the search that follows. The destructor undoes all of it.
 */
#include "engine/datafile/RecordReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/IndexFormat.h"

namespace engine {

namespace {

// Whether another process may change the table while nothing is locked (as the read bracket
// decides).
bool Shared(const TDataFile& file) { return file.TakesLocks() && !file.TableLocked() && !file.TransactionLocksHeld(); }

// Null means there are no blob values to read. The destructor uses the result unchecked once
// blobLocked_ is set, so the value file must stay open as long as the reader lives.
TBlobFile* ValueFileOf(const TDataFile& file) {
    if (file.BlobFile() == nullptr || file.Header().BlobFieldCount() == 0) return nullptr;
    TBlobFile* blobs = file.BlobFile()->ValueFile();
    return blobs != nullptr && blobs->IsOpen() ? blobs : nullptr;
}

}  // namespace

TRecordReader::TRecordReader(TDataFile& file) : file_(file) {
    bracket_ = std::make_unique<TReadBracket>(file_);
    if (TBlobFile* blobs = ValueFileOf(file_)) {
        blobs->LockBlobRead();
        blobLocked_ = true;
        // No other process cuts or rewrites the file while the lock is held: the values are read
        // through the file's mapping until it goes, many of them without a system call.
        blobs->BeginMappedReads();
        // A constructor that throws never reaches its destructor, so the blob lock is given back
        // here. A failing unlock is swallowed, which leaves the first error as the one the caller
        // sees.
        try {
            // Another process may have rewritten blocks the cache still holds; not while nobody
            // else can change the table (the cache then holds this process's own changes).
            if (Shared(file_)) blobs->CheckHeaderChanged();
        } catch (...) {
            try {
                blobs->UnlockBlobRead();
            } catch (...) {
            }
            blobLocked_ = false;
            bracket_.reset();
            throw;
        }
    }
    // Every early return below leaves keyField_ at 0, which makes LookupInteger answer 0 for any
    // value. Index 0 passes without the Unique test.
    const TIndexFileLink* index = file_.IndexFile();
    if (index == nullptr || index->PhysicalOrder()) return;
    if (index->SelectedIndex() != 0 && !index->Unique()) return;
    const std::vector<std::uint16_t> fields = index->KeyFields();
    if (fields.size() != 1) return;
    const TFieldDef& definition = file_.FieldDef(kStoredFieldDefs, fields[0]);
    if (definition.FieldType() != FieldType::Integer) return;
    keyField_ = fields[0];
    scratch_.assign(file_.GetRecordSize(), 0);
    key_.assign(kMaxIndexKeySize, 0);
}

// The blob lock goes first and the bracket last, since bracket_ is destroyed only after this body:
// the reverse of the order in which they were taken.
TRecordReader::~TRecordReader() {
    file_.ReleaseRecord(record_);
    if (file_.IndexFile() != nullptr) file_.IndexFile()->EndLookups();
    if (blobLocked_) {
        try {
            ValueFileOf(file_)->UnlockBlobRead();
        } catch (...) {
            // Closing the descriptor frees what a refused release keeps.
        }
    }
}

bool TRecordReader::CanFindInteger() const { return keyField_ != 0; }

std::uint32_t TRecordReader::LookupInteger(std::int32_t value) {
    if (keyField_ == 0) return 0;
    // A kept answer of 0 counts too, so a key already known to be missing is not searched again.
    // Using an answer frees its place.
    for (TLookedUp& kept : lookedUp_)
        if (kept.Known && kept.Value == value) {
            kept.Known = false;
            return kept.RecordNo;
        }
    std::uint8_t bytes[4];
    WriteI32(bytes, value);
    // The index compares built keys, not integers, so the value is put into a blank record and the
    // key is built from that.
    file_.PutField(kStoredFieldDefs, keyField_, scratch_.data(), bytes, true);
    if (file_.BuildKey(scratch_.data(), key_.data()) == 0) return 0;
    return file_.IndexFile()->LookupKey(key_.data());
}

const std::uint8_t* TRecordReader::FindInteger(std::int32_t value, std::uint32_t readAhead) {
    file_.ReleaseRecord(record_);
    // Cleared before the look-up, which may raise: the destructor would otherwise release the same
    // record twice.
    record_ = nullptr;
    const std::uint32_t recordNo = LookupInteger(value);
    if (recordNo == 0) return nullptr;
    record_ = file_.GetRecordAhead(recordNo, readAhead);
    return record_ != nullptr ? record_->GetBuffer() : nullptr;
}

// Hinting one key several times costs one index search: LookupInteger takes the kept answer out
// and it is stored again here.
std::uint32_t TRecordReader::KeepLookup(std::int32_t value) {
    const std::uint32_t recordNo = LookupInteger(value);
    const int kept = static_cast<int>(std::size(lookedUp_));
    // A free place is used first, otherwise the places are overwritten in turn. From empty, hints
    // for 5, 6 and 7 fill places 0, 1 and 2 and bring nextKept_ back to 0; a hint for 8 then
    // replaces the answer for 5.
    int place = nextKept_;
    for (int i = 0; i < kept; ++i)
        if (!lookedUp_[i].Known) {
            place = i;
            break;
        }
    if (place == nextKept_) nextKept_ = (nextKept_ + 1) % kept;
    lookedUp_[place] = {value, recordNo, true};
    return recordNo;
}

void TRecordReader::PrefetchRecordOf(std::int32_t value) {
    const std::uint32_t recordNo = KeepLookup(value);
    if (recordNo != 0) file_.PrefetchRecord(recordNo);
}

void TRecordReader::PrefetchSlotOf(std::int32_t value) {
    const std::uint32_t recordNo = KeepLookup(value);
    if (recordNo != 0) file_.PrefetchRecordSlot(recordNo);
}

void TRecordReader::PrefetchInteger(std::int32_t value) {
    const std::uint32_t recordNo = KeepLookup(value);
    TBlobFile* blobs = ValueFileOf(file_);
    if (recordNo == 0 || aheadFlag_ == 0 || blobs == nullptr) return;
    // Only a record the cache holds: the hint reads nothing from the file.
    const TRecord* record = file_.Cache().Find(recordNo);
    // The flag byte and the 4-byte integer must lie inside the record: a flag at offset 20 needs
    // at least 25 bytes.
    if (record == nullptr || aheadFlag_ + 5 > record->Size()) return;
    const std::uint8_t* flag = record->GetBuffer() + aheadFlag_;
    const std::int32_t stored = ReadI32(flag + 1);
    if (*flag != 0 && stored > 0) blobs->PrefetchValue(static_cast<std::uint32_t>(stored));
}

void TRecordReader::ReadBlob(int fieldNo, std::string& out) {
    out.clear();
    const TFieldDef& definition = file_.FieldDef(kWorkingFieldDefs, fieldNo);
    if (definition.FieldType() != FieldType::Blob) RaiseEngineError(kErrInvalidField, file_.FileName(), definition.Name());
    if (record_ == nullptr) return;
    TBlobFile* blobs = ValueFileOf(file_);
    if (blobs == nullptr) return;
    const std::uint8_t* flag = record_->GetBuffer() + definition.Offset();
    // Noted before the empty test, so an empty value here still tells PrefetchInteger which field
    // to look at in the next records.
    aheadFlag_ = definition.Offset();
    if (*flag == 0) return;
    const std::int32_t stored = ReadI32(flag + 1);
    if (stored < 0) {
        // The value is open (a handle, negated): its buffer holds it as it stands.
        if (stored == INT32_MIN) return;
        // A stored -3 means handle 3. INT32_MIN is turned away above because its negation does not
        // fit. Without a buffer, out stays empty.
        if (const TBlobBuffer* buffer = blobs->Buffer(-stored))
            out.assign(reinterpret_cast<const char*>(buffer->Data()), buffer->Size());
        return;
    }
    blobs->ReadValue(static_cast<std::uint32_t>(stored), out, window_);
}

const std::uint8_t* TRecordReader::BlobMapping(std::size_t& length) {
    length = 0;
    TBlobFile* blobs = ValueFileOf(file_);
    if (blobs == nullptr) return nullptr;
    const std::uint32_t end = blobs->GetEndOffset();
    const std::uint8_t* bytes = end > 0 ? blobs->MappedBytes(0, end) : nullptr;
    if (bytes != nullptr) length = end;
    return bytes;
}

bool TRecordReader::ViewBlob(int fieldNo, std::vector<TBlobPiece>& pieces) {
    const TFieldDef& definition = file_.FieldDef(kWorkingFieldDefs, fieldNo);
    if (definition.FieldType() != FieldType::Blob) RaiseEngineError(kErrInvalidField, file_.FileName(), definition.Name());
    // True with nothing appended means an empty value; false sends the caller to ReadBlob.
    if (record_ == nullptr) return true;
    TBlobFile* blobs = ValueFileOf(file_);
    if (blobs == nullptr) return true;
    const std::uint8_t* flag = record_->GetBuffer() + definition.Offset();
    aheadFlag_ = definition.Offset();
    if (*flag == 0) return true;
    const std::int32_t stored = ReadI32(flag + 1);
    if (stored < 0) return false;  // an open value: its buffer holds it
    return blobs->ViewValue(static_cast<std::uint32_t>(stored), pieces);
}

}  // namespace engine
