#pragma once
// The user's regional settings: separators, date and time formats in the class library's pattern
// letters, and the names of months and days, all in Windows-1252.
//
// One process-wide object holds them. It is read from ICU's data for the process's locale
// (LC_ALL, else LC_TIME / LC_NUMERIC, else LANG; "C" and "POSIX" count as en_US) and can be
// replaced as a whole: tests pin a locale so that they never depend on the machine's.
//
// A small family: the settings, the functions that read and replace them, and
// TFormatSettingsScope, which replaces them for the length of a scope.

#include <array>
#include <string>

namespace platform {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    std::string ShortDateFormat = "M/d/yyyy";
    std::string LongDateFormat = "dddd, MMMM d, yyyy";
    std::string ShortTimeFormat = "h:mm AMPM";
    std::string LongTimeFormat = "h:mm:ss AMPM";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string CurrencyString = "$";
    int CurrencyFormat = 0;      // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0;       // the class library's 0..15
    int CurrencyDecimals = 2;
    std::array<std::string, 12> ShortMonthNames{};
    std::array<std::string, 12> LongMonthNames{};
    std::array<std::string, 7> ShortDayNames{};  // Sunday first
    std::array<std::string, 7> LongDayNames{};   // Sunday first
    int TwoDigitYearWindowBefore = 89;           // two-digit years fall from 89 years before
                                                 // to 10 years after the current year
};

// The process-wide settings. The first call reads them from the environment's locale.
const TFormatSettings& FormatSettings();
// Replaces the process-wide settings (tests, or a change of the user's locale).
void SetFormatSettings(const TFormatSettings& settings);
// The settings ICU gives for a locale name such as "en_US", "de_DE" or "nl_NL", independent of
// the locales installed on the machine.
TFormatSettings FormatSettingsForLocale(const std::string& icuLocale);
// Reads the process-wide settings anew from the environment.
void ResetFormatSettingsFromEnvironment();

// Pins the process-wide settings for the lifetime of the object, then restores them.
class TFormatSettingsScope {
public:
    explicit TFormatSettingsScope(const TFormatSettings& settings);
    explicit TFormatSettingsScope(const std::string& icuLocale);
    ~TFormatSettingsScope();
    TFormatSettingsScope(const TFormatSettingsScope&) = delete;
    TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

private:
    TFormatSettings saved_;
};

}  // namespace platform
