// TDataSet: opening and closing, fields, events to data sources, temporary states, filters.
// The ring and moves are in DataSetRing.cpp, changing records in DataSetEdit.cpp.

#include "platform/db/DataSet.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataLink.h"
#include "platform/db/base/ListSnapshot.h"
#include "platform/core/files/Streams.h"
#include "platform/db/DataSource.h"

namespace platform {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(this), fieldDefs_(this) {}

// The counter is shared by all data sets in the process, so two layouts do not get the same stamp.
// Stamps start at 1. Relaxed order is enough, since only the distinct number matters and no other
// data is published with it.
void TDataSet::NewLayoutStamp() noexcept {
    static std::atomic<std::uint64_t> last{0};
    layoutStamp_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

TDataSet::~TDataSet() {
    Destroying();
    // A descendant closed the cursor in its own destructor; what is left cannot reach its
    // virtual operations any more.
    state_ = dsInactive;
    while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
    // Default fields are deleted from the back until the list is empty, which relies on each field
    // leaving the list as it is destroyed. Fields that remain belong to others and are only
    // detached, so they don't keep a pointer to this data set.
    if (defaultFields_) {
        while (fields_.Count() > 0) delete fields_.list_.back();
    }
    for (TField* f : fields_.list_) f->DetachFromDataSet();
    fields_.list_.clear();
}

std::string TDataSet::DataSetName() const { return Name().empty() ? std::string("unnamed") : Name(); }

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) DatabaseErrorFmt(SDataSetClosed, {DataSetName()});
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive) DatabaseErrorFmt(SDataSetOpen, {DataSetName()});
}

void TDataSet::CheckCanModify() {
    if (!GetCanModify()) DatabaseErrorFmt(SDataSetReadOnly, {DataSetName()});
}

// ---- opening and closing ----

void TDataSet::SetActive(bool active) {
    // While the component is loading, the wish to open is only noted. Loaded carries it out once
    // the inherited loading step has run.
    if (IsLoading()) {
        streamedActive_ = active;
        return;
    }
    if (active == Active()) return;
    if (active) DoOpen();
    else DoClose();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        // Cleared before opening, so a failed open is not tried again by a later Loaded.
        streamedActive_ = false;
        SetActive(true);
    }
}

// The first records are fetched before the state changes, so data sources hear of an open data set
// only when it has its buffers filled. BeforeOpen runs outside the try block: if it raises, no
// cursor has been opened and there is nothing to undo.
void TDataSet::DoOpen() {
    DoBeforeOpen();
    try {
        OpenCursor(false);
        UpdateBufferCount();
        // The list gets one buffer more than the ring count and never fewer than two: a count of
        // 10 gives 11.
        SetBufListSize(std::max(bufferCount_, 1) + 1);
        internalOpenComplete_ = true;
        bof_ = true;
        // eof_ is false during the fetch and is then set from its outcome, so an empty data set is
        // at its start and its end at once.
        eof_ = false;
        GetNextRecords();
        eof_ = recordCount_ == 0;
    } catch (...) {
        try {
            CloseCursor();
        } catch (...) {
            // The open's own failure is the one to report.
        }
        // Set directly, without SetState: the sources were never told of the open, so there is no
        // change to report.
        state_ = dsInactive;
        throw;
    }
    // Makes EnableControls send a layout change even when the state ends up the same as when
    // controls were disabled.
    if (disableCount_ > 0) reopenedWhileDisabled_ = true;
    SetState(dsBrowse);
    DoAfterOpen();
    // An AfterOpen handler may have closed the data set, so activity is tested again before the
    // scroll event.
    if (Active() && !IsEmpty()) DoAfterScroll();
}

void TDataSet::DoClose() {
    DoBeforeClose();
    // A pending edit, insert or key entry is cancelled, not posted. If BeforeClose or the cancel
    // raises, the data set stays open.
    if (state_ == dsEdit || state_ == dsInsert || state_ == dsSetKey) Cancel();
    if (disableCount_ > 0) reopenedWhileDisabled_ = true;
    // The sources are told before the cursor closes, so links go inactive while the buffers and
    // fields still exist.
    SetState(dsInactive);
    CloseCursor();
    DoAfterClose();
}

// For destructors of descendants, while their virtual operations can still be reached. A normal
// close is tried first; if it was refused or left something behind, the cursor is closed without
// events, and further failures are swallowed.
void TDataSet::CloseOnDestroy() noexcept {
    try {
        Close();
    } catch (...) {
        // BeforeClose or a cancel refused: the cursor goes all the same.
    }
    if (state_ == dsInactive && !IsCursorOpen() && ring_.empty()) return;
    state_ = dsInactive;
    try {
        CloseCursor();
    } catch (...) {
    }
}

// Either way of opening takes a new layout stamp first. With infoQuery only the field definitions
// are read.
void TDataSet::OpenCursor(bool infoQuery) {
    NewLayoutStamp();
    if (infoQuery) InternalInitFieldDefs();
    else InternalOpen();
}

// Buffers go before the descendant's own close. Default fields are destroyed even when
// InternalClose raises, while persistent fields are kept and lose their field numbers.
void TDataSet::CloseCursor() {
    NewLayoutStamp();
    internalOpenComplete_ = false;
    FreeAllBuffers();
    try {
        InternalClose();
    } catch (...) {
        if (defaultFields_) DestroyFields();
        throw;
    }
    if (defaultFields_) DestroyFields();
    else if (fields_.Count() > 0) BindFields(false);
}

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    // With no open cursor, one is opened just for the definitions and closed again. An open cursor
    // is used as it is and left open.
    OpenCursor(true);
    CloseCursor();
}

void TDataSet::UpdateFieldDefs() {
    // The mark is set only after the definitions were read, so a failure leaves them due for
    // another try. dePropertyChange clears it.
    if (fieldDefs_.Updated()) return;
    InitFieldDefs();
    fieldDefs_.SetUpdated(true);
}

// ---- fields ----

void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef* def = fieldDefs_[i];
        if (def->DataType() == ftUnknown) continue;
        def->CreateField(this, this);
    }
    defaultFields_ = fields_.Count() > 0;
}

// Ties each field to its definition, or unties it. Data fields must have a matching definition, or
// an error is raised. Calculated and lookup fields, and internally calculated ones without a
// definition, are given space in the calculated area instead.
void TDataSet::BindFields(bool binding) {
    calcFieldsSize_ = 0;
    for (TField* f : fields_.list_) {
        if (!binding) {
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) f->SetFieldNo(0);
            continue;
        }
        const int defIndex = fieldDefs_.IndexOf(f->FieldName());
        if (f->FieldKind() == fkData || (f->FieldKind() == fkInternalCalc && defIndex >= 0)) {
            if (defIndex < 0) DatabaseErrorFmt(SFieldNotFound, {f->DisplayName()});
            const TFieldDef* def = fieldDefs_[defIndex];
            // Auto-increment and integer fields may stand in for each other. Other types must
            // match exactly, and strings and byte fields must also agree in size.
            const bool sameType = def->DataType() == f->DataType() ||
                                  (def->DataType() == ftAutoInc && f->DataType() == ftInteger) ||
                                  (def->DataType() == ftInteger && f->DataType() == ftAutoInc);
            const bool sized = def->DataType() == ftString || def->DataType() == ftBytes ||
                               def->DataType() == ftVarBytes;
            if (!sameType || (sized && def->Size() != f->Size()))
                DatabaseErrorFmt(SFieldTypeMismatch, {f->DisplayName()});
            f->SetFieldNo(def->FieldNo());
        } else {
            if (f->FieldKind() == fkLookup &&
                (f->LookupDataSet() == nullptr || f->KeyFields().empty() || f->LookupKeyFields().empty() ||
                 f->LookupResultField().empty()))
                DatabaseErrorFmt(SLookupInfoError, {f->DisplayName()});
            // Field number -1 marks a field in the calculated area. Each takes its data size plus
            // one byte: sizes 4 and 8 get offsets 0 and 5, and calcFieldsSize_ ends at 14.
            f->SetFieldNo(-1);
            f->SetOffset(calcFieldsSize_);
            calcFieldsSize_ += f->DataSize() + 1;
        }
    }
}

void TDataSet::DestroyFields() {
    // Default fields belong to the data set; persistent ones stay with their owners.
    std::vector<TField*> own;
    // The fields are gathered first because deleting one changes the list being walked.
    for (TField* f : fields_.list_)
        if (f->Owner() == this) own.push_back(f);
    for (auto it = own.rbegin(); it != own.rend(); ++it) delete *it;
    defaultFields_ = false;
    DataEvent(deFieldListChange, 0);
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& names) const {
    for (const std::string& name : SplitFieldNames(names)) list.push_back(FieldByName(name));
}

Variant TDataSet::FieldValues(const std::string& names) const {
    std::vector<TField*> list;
    GetFieldList(list, names);
    // One name gives the plain value; otherwise the result is an array with the values in the
    // order of the names.
    if (list.size() == 1) return list[0]->Value();
    std::vector<Variant> values;
    values.reserve(list.size());
    for (TField* f : list) values.push_back(f->Value());
    return Variant(std::move(values));
}

// Defaults for data sets that do not override these operations. The null blob stream makes
// TBlobField read as empty and ignore writes.
bool TDataSet::GetFieldData(TField*, void*) { return false; }
void TDataSet::SetFieldData(TField*, const void*) {}
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }
bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }
std::string TDataSet::Translate(const std::string& source, bool) { return source; }
bool TDataSet::GetIsIndexField(TField*) { return false; }
void TDataSet::CloseBlob(TField*) {}

// In this default form the buffer simply holds the currency's raw 64-bit integer. It is copied
// with memcpy because the buffer need not be aligned for one. CurrToBCD is the exact reverse and
// ignores its precision and decimals arguments.
bool TDataSet::BCDToCurr(const void* bcd, Currency& value) {
    std::int64_t raw = 0;
    std::memcpy(&raw, bcd, sizeof raw);
    value = Currency::FromRaw(raw);
    return true;
}

bool TDataSet::CurrToBCD(Currency value, void* bcd, int, int) {
    const std::int64_t raw = value.Raw();
    std::memcpy(bcd, &raw, sizeof raw);
    return true;
}
void TDataSet::SetRecNo(int) {}
bool TDataSet::FindRecord(bool, bool) { return false; }
void TDataSet::InternalHandleException() { HandleCurrentException(); }

// ---- calculated fields ----

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

// Runs work with calcBuffer_ pointing at the given buffer. The previous buffer and state are
// saved, so calls can nest, and both are restored even if work raises.
void TDataSet::InCalcState(TRecordBuffer buffer, const std::function<void()>& work) {
    const TDataSetState saved = SetTempState(dsCalcFields);
    TRecordBuffer savedBuffer = calcBuffer_;
    calcBuffer_ = buffer;
    TScopeExit restore{[this, saved, savedBuffer] {
        calcBuffer_ = savedBuffer;
        RestoreState(saved);
    }};
    work();
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    // Spares the state switch when there is neither a field in the calculated area nor a handler.
    if (calcFieldsSize_ <= 0 && !OnCalcFields) return;
    InCalcState(buffer, [&] { CalculateFields(buffer); });
}

Variant TDataSet::LookupResult(TRecordBuffer buffer, const std::string& resultFields) {
    Variant result;
    InCalcState(buffer, [&] {
        CalculateFields(buffer);
        // Read inside the work function, while calcBuffer_ still points at this buffer.
        result = FieldValues(resultFields);
    });
    return result;
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    // Clearing comes first because the loop passes over some lookup fields, which must not keep
    // values from an earlier record. The handler runs last, so it can use the looked-up values.
    ClearCalcFields(buffer);
    for (TField* f : fields_.list_) {
        if (f->FieldKind() != fkLookup || f->LookupDataSet() == nullptr || !f->LookupDataSet()->Active()) continue;
        const Variant key = FieldValues(f->KeyFields());
        bool anyNull = false;
        for (int i = 0; i < key.ArrayCount(); ++i) anyNull = anyNull || key.Item(i).IsClear();
        if (anyNull) continue;
        const Variant value = f->LookupDataSet()->Lookup(f->LookupKeyFields(), key, f->LookupResultField());
        f->SetValue(value);
    }
    DoOnCalcFields();
}

// ---- temporary states ----

TDataSetState TDataSet::SetTempState(TDataSetState state) {
    const TDataSetState old = state_;
    // The modified mark is stacked because values set in a temporary state must not count as edits
    // of the record. No event is sent, and tempStateDepth_ holds back notifications until the
    // state is restored.
    tempModified_.push_back(modified_);
    ++tempStateDepth_;
    state_ = state;
    modified_ = false;
    return old;
}

// Must be paired with SetTempState, innermost first, since the modified marks come off the stack
// in that order.
void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
    if (tempStateDepth_ > 0) --tempStateDepth_;
    if (!tempModified_.empty()) {
        modified_ = tempModified_.back();
        tempModified_.pop_back();
    }
}

void TDataSet::SetState(TDataSetState state) {
    // Setting the same state again keeps the modified mark and tells nobody; a real change clears
    // the mark.
    if (state == state_) return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

// ---- filters ----

void TDataSet::SetFiltered(bool value) { filtered_ = value; }
// The filter setters here only store their values; the current records are not fetched again.
void TDataSet::SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }
void TDataSet::SetFilterText(const std::string& value) { filterText_ = value; }
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) { onFilterRecord_ = value; }

// ---- searching ----

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) { return false; }
Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) { return Variant::Null(); }

// ---- data sources and events ----

void TDataSet::AddDataSource(TDataSource* source) {
    if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
        dataSources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    auto it = std::find(dataSources_.begin(), dataSources_.end(), source);
    if (it != dataSources_.end()) dataSources_.erase(it);
}

// Walks up the chain of masters. If a detail follows source A, whose data set follows source B,
// the detail is linked to both. A chain that returns to its start counts as linked, and the depth
// limit ends a loop that never passes through this data set.
bool TDataSet::IsLinkedTo(TDataSource* source) const {
    if (source == nullptr) return false;
    const TDataSet* ds = this;
    for (int depth = 0; ds != nullptr && depth < 1000; ++depth) {
        TDataSource* master = ds->GetDataSource();
        if (master == nullptr) return false;
        if (master == source) return true;
        ds = master->DataSet();
        if (ds == this) return true;
    }
    return false;
}

void TDataSet::DisableControls() {
    // Only the outermost call records the state; nested calls just count.
    if (disableCount_ == 0) {
        disableState_ = state_;
        reopenedWhileDisabled_ = false;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    // A changed state is reported first, so links have the right active flag when the change event
    // below arrives. Links ignore that event while inactive.
    if (state_ != disableState_) NotifySources(deUpdateState, 0);
    const bool layout = reopenedWhileDisabled_ || disableState_ == dsInactive || state_ == dsInactive;
    reopenedWhileDisabled_ = false;
    // Both events below make links place their windows with a shift of 0, so no earlier shift may
    // be left over.
    ringShift_ = 0;
    NotifySources(layout ? deLayoutChange : deDataSetChange, 0);
}

// The data set's own bookkeeping comes before the test for disabled controls, so the modified mark
// and calculated fields stay right while nothing is shown.
void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    switch (event) {
    case deFieldChange: {
        auto* field = reinterpret_cast<TField*>(info);
        if (field != nullptr && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) &&
            IsEditMode(state_))
            modified_ = true;
        // Only data fields trigger a recalculation. Lookup fields set during it raise this event
        // too and would otherwise start it again.
        if (state_ != dsSetKey && autoCalcFields_ && calcFieldsSize_ > 0 && field != nullptr &&
            field->FieldKind() == fkData && ActiveBuffer() != nullptr)
            GetCalcFields(ActiveBuffer());
        // OnChange is about the record's values; a key being typed for a search is not one.
        if (field != nullptr && (state_ == dsEdit || state_ == dsInsert)) field->Change();
        break;
    }
    case dePropertyChange:
        fieldDefs_.SetUpdated(false);
        NewLayoutStamp();
        break;
    default: break;
    }
    // Requests always reach the controls; notifications wait while controls are disabled and
    // while a temporary state is in force.
    const bool request = event == deUpdateRecord || event == deCheckBrowseMode;
    if (!request && (disableCount_ > 0 || tempStateDepth_ > 0)) return;
    NotifySources(event, info);
}

void TDataSet::NotifySources(TDataEvent event, std::intptr_t info) {
    // One source, the common case, and told of every move of a walk: nothing runs between
    // taking the list and telling the source, so it is told without a copy of the list.
    if (dataSources_.size() == 1) {
        dataSources_.front()->DataEvent(event, info);
        return;
    }
    // Any other number of sources is told from a copy of the list, a source that a handler took
    // away meanwhile passed over; apart, so that the one-source case stays small enough to go
    // into each caller and sets up no copy.
    [&]() __attribute__((noinline)) {
        for (TDataSource* s : TListSnapshot(dataSources_))
            if (std::find(dataSources_.begin(), dataSources_.end(), s) != dataSources_.end()) s->DataEvent(event, info);
    }();
}

// ---- events ----

#define DATASET_EVENT(Name) \
    void TDataSet::Do##Name() { \
        if (Name) Name(this); \
    }
// Each Do method calls its handler if one is assigned. An exception passes to the caller, which is
// how a Before handler stops an operation: raised in BeforeOpen, it leaves DoOpen before the
// cursor is touched.
DATASET_EVENT(BeforeOpen)
DATASET_EVENT(AfterOpen)
DATASET_EVENT(BeforeClose)
DATASET_EVENT(AfterClose)
DATASET_EVENT(BeforeInsert)
DATASET_EVENT(AfterInsert)
DATASET_EVENT(BeforeEdit)
DATASET_EVENT(AfterEdit)
DATASET_EVENT(BeforePost)
DATASET_EVENT(AfterPost)
DATASET_EVENT(BeforeCancel)
DATASET_EVENT(AfterCancel)
DATASET_EVENT(BeforeDelete)
DATASET_EVENT(AfterDelete)
DATASET_EVENT(BeforeScroll)
DATASET_EVENT(AfterScroll)
DATASET_EVENT(BeforeRefresh)
DATASET_EVENT(AfterRefresh)
#undef DATASET_EVENT

void TDataSet::DoOnCalcFields() {
    // CalculateFields calls this in the dsCalcFields state, so fields set by the handler neither
    // mark the record modified nor fire their change events.
    if (OnCalcFields) OnCalcFields(this);
}

void TDataSet::DoOnNewRecord() {
    if (OnNewRecord) OnNewRecord(this);
}

}  // namespace platform
