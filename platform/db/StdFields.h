#pragma once
// The field classes per data type. Each reads and writes the native bytes of its type (see
// Field.h) and converts them to and from text, numbers, Booleans and date-times.
//
// A small family, one field class per data type over TField: each is a few lines and they are
// made by type in one place (CreateFieldOfType, at the end), so they stay together.

#include <cstdint>
#include <string>

#include "platform/db/Field.h"

namespace platform {

// Text of at most Size characters (Size + 1 native bytes, zero-terminated). A longer text is cut.
class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner, int size = 20);
    int DataSize() const override { return Size() + 1; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override { SetAsString(std::to_string(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override { SetAsString(FloatToStr(value)); }
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    double AsDateTime() const override;
    void SetAsDateTime(double value) override;
    Variant Value() const override;

protected:
    void CheckTypeSize(int size) const override;
};

// Whole numbers. Subclasses fix the width; MinValue/MaxValue (both 0: the type's range) bound
// what may be stored: SFieldRangeError outside.
class TIntegerField : public TField {
public:
    explicit TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger) {}
    int DataSize() const override { return 4; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override { return AsInteger(); }
    void SetAsFloat(double value) override;
    bool AsBoolean() const override { return AsInteger() != 0; }
    void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
    Variant Value() const override;
    std::int32_t MinValue() const noexcept { return minValue_; }
    std::int32_t MaxValue() const noexcept { return maxValue_; }
    void SetMinValue(std::int32_t v) noexcept { minValue_ = v; }
    void SetMaxValue(std::int32_t v) noexcept { maxValue_ = v; }

protected:
    TIntegerField(TComponent* owner, TFieldType type);
    // The type's own range.
    virtual std::int64_t TypeMin() const { return INT32_MIN; }
    virtual std::int64_t TypeMax() const { return INT32_MAX; }
    virtual void WriteInteger(std::int32_t value);
    virtual bool ReadInteger(std::int32_t& value) const;

private:
    void CheckRange(std::int64_t value) const;
    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}
    int DataSize() const override { return 2; }

protected:
    std::int64_t TypeMin() const override { return -32768; }
    std::int64_t TypeMax() const override { return 32767; }
    void WriteInteger(std::int32_t value) override;
    bool ReadInteger(std::int32_t& value) const override;
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord) {}
    int DataSize() const override { return 2; }

protected:
    std::int64_t TypeMin() const override { return 0; }
    std::int64_t TypeMax() const override { return 65535; }
    void WriteInteger(std::int32_t value) override;
    bool ReadInteger(std::int32_t& value) const override;
};

// A 32-bit number the data set assigns when a record is posted; read-only for controls.
class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc) {}
};

// Floating point (8-byte double). TCurrencyField is the same bytes shown as money.
class TFloatField : public TField {
public:
    explicit TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}
    int DataSize() const override { return 8; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override { SetAsFloat(value); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant Value() const override;

protected:
    TFloatField(TComponent* owner, TFieldType type);
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {}
};

// A decimal amount with Size decimals (0..4), Precision digits. The native bytes are the data
// set's own decimal form, converted by its BCDToCurr / CurrToBCD.
class TBCDField : public TField {
public:
    explicit TBCDField(TComponent* owner, int size = 4);
    int DataSize() const override { return 8; }
    int Precision() const noexcept { return precision_; }  // test hook
    void SetPrecision(int v) noexcept { precision_ = v; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override { SetAsCurrency(Currency(value)); }
    double AsFloat() const override { return CurrToFloat(AsCurrency()); }
    void SetAsFloat(double value) override { SetAsCurrency(FloatToCurr(value)); }
    Currency AsCurrency() const override;
    void SetAsCurrency(Currency value) override;
    Variant Value() const override;

protected:
    void CheckTypeSize(int size) const override;

private:
    int precision_ = 20;
};

// True or false, stored as 16-bit 0/1. Texts: STextTrue / STextFalse (ignoring case; a prefix
// of either is enough), "1" and "0".
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner);
    int DataSize() const override { return 2; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    std::int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(std::int32_t value) override { SetAsBoolean(value != 0); }
    Variant Value() const override;
};

// Date, time or both (native forms in Field.h); read and written as a date-time in days since
// 30 December 1899.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
    int DataSize() const override { return DataType() == ftDateTime ? 8 : 4; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    double AsDateTime() const override;
    void SetAsDateTime(double value) override;
    Variant Value() const override;

protected:
    TDateTimeField(TComponent* owner, TFieldType type);
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
};

// Raw bytes of the declared size; AsString gives them as they are.
class TBytesField : public TField {
public:
    explicit TBytesField(TComponent* owner, int size = 16) : TBytesField(owner, ftBytes, size) {}
    int DataSize() const override { return Size(); }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    Variant Value() const override;

protected:
    TBytesField(TComponent* owner, TFieldType type, int size);
    void CheckTypeSize(int size) const override;
};

class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(TComponent* owner, int size = 16) : TBytesField(owner, ftVarBytes, size) {}
};

// A field object of the class that suits the type; size applies to string and byte types.
TField* CreateFieldOfType(TFieldType type, TComponent* owner, int size = 0);

}  // namespace platform
