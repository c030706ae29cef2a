#pragma once
// Variant: one value of any of the kinds a field or a key can take (unassigned, null, integers,
// floating point, currency, date-time, Boolean, text) or an array of them, for the open value
// lists of key searches, ranges, Locate and Lookup.
//
// Conversions between kinds follow the user's regional settings for text (decimal separator,
// short date and long time formats), through the run time's conversions. A conversion that cannot be made raises EVariantError;
// reading Null or Unassigned as a number or text raises too (VarToStr gives "" for them).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

namespace platform {

PLATFORM_EXCEPTION(EVariantError, Exception);

enum TVarType {
    varEmpty,     // unassigned
    varNull,
    varSmallint,  // 16-bit signed
    varInteger,   // 32-bit signed
    varInt64,
    varWord,      // 16-bit unsigned
    varDouble,
    varCurrency,  // fixed point, ten-thousandths
    varDate,      // days since 30 December 1899, time as the fraction
    varBoolean,
    varString,    // Windows-1252 text
    varArray
};

class Variant {
public:
    Variant() noexcept = default;  // unassigned
    Variant(bool v) noexcept : type_(varBoolean), int_(v ? 1 : 0) {}
    Variant(int v) noexcept : type_(varInteger), int_(v) {}
    Variant(std::int64_t v) noexcept : type_(varInt64), int_(v) {}
    Variant(double v) noexcept : type_(varDouble), double_(v) {}
    Variant(const char* v) : type_(varString), string_(v) {}
    Variant(std::string v) noexcept : type_(varString), string_(std::move(v)) {}
    Variant(std::vector<Variant> items) : type_(varArray), array_(std::move(items)) {}

    static Variant Null() noexcept;
    static Variant Smallint(std::int16_t v) noexcept;
    static Variant Word(std::uint16_t v) noexcept;
    static Variant DateTime(double v) noexcept;
    Variant(Currency v) noexcept : type_(varCurrency), int_(v.Raw()) {}
    // An array of the given values.
    static Variant Array(std::vector<Variant> items) { return Variant(std::move(items)); }

    TVarType VarType() const noexcept { return type_; }
    bool IsEmpty() const noexcept { return type_ == varEmpty; }
    bool IsNull() const noexcept { return type_ == varNull; }
    // True for unassigned or null.
    bool IsClear() const noexcept { return type_ == varEmpty || type_ == varNull; }
    bool IsArray() const noexcept { return type_ == varArray; }

    // Array access; a value that is not an array counts as an array of itself.
    int ArrayCount() const noexcept { return type_ == varArray ? static_cast<int>(array_.size()) : 1; }
    const Variant& Item(int index) const;
    const std::vector<Variant>& Items() const noexcept { return array_; }

    // Conversions; EVariantError when the value cannot be taken as the kind asked.
    std::string AsString() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsFloat() const;
    bool AsBoolean() const;
    double AsDateTime() const;
    Currency AsCurrency() const;

    // Equality as Locate compares: both null (or unassigned) are equal; numbers by value; text
    // exactly; a number and a text by converting the text; arrays element by element.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    [[noreturn]] void CannotConvert(const char* to) const;

    TVarType type_ = varEmpty;
    std::int64_t int_ = 0;     // integers, Boolean, currency (its raw ten-thousandths)
    double double_ = 0.0;      // float and date
    std::string string_;
    std::vector<Variant> array_;
};

// The value as text; "" for null and unassigned.
std::string VarToStr(const Variant& v);
// The name of a variant type for messages ("Integer", "String", ...).
const char* VarTypeName(TVarType t) noexcept;

}  // namespace platform
