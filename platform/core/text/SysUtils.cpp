/*
 * Trims, searches, copies, compares, quotes and replaces text, and converts integers and Booleans
 * to and from text. Positions are handed in and out counted from 1, with 0 for not found, and
 * shifted to 0-based offsets inside. Reading a number or Boolean rests on a Try function that
 * reports failure as a bool; the throwing and defaulting variants wrap it. Both integer widths
 * share one template, which takes its grammar and overflow check from a single parser. No state is
 * kept here, but reading a Boolean can go through TryStrToFloat and so depends on the regional
 * decimal separator.
 */
#include "platform/core/text/SysUtils.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

#include <charconv>
#include <limits>

namespace platform {

// ---- trimming and simple text helpers ----

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// The result shares storage with s. The first loop uses up a text of nothing but blanks, and the
// empty check then keeps the second from calling back() on an empty view.
std::string_view TrimView(std::string_view s) noexcept {
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

std::string TrimLeft(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && IsTrimmed(s[first])) ++first;
    return std::string(s.substr(first));
}

std::string TrimRight(std::string_view s) {
    std::size_t last = s.size();
    while (last > 0 && IsTrimmed(s[last - 1])) --last;
    return std::string(s.substr(0, last));
}

int Pos(std::string_view sub, std::string_view s, int offset) {
    // An offset past the last byte finds nothing, so an empty s gives 0 whatever the offset.
    // Pos("b", "abcb", 3) searches from index 2, finds index 3 and returns 4.
    if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
    const std::size_t at = s.find(sub, static_cast<std::size_t>(offset - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int AnsiPosText(std::string_view sub, std::string_view s, int offset) {
    // The position comes from the folded copy and holds for s because folding keeps lengths.
    return Pos(AnsiUpperCase(sub), AnsiUpperCase(s), offset);
}

std::string Copy(std::string_view s, int index, int count) {
    // Moving the start does not shorten count: Copy("abc", -1, 2) gives "ab".
    if (index < 1) index = 1;
    if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
    // substr cuts an oversized count itself but throws for a start beyond the end, which the check
    // above rules out.
    return std::string(s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

std::string StringOfChar(char ch, int count) {
    return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

int LastDelimiter(std::string_view delimiters, std::string_view s) {
    const std::size_t at = s.find_last_of(delimiters);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// ---- byte and ASCII comparisons ----

int CompareStr(std::string_view a, std::string_view b) noexcept {
    const int r = a.compare(b);  // char_traits<char> compares as unsigned char
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameStr(std::string_view a, std::string_view b) noexcept { return a == b; }

int CompareText(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 0x7F sort after ASCII even where char is signed.
        const unsigned char ca = AsciiUpperChar(static_cast<unsigned char>(a[i]));
        const unsigned char cb = AsciiUpperChar(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // Equal over the common length, so the shorter text sorts first: "ab" comes before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// ---- integers ----

std::string IntToStr(int value) { return IntToStr(static_cast<std::int64_t>(value)); }

std::string IntToStr(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

std::string HexDigits(std::uint64_t value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The body runs before the test so that zero still yields one digit.
    do {
        out.insert(out.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    // Limits the padding alone; a 64-bit value has at most 16 digits, so none are cut. 0x1F with
    // digits 4 becomes "001F".
    if (digits > 32) digits = 32;
    if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
    return out;
}

// Parses the integer grammar of StrToInt into a magnitude; the caller applies range and sign.
// maxMagnitude bounds the decimal magnitude, maxHex the hexadecimal one.
bool ParseInteger(std::string_view s, std::uint64_t maxDecimal, std::uint64_t maxHex,
                  std::uint64_t& magnitude, bool& negative, bool& hex) noexcept {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    negative = false;
    // The sign comes before the hexadecimal prefix, so "-$10" is read and "$-10" is refused.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses a text that is empty or ends after its blanks, sign or prefix.
    if (i == s.size()) return false;
    const std::uint64_t base = hex ? 16 : 10;
    const std::uint64_t limit = hex ? maxHex : maxDecimal;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        std::uint64_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else return false;
        // Tests value * base + digit > limit without computing it, so nothing can overflow. With
        // limit 2147483648 and value 214748364, digit 8 passes, while digit 9 gives a bound of
        // 214748363 and fails.
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
    }
    magnitude = value;
    return true;
}

template <typename T>
bool TryParseSigned(std::string_view s, T& out) noexcept {
    using U = std::make_unsigned_t<T>;
    const std::uint64_t maxPositive = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool hex = false;
    // The decimal limit is one above the largest positive value so that the magnitude of the
    // smallest negative one gets through; the sign is checked below.
    if (!ParseInteger(s, maxPositive + 1, std::numeric_limits<U>::max(), magnitude, negative, hex))
        return false;
    if (hex) {
        // The whole unsigned range is allowed and wraps, as colour and flag values are written.
        const U bits = static_cast<U>(magnitude);
        out = static_cast<T>(negative ? static_cast<U>(U{0} - bits) : bits);
        return true;
    }
    // For int, 2147483648 is accepted with a minus sign only.
    if (!negative && magnitude > maxPositive) return false;
    // Negated as unsigned because the smallest value's magnitude has no positive counterpart in T,
    // and negating it as signed would overflow.
    out = negative ? static_cast<T>(U{0} - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
    return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

std::string IntToHex(int value, int digits) {
    // Goes through 32 bits first; widening a negative int directly would extend the sign and show
    // -1 as 16 F digits instead of 8.
    return HexDigits(static_cast<std::uint32_t>(value), digits);
}

std::string IntToHex(std::int64_t value, int digits) {
    return HexDigits(static_cast<std::uint64_t>(value), digits);
}

bool TryStrToInt(std::string_view s, int& value) noexcept { return TryParseSigned(s, value); }

int StrToInt(std::string_view s) {
    int value = 0;
    // value is written on success alone, so a failed parse leaves the caller's variable as it was.
    if (!TryStrToInt(s, value)) RaiseInvalidInteger(s);
    return value;
}

int StrToIntDef(std::string_view s, int defaultValue) noexcept {
    int value = 0;
    return TryStrToInt(s, value) ? value : defaultValue;
}

bool TryStrToInt64(std::string_view s, std::int64_t& value) noexcept {
    return TryParseSigned(s, value);
}

std::int64_t StrToInt64(std::string_view s) {
    std::int64_t value = 0;
    if (!TryStrToInt64(s, value)) RaiseInvalidInteger(s);
    return value;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t defaultValue) noexcept {
    std::int64_t value = 0;
    return TryStrToInt64(s, value) ? value : defaultValue;
}

// ---- Booleans ----

std::string BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) return value ? "True" : "False";
    return value ? "-1" : "0";
}

bool TryStrToBool(std::string_view s, bool& value) noexcept {
    if (SameText(s, "True")) {
        value = true;
        return true;
    }
    if (SameText(s, "False")) {
        value = false;
        return true;
    }
    // Numbers are tried after the two words, which lets the "-1" and "0" of BoolToStr read back. A
    // number too small for a double reads as zero and so gives false.
    double number = 0;
    if (TryStrToFloat(s, number)) {
        value = number != 0;
        return true;
    }
    return false;
}

bool StrToBool(std::string_view s) {
    bool value = false;
    if (!TryStrToBool(s, value))
        throw EConvertError("'" + std::string(s) + "' is not a valid boolean value");
    return value;
}

bool StrToBoolDef(std::string_view s, bool defaultValue) noexcept {
    bool value = false;
    return TryStrToBool(s, value) ? value : defaultValue;
}

// ---- quoting and replacing ----

std::string AnsiQuotedStr(std::string_view s, char quote) {
    std::string out;
    out.reserve(s.size() + 2);
    out += quote;
    for (const char c : s) {
        if (c == quote) out += quote;
        out += c;
    }
    out += quote;
    return out;
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

namespace {

// Reads the quoted text at text[pos] into out; true when its closing quote was found.
bool ExtractQuoted(std::string_view text, std::size_t& pos, char quote, std::string& out) {
    // Expects text[pos] to be the opening quote, which both callers check, and starts behind it.
    std::size_t i = pos + 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            // Two quotes in a row stand for one in the text, and a lone quote ends it: 'it''s'
            // yields it's.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            pos = i + 1;
            return true;
        }
        out += text[i++];
    }
    // Without a closing quote, pos ends at the end of the text and out keeps what was read.
    pos = i;
    return false;
}

}  // namespace

std::string AnsiExtractQuotedStr(std::string_view text, std::size_t& pos, char quote) {
    std::string out;
    // The result is ignored on purpose: an unterminated text still returns its content.
    if (pos < text.size() && text[pos] == quote) ExtractQuoted(text, pos, quote, out);
    return out;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
    if (s.empty() || s[0] != quote) return std::string(s);
    std::size_t pos = 0;
    std::string inner;
    if (!ExtractQuoted(s, pos, quote, inner)) return std::string(s);
    return inner;
}

std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags) {
    // An empty pattern would match at every position without moving from, and replacing all would
    // loop forever.
    if (oldPattern.empty()) return std::string(s);
    const bool ignoreCase = flags & TReplaceFlags::IgnoreCase;
    const bool all = flags & TReplaceFlags::ReplaceAll;
    // The case table keeps lengths, so positions found in the upper-case copy hold for s.
    const std::string searchText = ignoreCase ? AnsiUpperCase(s) : std::string();
    const std::string searchPattern = ignoreCase ? AnsiUpperCase(oldPattern) : std::string();
    const std::string_view haystack = ignoreCase ? std::string_view(searchText) : s;
    const std::string_view needle = ignoreCase ? std::string_view(searchPattern) : oldPattern;

    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = haystack.find(needle, from);
        if (at == std::string_view::npos) break;
        // Copied from s rather than haystack, so text outside the matches keeps its case.
        out.append(s.substr(from, at - from));
        out.append(newPattern);
        // Continues behind the match in the source, so inserted text is not searched: replacing
        // every "aa" in "aaa" with "b" gives "ba".
        from = at + needle.size();
        if (!all) break;
    }
    out.append(s.substr(from));
    return out;
}

}  // namespace platform
