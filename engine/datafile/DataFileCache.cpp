// TDataFile: the current record, record numbers, the free-record chain and writing back
// (what the record cache reads in and writes back is TRecordCachePolicy's).

#include <algorithm>
#include <limits>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"

namespace engine {

void TDataFile::ResetCache(bool trim) {
    current_.Forget();
    records_.Reset(trim);
}

void TDataFile::UnpinAll() noexcept {
    cache_.UnpinAll();
    current_.Forget();
}

void TDataFile::ReleaseRecord(TRecord* record) noexcept {
    if (record != nullptr) record->Unpin();
}

void TDataFile::PrefetchAhead(int recordAhead, int slotAhead, int entryAhead) {
    if (!indexFile_) return;
    std::uint32_t numbers[2];
    indexFile_->LookAhead(recordAhead, slotAhead, entryAhead, numbers);
    if (numbers[0] != 0) PrefetchRecord(numbers[0]);
    if (numbers[1] != 0) PrefetchRecordSlot(numbers[1]);
}

void TDataFile::PrefetchRecord(std::uint32_t recordNo) const noexcept {
    // The record object and its buffer, one allocation, up to four cache lines of it.
    cache_.PrefetchEntry(recordNo, std::min<std::size_t>(sizeof(TRecord) + GetRecordSize(), 256));
}

// ---- record numbers and the free chain ----

std::uint32_t TDataFile::FreeRecordNo() const {
    const std::uint32_t head = header_.FreeChainHead();
    if (head != 0 && indexFile_ && indexFile_->HasPrimaryIndex()) return head;
    return header_.NextRecordNo();
}

std::int32_t TDataFile::NextRecordID() {
    if (Restructuring()) return 0;
    // A header whose last ID is the highest there is hands out no further one: the change fails
    // before anything is written, rather than wrapping round to IDs already given.
    if (header_.LastRecordID() == std::numeric_limits<std::int32_t>::max()) Fail(kErrFileHeader);
    const std::int32_t id = header_.LastRecordID() + 1;
    header_.SetLastRecordID(id);
    return id;
}

TRecord* TDataFile::AllocRecord() {
    if (!IsOpen()) Fail(kErrRecordBuffersCorrupt);
    const std::uint32_t recordNo = FreeRecordNo();
    const std::uint32_t next = header_.NextRecordNo();
    if (recordNo == next) {
        if (next == UINT32_MAX) Fail(kErrMaxRecordSize);
        TRecord* slot = records_.TakeEntry(recordNo, true);
        if (slot == nullptr) Fail(kErrRecordBuffersCorrupt);
        slot->Pin();
        // The new slot is written at the next flush even if nothing is put into it, so the
        // file always holds every slot the header counts.
        slot->SetModified(true);
        header_.SetNextRecordNo(next + 1);
        return slot;
    }
    TRecord* slot = GetRecord(recordNo);
    // A chain that leads to a live record (a damaged file) must not hand it out for
    // overwriting.
    if (slot->GetStatus() != kRecordDeleted) {
        ReleaseRecord(slot);
        Fail(kErrRecordBuffersCorrupt);
    }
    header_.SetFreeChainHead(slot->GetNextFree());
    return slot;
}

void TDataFile::FreeRecord(TRecord* record) {
    const bool reusing = FreeRecordNo() != header_.NextRecordNo();
    record->SetStatus(kRecordDeleted);
    record->SetNextFree(reusing ? header_.FreeChainHead() : 0);
    header_.SetFreeChainHead(record->RecordNo());
}

// ---- writing back ----

void TDataFile::FlushAll(bool trim) {
    if (FlushRecords()) WriteHeader();
    if (indexFile_) indexFile_->FlushAll(trim);
    if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->FlushAll(trim);
    // Shrink back from the least recently used end, keeping what is pinned or modified.
    if (trim) records_.Trim();
}

void TDataFile::InvalidateRecords() {
    SetCurrentRecord(nullptr);
    records_.ForgetRecords();
}

void TDataFile::DiscardAll(bool trim) {
    ReadHeader();
    cache_.MarkAllClean();
    records_.ForgetRecords();
    if (trim) cache_.SetCapacity(records_.NormalCapacity());
    if (indexFile_) indexFile_->DiscardAll(trim);
    if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->DiscardAll(trim);
}

}  // namespace engine
