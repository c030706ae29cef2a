#pragma once
// The stored form of BCD fields and its conversions to and from currency amounts.
//
// A BCD value is stored as a 64-bit integer: the decimal digits of the amount rounded to the
// field's scale and multiplied by 10 to the power of the scale, followed by the decimal digits of
// the scale itself; the sign applies to the whole number (1.50 with scale 2 is 1502, -1.50 is
// -1502, 7 with scale 0 is 70).
//
// All conversions work on integers, never through a double, so no digit is lost anywhere in the
// 64-bit range, and none depends on the regional settings.

#include <cstdint>

#include "platform/core/text/SysUtils.h"

namespace engine {

// value rounded half away from zero to decimals places; decimals above 4 count as 4 (a currency
// amount has four). Raises EConvertError when the rounded amount leaves the currency range.
platform::Currency RoundCurrency(std::uint8_t decimals, platform::Currency value);

// The stored form of value with decimals as the scale. Raises EConvertError when the rounded
// amount, or the stored number, does not fit (never wraps). A scale above 9 takes two or three
// digits at the end, and the number then no longer decodes.
std::int64_t CurrencyToBCD(std::uint8_t decimals, platform::Currency value);

// The amount of a stored value, for any 64-bit number: the last digit is taken as the scale.
// BCDToFloat gives the double nearest to the exact amount.
double BCDToFloat(std::int64_t stored) noexcept;
// BCDToCurrency rounds half away from zero to four decimals, and raises EConvertError when the
// amount is beyond the currency range (only a damaged file holds such a number).
platform::Currency BCDToCurrency(std::int64_t stored);

}  // namespace engine
