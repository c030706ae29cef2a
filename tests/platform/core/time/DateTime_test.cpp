/*
 * Checks date and time values stored as a double: whole days from 30 December 1899 with the time
 * of day as the fraction. The tests cover encoding and decoding, time stamps, formatting and
 * reading text, and finally writing and reading back in three locales. The fixture replaces the
 * clock and pins the regional settings, since missing or two-digit years depend on the current
 * year and the accepted text on the settings. Values before day 0 get special attention, because
 * their fraction still counts forward from midnight. Failed conversions must raise, or return
 * false and leave the output untouched.
 */
#include "platform/core/time/DateTime.h"

#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

using namespace platform;

namespace {

// Gathers the seven results of a decode so that one comparison covers them all, for example a day
// that rolls over together with its hour.
struct TParts {
    int year, month, day, hour, minute, second, msec;
    bool operator==(const TParts&) const = default;
};

// GoogleTest finds this operator through the namespace of TParts, so the two must stay together.
// Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const TParts& p) {
    return os << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute << ':'
              << p.second << '.' << p.msec;
}

TParts Decoded(TDateTime value) {
    TParts p{};
    DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
    return p;
}

// Every test here runs against a fixed "now" (Monday 14 December 2026, 10:30) and en_US settings
// unless it pins others.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock([] { return EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0); });
    }
    // The clock is set outside the fixture object, so without this the fixed time would remain in
    // place for later tests.
    void TearDown() override { ResetClock(); }

    // As a member the scope lasts as long as the test. A test can open a scope of its own on top
    // of it for other settings.
    TFormatSettingsScope settings_{"en_US"};
};

}  // namespace

TEST_F(DateTimeTest, EncodeDateCountsDaysFrom30December1899) {
    // 1900 is not a leap year: 1 January is day 2, and 31 and 28 days later 1 March is day 61. The
    // last row holds the first and last dates the calendar accepts.
    struct Case { int y, m, d; double value; } cases[] = {
        {1899, 12, 30, 0},         {1899, 12, 29, -1},     {1900, 1, 1, 2},
        {1900, 3, 1, 61},          {2000, 2, 29, 36585},   {2026, 12, 14, 46370},
        {1, 1, 1, -693593},        {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << '-' << c.m << '-' << c.d);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value);
        EXPECT_EQ(Decoded(c.value), (TParts{c.y, c.m, c.d, 0, 0, 0, 0}));
    }
}

TEST_F(DateTimeTest, ImpossibleDatesAndTimesAreRefused) {
    // A century year has a 29 February only if 400 divides it, so 1900 is refused here and 2000 is
    // accepted below.
    struct Case { int y, m, d; } dates[] = {
        {2026, 2, 30}, {2026, 2, 29}, {1900, 2, 29}, {2026, 4, 31}, {2026, 13, 1},
        {2026, 0, 1},  {2026, 1, 0},  {0, 1, 1},     {10000, 1, 1},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(testing::Message() << c.y << '-' << c.m << '-' << c.d);
        // The value 42 is a marker: a failed attempt must not write to its output.
        TDateTime out = 42;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out));
        EXPECT_EQ(out, 42);
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
    }
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST_F(DateTimeTest, CalendarHelpers) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2026));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2026, 12), 31);
    // An impossible month gives 0 days and does not raise.
    EXPECT_EQ(DaysInMonth(2026, 13), 0);
    // Days are numbered from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(DayOfWeek(0), 7);                          // 30 Dec 1899 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2);   // Monday
    // The time of day must not count: 0.9 is late on Sunday and must not round up to Monday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 3, 1) + 0.9), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
    // The day is the integer part, -1. Rounding down would give -2, which is Thursday.
    EXPECT_EQ(DayOfWeek(-1.25), 6);                      // Friday 29 Dec 1899
}

// Before 30 December 1899 the integer part is the day and the fraction's absolute value the time;
// decoding rounds to the millisecond and carries a full day into the next date, never 24:00.
TEST_F(DateTimeTest, DecodingNegativeValuesAndRounding) {
    // The carry goes forward in the calendar even for negative values. -1.99999999999 is day -1,
    // 29 December, less than a thousandth of a millisecond before its end, so it becomes midnight
    // on 30 December. One millisecond before midnight, by contrast, must stay 23:59:59.999.
    struct Case { double value; TParts parts; } cases[] = {
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-1.0, {1899, 12, 29, 0, 0, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {-2.75, {1899, 12, 28, 18, 0, 0, 0}},
        {0.99999999999, {1899, 12, 31, 0, 0, 0, 0}},
        {-0.99999999999, {1899, 12, 31, 0, 0, 0, 0}},
        {-1.99999999999, {1899, 12, 30, 0, 0, 0, 0}},
        {46370.999999999, {2026, 12, 15, 0, 0, 0, 0}},
        {1.0 - 1.0 / MSecsPerDay, {1899, 12, 30, 23, 59, 59, 999}},
        {EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 9, 7), {2026, 3, 1, 14, 5, 9, 7}},
    };
    for (const auto& c : cases) {
        // With the usual six digits the trace would show 0.99999999999 as 1.
        SCOPED_TRACE(testing::Message() << std::setprecision(15) << c.value);
        EXPECT_EQ(Decoded(c.value), c.parts);
    }
}

TEST_F(DateTimeTest, ValuesOutsideTheCalendarRaiseConvertErrors) {
    // The two plain whole numbers lie one day before 1 January of year 1 and one day after 31
    // December 9999.
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -693594.0, 2958466.0, 1e300}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(DateTimeToTimeStamp(value), EConvertError);
        EXPECT_THROW(FormatDateTime("yyyy", value), EConvertError);
    }
    // This is noon on the very first day. It is smaller than -693593 and still valid, so the range
    // check must look at the day and not at the raw number.
    EXPECT_NO_THROW(DateTimeToTimeStamp(-693593.5));
}

TEST_F(DateTimeTest, TimeStamps) {
    // A time stamp numbers its days from 1 January of year 1 as day 1, which puts 30 December 1899
    // at 693594.
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
    EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);
    // The time is milliseconds since midnight and counts forward, so -1.25 becomes the day before
    // 693594 with six hours, and converts back to -1.25 exactly.
    const TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(stamp.Date, 693593);
    EXPECT_EQ(stamp.Time, 6 * 3600 * 1000);
    EXPECT_EQ(TimeStampToDateTime(stamp), -1.25);

    const TDateTime moment = EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 15, 250);
    const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(moment));
    // 10:30:15.250 is 37815 seconds and 250 milliseconds, and 46370 is the day number of 14
    // December 2026.
    EXPECT_EQ(msecs, (693594.0 + 46370) * MSecsPerDay + 37815250);
    const TTimeStamp back = MSecsToTimeStamp(msecs);
    EXPECT_EQ(back.Date, 693594 + 46370);
    EXPECT_EQ(back.Time, 37815250);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", TimeStampToDateTime(back)),
              "2026-12-14 10:30:15.250");

    // The count starts at 1, so day 0 lies before the calendar.
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{MSecsPerDay, 1}), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

TEST_F(DateTimeTest, ClockCanBeReplacedAndReset) {
    EXPECT_EQ(Now(), EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(Date(), EncodeDate(2026, 12, 14));
    EXPECT_EQ(Time(), EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(CurrentYear(), 2026);
    ResetClock();
    // The real time is not known in advance, so only a lower bound can be checked.
    EXPECT_GT(Now(), EncodeDate(2024, 1, 1));
    EXPECT_EQ(std::floor(Now()), Date());
}

TEST_F(DateTimeTest, FormatDateTimeLetters) {
    // Month 3, day 1, hour 14, minute 5, second 9 and millisecond 7 all differ, so a mixed-up
    // letter changes the text.
    const TDateTime sunday = EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 9, 7);
    // An am/pm marker switches the hours to the 12-hour clock even though it stands after the h.
    // am/pm and a/p are written in the case used in the format, while ampm takes its text from the
    // settings. Quoted text is copied, an unclosed quote runs to the end, and characters without a
    // meaning pass through.
    struct Case { const char* format; const char* expected; } cases[] = {
        {"yyyy-mm-dd", "2026-03-01"},
        {"d/m/yy", "1/3/26"},
        {"YYYY.MM.DD", "2026.03.01"},
        {"ddd dddd", "Sun Sunday"},
        {"mmm MMMM", "Mar March"},
        {"h:m", "14:5"},              // m right after h is the minute
        {"hh mm", "14 05"},
        {"hh:nn:ss.zzz", "14:05:09.007"},
        {"n s z", "5 9 7"},
        {"h:nn am/pm", "2:05 pm"},
        {"h:nn AM/PM", "2:05 PM"},
        {"h a/p", "2 p"},
        {"hh:nn ampm", "02:05 PM"},
        {"hh 'h' am/pm", "02 h pm"},
        {"c", "3/1/2026 2:05:09 PM"},
        {"ddddd", "3/1/2026"},
        {"dddddd", "Sunday, March 1, 2026"},
        {"t", "2:05 PM"},
        {"tt", "2:05:09 PM"},
        {"'mm' \"dd\" mm", "mm dd 03"},
        {"'unclosed", "unclosed"},
        {"x@#", "x@#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(c.format, sunday), c.expected);
    }
    // The format c leaves the time out when it is exactly midnight.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2026, 3, 1)), "3/1/2026");
    EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(0, 30, 0, 0)), "12:30 AM");
    EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(12, 0, 0, 0)), "12:00 PM");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", 0.99999999999), "1899-12-31 00:00:00.000");
}

TEST_F(DateTimeTest, SeparatorsAndNestedFormatsComeFromTheSettings) {
    TFormatSettings settings = FormatSettingsForLocale("en_US");
    settings.DateSeparator = '.';
    // The separator is itself a format letter here. It must be written as plain text and not be
    // read again as an hour.
    settings.TimeSeparator = 'h';
    settings.ShortDateFormat = "c";  // a format naming itself must not recurse for ever
    const TDateTime value = EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 0, 0);
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", value, settings), "01.03.2026 14h05");
    EXPECT_NO_THROW(FormatDateTime("c", value, settings));
}

TEST_F(DateTimeTest, ReadingDatesFollowsTheShortDateFormat) {
    TFormatSettings importFormat = FormatSettingsForLocale("en_US");
    importFormat.ShortDateFormat = "mm-dd-yy";  // as the text import sets it
    importFormat.DateSeparator = '-';
    const TFormatSettings us = FormatSettingsForLocale("en_US");
    const TFormatSettings de = FormatSettingsForLocale("de_DE");
    const TFormatSettings nl = FormatSettingsForLocale("nl_NL");
    // The short date format sets the order of the numbers and the settings give the separator, so
    // 1.3.2026 is 1 March in German. With only two numbers the year comes from the fixed clock.
    struct Case { const TFormatSettings* settings; const char* text; int y, m, d; } cases[] = {
        {&us, "3/1/2026", 2026, 3, 1},
        {&us, " 12/31/1999 ", 1999, 12, 31},
        {&us, "3 / 1 / 2026", 2026, 3, 1},
        {&us, "3/1", 2026, 3, 1},          // no year: this year
        {&de, "01.03.2026", 2026, 3, 1},
        {&de, "1.3.26", 2026, 3, 1},
        {&de, "1.3", 2026, 3, 1},
        {&nl, "1-3-2026", 2026, 3, 1},
        {&nl, "31-12-99", 1999, 12, 31},
        {&importFormat, "12-31-99", 1999, 12, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime value = 0;
        ASSERT_TRUE(TryStrToDate(c.text, value, *c.settings));
        EXPECT_EQ(value, EncodeDate(c.y, c.m, c.d));
    }
    // The order is not guessed: 30/2/2026 is refused rather than read with the day first. A
    // foreign separator, a missing number, trailing text or a time also make the whole text
    // invalid.
    struct Bad { const TFormatSettings* settings; const char* text; } bad[] = {
        {&us, "2/30/2026"}, {&us, "30/2/2026"}, {&us, ""}, {&us, "3/1/2026x"},
        {&us, "3-1-2026"},  {&us, "3/"},       {&us, "/1/2026"}, {&de, "1/3/2026"},
        {&de, "1.3."},      {&us, "3/1/2026 10:00"}, {&us, "1234567890/1/2026"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        TDateTime value = 7;
        EXPECT_FALSE(TryStrToDate(c.text, value, *c.settings));
        EXPECT_EQ(value, 7);
    }
    try {
        StrToDate("2/30/2026");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2/30/2026' is not a valid date");
    }
    EXPECT_EQ(StrToDateDef("nonsense", 5), 5);
}

// Two-digit years fall from 89 years before to 10 years after this year.
TEST_F(DateTimeTest, TwoDigitYearWindow) {
    // For 2026 the window runs from 1937 to 2036, so 37 gives 1937 and 36 gives 2036. A year with
    // more than two digits is taken literally, even with leading zeros: 037 is the year 37, while
    // a single 7 is 2007.
    struct Case { int thisYear; const char* text; int year; } cases[] = {
        {2026, "1/1/37", 1937}, {2026, "1/1/36", 2036}, {2026, "1/1/00", 2000},
        {2026, "1/1/99", 1999}, {2026, "1/1/26", 2026}, {2026, "1/1/7", 2007},
        {2050, "1/1/61", 1961}, {2050, "1/1/60", 2060}, {2000, "1/1/11", 1911},
        {2000, "1/1/10", 2010}, {2026, "1/1/037", 37},   {2026, "1/1/0099", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thisYear << ' ' << c.text);
        const int thisYear = c.thisYear;
        // The year is captured by value because the clock function stays installed after this turn
        // of the loop has ended.
        SetClock([thisYear] { return EncodeDate(thisYear, 6, 1); });
        int year = 0, month = 0, day = 0;
        DecodeDate(StrToDate(c.text), year, month, day);
        EXPECT_EQ(year, c.year);
    }
}

TEST_F(DateTimeTest, ReadingTimes) {
    const TFormatSettings de = FormatSettingsForLocale("de_DE");
    const TFormatSettings& us = FormatSettings();
    // The part behind the seconds is a decimal fraction, so .5 is 500 milliseconds and not 5, and
    // German text uses a comma for it. The marker may stand before or after the time, and 12 AM is
    // hour 0.
    struct Case { const TFormatSettings* settings; const char* text; int h, n, s, ms; } cases[] = {
        {&us, "14:05", 14, 5, 0, 0},        {&us, "14", 14, 0, 0, 0},
        {&us, "2:05 PM", 14, 5, 0, 0},      {&us, "2:05pm", 14, 5, 0, 0},
        {&us, "PM 2:05", 14, 5, 0, 0},      {&us, "12:00 AM", 0, 0, 0, 0},
        {&us, "12:00 PM", 12, 0, 0, 0},     {&us, "14:05:09.5", 14, 5, 9, 500},
        {&us, " 9:07:03 ", 9, 7, 3, 0},     {&de, "14:05:09,25", 14, 5, 9, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime value = 0;
        ASSERT_TRUE(TryStrToTime(c.text, value, *c.settings));
        EXPECT_EQ(value, EncodeTime(c.h, c.n, c.s, c.ms));
    }
    // With a marker the hour must be from 1 to 12, so 13:00 PM and 0:30 AM are refused. A fraction
    // with four digits is finer than a millisecond and is refused too.
    for (const char* text : {"24:00", "13:00 PM", "0:30 AM", "12:60", "1:2:3.4567", "", "12:", "noon"}) {
        SCOPED_TRACE(text);
        TDateTime value = 0;
        EXPECT_FALSE(TryStrToTime(text, value));
    }
    try {
        StrToTime("25:00");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
    }
    EXPECT_EQ(StrToTimeDef("x", 0.5), 0.5);
}

TEST_F(DateTimeTest, ReadingDateAndTime) {
    EXPECT_EQ(StrToDateTime("3/1/2026 2:05 PM"), EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 0, 0));
    EXPECT_EQ(StrToDateTime("3/1/2026"), EncodeDate(2026, 3, 1));
    EXPECT_EQ(StrToDateTime("3/1 14:05"), EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 0, 0));
    // A time without a date lands on day 0, so the result is just the fraction.
    EXPECT_EQ(StrToDateTime("14:05"), EncodeTime(14, 5, 0, 0));
    // 29 December is -1 and six hours are 0.25, which must be subtracted. Adding them would give
    // -0.75, which is 18:00 on 30 December.
    EXPECT_EQ(StrToDateTime("12/29/1899 6:00"), -1.25);  // the time counts away from day 0
    // A valid date does not rescue an invalid time: the fallback replaces the whole value.
    EXPECT_EQ(StrToDateTimeDef("3/1/2026 25:00", 1), 1);
    try {
        StrToDateTime("3/1/2026 x");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'3/1/2026 x' is not a valid date and time");
    }
}

// What DateTimeToStr writes, StrToDateTime reads back, in each of the three languages.
TEST_F(DateTimeTest, TextRoundTripsPerLocale) {
    // The values stop at whole seconds because the text carries no milliseconds. Their years lie
    // between 1937 and 2036, so they also survive a short format that writes two-digit years.
    const TDateTime values[] = {
        EncodeDate(2026, 3, 1) + EncodeTime(14, 5, 9, 0), EncodeDate(1999, 12, 31),
        EncodeDate(2026, 12, 14) + EncodeTime(0, 0, 1, 0), EncodeDate(1950, 7, 4) + EncodeTime(12, 30, 0, 0),
    };
    for (const char* locale : {"en_US", "de_DE", "nl_NL"}) {
        // Created inside the loop, so each locale's settings end before the next ones begin.
        TFormatSettingsScope scope(locale);
        for (TDateTime value : values) {
            const std::string text = DateTimeToStr(value);
            SCOPED_TRACE(testing::Message() << locale << ' ' << text);
            EXPECT_EQ(StrToDateTime(text), value);
            EXPECT_EQ(StrToDate(DateToStr(value)), std::floor(value));
            // Times are compared in milliseconds, not as doubles. The fraction of a value with a
            // large day number has fewer bits left than the same time on day 0, so the two need
            // not be equal bit for bit.
            EXPECT_EQ(DateTimeToTimeStamp(StrToTime(TimeToStr(value))).Time, DateTimeToTimeStamp(value).Time);
        }
    }
}
