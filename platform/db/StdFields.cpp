/*
 * Converts between the native bytes of a field and text, numbers, Booleans, date-times and
 * variants, with one class per storage form. Reading goes through GetData, whose false result
 * means there is no value; each getter then answers an empty or zero default, while Value answers
 * a null variant. Writing converts and checks first and calls SetData last, so a refused value
 * raises before anything is stored. Subclasses of the integer field change only width and range
 * and share the conversions. CreateFieldOfType picks the class for a data type.
 */
#include "platform/db/StdFields.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/BlobField.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"

namespace platform {

// ---- string ----

TStringField::TStringField(TComponent* owner, int size) : TField(owner, ftString, size) {
    // The check is made here because a virtual call from the TField constructor could not reach
    // this class's override.
    CheckTypeSize(size);
    SetDisplayWidth(size);
}

void TStringField::CheckTypeSize(int size) const {
    if (size < 1 || size > 8192) DatabaseError(SInvalidFieldSize);
}

std::string TStringField::AsString() const {
    std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
    // A field without a value reads as an empty text; Value tests IsNull first to keep the two
    // apart.
    if (!GetData(buffer.data())) return std::string();
    // The value ends at the first zero; what follows may be left over from a longer value.
    const std::size_t n = strnlen(buffer.data(), buffer.size() - 1);
    return std::string(buffer.data(), n);
}

void TStringField::SetAsString(const std::string& value) {
    std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
    // At most Size bytes are copied into a zeroed buffer of Size + 1, so the terminating zero
    // always remains. With Size 3, "ABCD" is stored as "ABC" and a zero.
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), static_cast<std::size_t>(Size())));
    SetData(buffer.data());
}

std::int32_t TStringField::AsInteger() const {
    std::int64_t v = 0;
    const std::string s = AsString();
    // Parsing in 64 bits lets a number such as 3000000000 be read and then refused by the range
    // test instead of being cut by the cast.
    if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) DatabaseErrorFmt(SInvalidIntegerValue, {s, DisplayName()});
    return static_cast<std::int32_t>(v);
}

double TStringField::AsFloat() const {
    double v = 0;
    const std::string s = AsString();
    if (!TryStrToFloat(s, v)) DatabaseErrorFmt(SInvalidFloatValue, {s, DisplayName()});
    return v;
}

bool TStringField::AsBoolean() const {
    const std::string s = AnsiUpperCase(Trim(AsString()));
    // For words the first letter decides, so " yes" gives true, but a digit must stand alone: "1"
    // is true and "10" is false. Empty text, and so a field without a value, is false.
    return !s.empty() && (s[0] == 'T' || s[0] == 'Y' || s == "1" || s == AnsiUpperCase(STextTrue));
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

double TStringField::AsDateTime() const {
    double v = 0;
    const std::string s = AsString();
    if (!TryStrToDateTime(s, v)) DatabaseErrorFmt(SInvalidDateValue, {s, DisplayName()});
    return v;
}

void TStringField::SetAsDateTime(double value) { SetAsString(DateTimeToStr(value)); }

Variant TStringField::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

// ---- integers ----

TIntegerField::TIntegerField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}

void TIntegerField::CheckRange(std::int64_t value) const {
    std::int64_t lo = TypeMin(), hi = TypeMax();
    // Own limits can only narrow the type's range. For a smallint field, limits of 0 and 100000
    // give 0 to 32767. As soon as one limit is not 0, the other counts as a real limit even when
    // it is 0.
    if (minValue_ != 0 || maxValue_ != 0) {
        lo = std::max<std::int64_t>(lo, minValue_);
        hi = std::min<std::int64_t>(hi, maxValue_);
    }
    if (value < lo || value > hi) DatabaseErrorFmt(SFieldRangeError, {std::to_string(value), DisplayName()});
}

bool TIntegerField::ReadInteger(std::int32_t& value) const {
    std::int32_t v = 0;
    // On false the caller's variable stays untouched, and each caller chooses its own answer for a
    // missing value: 0, an empty text or a null variant.
    if (!GetData(&v)) return false;
    value = v;
    return true;
}

void TIntegerField::WriteInteger(std::int32_t value) { SetData(&value); }

void TSmallintField::WriteInteger(std::int32_t value) {
    // The cast loses nothing, because the setters run CheckRange with this class's TypeMin and
    // TypeMax before writing. Two bytes are handed over to match DataSize.
    const auto v = static_cast<std::int16_t>(value);
    SetData(&v);
}

bool TSmallintField::ReadInteger(std::int32_t& value) const {
    std::int16_t v = 0;
    if (!GetData(&v)) return false;
    value = v;
    return true;
}

void TWordField::WriteInteger(std::int32_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    SetData(&v);
}

bool TWordField::ReadInteger(std::int32_t& value) const {
    // The unsigned type matters: the stored bytes of 40000 read as a signed 16-bit number would
    // give -25536.
    std::uint16_t v = 0;
    if (!GetData(&v)) return false;
    value = v;
    return true;
}

std::int32_t TIntegerField::AsInteger() const {
    std::int32_t v = 0;
    return ReadInteger(v) ? v : 0;
}

void TIntegerField::SetAsInteger(std::int32_t value) {
    CheckRange(value);
    WriteInteger(value);
}

void TIntegerField::SetAsFloat(double value) {
    // This coarse bound only keeps llround within what it can represent; CheckRange does the exact
    // test. So 3.0e9 passes here and is refused below.
    if (!std::isfinite(value) || std::fabs(value) > 4.0e9) DatabaseErrorFmt(SFieldRangeError, {FloatToStr(value), DisplayName()});
    // Halves round away from zero: 2.5 is stored as 3 and -2.5 as -3. The range is checked on the
    // rounded number.
    const std::int64_t v = std::llround(value);
    CheckRange(v);
    WriteInteger(static_cast<std::int32_t>(v));
}

std::string TIntegerField::AsString() const {
    std::int32_t v = 0;
    return ReadInteger(v) ? std::to_string(v) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
    // Blank text means "no value", not zero, and is not reported as an invalid number.
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    std::int64_t v = 0;
    if (!TryStrToInt64(value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
    CheckRange(v);
    WriteInteger(static_cast<std::int32_t>(v));
}

Variant TIntegerField::Value() const {
    std::int32_t v = 0;
    if (!ReadInteger(v)) return Variant::Null();
    // The variant takes the width of the column; integer and auto-increment fields both give a
    // plain int.
    if (DataType() == ftSmallint) return Variant::Smallint(static_cast<std::int16_t>(v));
    if (DataType() == ftWord) return Variant::Word(static_cast<std::uint16_t>(v));
    return Variant(static_cast<int>(v));
}

// ---- float ----

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}

double TFloatField::AsFloat() const {
    double v = 0;
    return GetData(&v) ? v : 0.0;
}

void TFloatField::SetAsFloat(double value) { SetData(&value); }

std::int32_t TFloatField::AsInteger() const {
    const double v = AsFloat();
    // Finiteness has to be tested on its own, since a NaN compares false with both limits and
    // would slip through.
    if (!std::isfinite(v) || v < INT32_MIN - 0.5 || v > INT32_MAX + 0.5)
        DatabaseErrorFmt(SFieldRangeError, {FloatToStr(v), DisplayName()});
    return static_cast<std::int32_t>(std::llround(v));
}

std::string TFloatField::AsString() const {
    double v = 0;
    return GetData(&v) ? FloatToStr(v) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    double v = 0;
    if (!TryStrToFloat(value, v)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsFloat(v);
}

Variant TFloatField::Value() const {
    double v = 0;
    if (!GetData(&v)) return Variant::Null();
    // A currency field stores the same double as a float field; only the variant carries the
    // fixed-decimal type.
    if (DataType() == ftCurrency) return Variant(FloatToCurr(v));
    return Variant(v);
}

// ---- Boolean ----

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean, 0) { SetDisplayWidth(5); }

bool TBooleanField::AsBoolean() const {
    std::uint16_t v = 0;
    // Anything but 0 counts as true, though SetAsBoolean writes only 1 or 0.
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    const std::uint16_t v = value ? 1 : 0;
    SetData(&v);
}

std::string TBooleanField::AsString() const {
    std::uint16_t v = 0;
    if (!GetData(&v)) return std::string();
    return v != 0 ? STextTrue : STextFalse;
}

void TBooleanField::SetAsString(const std::string& value) {
    const std::string s = AnsiUpperCase(Trim(value));
    // Blank text must be taken out before the comparison below, because an empty string is a
    // prefix of both words and would be stored as true.
    if (s.empty()) {
        Clear();
        return;
    }
    const std::string t = AnsiUpperCase(STextTrue), f = AnsiUpperCase(STextFalse);
    // compare looks at no more characters than t has, so input longer than the word does not
    // match: against "TRUE", "TR" is accepted and "TRUEX" is not. A prefix shared by both words
    // would count as true, which is tested first.
    if (s == "1" || t.compare(0, s.size(), s) == 0) SetAsBoolean(true);
    else if (s == "0" || f.compare(0, s.size(), s) == 0) SetAsBoolean(false);
    else DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
}

Variant TBooleanField::Value() const {
    std::uint16_t v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v != 0);
}

// ---- date and time ----

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {
    SetDisplayWidth(type == ftDateTime ? 18 : 10);
}

double TDateTimeField::AsDateTime() const {
    // Each type has its own native form: a 32-bit day number, 32-bit milliseconds since midnight,
    // or a double counting milliseconds for both together. A missing value gives 0.0, which is
    // also a valid date-time, so callers that must tell them apart ask IsNull.
    switch (DataType()) {
    case ftDate: {
        std::int32_t v = 0;
        if (!GetData(&v)) return 0.0;
        return TimeStampToDateTime(TTimeStamp{0, v});
    }
    case ftTime: {
        std::int32_t v = 0;
        if (!GetData(&v)) return 0.0;
        // DateDelta stands for day zero of the date-time count, so only the fraction remains:
        // 21600000 milliseconds, six hours, give 0.25.
        return TimeStampToDateTime(TTimeStamp{v, DateDelta});
    }
    default: {
        double v = 0;
        if (!GetData(&v)) return 0.0;
        return TimeStampToDateTime(MSecsToTimeStamp(v));
    }
    }
}

void TDateTimeField::SetAsDateTime(double value) {
    // The value is split once and the part the type cannot hold is dropped. Writing 2.25 to a time
    // field stores 21600000, which reads back as 0.25.
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    switch (DataType()) {
    case ftDate: SetData(&stamp.Date); break;
    case ftTime: SetData(&stamp.Time); break;
    default: {
        const double v = TimeStampToMSecs(stamp);
        SetData(&v);
        break;
    }
    }
}

std::string TDateTimeField::AsString() const {
    // Without this test a missing value would be shown as the date or time that 0.0 stands for.
    if (IsNull()) return std::string();
    const double v = AsDateTime();
    switch (DataType()) {
    case ftDate: return DateToStr(v);
    case ftTime: return TimeToStr(v);
    default: return DateTimeToStr(v);
    }
}

void TDateTimeField::SetAsString(const std::string& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    double v = 0;
    bool ok = false;
    // The text must have the form of the field's own type; each parser reports failure through ok,
    // so that one error covers them all.
    switch (DataType()) {
    case ftDate: ok = TryStrToDate(value, v); break;
    case ftTime: ok = TryStrToTime(value, v); break;
    default: ok = TryStrToDateTime(value, v); break;
    }
    if (!ok) DatabaseErrorFmt(SInvalidDateValue, {value, DisplayName()});
    SetAsDateTime(v);
}

Variant TDateTimeField::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant::DateTime(AsDateTime());
}

// ---- BCD ----

TBCDField::TBCDField(TComponent* owner, int size) : TField(owner, ftBCD, size) { CheckTypeSize(size); }

void TBCDField::CheckTypeSize(int size) const {
    if (size < 0 || size > 8) DatabaseError(SInvalidFieldSize);
}

Currency TBCDField::AsCurrency() const {
    std::uint8_t bcd[8] = {};
    Currency value;
    // A missing value returns the default Currency before the data set is asked to convert
    // anything.
    if (!GetData(bcd)) return value;
    // The eight bytes are in the data set's own decimal form, so a field joined to no data set
    // cannot decode them.
    if (DataSet() == nullptr || !DataSet()->BCDToCurr(bcd, value)) DatabaseErrorFmt(SFieldTypeMismatch, {DisplayName()});
    return value;
}

void TBCDField::SetAsCurrency(Currency value) {
    std::uint8_t bcd[8] = {};
    // The conversion applies the field's precision and its number of decimals; when it fails, the
    // error is raised before SetData and the old value stays.
    if (DataSet() == nullptr || !DataSet()->CurrToBCD(value, bcd, precision_, Size()))
        DatabaseErrorFmt(SFieldRangeError, {CurrToStr(value), DisplayName()});
    SetData(bcd);
}

std::int32_t TBCDField::AsInteger() const {
    const Currency c = AsCurrency();
    const double v = CurrToFloat(c);
    if (v < INT32_MIN - 0.5 || v > INT32_MAX + 0.5) DatabaseErrorFmt(SFieldRangeError, {CurrToStr(c), DisplayName()});
    return static_cast<std::int32_t>(std::llround(v));
}

std::string TBCDField::AsString() const { return IsNull() ? std::string() : CurrToStr(AsCurrency()); }

void TBCDField::SetAsString(const std::string& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    Currency c;
    if (!TryStrToCurr(value, c)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsCurrency(c);
}

Variant TBCDField::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsCurrency());
}

// ---- bytes ----

TBytesField::TBytesField(TComponent* owner, TFieldType type, int size) : TField(owner, type, size) { CheckTypeSize(size); }

void TBytesField::CheckTypeSize(int size) const {
    if (size < 1 || size > 65535) DatabaseError(SInvalidFieldSize);
}

std::string TBytesField::AsString() const {
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    // All DataSize bytes are returned, zeros included, unlike the string field, which stops at the
    // first zero.
    if (!GetData(buffer.data())) return std::string();
    return buffer;
}

void TBytesField::SetAsString(const std::string& value) {
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    // Shorter input is padded with zeros and longer input is cut: with Size 4, "AB" is stored as
    // A, B and two zero bytes.
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), buffer.size()));
    SetData(buffer.data());
}

Variant TBytesField::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

// ---- by type ----

TField* CreateFieldOfType(TFieldType type, TComponent* owner, int size) {
    // The field is allocated with new; a caller that fails before handing it on must delete it, as
    // TFieldDef::CreateField does.
    switch (type) {
    // The string class refuses a size below 1, so a missing size is replaced here; the byte types
    // do the same with 16.
    case ftString: return new TStringField(owner, size > 0 ? size : 20);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger: return new TIntegerField(owner);
    case ftWord: return new TWordField(owner);
    case ftAutoInc: return new TAutoIncField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    // The size is passed on unchanged because 0 is a valid number of decimals, so leaving it out
    // gives 0 here and not the constructor's default of 4.
    case ftBCD: return new TBCDField(owner, size);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    case ftBytes: return new TBytesField(owner, size > 0 ? size : 16);
    case ftVarBytes: return new TVarBytesField(owner, size > 0 ? size : 16);
    case ftMemo:
    case ftFmtMemo: return new TMemoField(owner, type);
    case ftGraphic: return new TGraphicField(owner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return new TBlobField(owner, type);
    // A type with no class of its own raises an error naming its number, so callers need not test
    // for nullptr.
    default: DatabaseErrorFmt(SFieldTypeMismatch, {"type " + std::to_string(static_cast<int>(type))});
    }
}

}  // namespace platform
