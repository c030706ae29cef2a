// Calendar arithmetic, time stamps and the replaceable clock. Text conversions live in
// DateTimeText.cpp.

#include "platform/core/time/DateTime.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

// Converts between TDateTime values, calendar parts and time stamps, and supplies the current
// moment. Decoding goes through DateTimeToTimeStamp, which rounds to the millisecond and checks
// the range, so date and time parts taken from one value agree on which day it is. Encoding checks
// its parts, then uses day numbers shifted by DateDelta. The replaceable clock is shared state
// behind a mutex; Now reads it, and Date, Time and CurrentYear build on Now.
constexpr int kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// The day number of 31 December 9999, the last day the calendar holds.
constexpr std::int64_t kMaxDayNumber = 3652059;

// Days from 1 January of year 1 (day 1) to the given valid date.
std::int64_t DayNumber(int year, int month, int day) {
    const std::int64_t y = year - 1;
    std::int64_t result = y * 365 + y / 4 - y / 100 + y / 400 + day;
    const int leap = IsLeapYear(year) ? 1 : 0;
    for (int m = 0; m < month - 1; ++m) result += kMonthDays[leap][m];
    return result;
}

// The inverse of DayNumber for day numbers 1 .. kMaxDayNumber.
void SplitDayNumber(std::int64_t dayNumber, int& year, int& month, int& day) {
    constexpr std::int64_t kDays400 = 146097;  // days in 400 years
    constexpr std::int64_t kDays100 = 36524;
    constexpr std::int64_t kDays4 = 1461;
    std::int64_t t = dayNumber - 1;
    std::int64_t y = 1 + (t / kDays400) * 400;
    t %= kDays400;
    std::int64_t i = t / kDays100;
    t %= kDays100;
    // Four centuries of 36524 days are one day short of 146097, so the last day would open a fifth
    // century. Day 146097 has t = 146096, giving i = 4 and t = 0; stepping back to i = 3 and t =
    // 36524 lets it end as 31 December 400.
    if (i == 4) {  // the last day of a 400-year cycle
        --i;
        t += kDays100;
    }
    y += i * 100;
    y += (t / kDays4) * 4;
    t %= kDays4;
    i = t / 365;
    t %= 365;
    if (i == 4) {  // the last day of a leap year
        --i;
        t += 365;
    }
    y += i;
    year = static_cast<int>(y);
    const int leap = IsLeapYear(year) ? 1 : 0;
    int m = 0;
    while (t >= kMonthDays[leap][m]) {
        t -= kMonthDays[leap][m];
        ++m;
    }
    month = m + 1;
    day = static_cast<int>(t) + 1;
}

[[noreturn]] void RaiseInvalidDateTime(TDateTime value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
}

[[noreturn]] void RaiseInvalidTimeStamp(double date, double time) {
    char text[96];
    std::snprintf(text, sizeof text, "'%.15g.%.15g' is not a valid timestamp", date, time);
    throw EConvertError(text);
}

TDateTime SystemClock() {
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int msec = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // A leap second may be reported as 60, which EncodeTime would reject, so it is held at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), msec < 0 ? 0 : msec);
}

std::mutex clockMutex;
// The static is created on first use. Callers must hold clockMutex while they use the returned
// reference.
TClock& ClockFunction() {
    static TClock clock;
    return clock;
}

}  // namespace

bool IsLeapYear(int year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) noexcept {
    if (month < 1 || month > 12) return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

// On failure the result is left untouched. The month is tested before DaysInMonth is asked for the
// length.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) noexcept {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    result = static_cast<TDateTime>(DayNumber(year, month, day) - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) noexcept {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000)
        return false;
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    // The whole time is counted in milliseconds first and divided once: 06:00 is 21,600,000 /
    // 86,400,000 = 0.25.
    result = static_cast<TDateTime>(ms) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

// The integer part gives the day and the absolute fraction the time, so -1.25 becomes day 693593
// and 21,600,000 ms. The finite test must come first, since a NaN would pass both range
// comparisons.
TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // The first instant of 1 January 1 is -693593.0; 1 January 10000 starts at 2958466.
    if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
        RaiseInvalidDateTime(value);
    const double whole = std::trunc(value);
    std::int64_t day = static_cast<std::int64_t>(whole) + DateDelta;
    std::int64_t ms = std::llround(std::fabs(value - whole) * MSecsPerDay);
    // Rounding may reach the end of the day: that is midnight of the next calendar day, also
    // for days before 30 December 1899 (the integer part names the day in both directions).
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++day;
    }
    // Rounding can push the last moment of 31 December 9999 to day 3652060, so the range is tested
    // again after the carry.
    if (day < 1 || day > kMaxDayNumber) RaiseInvalidDateTime(value);
    return TTimeStamp{static_cast<std::int32_t>(ms), static_cast<std::int32_t>(day)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    if (stamp.Date < 1 || stamp.Time < 0 || stamp.Time >= MSecsPerDay)
        RaiseInvalidTimeStamp(stamp.Date, stamp.Time);
    const double day = static_cast<double>(stamp.Date) - DateDelta;
    const double time = static_cast<double>(stamp.Time) / MSecsPerDay;
    // Before day zero the time is subtracted, to keep the integer part as the day: day 693593 at
    // 06:00 gives -1 - 0.25 = -1.25.
    return day >= 0 ? day + time : day - time;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
    // The product is formed in double because it far exceeds 32 bits; for calendar days it stays
    // below 2^53 and so is exact.
    return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    // The smallest day number is 1, so the smallest value is one full day of milliseconds. The
    // upper bound is the start of the day after the last.
    if (!std::isfinite(msecs) || msecs < MSecsPerDay ||
        msecs >= static_cast<double>(kMaxDayNumber + 1) * MSecsPerDay)
        RaiseInvalidTimeStamp(msecs / MSecsPerDay, 0);
    std::int64_t day = static_cast<std::int64_t>(msecs / MSecsPerDay);
    std::int64_t ms = std::llround(msecs - static_cast<double>(day) * MSecsPerDay);
    // A fractional input can round up to a full day: 172,799,999.6 splits into day 1 and
    // 86,400,000 ms, which becomes day 2 and 0 ms.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++day;
    } else if (ms < 0) {  // the division rounded up
        ms += MSecsPerDay;
        --day;
    }
    if (day < 1 || day > kMaxDayNumber) RaiseInvalidTimeStamp(static_cast<double>(day), ms);
    return TTimeStamp{static_cast<std::int32_t>(ms), static_cast<std::int32_t>(day)};
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    SplitDayNumber(DateTimeToTimeStamp(value).Date, year, month, day);
}

int YearOf(TDateTime value) {
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    return year;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    // The parts are peeled off from the smallest up: 45,296,789 ms leaves 789 ms, then 56 s, then
    // 34 min, then 12 h.
    std::int32_t ms = DateTimeToTimeStamp(value).Time;
    msec = ms % 1000;
    ms /= 1000;
    second = ms % 60;
    ms /= 60;
    minute = ms % 60;
    hour = ms / 60;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
}

// Day numbers that are multiples of 7 are Sundays and give 1. Day 693594 leaves remainder 6 and
// gives 7, a Saturday.
int DayOfWeek(TDateTime value) {
    // Day 1, 1 January of year 1, was a Monday.
    return DateTimeToTimeStamp(value).Date % 7 + 1;
}

void SetClock(TClock clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    ClockFunction() = std::move(clock);
}

// A null function is stored as an empty one, which Now takes as the sign to use SystemClock.
void ResetClock() { SetClock(nullptr); }

TDateTime Now() {
    TClock clock;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        // The clock is copied under the lock but called outside it, so a clock that itself calls
        // Now or SetClock does not deadlock, and a replacement during the call does not destroy
        // the running copy.
        clock = ClockFunction();
    }
    return clock ? clock() : SystemClock();
}

// Goes through the rounded time stamp instead of truncating, so the day matches what DecodeDate
// reports just before midnight.
TDateTime Date() {
    const TTimeStamp stamp = DateTimeToTimeStamp(Now());
    return TimeStampToDateTime(TTimeStamp{0, stamp.Date});
}

// Pairing the time with DateDelta gives day 0, so the result is the bare fraction, from 0 up to
// but not including 1. Date and Time each read the clock, so code that needs a matching pair
// should split a single Now value.
TDateTime Time() {
    const TTimeStamp stamp = DateTimeToTimeStamp(Now());
    return TimeStampToDateTime(TTimeStamp{stamp.Time, DateDelta});
}

int CurrentYear() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    return year;
}

}  // namespace platform
