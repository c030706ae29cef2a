/*
 * Moves a record between its in-memory buffer and its stored image, and keeps the owner's cache
 * informed of its state. Loading and storing touch only the stored part and leave the modified
 * flag clear, while the setters and field copies set it. Changes of that flag and the first and
 * last pin are passed to the cache, whose lists decide what is written back and what may be
 * recycled.
 */
#include "engine/datafile/Record.h"

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/DataFile.h"

namespace engine {

TRecord::TRecord(TDataFile& owner, std::size_t size) noexcept : owner_(owner), size_(static_cast<std::uint32_t>(size)) {
    std::memset(GetBuffer(), 0, size_);
}

void TRecord::SetModified(bool value) noexcept { MarkModified(value); }

void TRecord::MarkModified(bool value) noexcept {
    // Only a real change reaches the cache: entering a record twice would overwrite its slot and
    // leave a stale entry in the modified list.
    if (modified_ == value) return;
    modified_ = value;
    owner_.Cache().NoteModified(this, value);
}

void TRecord::Pin() {
    // Tested before counting, so a refused pin leaves the count at 64.
    if (pinCount_ >= kMaxPins) RaiseEngineError(kErrRecordBuffersCorrupt, owner_.FileName());
    if (pinCount_++ == 0) owner_.Cache().NotePinned(this, true);
}

void TRecord::Unpin() noexcept {
    if (pinCount_ > 0 && --pinCount_ == 0) owner_.Cache().NotePinned(this, false);
}

void TRecord::Clear(bool forInsert) {
    std::memset(GetBuffer(), 0, size_);
    if (forInsert) {
        if (!owner_.Restructuring()) SetRecordID(owner_.NextRecordID());
        // Needed although SetRecordID marks the record too, because that call is skipped while
        // restructuring.
        MarkModified(true);
    }
}

void TRecord::LoadFrom(std::uint8_t* image) {
    const std::size_t stored = owner_.GetStoredRecordSize();
    // This changes the caller's image, so the same encrypted image must not be loaded twice.
    if (owner_.IsEncrypted()) UnscrambleBuffer(image, stored, RecordSeedPair);
    std::memcpy(GetBuffer(), image, stored);
    MarkModified(false);
}

void TRecord::CopyStoredImage(std::uint8_t* image) const {
    const std::size_t stored = owner_.GetStoredRecordSize();
    std::memcpy(image, GetBuffer(), stored);
    // Only the copy is scrambled; the buffer stays readable for the record's holders.
    if (owner_.IsEncrypted()) ScrambleBuffer(image, stored, RecordSeedPair);
}

void TRecord::StoreTo(std::uint8_t* image) {
    CopyStoredImage(image);
    MarkModified(false);
}

void TRecord::CopyFieldsFrom(const std::uint8_t* buffer) {
    // Status, free link and record ID keep their values. The source needs the same layout and at
    // least size_ bytes: with size_ 109, bytes 9 to 108 are copied.
    std::memcpy(GetBuffer() + RecordLayout::FirstField, buffer + RecordLayout::FirstField,
                size_ - RecordLayout::FirstField);
    MarkModified(true);
}

std::uint8_t TRecord::GetStatus() const noexcept { return GetBuffer()[RecordLayout::Status]; }
void TRecord::SetStatus(std::uint8_t value) noexcept {
    GetBuffer()[RecordLayout::Status] = value;
    MarkModified(true);
}
std::uint32_t TRecord::GetNextFree() const noexcept {
    return ReadU32(&GetBuffer()[RecordLayout::NextFree]);
}
void TRecord::SetNextFree(std::uint32_t value) noexcept {
    WriteU32(&GetBuffer()[RecordLayout::NextFree], value);
    MarkModified(true);
}
std::int32_t TRecord::GetRecordID() const noexcept {
    return ReadI32(&GetBuffer()[RecordLayout::RecordID]);
}
void TRecord::SetRecordID(std::int32_t value) noexcept {
    WriteI32(&GetBuffer()[RecordLayout::RecordID], value);
    // Marked even when the value is unchanged, so the record is still written back.
    MarkModified(true);
}

}  // namespace engine
