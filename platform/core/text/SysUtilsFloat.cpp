// Floating-point and currency texts under the regional settings.
//
// Formatting first rounds the value to its significant digits in decimal (at most 15 for a
// double, so 0.1 never shows binary noise), then rounds that decimal text half away from zero to
// the places asked for: 1.005 with two decimals gives "1.01" as the user reads it. Nothing here
// depends on the C library's locale.

#include "platform/core/text/SysUtils.h"

#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// A decimal text of up to 15 significant digits survives the trip through a double; further digits
// may not.
constexpr int kDoubleDigits = 15;

// A finite value as decimal digits: |value| = 0.d1d2d3... x 10^point.
struct DecimalDigits {
    bool negative = false;
    std::string digits;  // never empty; "0" for zero
    // Where the decimal separator falls, counted from the first digit: 123.45 has digits starting
    // "12345" and point 3, and 0.00123 has "123" and point -2.
    int point = 0;
};

// Lets to_chars round correctly in scientific notation, then takes its text apart. With 15 digits,
// 150 becomes "1.50000000000000e+02", which gives digits "150000000000000" and point 3. The value
// must be finite and significant at least 1.
DecimalDigits ToDigits(double value, int significant) {
    DecimalDigits d;
    d.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // Zero has no leading significant digit, so it is given point 1, a single integer digit. The
    // sign of -0.0 is dropped.
    if (magnitude == 0) {
        d.digits = std::string(static_cast<std::size_t>(significant), '0');
        d.point = 1;
        d.negative = false;
        return d;
    }
    char buffer[64];
    // The precision counts digits after the separator, and scientific form has one before it,
    // hence significant - 1.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                 std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits += text[i];
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a minus sign but not a plus, so the plus must go first.
    if (!exponentText.empty() && exponentText[0] == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // Scientific form is d.ddd x 10^e, while DecimalDigits uses 0.dddd x 10^point, one power
    // higher.
    d.point = exponent + 1;
    return d;
}

bool IsZero(const DecimalDigits& d) { return d.digits.find_first_not_of('0') == std::string::npos; }

// Keeps the first keep digits, rounding half away from zero; keep may be 0 or negative.
void RoundTo(DecimalDigits& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    // The cut lies at least one place before the first digit, so the value is below a tenth of the
    // last kept unit and rounds to zero.
    if (keep < 0) {
        d.digits = "0";
        return;
    }
    // With keep 0 the first digit decides: 0.06 to one decimal has point -1, so keep is 0, and the
    // 6 rounds it up to 0.1.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // Carries through trailing nines. Keeping two digits of "996" first turns "99" into "00".
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            // The carry ran out of the front: "00" becomes "100" and point grows by one. The text
            // is then one digit longer than keep, which DigitAt and the formatters allow for.
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    // Keeping no digits without rounding up leaves the text empty, and FormatExponent and
    // FormatGeneral read digits[0].
    if (d.digits.empty()) d.digits = "0";
}

// The digit at position i (0-based from the first significant digit); zeros past the end.
char DigitAt(const DecimalDigits& d, int i) {
    // Negative positions also read as zero. They are the zeros between the separator and the first
    // significant digit: 0.05 has point -1, so its decimals are read at positions -1 and 0.
    return (i >= 0 && i < static_cast<int>(d.digits.size())) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

std::string GroupThousands(const std::string& integerPart, char separator) {
    std::string out;
    const int n = static_cast<int>(integerPart.size());
    for (int i = 0; i < n; ++i) {
        // n - i digits are still to come, so a separator goes wherever that is a multiple of
        // three: "1234567" gets one before the 2 and one before the 5.
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += integerPart[static_cast<std::size_t>(i)];
    }
    return out;
}

// minDigits is a lower bound, so longer exponents are not cut. An exponent of 7 with three digits
// and a plus sign gives "E+007".
std::string ExponentText(int exponent, int minDigits, bool plusSign) {
    std::string out = "E";
    if (exponent < 0) out += '-';
    else if (plusSign) out += '+';
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return out + digits;
}

std::string FormatGeneral(DecimalDigits d, int precision, int expDigits, char decimal) {
    // Trailing zeros go; the digit text is at most precision long already.
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    // Returns before the sign is written, so zero shows no minus.
    if (IsZero(d)) return "0";
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    // Plain notation needs an integer part that fits the precision and at most four zeros after
    // the separator: 0.00001 has point -4 and stays plain, 0.000001 has point -5 and becomes
    // "1E-6".
    if (d.point <= precision && d.point >= -4) {
        if (d.point <= 0) {
            out += '0';
            out += decimal;
            out.append(static_cast<std::size_t>(-d.point), '0');
            out += d.digits;
        } else {
            // DigitAt supplies the integer zeros stripped above: 100 is held as "1" with point 3.
            for (int i = 0; i < d.point; ++i) out += DigitAt(d, i);
            if (n > d.point) {
                out += decimal;
                out += d.digits.substr(static_cast<std::size_t>(d.point));
            }
        }
        return out;
    }
    out += d.digits[0];
    if (n > 1) {
        out += decimal;
        out += d.digits.substr(1);
    }
    return out + ExponentText(d.point - 1, expDigits, false);
}

// Unlike FormatGeneral, trailing zeros stay, so the length of d.digits sets the number of digits
// shown.
std::string FormatExponent(const DecimalDigits& d, int expDigits, char decimal) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += decimal;
        out += d.digits.substr(1);
    }
    return out + ExponentText(IsZero(d) ? 0 : d.point - 1, expDigits, true);
}

// The unsigned fixed-point text, with thousand separators when grouping is given.
std::string FormatFixedMagnitude(DecimalDigits& d, int decimals, char decimal, char grouping) {
    // Rounds the caller's d in place, so the caller can test afterwards whether anything but zero
    // is left. 1.005 to two decimals has point 1 and keeps three digits of "1005"; the 5 rounds
    // them to "101", giving "1.01". Everything below must use the new point, since 9.99 to one
    // decimal turns into 10.0 with point 2.
    RoundTo(d, d.point + decimals);
    std::string integerPart;
    if (d.point <= 0) integerPart = "0";
    else for (int i = 0; i < d.point; ++i) integerPart += DigitAt(d, i);
    std::string out = grouping ? GroupThousands(integerPart, grouping) : integerPart;
    if (decimals > 0) {
        out += decimal;
        for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.point + i);
    }
    return out;
}

// Places the amount text and the currency symbol as the regional settings have it.
std::string ApplyCurrencyFormat(const std::string& amount, bool negative, const TFormatSettings& fs) {
    // amount carries no sign; the layout chosen here places the minus or parentheses. Format codes
    // without a case of their own, 0 among them, take the default layout.
    const std::string& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 1: return amount + c;
        case 2: return c + " " + amount;
        case 3: return amount + " " + c;
        default: return c + amount;
        }
    }
    switch (fs.NegCurrFormat) {
    case 1: return "-" + c + amount;
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return "(" + c + amount + ")";
    }
}

[[noreturn]] void RaiseInvalidFloat(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

// The number grammar shared by floats and currency: blanks, sign, digits with one decimal
// separator, an optional exponent, blanks. Gives the digits without the separator, the number
// of them after it and the exponent.
struct NumberText {
    bool negative = false;
    std::string digits;
    // The value is digits x 10^(exponent - fractionDigits): "12.50e3" gives "1250", 2 and 3, which
    // is 1250 x 10 = 12500.
    int fractionDigits = 0;
    long exponent = 0;
};

// Digits and their count are added to out, so it must be freshly constructed. On failure out may
// be partly filled.
bool ParseNumberText(std::string_view s, char decimal, NumberText& out) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto blank = [&](std::size_t k) { return k < n && (s[k] == ' ' || s[k] == '\t'); };
    while (blank(i)) ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
    bool sawPoint = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            out.digits += c;
            if (sawPoint) ++out.fractionDigits;
        } else if (c == decimal && !sawPoint) {
            // A second separator breaks the loop and then fails the end-of-text test.
            sawPoint = true;
        } else {
            break;
        }
    }
    // One digit on either side of the separator is enough: "5." and ".5" pass, a lone separator
    // does not.
    if (out.digits.empty()) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        const std::size_t start = i;
        long exponent = 0;
        // Growth stops once the exponent reaches 100000, which keeps it below 1000000 and clear of
        // overflow, while the remaining digits are still consumed.
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        // An "e" without digits, as in "1e" or "1e+", makes the whole text invalid.
        if (i == start) return false;
        out.exponent = negativeExponent ? -exponent : exponent;
    }
    while (blank(i)) ++i;
    // Whatever is left over, such as a thousand separator or a letter, makes the text invalid.
    return i == n;
}

bool ToCurrency(const NumberText& number, Currency& value) {
    // raw = digits x 10^(exponent - fractionDigits + 4), rounded half away from zero.
    std::string digits = number.digits;
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        value = Currency();
        return true;
    }
    // Without leading zeros the length of the text measures the size of the number, which the
    // checks against 19 rely on.
    digits.erase(0, firstNonZero);
    // "12.34567" has 5 fraction digits, so shift is -1: the last digit of 1234567 is dropped, and
    // being a 7 it rounds 123456 up to 123457, or 12.3457.
    const long shift = number.exponent - number.fractionDigits + 4;
    bool roundUp = false;
    if (shift >= 0) {
        // The largest 64-bit signed value has 19 digits. Testing before the zeros are appended
        // keeps a huge exponent from building a huge string.
        if (static_cast<long>(digits.size()) + shift > 19) return false;
        digits.append(static_cast<std::size_t>(shift), '0');
    } else {
        const long drop = -shift;
        // More places go than there are digits, so the amount is under a tenth of the smallest
        // unit and becomes zero. When the two are equal, the first digit still decides: 0.00005
        // rounds up to 0.0001.
        if (drop > static_cast<long>(digits.size())) {
            digits = "0";
        } else {
            roundUp = digits[digits.size() - static_cast<std::size_t>(drop)] >= '5';
            digits.resize(digits.size() - static_cast<std::size_t>(drop));
            if (digits.empty()) digits = "0";
        }
    }
    if (digits.size() > 19) return false;
    std::uint64_t magnitude = 0;
    // Any 19-digit number fits in 64 unsigned bits, so this conversion cannot overflow.
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Rounding comes before the limit check so that an amount pushed over the limit by it is
    // refused.
    if (roundUp) ++magnitude;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one unit further, to -922337203685477.5808.
    if (magnitude > limit + (number.negative ? 1 : 0)) return false;
    value = Currency::FromRaw(number.negative ? static_cast<std::int64_t>(0 - magnitude)
                                              : static_cast<std::int64_t>(magnitude));
    return true;
}

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    // These values have no digits to take apart, so they must leave before ToDigits.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const TFormatSettings& fs = FormatSettings();
    if (precision < 1) precision = 1;
    // Precisions 16 to 18 add no digits to the 15 that ToDigits delivers, but they do raise the
    // size at which fixed and general notation give way to an exponent.
    if (precision > 18) precision = 18;
    DecimalDigits d = ToDigits(value, kDoubleDigits);
    RoundTo(d, precision);
    switch (format) {
    case ffExponent: {
        if (digits < 0) digits = 0;
        if (digits > 4) digits = 4;
        // ffExponent shows exactly precision digits, even beyond what a double holds.
        d.digits.resize(static_cast<std::size_t>(precision), '0');
        if (IsZero(d)) d.negative = false;
        return FormatExponent(d, digits, fs.DecimalSeparator);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        if (d.point > precision) {  // too large for fixed: general format
            // digits meant decimals until here, while the general format would read it as the
            // least number of exponent digits. 12345.6 with precision 3 has point 5 and comes out
            // as "1.23E4".
            digits = 0;
            break;
        }
        if (digits < 0) digits = 0;
        if (digits > 18) digits = 18;
        // A null character switches grouping off in FormatFixedMagnitude.
        const char grouping = format == ffFixed ? '\0' : fs.ThousandSeparator;
        std::string amount = FormatFixedMagnitude(d, digits, fs.DecimalSeparator, grouping);
        // Tested after the amount is rounded, so -0.001 to two decimals gives "0.00" without a
        // minus.
        const bool negative = d.negative && !IsZero(d);
        if (format == ffCurrency) return ApplyCurrencyFormat(amount, negative, fs);
        return negative ? "-" + amount : amount;
    }
    case ffGeneral:
        break;
    }
    if (digits < 0) digits = 0;
    if (digits > 4) digits = 4;
    return FormatGeneral(d, precision, digits, fs.DecimalSeparator);
}

std::string FloatToStr(double value) { return FloatToStrF(value, ffGeneral, kDoubleDigits, 0); }

namespace {

bool ParseFloat(std::string_view s, double& value) {
    NumberText number;
    if (!ParseNumberText(s, FormatSettings().DecimalSeparator, number)) return false;
    // Rebuild the text in the form from_chars reads, whatever the regional separator.
    std::string text = number.negative ? "-" : "";
    // With a comma as separator, "1,5E3" becomes "15e2": the fraction is folded into the exponent,
    // and no separator is needed.
    text += number.digits;
    text += 'e';
    text += std::to_string(number.exponent - number.fractionDigits);
    double parsed = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars reports both extremes with the same code and leaves parsed alone, so the decimal
    // size has to tell them apart. "1e400" gives 401 and fails; "1e-400" gives -399 and becomes
    // zero with its sign kept.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is no value.
        const long magnitude = static_cast<long>(number.digits.size()) - number.fractionDigits + number.exponent;
        if (magnitude > 0) return false;
        parsed = number.negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

// value is assigned at the very end of ParseFloat, so it keeps its old content on failure.
bool TryStrToFloat(std::string_view s, double& value) noexcept {
    try {
        return ParseFloat(s, value);
    } catch (...) {  // only allocation failure
        return false;
    }
}

double StrToFloat(std::string_view s) {
    double value = 0;
    if (!TryStrToFloat(s, value)) RaiseInvalidFloat(s);
    return value;
}

double StrToFloatDef(std::string_view s, double defaultValue) noexcept {
    double value = 0;
    return TryStrToFloat(s, value) ? value : defaultValue;
}

std::string CurrToStr(Currency value) {
    const std::int64_t raw = value.Raw();
    // Negated as unsigned because the smallest raw value has no positive signed counterpart.
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    // The sign is taken from raw, since the integer part of -0.0001 is 0 and would lose it.
    std::string out = raw < 0 ? "-" : "";
    out += std::to_string(magnitude / Currency::kScale);
    std::string fraction = std::to_string(magnitude % Currency::kScale);
    // Restores the leading zeros of the remainder: raw 5 gives "5", then "0005", and finally
    // "0.0005".
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) {
        out += FormatSettings().DecimalSeparator;
        out += fraction;
    }
    return out;
}

bool TryStrToCurr(std::string_view s, Currency& value) noexcept {
    NumberText number;
    try {
        if (!ParseNumberText(s, FormatSettings().DecimalSeparator, number)) return false;
        // The digits go straight to the integer amount without passing through a double, which
        // keeps all four decimals exact over the whole range.
        return ToCurrency(number, value);
    } catch (...) {
        return false;
    }
}

Currency StrToCurr(std::string_view s) {
    Currency value;
    if (!TryStrToCurr(s, value)) RaiseInvalidFloat(s);
    return value;
}

Currency StrToCurrDef(std::string_view s, Currency defaultValue) noexcept {
    Currency value;
    return TryStrToCurr(s, value) ? value : defaultValue;
}

Currency FloatToCurr(double value) {
    Currency result;
    if (std::isfinite(value)) {
        // Through the value's 15 significant decimal digits, so 1.00005 rounds up as written.
        const DecimalDigits d = ToDigits(value, kDoubleDigits);
        NumberText number;
        number.negative = d.negative;
        number.digits = d.digits;
        // All digits count as fraction digits and point serves as the exponent, matching
        // 0.d1d2d3... x 10^point. For 1.00005, shift is 1 - 15 + 4 = -10, which leaves "10000" and
        // a dropped 5, so the amount is 1.0001.
        number.fractionDigits = static_cast<int>(d.digits.size());
        number.exponent = d.point;
        if (ToCurrency(number, result)) return result;
    }
    // Reached by infinities and not-a-number as well as by amounts out of range; FloatToStr has a
    // text for each of them.
    throw EConvertError("'" + FloatToStr(value) + "' is not within the range of currency values");
}

double CurrToFloat(Currency value) noexcept {
    // A double holds integers exactly up to 2^53, so larger raw amounts may be rounded here.
    return static_cast<double>(value.Raw()) / static_cast<double>(Currency::kScale);
}

}  // namespace platform
