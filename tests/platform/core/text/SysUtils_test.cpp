/*
 * Checks the free functions that trim, search, compare, convert, format, quote and replace text.
 * Many tests run a table of inputs and expected results, often with a trace that names the failing
 * row. Two settings outside the calls affect the results: the regional settings, which tests pin
 * with a scope object before they convert numbers, and the collation locale, which the tests of
 * accented order set themselves. Where a test opens a second scope, its settings apply from there
 * to the end of the test. Conversion errors are compared by their full message, so the wording
 * counts as part of the behaviour.
 */
#include "platform/core/text/SysUtils.h"

#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace platform;

namespace {

// Comma as decimal separator, dot for thousands, euro after the amount.
TFormatSettings GermanStyle() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.CurrencyString = "\x80";
    // The value 3 puts the symbol after the amount with a blank between them, and 8 does the same
    // with a leading minus, as in -1.234,50 \x80, where the default settings use parentheses.
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
}

// The class library's defaults, whatever the machine's locale.
TFormatSettings PlainSettings() { return TFormatSettings{}; }

// Catches only EConvertError, so each message check also checks the type: another exception
// escapes and fails the test.
std::string ConvertMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no EConvertError)";
}

}  // namespace

TEST(SysUtilsText, TrimRemovesBytesUpToBlank) {
    const std::string s = "\t\x01 a b \r\n";
    // Every byte from the start up to the first one above the blank (32) goes, control bytes
    // included, and likewise at the end. The blank between a and b stays.
    EXPECT_EQ(Trim(s), "a b");
    EXPECT_EQ(TrimLeft(s), "a b \r\n");
    EXPECT_EQ(TrimRight(s), "\t\x01 a b");
    EXPECT_EQ(Trim(" \xA0 "), "\xA0");  // a no-break space is text, not blank
    EXPECT_EQ(Trim("   "), "");
}

TEST(SysUtilsText, PosCopyAndLastDelimiter) {
    // Positions count from 1, and 0 means not found. An optional third argument is the position to
    // start from, so starting at 3 skips the b at 2 and finds the one at 4. An empty search text
    // is not found at all.
    EXPECT_EQ(Pos("b", "abcb"), 2);
    EXPECT_EQ(Pos("b", "abcb", 3), 4);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("a", "abc", 9), 0);
    EXPECT_EQ(AnsiPosText("\xC9T\xC9", "l'\xE9t\xE9"), 3);
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    // A start of 0 is treated as 1 without shortening the count, so two characters come back. A
    // count that runs past the end is cut, and a start behind the end gives an empty string.
    EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
    EXPECT_EQ(Copy("abcdef", 7, 1), "");
    // The first argument is a set of characters, not a sequence. The last of them in a/b.c/d is
    // the slash at 6, not the dot at 4.
    EXPECT_EQ(LastDelimiter("/.", "a/b.c/d"), 6);
    EXPECT_EQ(LastDelimiter(".", "abc"), 0);
}

TEST(SysUtilsCompare, AsciiCaseOnly) {
    EXPECT_LT(CompareStr("A", "a"), 0);
    EXPECT_GT(CompareStr("\xE9", "z"), 0);  // bytes compare unsigned
    EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
    // When one text runs out with all letters equal so far, the shorter one comes first.
    EXPECT_LT(CompareText("abc", "ABCD"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_TRUE(SameText("Dream", "DREAM"));
    EXPECT_FALSE(SameText("\xE9t\xE9", "\xC9T\xC9"));  // only a-z fold
}

TEST(SysUtilsCompare, UserOrderPutsAccentsBetweenTheirLetters) {
    SetCollationLocale("en_US");
    std::vector<std::string> words = {"f", "\xE9", "e", "E", "\xC9t\xE9", "ete", "Zebra", "apple"};
    std::sort(words.begin(), words.end(),
              [](const std::string& a, const std::string& b) { return AnsiCompareStr(a, b) < 0; });
    // Base letters decide first, then accents, then case. So \xE9 stands before ete because its
    // base letter is the shorter text, while ete and \xC9t\xE9 share their base letters and differ
    // by accents. Plain byte order would put Zebra before apple.
    const std::vector<std::string> expected = {"apple", "e", "E", "\xE9", "ete", "\xC9t\xE9", "f", "Zebra"};
    EXPECT_EQ(words, expected);

    EXPECT_LT(AnsiCompareText("e", "\xE9"), 0);
    EXPECT_LT(AnsiCompareText("\xE9", "f"), 0);
    EXPECT_EQ(AnsiCompareText("\xC9T\xC9", "\xE9t\xE9"), 0);  // case ignored
    EXPECT_NE(AnsiCompareText("ete", "\xE9t\xE9"), 0);         // accents are not
    EXPECT_LT(AnsiCompareStr("a", "A"), 0);                    // lower case first
    // The literal is split because a hex escape takes in all hex digits that follow, and the E
    // would otherwise become part of \xDF.
    EXPECT_TRUE(AnsiSameText("STRA\xDF" "E", "stra\xDF" "e"));
    EXPECT_FALSE(AnsiSameStr("STRA\xDF" "E", "stra\xDF" "e"));
}

TEST(SysUtilsCompare, LocaleTailoringIsUsed) {
    // Swedish sorts ä after z; German sorts it with a.
    EXPECT_GT(AnsiCompareTextLocale("\xE4", "z", "sv_SE"), 0);
    EXPECT_LT(AnsiCompareTextLocale("\xE4", "z", "de_DE"), 0);
    SetCollationLocale("sv_SE");
    EXPECT_EQ(CollationLocale(), "sv_SE");
    EXPECT_GT(AnsiCompareText("\xE4", "z"), 0);
    // The locale outlasts the test that sets it, so it goes back to en_US. Otherwise later tests
    // in the same process would start with Swedish order.
    SetCollationLocale("en_US");
    EXPECT_LT(AnsiCompareText("\xE4", "z"), 0);
}

TEST(SysUtilsInteger, StrToIntAcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Decimal numbers are checked against the signed range, while hexadecimal ones may fill all 32
    // bits: $FFFFFFFF is -1, and the ninth digit in $1FFFFFFFF is refused. Leading blanks are
    // accepted, but a trailing blank, a tab or a blank after the sign is not.
    const Case cases[] = {
        {"$FF", true, 255},        {" 12", true, 12},         {"12", true, 12},
        {"-12", true, -12},        {"+7", true, 7},           {"0x1f", true, 31},
        {"0X1F", true, 31},        {"-$10", true, -16},       {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"12 ", false, 0},         {"2147483648", false, 0},  {"-2147483649", false, 0},
        {"", false, 0},            {" ", false, 0},           {"$", false, 0},
        {"0x", false, 0},          {"1.5", false, 0},         {"$1FFFFFFFF", false, 0},
        {"- 1", false, 0},         {"12a", false, 0},         {"\t12", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -999, so a call that reports success without storing a number is caught.
        int value = -999;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            // The three functions must agree on what is invalid: one returns false, one returns
            // the fallback and one raises with the text in quotes.
            EXPECT_EQ(StrToIntDef(c.text, 42), 42);
            EXPECT_EQ(ConvertMessage([&] { StrToInt(c.text); }),
                      "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

TEST(SysUtilsInteger, Int64RangeAndText) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(StrToInt64("2147483648"), 2147483648LL);
    // Hexadecimal fills the full width here as well, so sixteen F digits are -1, while a decimal
    // number one above the maximum raises.
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def("x", -5), -5);
    // The smallest value has no positive counterpart in 64 bits, so writing it by negating it
    // first would overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum and does not cut anything off. The argument's type sets the
    // width of a negative number: eight digits for int, sixteen for 64 bits.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(std::int64_t{-1}, 0), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(0, 0), "0");
}

TEST(SysUtilsFloat, FloatToStrGeneralForm) {
    const TFormatSettingsScope plain(PlainSettings());
    struct Case {
        double value;
        const char* text;
    };
    // Numbers are written with at most 15 significant digits. 123456789012345 has 15 digits before
    // the point and stays plain, while 1e15 would need 16 and switches to the exponent form. On
    // the small side 0.00001 is still plain and 1E-6 is not. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},         {-0.0, "0"},           {1.5, "1.5"},          {-2.25, "-2.25"},
        {100, "100"},     {0.1, "0.1"},          {1.0 / 3, "0.333333333333333"},
        {1e15, "1E15"},   {123456789012345.0, "123456789012345"},
        {1e-5, "0.00001"}, {1e-6, "1E-6"}, {0.0001, "0.0001"},    {1.5e-7, "1.5E-7"},    {-1e20, "-1E20"},
        {2.0 / 3, "0.666666666666667"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value), c.text);
    }
}

TEST(SysUtilsFloat, FloatToStrFFormats) {
    const TFormatSettingsScope plain(PlainSettings());
    // The double nearest to 1.005 lies slightly below it, so rounding its exact value would give
    // 1.00. Rounding to 15 significant digits first restores 1.005, and the half then goes up to
    // 1.01.
    EXPECT_EQ(FloatToStrF(1.005, ffFixed, 15, 2), "1.01");
    // A result that rounds to zero drops the minus sign.
    EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2), "0.00");
    EXPECT_EQ(FloatToStrF(9.999, ffFixed, 15, 2), "10.00");
    // The precision limits the significant digits before the decimals are filled: 1.23456 at
    // precision 3 is 1.23, and zeros make up the four decimals.
    EXPECT_EQ(FloatToStrF(1.23456, ffFixed, 3, 4), "1.2300");
    EXPECT_EQ(FloatToStrF(123456, ffFixed, 4, 2), "1.235E5");  // wider than precision
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1,234,567.89");
    // Rounding comes before grouping, so 999.5 becomes 1000 and then gets its separator.
    EXPECT_EQ(FloatToStrF(-999.5, ffNumber, 15, 0), "-1,000");
    // For this form the last argument is the minimum number of exponent digits: 2 gives E+03, 3
    // gives E+000 and 0 gives E-4.
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03");
    EXPECT_EQ(FloatToStrF(-0.00012, ffExponent, 3, 0), "-1.20E-4");
    EXPECT_EQ(FloatToStrF(0, ffExponent, 3, 3), "0.00E+000");
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "($1,234.50)");

    // Takes over while the plain scope is still alive. Locals are destroyed in reverse order, so
    // the two scopes end in the opposite order to their creation.
    const TFormatSettingsScope german(GermanStyle());
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1.234.567,89");
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "-1.234,50 \x80");
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), "1.234,50 \x80");
    EXPECT_EQ(FloatToStr(2.5), "2,5");
}

TEST(SysUtilsFloat, StrToFloatUsesTheRegionalSeparator) {
    const TFormatSettingsScope plain(PlainSettings());
    // Blanks are allowed on both sides here, whereas StrToInt refuses a trailing one.
    EXPECT_DOUBLE_EQ(StrToFloat(" 1.5 "), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("1.5e3"), 1500);
    EXPECT_DOUBLE_EQ(StrToFloat("2E-2"), 0.02);
    EXPECT_DOUBLE_EQ(StrToFloat("7."), 7);
    // A number too small for a double becomes 0, but one too large, 1e400 in the list below, is
    // refused.
    EXPECT_EQ(StrToFloat("1e-400"), 0);
    for (const char* bad : {"", ".", "1,5", "1.5.", "1e", "1e+", "e5", "1 000", "1e400", "inf", "0x10"}) {
        SCOPED_TRACE(bad);
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(bad, v));
        EXPECT_EQ(StrToFloatDef(bad, 9.5), 9.5);
    }
    EXPECT_EQ(ConvertMessage([] { StrToFloat("abc"); }), "'abc' is not a valid floating point value");

    const TFormatSettingsScope german(GermanStyle());
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
    EXPECT_EQ(StrToFloat(FloatToStr(0.1)), 0.1);
}

TEST(SysUtilsCurrency, ExactTextRoundTrip) {
    const TFormatSettingsScope plain(PlainSettings());
    struct Case {
        const char* text;
        std::int64_t raw;
        const char* back;
    };
    // The raw value counts ten-thousandths, so 1.5 is 15000. 0.00005 is half a unit and rounds to
    // 1, while 0.00004999 stays below half and gives 0. The two limits have 19 digits, more than a
    // double can hold, so the text cannot be converted by way of one.
    const Case cases[] = {
        {"1.5", 15000, "1.5"},
        {"7", 70000, "7"},
        {"-0.0001", -1, "-0.0001"},
        {"0.00005", 1, "0.0001"},      // rounds half away from zero
        {"-0.00005", -1, "-0.0001"},
        {"0.00004999", 0, "0"},
        {"1.5E2", 1500000, "150"},
        {"922337203685477.5807", std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Currency value = StrToCurr(c.text);
        EXPECT_EQ(value.Raw(), c.raw);
        EXPECT_EQ(CurrToStr(value), c.back);
    }
    // The first text is a single unit above the maximum and must be refused, not wrapped or cut to
    // the limit.
    for (const char* bad : {"922337203685477.5808", "1e20", "1,5", "", "$1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ConvertMessage([&] { StrToCurr(bad); }),
                  "'" + std::string(bad) + "' is not a valid floating point value");
    }
}

TEST(SysUtilsCurrency, FloatConversions) {
    const TFormatSettingsScope plain(PlainSettings());
    // 1.00005 is 10000.5 units, and the half goes away from zero to 10001.
    EXPECT_EQ(FloatToCurr(1.00005).Raw(), 10001);
    EXPECT_EQ(FloatToCurr(-2.5).Raw(), -25000);
    EXPECT_EQ(FloatToCurr(0.1).Raw(), 1000);
    // 1e16 would be 1e20 units, beyond the 64-bit maximum of about 9.2e18.
    EXPECT_THROW(FloatToCurr(1e16), EConvertError);
    EXPECT_THROW(FloatToCurr(std::nan("")), EConvertError);
    EXPECT_DOUBLE_EQ(CurrToFloat(Currency::FromRaw(15000)), 1.5);
    EXPECT_EQ((Currency(2) - Currency::FromRaw(1)).Raw(), 19999);

    const TFormatSettingsScope german(GermanStyle());
    EXPECT_EQ(CurrToStr(StrToCurr("12,25")), "12,25");
}

TEST(SysUtilsBoolean, TextsAndNumbers) {
    const TFormatSettingsScope plain(PlainSettings());
    // As a number true is written as -1, and the second argument switches to words. Reading is
    // wider: 2 counts as true too, and words match in either case.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_TRUE(StrToBool("true"));
    EXPECT_FALSE(StrToBool("FALSE"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_TRUE(StrToBool("2"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_TRUE(StrToBoolDef("maybe", true));
    EXPECT_EQ(ConvertMessage([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
}

TEST(SysUtilsFormat, Specifiers) {
    const TFormatSettingsScope plain(PlainSettings());
    struct Case {
        std::string expected;
        std::string actual;
    };
    // Width pads on the left, or on the right with a minus. Precision depends on the type: for %d
    // it is the least number of digits, so -42 with .4 is -0042, and for %s it is the greatest
    // length, so abc with .2 is ab. %u and %x show a negative number in the width of its own type,
    // 32 or 64 bits.
    const Case cases[] = {
        {"There are 12 dreams", Format("There are %d dreams", {12})},
        {"[  -42][-42  ][-0042]", Format("[%5d][%-5d][%.4d]", {-42, -42, -42})},
        {"4294967295 18446744073709551615", Format("%u %u", {-1, std::int64_t{-1}})},
        {"FF 00FF", Format("%x %.4X", {255, 255})},
        {"FFFFFFFF", Format("%x", {-1})},
        {"[abc  ][  abc][ab]", Format("[%-5s][%5s][%.2s]", {"abc", std::string("abc"), "abc"})},
        {"3.14 3 3.1416", Format("%.2f %.0f %.4f", {3.14159, 3.14159, 3.14159})},
        {"2.50", Format("%f", {2.5})},
        {"1,234,567.00", Format("%n", {1234567.0})},
        {"1.23E+003", Format("%.3e", {1234.5})},
        {"1.00000000000000E+003", Format("%e", {1000.0})},
        {"0.1 1E20 1.5", Format("%g %g %g", {0.1, 1e20, 1.5})},
        {"100%", Format("%d%%", {100})},
        {"b a b", Format("%1:s %0:s %s", {"a", "b"})},
        {"[   7][x   ]", Format("[%*d][%-*s]", {4, 7, 4, "x"})},
        {"1.50", Format("%.*f", {2, 1.5})},
        {"$12.50", Format("%m", {Currency::FromRaw(125000)})},
        {"12.5", Format("%g", {Currency::FromRaw(125000)})},
        {"9000000000", Format("%d", {9000000000LL})},
        {"no specifiers", Format("no specifiers", {})},
    };
    // An explicit index also moves the running argument: %1:s takes b, %0:s takes a, and the plain
    // %s after it goes on with argument 1, b again. A * takes its number from the list just before
    // the value, so {4, 7, 4, "x"} supplies width, value, width, value.
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);

    const TFormatSettingsScope german(GermanStyle());
    // The settings are read at the moment of the call, so the same specifiers now give a decimal
    // comma.
    EXPECT_EQ(Format("%.2f|%n", {1.5, 1234.5}), "1,50|1.234,50");
}

TEST(SysUtilsFormat, MismatchAndMalformedSpecifiersRaise) {
    // Arguments are not converted between kinds: an integer is refused for %f just as a fraction
    // is for %d. The message quotes the whole format string, not the failing specifier alone.
    EXPECT_EQ(ConvertMessage([] { Format("%d", {1.5}); }), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(ConvertMessage([] { Format("%s", {1}); }), "Format '%s' invalid or incompatible with argument");
    EXPECT_EQ(ConvertMessage([] { Format("%f", {1}); }), "Format '%f' invalid or incompatible with argument");
    EXPECT_EQ(ConvertMessage([] { Format("%q", {1}); }), "Format '%q' invalid or incompatible with argument");
    EXPECT_EQ(ConvertMessage([] { Format("50%", {}); }), "Format '50%' invalid or incompatible with argument");
    EXPECT_EQ(ConvertMessage([] { Format("%*d", {"x", 1}); }), "Format '%*d' invalid or incompatible with argument");
    // Running out of arguments has a message of its own, whether the list is too short or an
    // explicit index points past its end.
    EXPECT_EQ(ConvertMessage([] { Format("%d %d", {1}); }), "No argument for format '%d %d'");
    EXPECT_EQ(ConvertMessage([] { Format("%3:d", {1}); }), "No argument for format '%3:d'");
}

TEST(SysUtilsQuoting, QuoteAndDequote) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(AnsiDequotedStr("\"say \"\"hi\"\"\"", '"'), "say \"hi\"");
    // Reading stops at the closing quote and drops what follows. Text that does not start with the
    // quote, or whose quote is not closed, comes back unchanged.
    EXPECT_EQ(AnsiDequotedStr("'ab'cd", '\''), "ab");
    EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
    EXPECT_EQ(AnsiDequotedStr("'open", '\''), "'open");
    EXPECT_EQ(AnsiDequotedStr("'", '\''), "'");
    EXPECT_EQ(AnsiDequotedStr("''", '\''), "");

    // This position counts from 0, unlike the result of Pos, and must point at the opening quote.
    // The doubled quote at 4 and 5 yields one character, the closing one is at 7, and the position
    // moves on to 8.
    std::size_t pos = 2;
    EXPECT_EQ(AnsiExtractQuotedStr("a,'b''c',d", pos, '\''), "b'c");
    EXPECT_EQ(pos, 8u);
}

TEST(SysUtilsReplace, FlagsAndCaseTable) {
    EXPECT_EQ(StringReplace("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(StringReplace("\xC9t\xE9 \xE9T\xC9", "\xE9t\xE9", "x", rfReplaceAll | rfIgnoreCase), "x x");
    EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");  // no rescanning
    // An empty search text leaves the input as it is. It would match everywhere without moving
    // forward.
    EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
    EXPECT_EQ(StringReplace("ABC", "b", "x"), "ABC");
}
