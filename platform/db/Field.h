#pragma once
// TField: one column of a data set, seen through the data set's active record, and TFields, the
// data set's ordered list of them.
//
// A field does not hold its value: GetData/SetData move the field's native bytes between the
// caller and the data set (TDataSet::GetFieldData/SetFieldData), which decides which record
// buffer they come from. The native bytes per type (DataSize bytes):
//   ftString                     Size + 1, zero-terminated (bytes after the zero are not read)
//   ftSmallint, ftWord, ftBoolean 2: int16, uint16, uint16 0/1
//   ftInteger, ftAutoInc          4: int32
//   ftFloat, ftCurrency           8: double
//   ftBCD                         8: the data set's decimal form (BCDToCurr/CurrToBCD)
//   ftDate                        4: int32 day number, 1 January of the year 1 = day 1
//   ftTime                        4: int32 milliseconds since midnight
//   ftDateTime                    8: double, day number x 86,400,000 + milliseconds
// (the time-stamp forms of platform/core/time/DateTime.h)
//   ftBytes, ftVarBytes           Size, raw
//   blob types                    none: the value is reached through CreateBlobStream
//
// A field is a component: persistent fields are created by code (owned by a data module or the
// data set) and given their data set before it opens; default fields are made by the data set
// from its field definitions when it opens and freed when it closes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/base/Component.h"
#include "platform/db/base/DBTypes.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/Variant.h"

namespace platform {

class TDataSet;

class TField : public TComponent {
public:
    ~TField() override;

    // ---- identity ----
    TDataSet* DataSet() const noexcept { return dataSet_; }
    // Moves the field into another data set's list (nullptr: none). Both data sets must be
    // closed (SDataSetOpen).
    void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const noexcept { return fieldName_; }
    void SetFieldName(const std::string& name);
    // DisplayLabel when set, else FieldName: the name messages and captions use.
    std::string DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    const std::string& DisplayLabel() const noexcept { return displayLabel_; }
    void SetDisplayLabel(const std::string& label);
    int DisplayWidth() const noexcept { return displayWidth_; }
    void SetDisplayWidth(int width);
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);

    TFieldType DataType() const noexcept { return dataType_; }
    TFieldKind FieldKind() const noexcept { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const noexcept { return fieldKind_ == fkCalculated; }  // test hook
    bool Lookup() const noexcept { return fieldKind_ == fkLookup; }
    // Above 0: the number of the data column; 0 or below: not stored (calculated, lookup).
    int FieldNo() const noexcept { return fieldNo_; }
    // Position in the data set's Fields, -1 without a data set.
    int Index() const;
    int Size() const noexcept { return size_; }
    // Sets the declared size; only while the data set is closed. Checked per type.
    void SetSize(int size);
    // The native bytes GetData/SetData move (see the table above).
    virtual int DataSize() const { return 0; }
    bool Required() const noexcept { return required_; }
    void SetRequired(bool required) noexcept { required_ = required; }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool readOnly) noexcept { readOnly_ = readOnly; }
    // Where a calculated or lookup value lies in the data set's calculated-fields area: a flag
    // byte (1 = a value is present) followed by DataSize bytes. Set when the fields are bound.
    int Offset() const noexcept { return offset_; }
    void SetOffset(int offset) noexcept { offset_ = offset; }
    bool IsBlob() const noexcept { return IsBlobType(dataType_); }
    // The field can be written: not read-only, stored or calculated, and the data set can modify.
    bool CanModify() const;

    // ---- values ----
    // Copies the native bytes into buffer (when given) and answers whether the value is not null.
    // Inside OnValidate the value being validated is read.
    bool GetData(void* buffer) const;
    // Stores native bytes (nullptr: null) through the data set.
    void SetData(const void* buffer);
    bool IsNull() const;
    void Clear() { SetData(nullptr); }

    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& value);
    virtual std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual double AsDateTime() const;
    virtual void SetAsDateTime(double value);
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency value);
    // Null when the field is null.
    virtual Variant Value() const;
    // Null or unassigned clears the field; other values go through the matching setter.
    virtual void SetValue(const Variant& value);
    Variant AsVariant() const { return Value(); }
    // The text a control shows (OnGetText may change it) and the text it edits.
    std::string DisplayText() const;
    std::string Text() const;
    // Takes an edited text: OnSetText when assigned, else SetAsString.
    void SetText(const std::string& text);

    // Runs OnValidate with `buffer` as the field's value (nullptr: null). The data set calls it
    // from SetFieldData before it stores the value; an exception leaves the record unchanged.
    void Validate(const void* buffer);
    // Runs OnChange; the data set calls it when the field's value changed.
    void Change();
    // Asks the controls linked to the field to take the focus.
    void FocusControl();

    // ---- lookup fields ----
    TDataSet* LookupDataSet() const noexcept { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* dataSet);  // test hook
    const std::string& KeyFields() const noexcept { return keyFields_; }
    void SetKeyFields(const std::string& v) { keyFields_ = v; }
    const std::string& LookupKeyFields() const noexcept { return lookupKeyFields_; }
    void SetLookupKeyFields(const std::string& v) { lookupKeyFields_ = v; }  // test hook
    const std::string& LookupResultField() const noexcept { return lookupResultField_; }
    void SetLookupResultField(const std::string& v) { lookupResultField_ = v; }  // test hook

    // ---- events ----
    std::function<void(TField*)> OnChange;
    std::function<void(TField*)> OnValidate;
    std::function<void(TField*, std::string& text, bool displayText)> OnGetText;
    std::function<void(TField*, const std::string& text)> OnSetText;

    // Binding, done by the data set: the field number of a data field (0 when unbound).
    void SetFieldNo(int fieldNo) noexcept { fieldNo_ = fieldNo; }

protected:
    TField(TComponent* owner, TFieldType type, int size = 0);
    void Notification(TComponent* component, TOperation operation) override;

    // Raises SFieldAccessError: the field cannot be read or written as `typeName`.
    [[noreturn]] void AccessError(const char* typeName) const;
    // Checks a declared size for this type; SInvalidFieldSize when it does not fit.
    virtual void CheckTypeSize(int size) const;

private:
    friend class TDataSet;
    friend class TFields;
    void DetachFromDataSet() noexcept { dataSet_ = nullptr; }

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    int displayWidth_ = 10;
    bool visible_ = true;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int fieldNo_ = 0;
    int size_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    int offset_ = 0;
    bool validating_ = false;
    const void* validateBuffer_ = nullptr;  // the value under validation, nullptr for null
    TDataSet* lookupDataSet_ = nullptr;
    std::string keyFields_;
    std::string lookupKeyFields_;
    std::string lookupResultField_;
};

// The data set's fields in display order. Holds no ownership: fields belong to their owner.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const noexcept { return static_cast<int>(list_.size()); }
    TField* operator[](int index) const { return Fields(index); }
    // SFieldIndexError for a position out of range.
    TField* Fields(int index) const;
    int IndexOf(const TField* field) const;
    // The field of that name, ignoring case; nullptr when none.
    TField* FindField(const std::string& name) const;
    // The same; SFieldNotFound with the name when none.
    TField* FieldByName(const std::string& name) const;
    const std::vector<TField*>& List() const noexcept { return list_; }

private:
    friend class TField;
    friend class TDataSet;
    void Add(TField* field);
    void Remove(TField* field);

    TDataSet* dataSet_;
    std::vector<TField*> list_;
};

// Splits "A;B;C" into names (spaces around names dropped, empty names skipped).
std::vector<std::string> SplitFieldNames(const std::string& names);

}  // namespace platform
