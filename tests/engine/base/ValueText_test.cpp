/*
 * Checks which texts the engine accepts as values of each type, and how Booleans are converted to
 * and from text. The validity tests take only the text, so decimal and date rules reach them
 * through the regional settings in force. One table is therefore run twice, under American and
 * under German settings, with an expected answer for each.
 */
#include "engine/base/ValueText.h"

#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

platform::TFormatSettings American() {
    platform::TFormatSettings s;  // "." decimals, M/d/yyyy, h:mm AMPM
    return s;
}

// Differs from the defaults in what the table depends on: a comma for decimals, and dates written
// day first with dots. The AM and PM texts are empty because the time formats use 24 hours.
platform::TFormatSettings German() {
    platform::TFormatSettings s;
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    s.DateSeparator = '.';
    s.ShortDateFormat = "dd.MM.yyyy";
    s.ShortTimeFormat = "HH:mm";
    s.LongTimeFormat = "HH:mm:ss";
    s.TimeAMString = "";
    s.TimePMString = "";
    return s;
}

using Check = bool (*)(std::string_view);

// One text with the answer expected under each settings. The name only labels a failure message.
struct Row {
    const char* name;
    Check check;
    const char* text;
    bool american;  // valid under American settings
    bool german;    // valid under German settings
};

}  // namespace

// What each test accepts. The conversions of the run time decide the details; this table pins
// them down where the engine's definitions depend on them.
TEST(ValueText, AcceptedTexts) {
    // Limits come in pairs, the last accepted value next to the first refused one. For Currency
    // the pair fits a 64-bit count of ten-thousandths: 9223372036854775807 / 10000 is about
    // 922337203685477.58, so a final 477 fits and 478 does not. Texts with a decimal or date
    // separator are valid under one settings only, while 2/30/2025 fails under both.
    const Row rows[] = {
        {"Word", IsValidWordText, "0", true, true},
        {"Word", IsValidWordText, "65535", true, true},
        {"Word", IsValidWordText, "65536", false, false},
        {"Word", IsValidWordText, "-1", false, false},
        {"Word", IsValidWordText, "$FFFF", true, true},  // the run time reads hexadecimal too
        {"Word", IsValidWordText, "1.5", false, false},
        {"SmallInt", IsValidSmallIntText, "-32768", true, true},
        {"SmallInt", IsValidSmallIntText, "32767", true, true},
        {"SmallInt", IsValidSmallIntText, "32768", false, false},
        {"SmallInt", IsValidSmallIntText, "-32769", false, false},
        {"Integer", IsValidIntegerText, "-2147483648", true, true},
        {"Integer", IsValidIntegerText, "2147483647", true, true},
        {"Integer", IsValidIntegerText, "2147483648", false, false},
        {"Integer", IsValidIntegerText, "12a", false, false},
        {"Integer", IsValidIntegerText, "", false, false},
        {"Boolean", IsValidBooleanText, "TRUE", true, true},
        {"Boolean", IsValidBooleanText, "false", true, true},
        {"Boolean", IsValidBooleanText, "tRuE", true, true},
        {"Boolean", IsValidBooleanText, "yes", false, false},
        {"Boolean", IsValidBooleanText, "1", false, false},
        {"Boolean", IsValidBooleanText, " TRUE", false, false},
        {"Float", IsValidFloatText, "1.5", true, false},
        {"Float", IsValidFloatText, "1,5", false, true},
        {"Float", IsValidFloatText, "-2E10", true, true},
        {"Float", IsValidFloatText, "abc", false, false},
        {"Float", IsValidFloatText, "1e999", false, false},
        {"Currency", IsValidCurrencyText, "1.2345", true, false},
        {"Currency", IsValidCurrencyText, "12,50", false, true},
        {"Currency", IsValidCurrencyText, "922337203685477", true, true},
        {"Currency", IsValidCurrencyText, "922337203685478", false, false},
        {"Date", IsValidDateText, "12/31/2025", true, false},
        {"Date", IsValidDateText, "31.12.2025", false, true},
        {"Date", IsValidDateText, "2/30/2025", false, false},
        {"Date", IsValidDateText, "DATE", false, false},  // the data file's own word, not a date
        {"Time", IsValidTimeText, "13:45", true, true},
        {"Time", IsValidTimeText, "25:00", false, false},
        {"Time", IsValidTimeText, "noon", false, false},
        {"DateTime", IsValidDateTimeText, "12/31/2025 13:45", true, false},
        {"DateTime", IsValidDateTimeText, "31.12.2025 13:45", false, true},
        {"DateTime", IsValidDateTimeText, "12/31/2025 99:00", false, false},
    };
    for (const bool german : {false, true}) {
        // The scope object lives for one pass of the loop, so its settings cover every row of that
        // pass.
        platform::TFormatSettingsScope scope(german ? German() : American());
        for (const auto& r : rows)
            EXPECT_EQ(r.check(r.text), german ? r.german : r.american)
                << r.name << " '" << r.text << "' under " << (german ? "German" : "American")
                << " settings";
    }
}

TEST(ValueText, StrToBoolean) {
    EXPECT_TRUE(StrToBoolean("true"));
    EXPECT_TRUE(StrToBoolean("TRUE"));
    EXPECT_FALSE(StrToBoolean("False"));
    // Near misses: unlike letter case, a trailing blank is not forgiven, and neither is an empty
    // text.
    for (const char* bad : {"yes", "", "1", "TRUE "}) {
        try {
            StrToBoolean(bad);
            // Reached only when the call above raised nothing; without this line an accepted text
            // would pass unnoticed.
            ADD_FAILURE() << "'" << bad << "' was accepted";
        } catch (const platform::EConvertError& e) {
            // The message quotes the text exactly as given, so the blank in "TRUE " must show, and
            // an empty text gives two quotes in a row.
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid boolean value");
        }
    }
    // The text written has a capital first letter, which StrToBoolean reads back since it ignores
    // case.
    EXPECT_EQ(BooleanToText(true), "True");
    EXPECT_EQ(BooleanToText(false), "False");
}
