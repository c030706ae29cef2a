#pragma once
// TStrataBlobStream: a stream over a memo or binary field of the record a TStrataDataSet holds in
// its active buffer.
//
// The stream works on the blob value the data file keeps open for that record buffer; nothing
// reaches the blob file until the record is posted, and cancelling the edit drops what was
// written. A stream made while the data set has no record (an empty table) reads and writes
// nothing.
//
// Positions: Seek stores any position. Reading at a negative position gives 0 bytes; reading at
// or past the end gives what is left, then 0, and never raises. Writing at a negative position,
// or past the 32-bit length a blob value can have, raises 0x272D; writing past the end grows the
// value, the gap reading as zeros.
//
// Freeing the stream: a stream that wrote or truncated marks its field modified and tells the
// data set the field changed; a stream over a field nobody modified closes the value again.

#include <cstdint>

#include "platform/core/Exceptions.h"
#include "platform/core/files/Streams.h"
#include "platform/db/base/DBTypes.h"

namespace platform {
class TBlobField;
class TField;
}

namespace engine {

class TStrataDataSet;

// A blob stream asked for a field whose data set is not the engine's.
class EInvalidCast : public platform::Exception {
public:
    using Exception::Exception;
};

// "Cannot access field %s." (%s: the field's display name), in the filtering state.
extern const char* const SFieldAccess;

class TStrataBlobStream : public platform::TStream {
public:
    // Opens the field's value in the data set's active record buffer. Raises EInvalidCast for a
    // field of another data set class, "Cannot access field %s." while filtering, and for a
    // field not yet modified in this edit: SFieldReadOnly / SNotEditing when writing is asked of
    // a read-only field or outside edit and insert; engine errors of the open. Write mode empties
    // the value.
    TStrataBlobStream(platform::TField* field, platform::TBlobStreamMode mode);
    // The same for a field of dataSet (REQUIRES: field->DataSet() is dataSet).
    TStrataBlobStream(TStrataDataSet* dataSet, platform::TField* field, platform::TBlobStreamMode mode);
    ~TStrataBlobStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // From the beginning, the current position or the end (plus the size); any result is kept.
    std::int64_t Seek(std::int64_t offset, int origin) override;
    // The value's length; 0 when not opened.
    std::int64_t Size() override;
    // Cuts or grows the value to size (the position stays).
    void SetSize(std::int64_t size) override;
    // Cuts the value at the position.
    void Truncate();

    bool Opened() const noexcept { return opened_; }
    bool Modified() const noexcept { return modified_; }

private:
    // Sets the value's length; 0x272D outside 0..4,294,967,295.
    void ResizeValue(std::int64_t size);
    [[noreturn]] void Fail(std::uint16_t code) const;

    platform::TField* field_;
    platform::TBlobField* blobField_;  // field_ as a blob field, or null
    TStrataDataSet* dataSet_;
    platform::TRecordBuffer buffer_ = nullptr;
    int fieldNo_ = 0;
    bool opened_ = false;
    bool modified_ = false;
    std::int64_t position_ = 0;
};

}  // namespace engine
