/*
 * Gives byte-stream access to one field's blob value in a data set's active record. The
 * constructor takes the record buffer, checks access and opens the value; reads, writes and size
 * changes then go to the data set with that buffer. The destructor marks the field modified after
 * a change, closes a value that is still unmodified and announces the change. Until opened_ is set
 * the stream acts as empty: Read, Write and Size answer 0, and the resizing calls do nothing.
 */
#include "engine/dataset/StrataBlobStream.h"

#include <algorithm>
#include <limits>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDataSet.h"
#include "platform/db/BlobField.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/base/DatabaseError.h"
#include "platform/db/Field.h"

namespace engine {

const char* const SFieldAccess = "Cannot access field %s.";

namespace {

constexpr std::int64_t kMaxBlobLength = std::numeric_limits<std::uint32_t>::max();

}  // namespace

TStrataBlobStream::TStrataBlobStream(platform::TField* field, platform::TBlobStreamMode mode)
    : TStrataBlobStream(field ? dynamic_cast<TStrataDataSet*>(field->DataSet()) : nullptr, field, mode) {}

TStrataBlobStream::TStrataBlobStream(TStrataDataSet* dataSet, platform::TField* field, platform::TBlobStreamMode mode)
    : field_(field), blobField_(dynamic_cast<platform::TBlobField*>(field)), dataSet_(dataSet) {
    // The other constructor passes a null dataSet for a null field and for a field of another kind
    // of data set, so both end here.
    if (!dataSet_ || !field_) throw EInvalidCast("Invalid class typecast");
    fieldNo_ = field_->FieldNo();
    if (!dataSet_->GetActiveRecBuf(buffer_)) return;
    if (dataSet_->State() == platform::dsFilter)
        platform::DatabaseErrorFmt(SFieldAccess, {field_->DisplayName()});
    // The destructor leaves a modified field's value open, so a further stream on it skips the
    // checks and the open and goes on with that value.
    if (!blobField_ || !blobField_->Modified()) {
        if (mode != platform::bmRead) {
            if (field_->ReadOnly()) platform::DatabaseErrorFmt(platform::SFieldReadOnly, {field_->DisplayName()});
            if (dataSet_->State() != platform::dsEdit && dataSet_->State() != platform::dsInsert)
                platform::DatabaseError(platform::SNotEditing);
        }
        // Written whole (the stream empties it below), the old value is not read at all.
        if (const std::uint16_t code = dataSet_->OpenBlob(field_, buffer_, mode == platform::bmWrite)) Fail(code);
    }
    // Must be set before Truncate, which does nothing on a stream that is not opened.
    opened_ = true;
    if (mode == platform::bmWrite) Truncate();
}

TStrataBlobStream::~TStrataBlobStream() {
    if (!opened_) return;
    platform::TBlobField* blob = blobField_;
    try {
        // This comes before the Modified test below, so a value changed through this stream counts
        // as modified and is left open.
        if (modified_ && blob) blob->SetModified(true);
        // A value nobody changed in this edit is closed again, so that reading leaves no open
        // value behind.
        if (!blob || !blob->Modified()) dataSet_->CloseBlob(field_);
        if (modified_) dataSet_->DataEvent(platform::deFieldChange, reinterpret_cast<std::intptr_t>(field_));
    } catch (...) {
        // An exception must not leave a destructor, so a failure is handed to the platform's
        // handler instead.
        platform::HandleCurrentException();
    }
}

void TStrataBlobStream::Fail(std::uint16_t code) const {
    const TDataFile* file = dataSet_->Handle();
    RaiseEngineError(code, file ? file->FileName() : std::string(), field_->FieldName());
}

std::int64_t TStrataBlobStream::Read(void* buffer, std::int64_t count) {
    if (!opened_ || count <= 0 || position_ < 0 || position_ > kMaxBlobLength) return 0;
    const auto wanted = static_cast<std::uint32_t>(std::min(count, kMaxBlobLength));
    std::uint32_t read = 0;
    const std::uint16_t code = dataSet_->ReadBlob(field_, buffer_, static_cast<std::uint32_t>(position_),
                                                  wanted, buffer, read);
    // Both "the value ended" and "the position lies beyond the value" are the end of the data.
    if (code == kErrInvalidBlobOffset) return 0;
    // Reaching the end still delivers the bytes counted in read, which may be fewer than asked
    // for, and the position moves by that number only.
    if (code != 0 && code != kErrEndOfBlob) Fail(code);
    position_ += read;
    return read;
}

std::int64_t TStrataBlobStream::Write(const void* buffer, std::int64_t count) {
    if (!opened_ || count <= 0) return 0;
    // The end of the write must fit 32 bits: 10 bytes at position 4,294,967,290 are refused, since
    // they would end past 4,294,967,295.
    if (position_ < 0 || position_ + count > kMaxBlobLength) Fail(kErrInvalidBlobLength);
    if (const std::uint16_t code = dataSet_->WriteBlob(field_, buffer_, static_cast<std::uint32_t>(position_),
                                                       static_cast<std::uint32_t>(count), buffer))
        Fail(code);
    position_ += count;
    modified_ = true;
    return count;
}

// The position is not checked here. One outside the value shows up later: Read answers 0, and
// Write raises when it is negative. From the end, offset -10 in a value of 100 bytes gives
// position 90; an unknown origin leaves the position as it was.
std::int64_t TStrataBlobStream::Seek(std::int64_t offset, int origin) {
    switch (origin) {
    case platform::soFromBeginning: position_ = offset; break;
    case platform::soFromCurrent: position_ += offset; break;
    case platform::soFromEnd: position_ = offset + Size(); break;
    default: break;
    }
    return position_;
}

std::int64_t TStrataBlobStream::Size() {
    if (!opened_) return 0;
    std::uint32_t size = 0;
    if (const std::uint16_t code = dataSet_->GetBlobSize(field_, buffer_, size)) Fail(code);
    return size;
}

// The position stays where it is, even when the value becomes shorter than that. modified_ is set
// only once the data set has accepted the new size.
void TStrataBlobStream::ResizeValue(std::int64_t size) {
    if (size < 0 || size > kMaxBlobLength) Fail(kErrInvalidBlobLength);
    if (const std::uint16_t code = dataSet_->SetBlobSize(field_, buffer_, static_cast<std::uint32_t>(size)))
        Fail(code);
    modified_ = true;
}

void TStrataBlobStream::Truncate() {
    if (opened_) ResizeValue(position_);
}

void TStrataBlobStream::SetSize(std::int64_t size) {
    if (opened_) ResizeValue(size);
}

}  // namespace engine
