#pragma once
// Blob fields: memo, binary, graphic and the other types whose value lives outside the record.
// They have no native bytes; their contents are read and written through the data set's blob
// stream (TDataSet::CreateBlobStream). A field written through a stream is marked Modified until
// the edit ends: the data set then closes the blob (CloseBlob) and clears the mark.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/Field.h"

namespace platform {

class TStream;

class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner, TFieldType type = ftBlob);
    int DataSize() const override { return 0; }
    // Written through a stream during the current edit.
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool v) noexcept { modified_ = v; }
    // Bytes in the blob of the active record; 0 without one.
    std::int64_t BlobSize() const;

    // The whole contents as bytes (memo text is Windows-1252).
    std::string AsString() const override;
    // Appends the whole contents to out, read with one sized read into out's room (a value read
    // again and again goes into a buffer kept by the caller).
    void AppendTo(std::vector<std::uint8_t>& out) const;
    // Replaces the contents (the data set must be editing).
    void SetAsString(const std::string& value) override;
    Variant Value() const override;
    // Copies the contents to or from a stream (from its current position to its end).
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    // The same with a file; the file's errors are the stream layer's.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);

private:
    bool modified_ = false;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner, TFieldType type = ftMemo) : TBlobField(owner, type) {}
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
};

}  // namespace platform
