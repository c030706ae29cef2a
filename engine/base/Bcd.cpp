/*
 * Converts between platform::Currency, whose raw value counts ten-thousandths, and a 64-bit
 * integer that holds an amount's digits followed by its number of decimals. With two decimals
 * 12.34 becomes 12342. The arithmetic runs on unsigned magnitudes with the sign kept apart, which
 * makes rounding symmetric and lets the lowest 64-bit value through. Amounts that do not fit raise
 * EConvertError.
 */
#include "engine/base/Bcd.h"

#include "platform/core/Exceptions.h"

#include <charconv>
#include <limits>
#include <string>

namespace engine {
namespace {

constexpr std::uint64_t kPositiveLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t kNegativeLimit = kPositiveLimit + 1;  // the magnitude of the lowest value

// Has no overflow check: n may be at most 18, and the callers here pass 0 to 4.
constexpr std::int64_t Power10(int n) noexcept {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

std::uint64_t Magnitude(std::int64_t v) noexcept {
    // Negating the lowest value as a signed number would overflow; unsigned subtraction gives its
    // magnitude, 2^63.
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The magnitude must already be within the limit for its sign.
std::int64_t WithSign(std::uint64_t magnitude, bool negative) noexcept {
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

[[noreturn]] void RaiseOutOfRange(platform::Currency value, unsigned decimals) {
    throw platform::EConvertError("'" + platform::CurrToStr(value) +
                                  "' does not fit a BCD value with " + std::to_string(decimals) +
                                  " decimals");
}

// Divides a magnitude by 10^n, rounding half away from zero.
std::uint64_t DivideRounded(std::uint64_t magnitude, int n) noexcept {
    if (n > 19) return 0;  // 10^20 exceeds every 64-bit magnitude; a half is more than it, too
    std::uint64_t divisor = 1;
    for (int i = 0; i < n; ++i) divisor *= 10;
    const std::uint64_t q = magnitude / divisor;
    const std::uint64_t r = magnitude % divisor;
    // With divisor 100, 12345 leaves 45 against 55 and gives 123, while 12350 leaves 50 against 50
    // and gives 124.
    return r >= divisor - r ? q + 1 : q;  // r * 2 >= divisor, without overflow
}

struct TStored {
    bool Negative;
    std::uint64_t Digits;  // the amount times 10^Scale
    int Scale;
};

TStored Split(std::int64_t stored) noexcept {
    const std::uint64_t m = Magnitude(stored);
    return {stored < 0, m / 10, static_cast<int>(m % 10)};
}

}  // namespace

// Decimals above 4 count as 4 and return the value unchanged. With two decimals raw 12350 becomes
// 124 steps of 100, so 1.235 turns into 1.24 and -1.235 into -1.24.
platform::Currency RoundCurrency(std::uint8_t decimals, platform::Currency value) {
    const int places = decimals > 4 ? 4 : decimals;
    const std::int64_t step = Power10(4 - places);
    const std::int64_t raw = value.Raw();
    if (step == 1) return value;
    const bool negative = raw < 0;
    const std::uint64_t q = DivideRounded(Magnitude(raw), 4 - places);
    std::uint64_t rounded = 0;
    // Rounding up near either end of the range can pass the limit.
    if (__builtin_mul_overflow(q, static_cast<std::uint64_t>(step), &rounded) ||
        rounded > (negative ? kNegativeLimit : kPositiveLimit))
        RaiseOutOfRange(value, decimals);
    return platform::Currency::FromRaw(WithSign(rounded, negative));
}

std::int64_t CurrencyToBCD(std::uint8_t decimals, platform::Currency value) {
    const std::int64_t raw = RoundCurrency(decimals, value).Raw();
    // The sign is taken after rounding, so a small negative amount that rounds to zero is stored
    // as positive.
    const bool negative = raw < 0;
    const std::uint64_t limit = negative ? kNegativeLimit : kPositiveLimit;
    std::uint64_t digits = Magnitude(raw);
    if (decimals < 4) {
        digits /= static_cast<std::uint64_t>(Power10(4 - decimals));  // exact after rounding
    } else {
        // Each decimal beyond the fourth adds a zero: 1.5 with six decimals goes from 15000 to
        // 1500000. Zero needs no scaling.
        for (int i = 4; i < decimals && digits != 0; ++i)
            if (__builtin_mul_overflow(digits, 10u, &digits) || digits > limit)
                RaiseOutOfRange(value, decimals);
    }
    // The scale's own digits follow the amount's.
    std::uint64_t shift = 10;
    while (shift <= decimals) shift *= 10;
    std::uint64_t stored = 0;
    if (__builtin_mul_overflow(digits, shift, &stored) ||
        __builtin_add_overflow(stored, static_cast<std::uint64_t>(decimals), &stored) ||
        stored > limit)
        RaiseOutOfRange(value, decimals);
    return WithSign(stored, negative);
}

double BCDToFloat(std::int64_t stored) noexcept {
    const TStored s = Split(stored);
    // Returning early keeps a negative sign from producing -0.0.
    if (s.Digits == 0) return 0.0;
    // The decimal text digits * 10^-scale, converted with correct rounding.
    char text[40];
    // Digits above 2^53 would be rounded once as a double and again by a division; going through
    // text such as 1234e-2 rounds once. At most 18 digits and the exponent fit the buffer.
    auto end = std::to_chars(text, text + sizeof text, s.Digits).ptr;
    *end++ = 'e';
    *end++ = '-';
    *end++ = static_cast<char>('0' + s.Scale);
    double value = 0.0;
    std::from_chars(text, end, value);
    return s.Negative ? -value : value;
}

platform::Currency BCDToCurrency(std::int64_t stored) {
    const TStored s = Split(stored);
    std::uint64_t raw = 0;
    if (s.Scale > 4) {
        // Scales above 4 lose digits by rounding; the quotient is too small to leave the currency
        // range.
        raw = DivideRounded(s.Digits, s.Scale - 4);
    } else if (__builtin_mul_overflow(s.Digits, static_cast<std::uint64_t>(Power10(4 - s.Scale)), &raw) ||
               raw > (s.Negative ? kNegativeLimit : kPositiveLimit)) {
        throw platform::EConvertError("'" + std::to_string(stored) +
                                      "' is not a valid BCD value: the amount exceeds the currency range");
    }
    return platform::Currency::FromRaw(WithSign(raw, s.Negative));
}

}  // namespace engine
