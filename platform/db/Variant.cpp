/*
 * Converts loosely typed values between numbers, dates, money and text, and compares them across
 * types. The free functions do the text work: date and time parsing and formatting, floats,
 * integers and currency held as whole ten-thousandths. The Variant readers switch on the type tag,
 * take the value from the matching member and hand strings to those functions. Separators, month
 * names and date order come from one shared settings object, so text written with them can be read
 * back with them. The text parsers report failure by returning false, and the Variant readers turn
 * that into EVariantError.
 */
#include "platform/db/Variant.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/CodePage.h"
#include "platform/core/RegionalSettings.h"
#include "platform/db/DBConsts.h"

namespace platform {

namespace {

// The regional settings the conversions use. The defaults stand until the process-wide settings
// are available to this layer.
const TFormatSettings& Settings() {
    // Built on the first call and shared by every later one, so the returned reference stays
    // valid.
    static const TFormatSettings defaults;
    return defaults;
}

// Strips control characters as well as blanks from both ends. The cast to unsigned keeps bytes
// above 127 from comparing as negative and being trimmed too.
std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Days from 1 March of year 0 arithmetic (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a counting year. For 1 January 1970, y becomes 1969, era 4, yoe 369, doy 306
    // and doe 135080, and the result is 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to land in the
    // era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, counting from 1 January 1970. For z = 0 the steps give era 4, doe
// 135080, yoe 369, doy 306 and mp 10, which is day 1 of month 1, and the year goes back up to
// 1970.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Without this, days late in the 400-year era
    // would be put in the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// 30 December 1899 counted from 1 January 1970.
constexpr std::int64_t kDateBase = -25569;

// Bounds the year to 1 to 9999 and tests the month before it is used as an index into the table.
bool ValidDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// Gives whole days since 30 December 1899, so 1 January 1900 is 2.0. No validation happens here;
// ParseDate calls ValidDate first.
double EncodeDate(int y, int m, int d) { return static_cast<double>(DaysFromCivil(y, m, d) - kDateBase); }

// The integer part carries the sign and the fraction is a plain time of day, even before the base
// date: -1.25 gives day -1 and 21600000 ms, which is 06:00, not 18:00.
void SplitDateTime(double dt, std::int64_t& days, std::int64_t& msOfDay) {
    days = static_cast<std::int64_t>(std::trunc(dt));
    msOfDay = std::llround(std::fabs(dt - std::trunc(dt)) * 86400000.0);
    // Rounding to the millisecond can reach a full day, as with 1.9999999999. It is carried away
    // from zero into the day count, so msOfDay stays below 86400000 and no hour 24 appears.
    if (msOfDay >= 86400000) {
        msOfDay -= 86400000;
        days += dt < 0 ? -1 : 1;
    }
}

std::string Pad(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// Formats with the pattern letters of the regional date and time formats: d dd M MM MMM MMMM yy
// yyyy h hh n nn m mm (minutes right after an hour) s ss AMPM, '/' and ':' as the separators.
std::string FormatPattern(const std::string& pattern, double dt) {
    // Walks the pattern in runs of one repeated character; the run length n picks the short or
    // long form. Letters match in either case, and characters without a meaning are copied as they
    // are.
    const TFormatSettings& fs = Settings();
    std::int64_t days = 0, ms = 0;
    SplitDateTime(dt, days, ms);
    int y = 0, mo = 0, d = 0;
    CivilFromDays(days + kDateBase, y, mo, d);
    const int hour = static_cast<int>(ms / 3600000), minute = static_cast<int>(ms / 60000 % 60),
              second = static_cast<int>(ms / 1000 % 60);
    // Looked up before the walk because the hour is normally written before the AMPM mark that
    // decides how it must look.
    const bool ampm = AnsiUpperCase(pattern).find("AMPM") != std::string::npos;
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        const char u = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
        // Tested ahead of the switch because the mark is four different letters, not a run. An A
        // that does not start it is copied as text.
        if (u == 'A' && AnsiUpperCase(pattern.substr(i, 4)) == "AMPM") {
            out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        switch (u) {
        case 'D': out += n >= 2 ? Pad(d, 2) : std::to_string(d); break;
        case 'Y': out += n >= 3 ? Pad(y, 4) : Pad(y % 100, 2); break;
        case 'H': {
            int h = hour;
            // Twelve-hour clock: hour 0 and hour 12 both show as 12, and 13 shows as 1.
            if (ampm) h = h % 12 == 0 ? 12 : h % 12;
            out += n >= 2 ? Pad(h, 2) : std::to_string(h);
            afterHour = true;
            i += n;
            continue;
        }
        case 'N': out += n >= 2 ? Pad(minute, 2) : std::to_string(minute); break;
        case 'M':
            // M is ambiguous, and the flag settles it: in "h:mm" the hour sets it and the colon
            // keeps it, so mm prints minutes. With no hour just before, the same letters print the
            // month.
            if (afterHour) {
                out += n >= 2 ? Pad(minute, 2) : std::to_string(minute);
            } else if (n >= 4) {
                out += fs.LongMonthNames[static_cast<std::size_t>(mo - 1)];
            } else if (n == 3) {
                out += fs.ShortMonthNames[static_cast<std::size_t>(mo - 1)];
            } else {
                out += n == 2 ? Pad(mo, 2) : std::to_string(mo);
            }
            break;
        case 'S': out += n >= 2 ? Pad(second, 2) : std::to_string(second); break;
        case '/': out.append(n, fs.DateSeparator); break;
        case ':': out.append(n, fs.TimeSeparator); break;
        default: out.append(n, c); break;
        }
        // Only blanks and colons may stand between an hour and its minutes; anything else makes
        // the next M a month again.
        if (u != 'H' && u != ' ' && u != ':') afterHour = false;
        i += n;
    }
    return out;
}

// Splits text such as "12/31/2024" into its numbers. Empty text, an empty group, a foreign
// character or a trailing separator makes it fail, and out may then hold the groups read so far.
bool ParseNumbers(const std::string& text, char sep, std::vector<int>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // The four-digit limit also keeps the atoi below from overflowing.
        if (j == i || j - i > 4) return false;
        out.push_back(std::atoi(text.substr(i, j - i).c_str()));
        if (j == text.size()) break;
        if (text[j] != sep) return false;
        i = j + 1;
        if (i == text.size()) return false;
    }
    return !out.empty();
}

// Accepts one to three numbers, so "5" alone means five o'clock, with missing minutes and seconds
// taken as 0. The result is a fraction of a day: 06:00 is 0.25.
bool ParseTime(std::string text, double& time) {
    const TFormatSettings& fs = Settings();
    int shift = -1;  // -1: 24 hours; 0: AM; 12: PM
    const std::string upper = AnsiUpperCase(text);
    for (const auto& [word, add] : {std::pair{AnsiUpperCase(fs.TimeAMString), 0},
                                    std::pair{AnsiUpperCase(fs.TimePMString), 12},
                                    std::pair{std::string("AM"), 0}, std::pair{std::string("PM"), 12}}) {
        // An empty regional word would match the end of any text, so it is skipped. The text must
        // also be longer than the word, leaving something to parse as the hour.
        if (!word.empty() && upper.size() > word.size() &&
            upper.compare(upper.size() - word.size(), word.size(), word) == 0) {
            shift = add;
            text = Trimmed(text.substr(0, text.size() - word.size()));
            break;
        }
    }
    std::vector<int> parts;
    if (!ParseNumbers(text, fs.TimeSeparator, parts) || parts.size() > 3) return false;
    int h = parts[0];
    const int m = parts.size() > 1 ? parts[1] : 0, s = parts.size() > 2 ? parts[2] : 0;
    if (shift >= 0) {
        if (h < 1 || h > 12) return false;
        // 12 AM becomes 0 and 12 PM becomes 12, while 1 PM becomes 13.
        h = h % 12 + shift;
    }
    if (h > 23 || m > 59 || s > 59) return false;
    time = (h * 3600000.0 + m * 60000.0 + s * 1000.0) / 86400000.0;
    return true;
}

bool ParseDate(const std::string& text, double& date) {
    const TFormatSettings& fs = Settings();
    std::vector<int> parts;
    if (!ParseNumbers(text, fs.DateSeparator, parts) || parts.size() < 2 || parts.size() > 3) return false;
    // The order of day, month and year follows the short date format.
    std::string order;
    // Keeps the first appearance of each letter, so a format like "dd.mm.yyyy" gives DMY. If one
    // of the three is missing, month-day-year is used.
    for (char c : AnsiUpperCase(fs.ShortDateFormat))
        if ((c == 'D' || c == 'M' || c == 'Y') && order.find(c) == std::string::npos) order += c;
    if (order.size() != 3) order = "MDY";
    int y = 0, m = 0, d = 0;
    bool yearGiven = parts.size() == 3;
    std::size_t k = 0;
    for (char c : order) {
        // With two numbers the year is left out of the order, so k moves only over the day and
        // month and cannot run past the parts.
        if (c == 'Y' && !yearGiven) continue;
        const int v = parts[k++];
        if (c == 'D') d = v;
        else if (c == 'M') m = v;
        else y = v;
    }
    const auto now = std::chrono::system_clock::now();
    const int thisYear = static_cast<int>(std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(now)).year());
    if (!yearGiven) y = thisYear;
    else if (y < 100) {
        // Places a two-digit year in the hundred years starting at first. If this year were 2024
        // and the window 50, first would be 1974: 80 becomes 1980, while 30 becomes 1930, lies
        // before first and moves to 2030.
        const int first = thisYear - fs.TwoDigitYearWindowBefore;
        y += first / 100 * 100;
        if (y < first) y += 100;
    }
    if (!ValidDate(y, m, d)) return false;
    date = EncodeDate(y, m, d);
    return true;
}

}  // namespace

// ---- text conversions ----

std::string FloatToText(double value) {
    // These names are spellings std::from_chars accepts, so TryTextToFloat can read them back.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. The price is that the
    // text need not read back to the very same double.
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = Settings().DecimalSeparator;
    return s;
}

// The whole trimmed text must be a number. Use value only when the result is true, since a
// readable prefix, as in "12abc", is stored before the leftover characters cause the failure.
bool TryTextToFloat(const std::string& text, double& value) {
    std::string s = Trimmed(text);
    if (s.empty()) return false;
    for (char& c : s) {
        if (c == Settings().DecimalSeparator) c = '.';
        else if (c == '.') return false;
    }
    // std::from_chars takes a leading minus but not a plus.
    if (s[0] == '+') s.erase(0, 1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Reads decimal, or hexadecimal after "$" or "0x", with the sign in front of the prefix: "-$10" is
// -16. The digits are read as an unsigned magnitude, so a second minus sign is refused.
bool TryTextToInt64(const std::string& text, std::int64_t& value) {
    std::string s = Trimmed(text);
    if (s.empty()) return false;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.erase(0, 1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.erase(0, 2);
    }
    if (s.empty()) return false;
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    // Unsigned hexadecimal is taken as a 64-bit pattern and skips the range test: sixteen F digits
    // give -1.
    if (base == 16 && !negative) {
        value = static_cast<std::int64_t>(magnitude);
        return true;
    }
    // The negative side reaches one further, to 2^63. Negating in unsigned arithmetic yields the
    // lowest int64 without signed overflow.
    if (magnitude > (negative ? 9223372036854775808ULL : 9223372036854775807ULL)) return false;
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Works in ten-thousandths with integers only, so no digit is lost. 123450 gives 12.345, and -5
// gives -0.0005 because the fraction is padded to four digits before its trailing zeros go.
std::string CurrencyRawToText(std::int64_t raw) {
    const bool negative = raw < 0;
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string s = std::to_string(m / 10000);
    std::uint64_t frac = m % 10000;
    if (frac != 0) {
        std::string f = Pad(static_cast<int>(frac), 4);
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += Settings().DecimalSeparator;
        s += f;
    }
    return negative ? "-" + s : s;
}

bool TryTextToCurrencyRaw(const std::string& text, std::int64_t& raw) {
    double v = 0;
    // The limit keeps the value times 10000 inside int64. The text passes through a double, so
    // very large amounts may lose their last decimals.
    if (!TryTextToFloat(text, v) || std::fabs(v) > 922337203685477.0) return false;
    raw = std::llround(v * 10000.0);
    return true;
}

std::string DateToText(double dt) { return FormatPattern(Settings().ShortDateFormat, dt); }
std::string TimeToText(double dt) { return FormatPattern(Settings().LongTimeFormat, dt); }

std::string DateTimeToText(double dt) {
    std::int64_t days = 0, ms = 0;
    SplitDateTime(dt, days, ms);
    std::string s = DateToText(dt);
    // The time is left out when it rounds to midnight, so a pure date prints without one.
    if (ms != 0) s += " " + TimeToText(dt);
    return s;
}

bool TryTextToDateTime(const std::string& text, double& dateTime) {
    const std::string s = Trimmed(text);
    if (s.empty()) return false;
    // The first word is tried as a date, and then all that follows must be a time. If it is no
    // date, the whole text is tried as a time, which lets "10:30 PM" through with its blank.
    const std::size_t space = s.find(' ');
    const std::string first = space == std::string::npos ? s : s.substr(0, space);
    double date = 0, time = 0;
    if (ParseDate(first, date)) {
        if (space != std::string::npos && !ParseTime(Trimmed(s.substr(space + 1)), time)) return false;
        // Mirrors SplitDateTime, where the fraction is a magnitude: day -1 at 06:00 must be stored
        // as -1.25, not -0.75.
        dateTime = date < 0 ? date - time : date + time;
        return true;
    }
    if (ParseTime(s, time)) {
        dateTime = time;
        return true;
    }
    return false;
}

// ---- Variant ----

Variant Variant::Null() noexcept {
    Variant v;
    v.type_ = varNull;
    return v;
}

// Goes through the int constructor and then changes only the tag, so the readers treat it like any
// other integer. Word does the same.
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

// Takes an amount already scaled by 10000: 12.5 is passed as 125000.
Variant Variant::CurrencyRaw(std::int64_t raw) noexcept {
    Variant v(raw);
    v.type_ = varCurrency;
    return v;
}

// Judges by the tag alone: dates and Booleans count as numeric, while a string does not, even if
// it holds digits.
bool Variant::IsNumeric() const noexcept {
    switch (type_) {
    case varSmallint: case varInteger: case varInt64: case varWord: case varDouble: case varCurrency:
    case varDate: case varBoolean:
        return true;
    default:
        return false;
    }
}

const Variant& Variant::Item(int index) const {
    // A single value behaves as a list of one, so callers can loop without asking for the type.
    // The reference points into this variant and lasts no longer than it does.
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

// Throws on every call. The readers rely on that, ending branches with it and returning no value
// afterwards.
void Variant::CannotConvert(const char* to) const {
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(type_) +
                        ") into type (" + to + ")");
}

std::string Variant::AsString() const {
    switch (type_) {
    case varSmallint: case varInteger: case varInt64: case varWord: return std::to_string(int_);
    case varDouble: return FloatToText(double_);
    case varCurrency: return CurrencyRawToText(int_);
    case varDate: return DateTimeToText(double_);
    case varBoolean: return int_ != 0 ? STextTrue : STextFalse;
    case varString: return string_;
    default: CannotConvert("String");
    }
}

std::int64_t Variant::AsInt64() const {
    switch (type_) {
    case varSmallint: case varInteger: case varInt64: case varWord: return int_;
    // True is -1 as a number here and in AsFloat, which also matters when a Boolean is compared
    // with an integer.
    case varBoolean: return int_ != 0 ? -1 : 0;
    case varCurrency: return std::llround(static_cast<double>(int_) / 10000.0);
    case varDouble: case varDate:
        // 9.2e18 lies just under 2^63, so llround stays in range; NaN and infinities are turned
        // away too.
        if (!std::isfinite(double_) || std::fabs(double_) > 9.2e18) CannotConvert("Int64");
        return std::llround(double_);
    case varString: {
        std::int64_t v = 0;
        // Integer parsing comes first because a double cannot hold every digit of a large int64.
        // Text like "2.5" falls through to the float path and rounds half away from zero, to 3.
        if (TryTextToInt64(string_, v)) return v;
        double d = 0;
        if (TryTextToFloat(string_, d) && std::fabs(d) < 9.2e18) return std::llround(d);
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
        if (TryTextToFloat(string_, d)) return d;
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
        const std::string u = AnsiUpperCase(Trimmed(string_));
        // The words match in any letter case; other text counts as a number, so "0" is false and
        // "7" is true, and anything else throws.
        if (u == AnsiUpperCase(STextTrue)) return true;
        if (u == AnsiUpperCase(STextFalse)) return false;
        double d = 0;
        if (TryTextToFloat(string_, d)) return d != 0.0;
        CannotConvert("Boolean");
    }
    default: CannotConvert("Boolean");
    }
}

double Variant::AsDateTime() const {
    // Strings are read as date or time text, not as a day count: the string "5" is five o'clock,
    // while the integer 5 is day 5.
    if (type_ == varString) {
        double d = 0;
        if (TryTextToDateTime(string_, d)) return d;
        CannotConvert("Date");
    }
    return AsFloat();
}

std::int64_t Variant::AsCurrencyRaw() const {
    switch (type_) {
    case varCurrency: return int_;
    case varString: {
        std::int64_t raw = 0;
        if (TryTextToCurrencyRaw(string_, raw)) return raw;
        CannotConvert("Currency");
    }
    default: {
        // Other types go through AsFloat, so a true Boolean becomes -10000 and an empty or null
        // value throws.
        const double d = AsFloat();
        if (std::fabs(d) > 922337203685477.0) CannotConvert("Currency");
        return std::llround(d * 10000.0);
    }
    }
}

bool Variant::operator==(const Variant& other) const {
    // Clear values equal each other and nothing else. Handling them and arrays first keeps both
    // away from the conversions, which would throw.
    if (IsClear() || other.IsClear()) return IsClear() && other.IsClear();
    if (type_ == varArray || other.type_ == varArray) return type_ == other.type_ && array_ == other.array_;
    if (type_ == varString && other.type_ == varString) return string_ == other.string_;
    try {
        if (type_ == varString || other.type_ == varString) {
            // The side that is not text decides how the text is read, so "1" equals a true Boolean
            // through AsBoolean, although the integer 1 does not, since true converts to -1.
            const Variant& number = type_ == varString ? other : *this;
            const Variant& text = type_ == varString ? *this : other;
            if (number.type_ == varBoolean) return number.AsBoolean() == text.AsBoolean();
            if (number.type_ == varDate) return number.double_ == text.AsDateTime();
            return number.AsFloat() == text.AsFloat();
        }
        // Both sides are rounded to ten-thousandths, so currency 0.1 equals the double 0.10001.
        if (type_ == varCurrency || other.type_ == varCurrency) return AsCurrencyRaw() == other.AsCurrencyRaw();
        if (type_ == varDouble || type_ == varDate || other.type_ == varDouble || other.type_ == varDate)
            return AsFloat() == other.AsFloat();
        return AsInt64() == other.AsInt64();
    } catch (const EVariantError&) {
        // Text that cannot be converted makes the values unequal instead of letting the error
        // escape.
        return false;
    }
}

// Gives empty text for a clear value, where AsString would throw for Empty or Null.
std::string VarToStr(const Variant& v) { return v.IsClear() ? std::string() : v.AsString(); }

}  // namespace platform
