#pragma once
// The run-time string helpers of the class library that the suite is written against: trimming,
// comparisons, number and currency conversions, the printf-like Format, quoting and replacing.
//
// All text is Windows-1252 std::string. Positions in the Pos/Copy helpers count from 1, as the
// code that uses them does; 0 means "not found". Number texts use the decimal and thousand
// separators of the process-wide regional settings (platform::FormatSettings()) at the time of the
// call. Conversions that fail raise EConvertError with a message that quotes the text, such as
// "'12 ' is not a valid integer value".
//
// Locale-aware comparisons (the Ansi... family) collate with ICU for the user's locale; the
// collator of a locale and strength is opened once and kept for the life of the process.
//
// A small family of functions; its types (the float formats, Currency, the Format arguments, the
// replace flags) exist only as their arguments.

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// ---- trimming and simple text helpers ----

// True for the bytes the trimming helpers remove: <= 0x20, blanks and control characters.
inline bool IsTrimmed(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }
// Without leading and trailing bytes <= 0x20 (blanks and control characters).
std::string Trim(std::string_view s);
// Trim as a view of s, valid as long as the text s views.
std::string_view TrimView(std::string_view s) noexcept;
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// The 1-based position of the first occurrence of sub in s at or after position offset;
// 0 when there is none, when sub is empty or when offset is outside s.
int Pos(std::string_view sub, std::string_view s, int offset = 1);
// Like Pos, with the letters of both texts compared through the fixed case table.
int AnsiPosText(std::string_view sub, std::string_view s, int offset = 1);
// The count characters from 1-based position index; an index below 1 counts as 1, text past
// the end is simply absent.
std::string Copy(std::string_view s, int index, int count);
// count copies of ch; nothing when count <= 0.
std::string StringOfChar(char ch, int count);
// The 1-based position of the last byte of s that is one of delimiters; 0 when there is none.
int LastDelimiter(std::string_view delimiters, std::string_view s);

// ---- comparisons ----

// Byte order: < 0, 0 or > 0.
int CompareStr(std::string_view a, std::string_view b) noexcept;
bool SameStr(std::string_view a, std::string_view b) noexcept;
// Byte order after converting a-z to A-Z only (the other letters compare as they are).
int CompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(std::string_view a, std::string_view b) noexcept;

// The user's order of texts (ICU collation for the collation locale): "é" sorts between "e" and
// "f". AnsiCompareStr tells case apart (lower case first, as the user's sort order has it);
// AnsiCompareText does not, but accents still count. Results are < 0, 0 or > 0.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// The same comparisons under an explicit ICU locale id such as "de_DE" or "nl_NL".
int AnsiCompareStrLocale(std::string_view a, std::string_view b, const std::string& icuLocale);
int AnsiCompareTextLocale(std::string_view a, std::string_view b, const std::string& icuLocale);
// The locale of AnsiCompareStr/AnsiCompareText. It starts as the process's locale (LC_ALL,
// else LC_COLLATE, else LANG; "C" and "POSIX" count as en_US); tests pin one with
// SetCollationLocale. An empty id goes back to the process's locale.
std::string CollationLocale();
void SetCollationLocale(const std::string& icuLocale);

// ---- integers ----

std::string IntToStr(int value);
std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal digits, at least digits of them; a negative value shows its two's
// complement in 8 (int) or 16 (int64) digits.
std::string IntToHex(int value, int digits);
std::string IntToHex(std::int64_t value, int digits);

// Reads a decimal integer, or a hexadecimal one after "$", "0x" or "0X" (a hexadecimal text may
// use the whole unsigned range and then wraps to a negative value, so "$FFFFFFFF" is -1).
// Leading blanks and a sign are allowed; anything after the digits, a trailing blank included,
// and values outside the type's range raise EConvertError "'x' is not a valid integer value".
int StrToInt(std::string_view s);
int StrToIntDef(std::string_view s, int defaultValue) noexcept;
bool TryStrToInt(std::string_view s, int& value) noexcept;
std::int64_t StrToInt64(std::string_view s);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t defaultValue) noexcept;
bool TryStrToInt64(std::string_view s, std::int64_t& value) noexcept;

// ---- floating point ----

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
using enum TFloatFormat;

// FloatToStrF(value, ffGeneral, 15, 0): the shortest exact-looking text, "1.5", "100", "1E20",
// "1.5E-7"; infinities and not-a-number give "INF", "-INF" and "NAN".
std::string FloatToStr(double value);
// The class library's float formats. precision is the number of significant digits the value is
// rounded to first (1..15 for double; more are taken as 15). digits means: ffGeneral and
// ffExponent the least number of exponent digits (0..4); ffFixed and ffNumber the digits after
// the decimal separator (0..18); ffCurrency the same, the regional currency format around it.
// ffFixed and ffNumber fall back to ffGeneral when the integer part has more digits than
// precision. ffNumber groups thousands.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Reads a decimal number with the regional decimal separator and an optional exponent
// ("1,5E3" in a locale whose separator is ","); blanks around it are allowed, thousand
// separators are not. Failure raises EConvertError "'x' is not a valid floating point value".
double StrToFloat(std::string_view s);
double StrToFloatDef(std::string_view s, double defaultValue) noexcept;
bool TryStrToFloat(std::string_view s, double& value) noexcept;

// ---- currency ----

// A fixed-point amount in ten-thousandths, exact in sums and differences, range about
// +-922,337,203,685,477.5807.
class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() noexcept = default;
    // The amount whole (1 = 1.0000); see FromRaw for ten-thousandths.
    constexpr explicit Currency(std::int64_t whole) noexcept : raw_(whole * kScale) {}
    static constexpr Currency FromRaw(std::int64_t tenThousandths) noexcept {
        Currency c;
        c.raw_ = tenThousandths;
        return c;
    }
    // The stored count of ten-thousandths.
    constexpr std::int64_t Raw() const noexcept { return raw_; }

    constexpr auto operator<=>(const Currency&) const noexcept = default;
    constexpr Currency operator-() const noexcept { return FromRaw(-raw_); }
    constexpr Currency operator+(Currency o) const noexcept { return FromRaw(raw_ + o.raw_); }
    constexpr Currency operator-(Currency o) const noexcept { return FromRaw(raw_ - o.raw_); }
    constexpr Currency& operator+=(Currency o) noexcept { raw_ += o.raw_; return *this; }
    constexpr Currency& operator-=(Currency o) noexcept { raw_ -= o.raw_; return *this; }

private:
    std::int64_t raw_ = 0;
};

// Up to four decimals, trailing zeros and a bare separator left out: "1.5", "7", "-0.0001".
std::string CurrToStr(Currency value);
// Like StrToFloat, read exactly; more than four decimals round half away from zero. Failure and
// amounts outside the range raise EConvertError "'x' is not a valid floating point value".
Currency StrToCurr(std::string_view s);
Currency StrToCurrDef(std::string_view s, Currency defaultValue) noexcept;
bool TryStrToCurr(std::string_view s, Currency& value) noexcept;
// Rounds half away from zero to four decimals; a value outside the range (or not a number)
// raises EConvertError.
Currency FloatToCurr(double value);
double CurrToFloat(Currency value) noexcept;

// ---- Booleans ----

// "True"/"False" with useBoolStrs, else "-1"/"0" as the class library writes them.
std::string BoolToStr(bool value, bool useBoolStrs = false);
// "True"/"False" in any case, or a number (any non-zero number is true); anything else raises
// EConvertError "'x' is not a valid boolean value".
bool StrToBool(std::string_view s);
bool StrToBoolDef(std::string_view s, bool defaultValue) noexcept;
bool TryStrToBool(std::string_view s, bool& value) noexcept;

// ---- Format ----

// One argument of Format: an integer, a 64-bit integer, a floating-point value, a currency
// amount or a text. Text arguments are viewed, not copied: they must outlive the Format call
// (they always do when passed in the braces of the call).
class TFormatArg {
public:
    enum class TKind { Integer, Int64, Float, Currency, String };

    TFormatArg(int v) noexcept : kind_(TKind::Integer), int_(v) {}
    TFormatArg(unsigned v) noexcept : kind_(TKind::Int64), int_(v) {}
    TFormatArg(long v) noexcept : kind_(TKind::Int64), int_(v) {}
    TFormatArg(long long v) noexcept : kind_(TKind::Int64), int_(v) {}
    TFormatArg(unsigned long v) noexcept : kind_(TKind::Int64), int_(static_cast<std::int64_t>(v)) {}
    TFormatArg(unsigned long long v) noexcept
        : kind_(TKind::Int64), int_(static_cast<std::int64_t>(v)) {}
    TFormatArg(double v) noexcept : kind_(TKind::Float), float_(v) {}
    TFormatArg(Currency v) noexcept : kind_(TKind::Currency), int_(v.Raw()) {}
    TFormatArg(const char* v) noexcept : kind_(TKind::String), text_(v ? v : "") {}
    TFormatArg(const std::string& v) noexcept : kind_(TKind::String), text_(v) {}
    TFormatArg(std::string_view v) noexcept : kind_(TKind::String), text_(v) {}
    TFormatArg(char v) = delete;  // ambiguous between a number and a text: pass std::string(1, c)
    TFormatArg(bool v) = delete;  // pass BoolToStr(v) or int(v)

    TKind Kind() const noexcept { return kind_; }
    std::int64_t AsInt64() const noexcept { return int_; }     // Integer, Int64, Currency (raw)
    double AsFloat() const noexcept { return float_; }         // Float
    std::string_view AsString() const noexcept { return text_; }  // String

private:
    TKind kind_;
    std::int64_t int_ = 0;
    double float_ = 0;
    std::string_view text_;
};

// The class library's Format: every "%" [index ":"] ["-"] [width] ["." precision] type in
// format takes the next argument (or the one at index, counted from 0, after which counting goes
// on from there); width and precision may be "*", taking an integer argument. "%%" is "%".
//   d  integer in decimal; precision = least digits, zero-filled
//   u  the same, a negative value taken as unsigned (32 bits for int, 64 for a 64-bit integer)
//   x  integer in upper-case hexadecimal; precision = least digits
//   s  text; precision = most characters
//   f  fixed "-ddd.dd"; precision = decimals (default 2)
//   n  like f with thousand separators
//   e  "-d.ddddE+ddd"; precision = significant digits (default 15)
//   g  shortest of f and e; precision = significant digits (default 15), trailing zeros dropped
//   m  a currency amount in the regional currency format; precision = decimals
// Floats and currency amounts go to f n e g m; integers to d u x. width pads with blanks on the
// left, or on the right with "-". A malformed specifier or an argument of the wrong kind raises
// EConvertError "Format 'fmt' invalid or incompatible with argument"; too few arguments raise
// EConvertError "No argument for format 'fmt'".
std::string Format(std::string_view format, std::initializer_list<TFormatArg> args);

// ---- quoting and replacing ----

// s in single quotes, each quote inside doubled: QuotedStr("it's") is "'it''s'".
std::string QuotedStr(std::string_view s);
// s between two quote characters, each quote inside doubled.
std::string AnsiQuotedStr(std::string_view s, char quote);
// Reads a quoted text starting at text[pos] (which must be quote): returns it with the doubled
// quotes made single and moves pos past the closing quote (or to the end when it is missing).
// Returns an empty text and leaves pos when text[pos] is not quote.
std::string AnsiExtractQuotedStr(std::string_view text, std::size_t& pos, char quote);
// The inverse of AnsiQuotedStr; a text that does not begin with quote, or whose closing quote is
// missing, comes back unchanged.
std::string AnsiDequotedStr(std::string_view s, char quote);

enum class TReplaceFlags : unsigned { None = 0, ReplaceAll = 1, IgnoreCase = 2 };
constexpr TReplaceFlags operator|(TReplaceFlags a, TReplaceFlags b) noexcept {
    return static_cast<TReplaceFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool operator&(TReplaceFlags a, TReplaceFlags b) noexcept {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}
inline constexpr TReplaceFlags rfReplaceAll = TReplaceFlags::ReplaceAll;
inline constexpr TReplaceFlags rfIgnoreCase = TReplaceFlags::IgnoreCase;

// s with the first (with rfReplaceAll every) occurrence of oldPattern replaced by newPattern,
// scanning left to right without rescanning replaced text; rfIgnoreCase matches through the
// fixed case table. An empty oldPattern changes nothing.
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags = TReplaceFlags::None);

}  // namespace platform
