#pragma once
// Blob fields: memo, binary, graphic and the other types whose value lives outside the record.
// They have no native bytes; their contents are read and written through the data set's blob
// stream. A field written through a stream is marked Modified until the edit ends (the data set
// then closes the blob and clears the mark).

#include "platform/db/Field.h"

namespace platform {

class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner, TFieldType type = ftBlob);
    int DataSize() const override { return 0; }
    // Written through a stream during the current edit.
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool v) noexcept { modified_ = v; }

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
