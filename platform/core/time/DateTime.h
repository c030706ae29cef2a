#pragma once
// Dates and times as the class library keeps them.
//
// A TDateTime is a double: the integer part counts days since 30 December 1899, the fraction is
// the time of day. For values before that day the integer part is still the day and the absolute
// value of the fraction the time, so -1.25 is 29 December 1899 06:00.
//
// A time stamp splits the same moment into a day number (1 January of year 1 = 1, so 30 December
// 1899 = 693,594) and milliseconds since midnight; day × 86,400,000 + milliseconds is the value
// the table files store. Decoding rounds to the millisecond, so a value a hair before midnight
// decodes to 00:00 of the next day, never to 24:00.
//
// "Now" comes from a replaceable clock, so that tests and anything that depends on "today" (a
// date typed without a year, the two-digit year window) can run against a fixed moment.
//
// Texts are Windows-1252 and follow the process-wide regional settings unless a TFormatSettings
// is passed.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct TFormatSettings;

using TDateTime = double;

struct TTimeStamp {
    std::int32_t Time = 0;  // milliseconds since midnight, 0 .. 86,399,999
    std::int32_t Date = 0;  // day number: 1 January of year 1 = 1
};

constexpr std::int32_t HoursPerDay = 24;
constexpr std::int32_t MinsPerDay = HoursPerDay * 60;
constexpr std::int32_t SecsPerDay = MinsPerDay * 60;
constexpr std::int32_t MSecsPerDay = SecsPerDay * 1000;
// The day number of 30 December 1899, the day whose TDateTime is 0.
constexpr std::int32_t DateDelta = 693594;

// ---- calendar ----

// Proleptic Gregorian leap years.
bool IsLeapYear(int year) noexcept;
// Days of a month (1..12) in a year; 0 for a month outside 1..12.
int DaysInMonth(int year, int month) noexcept;

// Year 1..9999, month 1..12, day within the month; anything else raises EConvertError.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result) noexcept;
// Hour 0..23, minute and second 0..59, millisecond 0..999; anything else raises EConvertError.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) noexcept;

// The parts of a date-time value, rounded to the millisecond. A value outside 1 January 1 ..
// 31 December 9999 (or not a number) raises EConvertError.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
int YearOf(TDateTime value);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// ---- time stamps ----

// Rounds to the millisecond; raises EConvertError for a value outside the calendar.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Raises EConvertError "'D.T' is not a valid timestamp" for a day number below 1 or a time
// outside the day.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Day × 86,400,000 + milliseconds.
double TimeStampToMSecs(const TTimeStamp& stamp);
// The inverse of TimeStampToMSecs; raises EConvertError for a value that is no time stamp.
TTimeStamp MSecsToTimeStamp(double msecs);

// ---- the clock ----

using TClock = std::function<TDateTime()>;
// Replaces the clock that Now, Date and Time read; an empty function restores the system clock.
void SetClock(TClock clock);
void ResetClock();
// The local date and time from the clock.
TDateTime Now();
// Today at midnight.
TDateTime Date();
// The time of day on 30 December 1899.
TDateTime Time();
// This year, from the clock.
int CurrentYear();

// ---- text ----

// Formats with the class library's pattern letters, case-insensitive:
//   c        short date, then the long time format unless the time is midnight
//   d dd     day;  ddd dddd short and long day name;  ddddd short date;  dddddd long date
//   m mm     month;  mmm mmmm short and long month name; right after h or hh: minutes
//   yy yyyy  two- and four-digit year
//   h hh     hour (12-hour when an AM/PM letter follows);  n nn minute;  s ss second
//   z zzz    millisecond;  t tt short and long time format
//   am/pm a/p  the letters as written;  ampm  the settings' AM and PM texts
//   /  :     date and time separator;  'text' "text"  literal
// Any other character is copied.
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings);

// The short date format; the long time format; "c".
std::string DateToStr(TDateTime value);
std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string TimeToStr(TDateTime value);
std::string TimeToStr(TDateTime value, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Reads a date as numbers split by the date separator, in the order of day, month and year of
// the short date format. Two numbers are month and day (or day and month) of this year; a year of
// one or two digits falls in the window from 89 years before to 10 years after this year.
// Raises EConvertError "'text' is not a valid date".
TDateTime StrToDate(std::string_view text);
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings);
bool TryStrToDate(std::string_view text, TDateTime& result);
bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings);
TDateTime StrToDateDef(std::string_view text, TDateTime fallback);

// Reads hour[:minute[:second[<decimal separator>fraction]]] with an optional AM/PM text before or
// after it. Raises EConvertError "'text' is not a valid time".
TDateTime StrToTime(std::string_view text);
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings);
bool TryStrToTime(std::string_view text, TDateTime& result);
bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& settings);
TDateTime StrToTimeDef(std::string_view text, TDateTime fallback);

// A date, a date followed by a time, or a time alone. Raises EConvertError
// "'text' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings);
bool TryStrToDateTime(std::string_view text, TDateTime& result);
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(std::string_view text, TDateTime fallback);

}  // namespace platform
