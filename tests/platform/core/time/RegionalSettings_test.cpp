/*
 * Checks how a locale name becomes a TFormatSettings and how those settings steer date formatting.
 * The tests call FormatSettingsForLocale directly, or pin a locale with TFormatSettingsScope so
 * that DateToStr, FormatDateTime and DateTimeToStr use it until the scope ends. The last test sets
 * the locale variables and calls ResetFormatSettingsFromEnvironment before it reads
 * FormatSettings. Current settings and environment outlive a single test, so a test that alters
 * them holds a guard object that puts them back.
 */
#include "platform/core/time/RegionalSettings.h"

#include "platform/core/time/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace platform;

// Expected texts are single bytes in Windows-1252, not UTF-8: \xE4 is the a-umlaut in the German
// March and \x80 is the euro sign. The last row shows that a codeset and a modifier after de_DE
// leave the result as it is for plain de_DE.
TEST(RegionalSettings, LocalesFromIcuData) {
    struct Case {
        const char* locale;
        char decimal, thousand, date, list;
        const char* shortDate;
        const char* longDate;
        const char* longTime;
        const char* march;
        const char* sunday;
        const char* currency;
    } cases[] = {
        {"en_US", '.', ',', '/', ',', "M/d/yyyy", "dddd, MMMM d, yyyy", "h:mm:ss AMPM", "March",
         "Sunday", "$"},
        {"de_DE", ',', '.', '.', ';', "dd.MM.yyyy", "dddd, d. MMMM yyyy", "hh:mm:ss", "M\xE4rz",
         "Sonntag", "\x80"},
        {"nl_NL", ',', '.', '-', ';', "d-M-yyyy", "dddd d MMMM yyyy", "hh:mm:ss", "maart", "zondag",
         "\x80"},
        {"de_DE.UTF-8@euro", ',', '.', '.', ';', "dd.MM.yyyy", "dddd, d. MMMM yyyy", "hh:mm:ss",
         "M\xE4rz", "Sonntag", "\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const TFormatSettings s = FormatSettingsForLocale(c.locale);
        EXPECT_EQ(s.DecimalSeparator, c.decimal);
        EXPECT_EQ(s.ThousandSeparator, c.thousand);
        EXPECT_EQ(s.DateSeparator, c.date);
        EXPECT_EQ(s.TimeSeparator, ':');
        EXPECT_EQ(s.ListSeparator, c.list);
        EXPECT_EQ(s.ShortDateFormat, c.shortDate);
        EXPECT_EQ(s.LongDateFormat, c.longDate);
        EXPECT_EQ(s.LongTimeFormat, c.longTime);
        // Name arrays count from zero and weeks start on Sunday, so index 2 is March, day 0 is
        // Sunday and day 6 below is Saturday.
        EXPECT_EQ(s.LongMonthNames[2], c.march);
        EXPECT_EQ(s.LongDayNames[0], c.sunday);
        EXPECT_EQ(s.CurrencyString, c.currency);
        EXPECT_EQ(s.CurrencyDecimals, 2);
        for (const auto& name : s.ShortMonthNames) EXPECT_FALSE(name.empty());
        for (const auto& name : s.ShortDayNames) EXPECT_FALSE(name.empty());
    }
    const TFormatSettings us = FormatSettingsForLocale("en_US");
    EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(us.TimeAMString, "AM");
    EXPECT_EQ(us.TimePMString, "PM");
    EXPECT_EQ(us.ShortMonthNames[0], "Jan");
    EXPECT_EQ(us.ShortDayNames[6], "Sat");
    EXPECT_EQ(us.CurrencyFormat, 0);  // $1
    EXPECT_EQ(us.NegCurrFormat, 0);   // ($1)
    EXPECT_EQ(FormatSettingsForLocale("en_GB").NegCurrFormat, 1);   // -£1
    EXPECT_EQ(FormatSettingsForLocale("de_DE").NegCurrFormat, 8);   // -1 €
    EXPECT_EQ(FormatSettingsForLocale("de_DE").CurrencyFormat, 3);  // 1 €
    EXPECT_EQ(FormatSettingsForLocale("nl_NL").NegCurrFormat, 12);  // € -1
    EXPECT_EQ(FormatSettingsForLocale("C").ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(FormatSettingsForLocale("").ShortDateFormat, "M/d/yyyy");
}

TEST(RegionalSettings, FormatsInTheThreeLanguages) {
    // Single-digit day and month expose the padding: dd.MM gives 01.03 where d-M gives 1-3. Hour
    // 14 tells the clocks apart, 2 PM against 14.
    const TDateTime value = EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 9, 0);
    struct Case { const char* locale; const char* shortDate; const char* longDate; const char* all; } cases[] = {
        {"en_US", "3/1/2026", "Sunday, March 1, 2026", "3/1/2026 2:05:09 PM"},
        {"de_DE", "01.03.2026", "Sonntag, 1. M\xE4rz 2026", "01.03.2026 14:05:09"},
        {"nl_NL", "1-3-2026", "zondag 1 maart 2026", "1-3-2026 14:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        TFormatSettingsScope scope(c.locale);
        EXPECT_EQ(DateToStr(value), c.shortDate);
        // Six d's select the long date pattern, so de_DE turns "dddd, d. MMMM yyyy" into Sonntag,
        // 1. M\xE4rz 2026.
        EXPECT_EQ(FormatDateTime("dddddd", value), c.longDate);
        EXPECT_EQ(DateTimeToStr(value), c.all);
    }
}

TEST(RegionalSettings, ScopePinsAndRestores) {
    const std::string before = FormatSettings().ShortDateFormat;
    {
        TFormatSettingsScope outer("de_DE");
        EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.MM.yyyy");
        {
            TFormatSettingsScope inner("nl_NL");
            EXPECT_EQ(FormatSettings().DateSeparator, '-');
        }
        // Leaving the inner scope must bring back the outer de_DE, not the settings from before
        // both scopes.
        EXPECT_EQ(FormatSettings().DateSeparator, '.');
    }
    EXPECT_EQ(FormatSettings().ShortDateFormat, before);
}

namespace {

// Sets locale variables for one test and puts the previous environment back.
class TEnvironment {
public:
    explicit TEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied before Set runs, because setenv may invalidate the pointer
            // from getenv. An empty optional records that the variable was unset, so the
            // destructor removes it instead of leaving it blank.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    ~TEnvironment() {
        for (const auto& [name, value] : saved_) Set(name, value);
        // Runs after the variables are back, so the current settings no longer reflect the test's
        // values.
        ResetFormatSettingsFromEnvironment();
    }

private:
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        // The final 1 overwrites an existing value; with 0 a variable already set on the machine
        // would win over the test case.
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

// LC_ALL beats the category variables, and those beat LANG. Date and number settings are resolved
// separately: in the second row LC_TIME gives the Dutch d-M-yyyy while LC_NUMERIC gives the US
// decimal point, and the German LANG is not used for either.
TEST(RegionalSettings, ProcessSettingsFollowTheLocaleVariables) {
    // Declared first and so destroyed last: it restores the earlier settings after the resets done
    // by each TEnvironment.
    TFormatSettingsScope keep("en_US");
    struct Case {
        std::optional<std::string> all, time, numeric, lang;
        const char* shortDate;
        char decimal;
    } cases[] = {
        {"de_DE.UTF-8", "nl_NL.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "dd.MM.yyyy", ','},
        {std::nullopt, "nl_NL.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "d-M-yyyy", '.'},
        {"", std::nullopt, std::nullopt, "de_DE.UTF-8", "dd.MM.yyyy", ','},
        {std::nullopt, std::nullopt, std::nullopt, "C.UTF-8", "M/d/yyyy", '.'},
        {"POSIX", "de_DE", "de_DE", "de_DE", "M/d/yyyy", '.'},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "M/d/yyyy", '.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortDate);
        TEnvironment environment({{"LC_ALL", c.all}, {"LC_TIME", c.time}, {"LC_NUMERIC", c.numeric},
                                  {"LANG", c.lang}});
        ResetFormatSettingsFromEnvironment();
        EXPECT_EQ(FormatSettings().ShortDateFormat, c.shortDate);
        EXPECT_EQ(FormatSettings().DecimalSeparator, c.decimal);
    }
}
