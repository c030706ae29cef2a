// TDataSet: editing, inserting, posting, cancelling and deleting records.

#include <algorithm>

#include "platform/db/BlobField.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"

namespace platform {

// Takes the data set from browse into edit or insert state and back. Edit, Insert and Append first
// settle a pending change through CheckBrowseMode. Ending one with Post, Cancel or Delete returns
// to browse state and runs Resync, which refills the ring around the descendant's cursor. The
// descendant's edit, post and delete steps run in a retry loop that puts the cursor on the active
// record before each attempt and lets the error event choose to fail, abort or retry.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError) {
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            if (!onError) throw;
            TDataAction action = daFail;
            onError(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
            // daRetry: once more.
        }
    }
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        // Tested only after UpdateRecord, because the controls may just have written a field and
        // set the flag; an untouched edit is cancelled, not posted.
        if (modified_) Post();
        else Cancel();
        break;
    case dsSetKey: Post(); break;
    default: break;
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditMode(state_)) DatabaseError(SNotEditing);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (state_ == dsBrowse && recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new record
    // that nobody touched afterwards.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    const TBookmark current = GetBookmark();
    const bool empty = recordCount_ == 0;
    // The read-ahead buffer becomes the new record at the active position; when the ring is
    // full its last record drops out.
    std::rotate(ring_.begin() + activeRecord_, ring_.begin() + recordCount_, ring_.begin() + recordCount_ + 1);
    // Records from the active position on moved back one place. In a full ring of 3, a cursor on
    // the last record goes from 2 to 3, which is outside the ring, so its position becomes
    // unknown.
    if (currentRecord_ >= activeRecord_) ++currentRecord_;
    if (recordCount_ < bufferCount_) ++recordCount_;
    if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    TRecordBuffer buffer = ring_[static_cast<std::size_t>(activeRecord_)];
    try {
        InitRecord(buffer);
        // The new record is not stored yet, so UpdateCursorPos needs an anchor: the start of an
        // empty data set, or the bookmark of the record it was inserted before.
        if (empty) SetBookmarkFlag(buffer, bfBOF);
        else if (!current.empty()) SetBookmarkData(buffer, current.data());
        InternalInsert();
    } catch (...) {
        Resync(0);
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = ring_[0];
    try {
        InitRecord(buffer);
        // Makes SetCurrentRecord call InternalLast for this buffer, so GetPriorRecords reads
        // backwards from the end: 4 buffers can finish as three last records with the new one at
        // position 3.
        SetBookmarkFlag(buffer, bfEOF);
        recordCount_ = 1;
        bof_ = false;
        GetPriorRecords();
        InternalInsert();
    } catch (...) {
        Resync(0);
        throw;
    }
    eof_ = true;
    EndInsertAppend();
}

void TDataSet::CloseModifiedBlobs() {
    for (TField* f : fields_.List()) {
        // Every post asks: the type is looked at before the cast.
        if (!f->IsBlob()) continue;
        auto* blob = dynamic_cast<TBlobField*>(f);
        if (blob != nullptr && blob->Modified()) {
            blob->SetModified(false);
            CloseBlob(blob);
        }
    }
}

void TDataSet::Post() {
    UpdateRecord();
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckOperation([this] { InternalPost(); }, OnPostError);
    CloseModifiedBlobs();
    SetState(dsBrowse);
    Resync(0);
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    const bool editing = state_ == dsEdit;
    // InternalCancel and Resync both work from the descendant's cursor, so it must stand on the
    // active record first.
    UpdateCursorPos();
    if (editing) InternalCancel();
    CloseModifiedBlobs();
    SetState(dsBrowse);
    Resync(0);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseErrorFmt(SDataSetEmpty, {DataSetName()});
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    CloseModifiedBlobs();
    SetState(dsBrowse);
    // With the current record gone, Resync tries the next one, then the prior one, and empties the
    // ring when there is neither.
    Resync(0);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::SetRecordFields(const std::vector<Variant>& values) {
    const std::size_t n = std::min(values.size(), static_cast<std::size_t>(fields_.Count()));
    for (std::size_t i = 0; i < n; ++i) {
        TField* f = fields_[static_cast<int>(i)];
        // Values pair with fields by position, and a skipped field still uses up its value: with a
        // calculated second field, {1, 2, 3} sets the first and third.
        if (f->FieldKind() == fkData && !values[i].IsEmpty()) f->SetValue(values[i]);
    }
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    Append();
    SetRecordFields(values);
    Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    Insert();
    SetRecordFields(values);
    Post();
}

}  // namespace platform
