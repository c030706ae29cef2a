/*
 * Builds, converts and compares values whose kind is held in type_. That tag decides which member
 * counts: int_ for integers, Boolean and raw currency, double_ for floats and dates, string_ or
 * array_ for the rest. The conversions branch on the tag and raise EVariantError when nothing
 * fits. Equality is built on the same conversions and turns that error into "not equal".
 */
#include "platform/db/base/Variant.h"

#include <cmath>

#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/base/DBConsts.h"

namespace platform {

// ---- Variant ----

Variant Variant::Null() noexcept {
    Variant v;
    v.type_ = varNull;
    return v;
}

// The int constructor fills int_ and sets varInteger; replacing the tag afterwards is enough,
// because the integer kinds share int_.
Variant Variant::Smallint(std::int16_t x) noexcept {
    Variant v(static_cast<int>(x));
    v.type_ = varSmallint;
    return v;
}

Variant Variant::Word(std::uint16_t x) noexcept {
    Variant v(static_cast<int>(x));
    v.type_ = varWord;
    return v;
}

Variant Variant::DateTime(double x) noexcept {
    Variant v(x);
    v.type_ = varDate;
    return v;
}

const Variant& Variant::Item(int index) const {
    // A single value acts as its own element 0, in line with ArrayCount giving 1, so a caller can
    // loop over either form.
    if (type_ != varArray) {
        if (index == 0) return *this;
        throw EVariantError("Variant array index out of bounds");
    }
    if (index < 0 || index >= static_cast<int>(array_.size())) throw EVariantError("Variant array index out of bounds");
    return array_[static_cast<std::size_t>(index)];
}

const char* VarTypeName(TVarType t) noexcept {
    switch (t) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varInt64: return "Int64";
    case varWord: return "Word";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varString: return "String";
    case varArray: return "Array";
    }
    return "Unknown";
}

void Variant::CannotConvert(const char* to) const {
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(type_) +
                        ") into type (" + to + ")");
}

std::string Variant::AsString() const {
    switch (type_) {
    case varSmallint: case varInteger: case varInt64: case varWord: return std::to_string(int_);
    case varDouble: return FloatToStr(double_);
    // int_ holds ten-thousandths here: 12.5 is stored as 125000, so it must go through FromRaw and
    // not be printed as an integer.
    case varCurrency: return CurrToStr(Currency::FromRaw(int_));
    case varDate: return DateTimeToStr(double_);
    case varBoolean: return int_ != 0 ? STextTrue : STextFalse;
    case varString: return string_;
    default: CannotConvert("String");
    }
}

std::int64_t Variant::AsInt64() const {
    switch (type_) {
    case varSmallint: case varInteger: case varInt64: case varWord: return int_;
    // True reads as -1 although it is stored as 1, here and in AsFloat. So Variant(true) equals
    // Variant(-1) but not Variant(1).
    case varBoolean: return int_ != 0 ? -1 : 0;
    // llround takes halves away from zero: raw 25000 is 2.5 and gives 3, raw -25000 gives -3.
    case varCurrency: return std::llround(static_cast<double>(int_) / 10000.0);
    case varDouble: case varDate:
        // llround has no defined result outside the 64-bit range (about 9.22e18), so NaN,
        // infinities and larger values are refused first.
        if (!std::isfinite(double_) || std::fabs(double_) > 9.2e18) CannotConvert("Int64");
        return std::llround(double_);
    case varString: {
        std::int64_t v = 0;
        // Whole numbers are tried as integers first, since a double cannot hold every integer
        // above 2^53. Other numeric text is read as a float and rounded.
        if (TryStrToInt64(string_, v)) return v;
        double d = 0;
        if (TryStrToFloat(string_, d) && std::fabs(d) < 9.2e18) return std::llround(d);
        CannotConvert("Int64");
    }
    default: CannotConvert("Int64");
    }
}

std::int32_t Variant::AsInteger() const {
    const std::int64_t v = AsInt64();
    if (v < INT32_MIN || v > INT32_MAX) throw EVariantError("Variant value out of range for Integer");
    return static_cast<std::int32_t>(v);
}

double Variant::AsFloat() const {
    switch (type_) {
    case varSmallint: case varInteger: case varInt64: case varWord: return static_cast<double>(int_);
    case varBoolean: return int_ != 0 ? -1.0 : 0.0;
    case varCurrency: return static_cast<double>(int_) / 10000.0;
    case varDouble: case varDate: return double_;
    case varString: {
        double d = 0;
        if (TryStrToFloat(string_, d)) return d;
        CannotConvert("Double");
    }
    default: CannotConvert("Double");
    }
}

bool Variant::AsBoolean() const {
    switch (type_) {
    case varBoolean: case varSmallint: case varInteger: case varInt64: case varWord: case varCurrency:
        return int_ != 0;
    case varDouble: case varDate: return double_ != 0.0;
    case varString: {
        const std::string t = Trim(string_);
        // The two words are tried before a number, so text such as "0" or "2" still converts, to
        // false and true.
        if (SameText(t, STextTrue)) return true;
        if (SameText(t, STextFalse)) return false;
        double d = 0;
        if (TryStrToFloat(t, d)) return d != 0.0;
        CannotConvert("Boolean");
    }
    default: CannotConvert("Boolean");
    }
}

double Variant::AsDateTime() const {
    // Only text is parsed as a date. Other kinds count as days, so the integer 1 means 31 December
    // 1899.
    if (type_ == varString) {
        double d = 0;
        if (TryStrToDateTime(string_, d)) return d;
        CannotConvert("Date");
    }
    return AsFloat();
}

Currency Variant::AsCurrency() const {
    switch (type_) {
    // Currency and integers skip the double that the default branch uses, which would lose digits
    // of large amounts.
    case varCurrency: return Currency::FromRaw(int_);
    case varSmallint: case varInteger: case varInt64: case varWord: return Currency(int_);
    case varString: {
        Currency c;
        if (TryStrToCurr(string_, c)) return c;
        CannotConvert("Currency");
    }
    default: {
        const double d = AsFloat();
        // The limit is the largest 64-bit integer divided by 10000, without its fraction.
        if (!std::isfinite(d) || std::fabs(d) > 922337203685477.0) CannotConvert("Currency");
        return FloatToCurr(d);
    }
    }
}

bool Variant::operator==(const Variant& other) const {
    // This must come before the conversions, which raise for null. Null and unassigned equal each
    // other and nothing else.
    if (IsClear() || other.IsClear()) return IsClear() && other.IsClear();
    // An array never equals a single value; the vector comparison calls this operator again for
    // the elements.
    if (type_ == varArray || other.type_ == varArray) return type_ == other.type_ && array_ == other.array_;
    if (type_ == varString && other.type_ == varString) return string_ == other.string_;
    try {
        if (type_ == varString || other.type_ == varString) {
            const Variant& number = type_ == varString ? other : *this;
            const Variant& text = type_ == varString ? *this : other;
            // The kind of the non-text side decides how the text is read: as a Boolean, a date or
            // a number.
            if (number.type_ == varBoolean) return number.AsBoolean() == text.AsBoolean();
            if (number.type_ == varDate) return number.double_ == text.AsDateTime();
            return number.AsFloat() == text.AsFloat();
        }
        // Tested before the floats, so a currency and a double meet as fixed-point amounts instead
        // of binary fractions.
        if (type_ == varCurrency || other.type_ == varCurrency) return AsCurrency() == other.AsCurrency();
        if (type_ == varDouble || type_ == varDate || other.type_ == varDouble || other.type_ == varDate)
            return AsFloat() == other.AsFloat();
        return AsInt64() == other.AsInt64();
    } catch (const EVariantError&) {
        // Text that does not convert, such as "abc" against 5, makes the values unequal instead of
        // raising.
        return false;
    }
}

std::string VarToStr(const Variant& v) { return v.IsClear() ? std::string() : v.AsString(); }

}  // namespace platform
