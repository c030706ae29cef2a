// Regional settings read from ICU's locale data.
//
// ICU's date patterns use CLDR letters; they are rewritten into the class library's letters here
// once, so that every stored format (ShortDateFormat, LongTimeFormat, ...) reads the way the
// suite's callers and its stored ini values expect: d dd ddd dddd, M MM MMM MMMM for the month,
// yy yyyy, h hh (the AMPM letters make it a 12-hour clock), mm for minutes right after the hour
// (nn elsewhere), ss, zzz, and quoted literal text.

#include "platform/core/time/RegionalSettings.h"

#include "platform/core/CodePage.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

// Where the desktop convention of a locale differs from ICU's data, the convention wins: it is
// what users of the suite know and what stored texts were written with. Dutch writes short dates
// without padding; American English puts negative amounts of money in brackets.
struct TLocaleConvention {
    const char* locale;
    const char* shortDateFormat;  // nullptr: ICU's
    int negCurrFormat;            // -1: ICU's
};
constexpr TLocaleConvention kLocaleConventions[] = {
    {"nl", "d-M-yyyy", -1},
    {"nl_NL", "d-M-yyyy", -1},
    {"en", nullptr, 0},
    {"en_US", nullptr, 0},
};

bool IsBlankSeparator(char16_t c) {
    return c == u'\u00A0' || c == u'\u202F' || c == u'\u2009' || c == u'\u200A';
}

std::string ToWin1252(const icu::UnicodeString& text) {
    return Utf16ToWin1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.getBuffer()),
                                              static_cast<std::size_t>(text.length())));
}

// One separator character; the no-break spaces of CLDR become the Windows-1252 no-break space.
char SeparatorOf(const icu::UnicodeString& symbol, char fallback) {
    if (symbol.length() != 1) return fallback;
    const char16_t c = symbol.charAt(0);
    if (IsBlankSeparator(c)) return '\xA0';
    const std::string text = ToWin1252(symbol);
    return text.size() == 1 && text != "?" ? text[0] : fallback;
}

bool IsPatternLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Rewrites a CLDR date or time pattern into the class library's letters. Fields the class
// library has no letter for (era, time zone, week, quarter) are left out.
class TPatternConverter {
public:
    explicit TPatternConverter(bool fourDigitYear) : fourDigitYear_(fourDigitYear) {}

    std::string Convert(const icu::UnicodeString& pattern) {
        const int32_t length = pattern.length();
        int32_t i = 0;
        while (i < length) {
            const char16_t c = pattern.charAt(i);
            if (c == u'\'') {
                i = ReadQuoted(pattern, i + 1);
            } else if (IsPatternLetter(c)) {
                int32_t count = 1;
                while (i + count < length && pattern.charAt(i + count) == c) ++count;
                FlushLiteral();
                out_ += Field(c, count);
                i += count;
            } else {
                literal_ += IsBlankSeparator(c) ? u' ' : c;
                ++i;
            }
        }
        FlushLiteral();
        const std::size_t first = out_.find_first_not_of(' ');
        const std::size_t last = out_.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : out_.substr(first, last - first + 1);
    }

private:
    // Reads a quoted run starting after its opening quote; "''" is one quote character.
    int32_t ReadQuoted(const icu::UnicodeString& pattern, int32_t i) {
        const int32_t length = pattern.length();
        if (i < length && pattern.charAt(i) == u'\'') {
            literal_ += u'\'';
            return i + 1;
        }
        while (i < length) {
            const char16_t c = pattern.charAt(i);
            if (c == u'\'') {
                if (i + 1 < length && pattern.charAt(i + 1) == u'\'') {
                    literal_ += u'\'';
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            literal_ += c;
            ++i;
        }
        return i;
    }

    // Literal text that holds letters or quotes is quoted so that it is never read as a field.
    void FlushLiteral() {
        if (literal_.empty()) return;
        const std::string text = Utf16ToWin1252(literal_);
        literal_.clear();
        bool needsQuotes = false;
        for (char c : text)
            if (IsPatternLetter(static_cast<unsigned char>(c)) || c == '\'' || c == '"') needsQuotes = true;
        if (!needsQuotes) {
            out_ += text;
            return;
        }
        const char quote = text.find('\'') == std::string::npos ? '\'' : '"';
        out_ += quote;
        out_ += text;
        out_ += quote;
    }

    std::string Field(char16_t letter, int count) {
        std::string field;
        bool hour = false;
        switch (letter) {
        case u'y': case u'Y': case u'u':
            field = count == 2 && !fourDigitYear_ ? "yy" : "yyyy";
            break;
        case u'M': case u'L':
            field = count == 1 ? "M" : count == 2 ? "MM" : count == 3 ? "MMM" : "MMMM";
            break;
        case u'd':
            field = count == 1 ? "d" : "dd";
            break;
        case u'E':
            field = count <= 3 ? "ddd" : "dddd";
            break;
        case u'c': case u'e':  // one or two letters are the weekday's number
            field = count <= 2 ? "" : count == 3 ? "ddd" : "dddd";
            break;
        case u'h': case u'H': case u'k': case u'K':
            field = count == 1 ? "h" : "hh";
            hour = true;
            break;
        case u'm':
            field = afterHour_ ? (count == 1 ? "m" : "mm") : (count == 1 ? "n" : "nn");
            break;
        case u's':
            field = count == 1 ? "s" : "ss";
            break;
        case u'S':
            field = count >= 3 ? "zzz" : "z";
            break;
        case u'a': case u'b': case u'B':
            field = "AMPM";
            break;
        default:
            break;
        }
        if (!field.empty()) afterHour_ = hour;
        return field;
    }

    bool fourDigitYear_;
    bool afterHour_ = false;  // the last field was the hour, so "m" reads as minutes
    std::string out_;
    std::u16string literal_;
};

std::string DatePattern(icu::DateFormat::EStyle style, const icu::Locale& locale, bool date,
                        bool fourDigitYear) {
    std::unique_ptr<icu::DateFormat> format(date ? icu::DateFormat::createDateInstance(style, locale)
                                                 : icu::DateFormat::createTimeInstance(style, locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    if (simple == nullptr) return std::string();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return TPatternConverter(fourDigitYear).Convert(pattern);
}

// The first character of a format that is neither a letter nor a quote nor a blank.
char FirstSeparator(std::string_view format, char fallback) {
    for (char c : format) {
        if (IsPatternLetter(static_cast<unsigned char>(c)) || c == '\'' || c == '"' || c == ' ') continue;
        return c;
    }
    return fallback;
}

// The shape of a currency pattern as a short signature: "$" the symbol, "1" the number, "-" the
// minus sign, " " a blank, "(" and ")" brackets.
std::string CurrencyShape(std::u16string_view pattern) {
    std::string shape;
    for (char16_t c : pattern) {
        char s = 0;
        if (c == u'\u00A4') s = '$';
        else if (c == u'#' || c == u'0' || c == u',' || c == u'.') s = '1';
        else if (c == u'-') s = '-';
        else if (c == u' ' || IsBlankSeparator(c)) s = ' ';
        else if (c == u'(' || c == u')') s = static_cast<char>(c);
        if (s != 0 && (shape.empty() || shape.back() != s || s != '1')) shape += s;
    }
    return shape;
}

void ReadCurrencyFormats(const icu::Locale& locale, TFormatSettings& settings) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
    if (U_FAILURE(status) || decimal == nullptr) return;
    settings.CurrencyDecimals = decimal->getMinimumFractionDigits();
    icu::UnicodeString patternText;
    decimal->toPattern(patternText);
    const std::u16string pattern(reinterpret_cast<const char16_t*>(patternText.getBuffer()),
                                 static_cast<std::size_t>(patternText.length()));
    const std::size_t split = pattern.find(u';');
    const std::string positive = CurrencyShape(std::u16string_view(pattern).substr(0, split));
    const std::string negative = split == std::u16string::npos
                                     ? "-" + positive
                                     : CurrencyShape(std::u16string_view(pattern).substr(split + 1));
    static constexpr const char* kPositive[] = {"$1", "1$", "$ 1", "1 $"};
    static constexpr const char* kNegative[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)",  "-1$",
                                                "1-$",  "1$-",  "-1 $", "-$ 1", "1 $-",  "$ 1-",
                                                "$ -1", "1- $", "($ 1)", "(1 $)"};
    for (int i = 0; i < 4; ++i)
        if (positive == kPositive[i]) settings.CurrencyFormat = i;
    for (int i = 0; i < 16; ++i)
        if (negative == kNegative[i]) settings.NegCurrFormat = i;
}

void ReadNumberSettings(const icu::Locale& locale, TFormatSettings& settings) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return;
    settings.DecimalSeparator =
        SeparatorOf(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), '.');
    settings.ThousandSeparator =
        SeparatorOf(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), ',');
    // Lists separate values that may hold the decimal separator.
    settings.ListSeparator = settings.DecimalSeparator == ',' ? ';' : ',';
    const std::string currency =
        ToWin1252(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    if (!currency.empty() && currency.find('?') == std::string::npos) settings.CurrencyString = currency;
    ReadCurrencyFormats(locale, settings);
}

void ReadDateSettings(const icu::Locale& locale, const std::string& name, TFormatSettings& settings) {
    std::string shortDate = DatePattern(icu::DateFormat::kShort, locale, true, true);
    for (const auto& convention : kLocaleConventions)
        if (name == convention.locale && convention.shortDateFormat != nullptr)
            shortDate = convention.shortDateFormat;
    if (!shortDate.empty()) settings.ShortDateFormat = shortDate;
    const std::string longDate = DatePattern(icu::DateFormat::kFull, locale, true, false);
    if (!longDate.empty()) settings.LongDateFormat = longDate;
    const std::string shortTime = DatePattern(icu::DateFormat::kShort, locale, false, false);
    if (!shortTime.empty()) settings.ShortTimeFormat = shortTime;
    const std::string longTime = DatePattern(icu::DateFormat::kMedium, locale, false, false);
    if (!longTime.empty()) settings.LongTimeFormat = longTime;
    settings.DateSeparator = FirstSeparator(settings.ShortDateFormat, '/');
    settings.TimeSeparator = FirstSeparator(settings.LongTimeFormat, ':');

    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return;
    int32_t count = 0;
    const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
    if (count >= 2) {
        settings.TimeAMString = ToWin1252(amPm[0]);
        settings.TimePMString = ToWin1252(amPm[1]);
    }
    using Symbols = icu::DateFormatSymbols;
    const icu::UnicodeString* months = symbols.getMonths(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
    for (int32_t i = 0; i < 12 && i < count; ++i) settings.ShortMonthNames[i] = ToWin1252(months[i]);
    months = symbols.getMonths(count, Symbols::FORMAT, Symbols::WIDE);
    for (int32_t i = 0; i < 12 && i < count; ++i) settings.LongMonthNames[i] = ToWin1252(months[i]);
    // ICU counts weekdays from 1 = Sunday.
    const icu::UnicodeString* days = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
    for (int32_t i = 0; i < 7 && i + 1 < count; ++i) settings.ShortDayNames[i] = ToWin1252(days[i + 1]);
    days = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::WIDE);
    for (int32_t i = 0; i < 7 && i + 1 < count; ++i) settings.LongDayNames[i] = ToWin1252(days[i + 1]);
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and nothing -> "en_US".
std::string LocaleNameOf(const char* value) {
    std::string name = value == nullptr ? "" : value;
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "en_US";
    return name;
}

std::string EnvironmentLocale(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return LocaleNameOf(value);
    }
    return "en_US";
}

TFormatSettings SettingsFromEnvironment() {
    TFormatSettings settings = FormatSettingsForLocale(EnvironmentLocale("LC_TIME"));
    const TFormatSettings numbers = FormatSettingsForLocale(EnvironmentLocale("LC_NUMERIC"));
    settings.DecimalSeparator = numbers.DecimalSeparator;
    settings.ThousandSeparator = numbers.ThousandSeparator;
    settings.ListSeparator = numbers.ListSeparator;
    settings.CurrencyString = numbers.CurrencyString;
    settings.CurrencyFormat = numbers.CurrencyFormat;
    settings.NegCurrFormat = numbers.NegCurrFormat;
    settings.CurrencyDecimals = numbers.CurrencyDecimals;
    return settings;
}

std::once_flag settingsRead;
TFormatSettings& ProcessSettings() {
    static TFormatSettings settings;
    return settings;
}

}  // namespace

TFormatSettings FormatSettingsForLocale(const std::string& icuLocale) {
    const std::string name = LocaleNameOf(icuLocale.c_str());
    const icu::Locale locale(name.c_str());
    TFormatSettings settings;
    ReadNumberSettings(locale, settings);
    ReadDateSettings(locale, name, settings);
    for (const auto& convention : kLocaleConventions)
        if (name == convention.locale && convention.negCurrFormat >= 0)
            settings.NegCurrFormat = convention.negCurrFormat;
    return settings;
}

const TFormatSettings& FormatSettings() {
    std::call_once(settingsRead, [] { ProcessSettings() = SettingsFromEnvironment(); });
    return ProcessSettings();
}

void SetFormatSettings(const TFormatSettings& settings) {
    FormatSettings();  // the first read must not overwrite the replacement later
    ProcessSettings() = settings;
}

void ResetFormatSettingsFromEnvironment() { SetFormatSettings(SettingsFromEnvironment()); }

TFormatSettingsScope::TFormatSettingsScope(const TFormatSettings& settings)
    : saved_(FormatSettings()) {
    SetFormatSettings(settings);
}

TFormatSettingsScope::TFormatSettingsScope(const std::string& icuLocale)
    : TFormatSettingsScope(FormatSettingsForLocale(icuLocale)) {}

TFormatSettingsScope::~TFormatSettingsScope() { SetFormatSettings(saved_); }

}  // namespace platform
