/*
 * Implements a data set's columns and the ordered list that holds them. A field keeps no value of
 * its own: typed accessors end in GetData and SetData, which pass native bytes through the owning
 * data set, except during validation, when reads come from the buffer under test. TFields::Add and
 * TFields::Remove keep the list and each field's back pointer in step and announce the change as
 * an event. Changes to name, kind, size or data set require a closed data set, while label, width
 * and visibility can change at any time and send a layout event.
 */
#include "platform/db/Field.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/ScopeExit.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"

namespace platform {

namespace {
// Field names compare ignoring case, accented letters included.
bool SameFieldName(const std::string& a, const std::string& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }
}  // namespace

// For "A; B;" the pieces are "A", " B" and an empty one, giving {"A", "B"}. Only outer spaces are
// trimmed, so "Last Name" stays one name. An empty input gives an empty vector.
std::vector<std::string> SplitFieldNames(const std::string& names) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes names.size() so that a last name without a semicolon is taken; end then
    // becomes the length, and start = end + 1 ends the loop.
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        const std::size_t b = name.find_first_not_of(' ');
        const std::size_t e = name.find_last_not_of(' ');
        if (b != std::string::npos) out.push_back(name.substr(b, e - b + 1));
        start = end + 1;
    }
    return out;
}

// ---- TField ----

TField::TField(TComponent* owner, TFieldType type, int size) : TComponent(owner), dataType_(type), size_(size) {}

TField::~TField() {
    Destroying();
    // Unlike SetDataSet, this does not require a closed data set: the list must drop the pointer
    // before the field's memory goes.
    if (dataSet_ != nullptr) dataSet_->fields_.Remove(this);
    dataSet_ = nullptr;
}

// Every check that can raise runs before the first change, so a refused move leaves the field in
// its old list. A field without a name skips the duplicate test.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        if (!fieldName_.empty() && dataSet->FindField(fieldName_) != nullptr)
            DatabaseErrorFmt(SDuplicateFieldName, {fieldName_});
    }
    if (dataSet_ != nullptr) dataSet_->fields_.Remove(this);
    dataSet_ = nullptr;
    if (dataSet != nullptr) dataSet->fields_.Add(this);
}

void TField::SetFieldName(const std::string& name) {
    if (dataSet_ != nullptr) {
        dataSet_->CheckInactive();
        TField* other = dataSet_->FindField(name);
        // Finding the field itself is allowed, so a rename that differs only in case passes.
        if (other != nullptr && other != this) DatabaseErrorFmt(SDuplicateFieldName, {name});
    }
    fieldName_ = name;
}

void TField::SetDisplayLabel(const std::string& label) {
    // A label equal to the field name is stored as empty, so DisplayName keeps following the field
    // name after a later rename.
    displayLabel_ = label == fieldName_ ? std::string() : label;
    if (dataSet_ != nullptr) dataSet_->DataEvent(deLayoutChange, 0);
}

void TField::SetDisplayWidth(int width) {
    displayWidth_ = width;
    if (dataSet_ != nullptr) dataSet_->DataEvent(deLayoutChange, 0);
}

void TField::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (dataSet_ != nullptr) dataSet_->DataEvent(deLayoutChange, 0);
}

void TField::SetFieldKind(TFieldKind kind) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    fieldKind_ = kind;
}

int TField::Index() const { return dataSet_ == nullptr ? -1 : dataSet_->fields_.IndexOf(this); }

void TField::SetSize(int size) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    // Checked before the store, so a refused size leaves the old one in place.
    CheckTypeSize(size);
    size_ = size;
}

void TField::CheckTypeSize(int size) const {
    if (size != 0) DatabaseError(SInvalidFieldSize);
}

bool TField::CanModify() const {
    if (readOnly_ || dataSet_ == nullptr) return false;
    // Fields of any kind other than fkData count as modifiable only while the data set is in
    // dsSetKey state.
    if (fieldKind_ != fkData && dataSet_->State() != dsSetKey) return false;
    return dataSet_->CanModify();
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
    lookupDataSet_ = dataSet;
    // The free notification lets Notification clear the pointer when the lookup data set is
    // destroyed first.
    if (dataSet != nullptr) FreeNotification(dataSet);
}

void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

bool TField::GetData(void* buffer) const {
    if (validating_) {
        // During validation a null buffer stands for a null value, so it must answer false before
        // the copy.
        if (validateBuffer_ == nullptr) return false;
        if (buffer != nullptr) std::memcpy(buffer, validateBuffer_, static_cast<std::size_t>(DataSize()));
        return true;
    }
    if (dataSet_ == nullptr) DatabaseErrorFmt(SFieldNotFound, {DisplayName()});
    return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SFieldNotFound, {DisplayName()});
    dataSet_->SetFieldData(this, buffer);
}

bool TField::IsNull() const {
    // A detached field reads as null here, where GetData would raise SFieldNotFound.
    if (dataSet_ == nullptr && !validating_) return true;
    return !GetData(nullptr);
}

// The base accessors only raise; a field type overrides the conversions it supports.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
double TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(double) { AccessError("DateTime"); }
// Currency goes through the float accessors, so a type that overrides only those gets it too, with
// the precision of a double.
Currency TField::AsCurrency() const { return FloatToCurr(AsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(CurrToFloat(value)); }

Variant TField::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TField::SetValue(const Variant& value) {
    switch (value.VarType()) {
    case varEmpty:
    case varNull: Clear(); break;
    case varBoolean: SetAsBoolean(value.AsBoolean()); break;
    case varSmallint:
    case varInteger:
    case varWord: SetAsInteger(value.AsInteger()); break;
    case varInt64:
        // 3,000,000,000 exceeds INT32_MAX and is stored as a float, while 5 goes through
        // SetAsInteger. Beyond 2^53 a double no longer holds every integer exactly.
        if (value.AsInt64() < INT32_MIN || value.AsInt64() > INT32_MAX) SetAsFloat(value.AsFloat());
        else SetAsInteger(value.AsInteger());
        break;
    case varDouble: SetAsFloat(value.AsFloat()); break;
    case varCurrency: SetAsCurrency(value.AsCurrency()); break;
    case varDate: SetAsDateTime(value.AsDateTime()); break;
    case varString: SetAsString(value.AsString()); break;
    case varArray: DatabaseErrorFmt(SFieldTypeMismatch, {DisplayName()});
    }
}

std::string TField::DisplayText() const {
    std::string text;
    if (OnGetText) {
        // The handler is called for null values too and starts from an empty text, so one that
        // assigns nothing yields a blank.
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return IsNull() ? std::string() : AsString();
}

std::string TField::Text() const {
    std::string text;
    if (OnGetText) {
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return IsNull() ? std::string() : AsString();
}

void TField::SetText(const std::string& text) {
    if (OnSetText) OnSetText(this, text);
    else SetAsString(text);
}

void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    validating_ = true;
    validateBuffer_ = buffer;
    // Ends validation mode even when OnValidate throws; otherwise later reads would still use the
    // caller's buffer.
    TScopeExit done{[this] {
        validating_ = false;
        validateBuffer_ = nullptr;
    }};
    OnValidate(this);
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

void TField::FocusControl() {
    if (dataSet_ == nullptr) return;
    TField* field = this;
    // The event carries the address of the local pointer, not the field itself, so a receiver must
    // not keep it after the call returns.
    dataSet_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&field));
}

// ---- TFields ----

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError);
    return list_[static_cast<std::size_t>(index)];
}

int TFields::IndexOf(const TField* field) const {
    auto it = std::find(list_.begin(), list_.end(), field);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

TField* TFields::FindField(const std::string& name) const {
    // A linear search in list order: the first match wins.
    for (TField* f : list_)
        if (SameFieldName(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, {name});
    return f;
}

void TFields::Add(TField* field) {
    list_.push_back(field);
    // Set before the event goes out, so receivers already see the field attached. Duplicate names
    // are not tested here; SetDataSet does that beforehand.
    field->dataSet_ = dataSet_;
    if (dataSet_ != nullptr) dataSet_->DataEvent(deFieldListChange, 0);
}

void TFields::Remove(TField* field) {
    auto it = std::find(list_.begin(), list_.end(), field);
    // A field that is not in the list is left untouched, its data set pointer included.
    if (it == list_.end()) return;
    list_.erase(it);
    field->dataSet_ = nullptr;
    // A data set being destroyed gets no event while its list is taken apart.
    if (dataSet_ != nullptr && !dataSet_->IsDestroying()) dataSet_->DataEvent(deFieldListChange, 0);
}

}  // namespace platform
