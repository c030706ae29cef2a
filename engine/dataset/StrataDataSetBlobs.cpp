// TStrataDataSet: the blob hooks. A blob value is opened into a record buffer as an open value
// of the table's blob file; the record's blob field then carries the value's handle, negated,
// until the value is closed (its first-block offset goes back) or the record is stored.

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDataSet.h"
#include "engine/files/BlobFile.h"
#include "engine/files/KeyEncoding.h"
#include "platform/db/Field.h"

namespace engine {

using namespace platform;

namespace {

// The blob field's definition and the value its record bytes hold: a first-block offset
// (above 0), a negated open handle (below 0) or 0 for an empty value.
struct TBlobPlace {
    TBlobFile* Blobs = nullptr;
    std::uint16_t FieldNo = 0;
    std::int32_t Stored = 0;
    // The open handle Stored names: Stored negated when below 0, else 0. A damaged record may
    // hold the most negative number, which has no positive counterpart and names no handle.
    std::int32_t Handle() const noexcept { return Stored < 0 ? Negate(Stored) : 0; }
};

std::uint16_t FindBlob(TDataFile& file, TField* field, const std::uint8_t* record, TBlobPlace& place) {
    const int no = field != nullptr ? field->FieldNo() : 0;
    if (no <= 0 || static_cast<std::size_t>(no) > file.GetWorkingFieldCount()) return kErrInvalidBlobField;
    const TFieldDef& def = file.FieldDef(kWorkingFieldDefs, no);
    if (def.FieldType() != FieldType::Blob) return kErrInvalidBlobField;
    place.Blobs = file.BlobFile() != nullptr ? file.BlobFile()->ValueFile() : nullptr;
    if (place.Blobs == nullptr || !place.Blobs->IsOpen()) return kErrInvalidBlobField;
    place.FieldNo = static_cast<std::uint16_t>(no);
    std::memcpy(&place.Stored, record + def.Offset() + 1, sizeof place.Stored);
    return 0;
}

// The open handle of the field in record, or 0x272E when the value is not open.
std::uint16_t OpenHandle(TDataFile& file, TField* field, const std::uint8_t* record, TBlobPlace& place) {
    if (record == nullptr) return kErrInvalidBlobHandle;
    if (const std::uint16_t code = FindBlob(file, field, record, place)) return code;
    if (!place.Blobs->IsBlobHandle(place.Handle())) return kErrInvalidBlobHandle;
    return 0;
}

}  // namespace

std::uint16_t TStrataDataSet::OpenBlob(TField* field, TRecordBuffer buffer, bool emptied) {
    if (buffer == nullptr) return kErrInvalidBlobHandle;
    TDataFile& file = File();
    TBlobPlace place;
    if (const std::uint16_t code = FindBlob(file, field, buffer, place)) return code;
    if (place.Blobs->IsBlobHandle(place.Handle())) return 0;
    std::int32_t handle = 0;
    std::uint16_t code = 0;
    const std::uint32_t first = place.Stored > 0 ? static_cast<std::uint32_t>(place.Stored) : 0;
    const bool shared = file.TakesLocks() && !file.TableLocked() && !file.TransactionLocksHeld();
    bool opened = false;
    if (emptied) {
        // A value written whole needs nothing of the old one but where its chain starts (saving
        // replaces that chain): nothing is read, so no lock is needed.
        code = place.Blobs->OpenBlob(first, place.FieldNo, handle, false);
        opened = true;
    }
    // A value whose first block the cache lacks is not tried from the cache at all: the try
    // would only miss (and make the next tries wait).
    if (!opened && shared && (first == 0 || place.Blobs->IsCached(first)) && place.Blobs->CacheTries().Due() &&
        place.Blobs->CounterUnchanged()) {
        // No change was made to the blob file since its cache was brought up to date (its
        // counter, read through the shared mapping, says so): a value the cache holds whole is
        // the value as the last change left it, opened without the read lock. A block the cache
        // lacks is not read so (TCacheMiss): the value is opened under the lock as always.
        place.Blobs->SetCacheOnly(true);
        try {
            code = place.Blobs->OpenBlob(first, place.FieldNo, handle);
            opened = true;
            place.Blobs->CacheTries().Hit();
        } catch (...) {
            // Opened again under the lock, where a failure is reported.
            place.Blobs->CacheTries().Missed();
        }
        place.Blobs->SetCacheOnly(false);
    }
    if (!opened && !shared) {
        // Nobody else can change the table (no locks taken, the table lock or the transaction's
        // locks held): no writer of another process reaches the blob file while the value is
        // read, so the read takes no read lock (a unit of many changes reads many values), and
        // the header is not checked (the cache holds this process's own changes, which the disk
        // does not have yet).
        code = place.Blobs->OpenBlob(first, place.FieldNo, handle);
        opened = true;
    }
    if (!opened) {
        place.Blobs->LockBlobRead();
        try {
            // Another process may have rewritten blocks this file still caches: the header's
            // change counter tells, under the read lock.
            place.Blobs->CheckHeaderChanged();
            code = place.Blobs->OpenBlob(first, place.FieldNo, handle);
        } catch (...) {
            place.Blobs->UnlockBlobRead();
            throw;
        }
        place.Blobs->UnlockBlobRead();
    }
    if (code != 0) return code;
    const std::int32_t negated = -handle;
    file.PutField(kWorkingFieldDefs, place.FieldNo, buffer, &negated, true);
    return 0;
}

std::uint16_t TStrataDataSet::ReadBlob(TField* field, TRecordBuffer buffer, std::uint32_t position,
                                       std::uint32_t count, void* dest, std::uint32_t& countRead) {
    countRead = 0;
    TBlobPlace place;
    if (const std::uint16_t code = OpenHandle(File(), field, buffer, place)) return code;
    std::uint32_t size = 0;
    if (const std::uint16_t code = place.Blobs->GetBlobSize(place.Handle(), size)) return code;
    if (position > size) return kErrInvalidBlobOffset;
    return place.Blobs->ReadBlob(place.Handle(), position, count, countRead, dest);
}

std::uint16_t TStrataDataSet::WriteBlob(TField* field, TRecordBuffer buffer, std::uint32_t position,
                                        std::uint32_t count, const void* source) {
    TBlobPlace place;
    if (const std::uint16_t code = OpenHandle(File(), field, buffer, place)) return code;
    return place.Blobs->WriteBlob(place.Handle(), position, count, source);
}

std::uint16_t TStrataDataSet::SetBlobSize(TField* field, TRecordBuffer buffer, std::uint32_t size) {
    TBlobPlace place;
    if (const std::uint16_t code = OpenHandle(File(), field, buffer, place)) return code;
    return place.Blobs->SetBlobSize(place.Handle(), size);
}

std::uint16_t TStrataDataSet::GetBlobSize(TField* field, TRecordBuffer buffer, std::uint32_t& size) {
    size = 0;
    TBlobPlace place;
    if (const std::uint16_t code = OpenHandle(File(), field, buffer, place)) return code;
    return place.Blobs->GetBlobSize(place.Handle(), size);
}

void TStrataDataSet::CloseBlob(TField* field) {
    if (ActiveBuffer() != nullptr) CloseBlobIn(field, ActiveBuffer());
}

void TStrataDataSet::CloseBlobIn(TField* field, TRecordBuffer buffer) {
    if (!handle_ || buffer == nullptr) return;
    TBlobPlace place;
    if (OpenHandle(*handle_, field, buffer, place) != 0) return;
    std::int32_t handle = place.Handle();
    CheckEngineResult(place.Blobs->CloseBlob(handle));
    // The handle now holds the value's first block: the stored one, or the one the post wrote.
    const std::int32_t offset = handle;
    handle_->PutField(kWorkingFieldDefs, place.FieldNo, buffer, offset != 0 ? &offset : nullptr, true);
}

void TStrataDataSet::CloseBlobs(TRecordBuffer buffer) {
    for (TField* field : Fields().List())
        if (field->IsBlob() && field->FieldNo() > 0) CloseBlobIn(field, buffer);
}

}  // namespace engine
