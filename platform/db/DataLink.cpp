/*
 * Connects a control to a data source and keeps a window onto the data set's record buffers.
 * Events from the source enter through DataEvent, which first brings the active and editing flags
 * or the window up to date and then calls a virtual notification. The field link overrides those
 * notifications to look its field up by name and to pass the news on through callbacks. The window
 * is just an offset into the data set's ring, so it has to be adjusted whenever the ring or the
 * active record moves.
 */
#include "platform/db/DataLink.h"

#include <algorithm>

#include "platform/core/ScopeExit.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

namespace platform {

TDataLink::~TDataLink() {
    if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
    dataSource_ = nullptr;
}

TDataSet* TDataLink::DataSet() const noexcept { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    TDataSet* detail = GetDetailDataSet();
    // The circular check comes before any change, so a refusal leaves the link on its old source.
    if (source != nullptr && detail != nullptr && source->IsLinkedTo(detail)) DatabaseError(SCircularDataLink);
    if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
    dataSource_ = source;
    if (dataSource_ != nullptr) dataSource_->AddLink(this);
    UpdateState();
}

void TDataLink::SetReadOnly(bool v) {
    if (v == readOnly_) return;
    readOnly_ = v;
    UpdateState();
}

// Activity is settled before editing, so a control hears ActiveChanged before EditingChanged. Each
// is sent only when its flag really changes.
void TDataLink::UpdateState() {
    TDataSet* ds = DataSet();
    SetActive(dataSource_ != nullptr && dataSource_->Enabled() && ds != nullptr && ds->Active());
    SetEditing(dataSource_ != nullptr && IsEditMode(dataSource_->State()) && !readOnly_);
}

void TDataLink::SetActive(bool v) {
    if (v == active_) return;
    active_ = v;
    if (v) {
        // A newly active link starts at the front of the ring. The data set's buffer count is
        // updated before the window is placed around the active record.
        firstRecord_ = 0;
        if (TDataSet* ds = DataSet()) ds->UpdateBufferCount();
        UpdateRange(0);
    }
    ActiveChanged();
}

void TDataLink::SetEditing(bool v) {
    if (v == editing_) return;
    editing_ = v;
    EditingChanged();
}

void TDataLink::SetBufferCount(int count) {
    count = std::max(count, 1);
    if (count == bufferCount_) return;
    bufferCount_ = count;
    TDataSet* ds = DataSet();
    if (ds == nullptr) return;
    ds->UpdateBufferCount();
    if (active_) UpdateRange(0);
}

int TDataLink::ActiveRecord() const noexcept {
    TDataSet* ds = DataSet();
    if (!active_ || ds == nullptr) return 0;
    return ds->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
    TDataSet* ds = DataSet();
    if (!active_ || ds == nullptr) return;
    const int ring = std::max(ds->bufferCount_, 1);
    // The value counts from the window's start: with firstRecord_ 2, a value of 3 selects ring
    // buffer 5. The clamp keeps the index inside the ring.
    ds->activeRecord_ = std::clamp(firstRecord_ + value, 0, ring - 1);
}

int TDataLink::RecordCount() const noexcept {
    TDataSet* ds = DataSet();
    if (!active_ || ds == nullptr) return 0;
    int filled = ds->recordCount_;
    return std::clamp(filled - firstRecord_, 0, bufferCount_);
}

// Example: window of 5, first 3, active 9, 12 filled, shift 1. The start drops to 2, then rises to
// 5 so that buffer 9 is the last one shown; the answer is 1 + 5 - 3 = 3 records.
int TDataLink::UpdateRange(int ringShift) {
    TDataSet* ds = DataSet();
    if (ds == nullptr) return 0;
    const int old = firstRecord_;
    int first = old - ringShift;
    const int active = ds->activeRecord_;
    const int filled = ds->recordCount_;
    if (active < first) first = active;
    if (active >= first + bufferCount_) first = active - bufferCount_ + 1;
    // Pulls the window back when it would run past the filled buffers: with 6 filled, a window of
    // 5 starting at 4 moves to 1.
    if (first + bufferCount_ > filled) first = std::min(first, std::max(0, filled - bufferCount_));
    first = std::max(first, 0);
    firstRecord_ = first;
    return ringShift + first - old;
}

bool TDataLink::Edit() {
    if (dataSource_ != nullptr && !readOnly_) dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    // While the control writes its own text, the field changes this causes must not make it
    // reload. The scope exit clears the flag even if UpdateData raises.
    updating_ = true;
    TScopeExit done{[this] { updating_ = false; }};
    UpdateData();
}

void TDataLink::DataSetScrolled(int) { DataSetChanged(); }

void TDataLink::FocusControl(TField**) {}

void TDataLink::RecordChanged(TField*) {}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
    // Handled before the active test, because this event is what makes an inactive link active.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        // A null field means that the whole record may have changed.
        if (!updating_) RecordChanged(reinterpret_cast<TField*>(event == deFieldChange ? info : 0));
        break;
    case deDataSetChange: UpdateRange(0); DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(UpdateRange(static_cast<int>(info))); break;
    case deLayoutChange:
    case deFieldListChange: UpdateRange(0); LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField**>(info)); break;
    default: break;
    }
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const std::string& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    TField* field = nullptr;
    // An inactive link holds no field, so field_ is dropped when the data set closes.
    if (Active() && !fieldName_.empty()) field = DataSet()->FieldByName(fieldName_);
    field_ = field;
    modified_ = false;
    if (OnDataChange) OnDataChange(this);
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ != nullptr && field_->CanModify(); }

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::FocusControl(TField** field) {
    // The caller's pointer is cleared before the callback, so links asked later see the request as
    // taken.
    if (field != nullptr && *field != nullptr && *field == field_ && OnFocusControl) {
        *field = nullptr;
        OnFocusControl(this);
    }
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
    if (field == nullptr || field == field_) {
        modified_ = false;
        if (OnDataChange) OnDataChange(this);
    }
}

void TFieldDataLink::UpdateData() {
    // The mark is cleared after the handler, so an edit whose handler raises stays pending.
    if (modified_) {
        if (field_ != nullptr && OnUpdateData) OnUpdateData(this);
        modified_ = false;
    }
}

}  // namespace platform
