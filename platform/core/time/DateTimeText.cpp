// Date and time texts: FormatDateTime with the class library's pattern letters and the date and
// time readers that follow the regional settings.

#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <cstdio>

namespace platform {

namespace {

// Nested formats (c, ddddd, t, ...) may name each other; deeper levels are ignored so that a
// format naming itself cannot recurse without end.
constexpr int kMaxFormatDepth = 3;

// Used on format letters, which are ASCII, while StartsWithNoCase folds with AnsiUpperChar because
// it also compares regional texts such as TimeAMString.
char AsciiUpper(char c) { return static_cast<char>(AsciiUpperChar(static_cast<unsigned char>(c))); }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when text at pos starts with word, ignoring the case of letters.
bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    // An empty word counts as no match, so a caller cannot "find" a word without consuming text.
    // Checking pos before the subtraction keeps the unsigned difference from wrapping round.
    if (word.empty() || pos > text.size() || text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (AnsiUpperChar(static_cast<unsigned char>(text[pos + i])) !=
            AnsiUpperChar(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// Pads with zeros on the left up to digits and never cuts: 7 with 2 digits gives "07", 12 with 1
// digit gives "12". The buffer holds any 32-bit int at the widths used here, which go up to 4.
void AppendNumber(std::string& out, int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    out += text;
}

// Expands one format for one value. Append walks the format and adds to out_, calling itself for
// the formats stored in the settings, so nested output lands in the same string in reading order.
class TDateTimeWriter {
public:
    TDateTimeWriter(const TFormatSettings& settings, TDateTime value)
        : settings_(settings), value_(value) {}

    void Append(std::string_view format, int depth);
    std::string& Result() { return out_; }

private:
    void Decode();
    // The hour runs on a 12-hour clock when an AM/PM letter follows before the next hour.
    static bool UsesTwelveHourClock(std::string_view format, std::size_t from);

    // Held by reference, so the settings must outlive the writer. FormatDateTime meets this by
    // keeping the writer local to the call.
    const TFormatSettings& settings_;
    TDateTime value_;
    std::string out_;
    // Set once the fields below hold the parts of value_. Each case of Append that reads them must
    // call Decode first.
    bool decoded_ = false;
    // Needed beside the split fields for two things: its day number gives the weekday, and its
    // Time tells whether the "c" format prints a time at all.
    TTimeStamp stamp_{};
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

// Splits the value on first use and keeps the parts, so nested formats share one decoding and a
// format of plain literals does none.
void TDateTimeWriter::Decode() {
    if (decoded_) return;
    stamp_ = DateTimeToTimeStamp(value_);
    DecodeDateTime(value_, year_, month_, day_, hour_, minute_, second_, msec_);
    decoded_ = true;
}

bool TDateTimeWriter::UsesTwelveHourClock(std::string_view format, std::size_t from) {
    bool quoted = false;
    for (std::size_t i = from; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '\'' || c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == 'a' || c == 'A')) {
            // The first unquoted "a" settles the matter: if it does not begin one of the three
            // markers, the hour stays on the 24-hour clock even if a marker comes later.
            return StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
                   StartsWithNoCase(format, i, "ampm");
        } else if (!quoted && (c == 'h' || c == 'H')) {
            // A later hour field ends the search, so in "h h am/pm" the first hour is written on
            // the 24-hour clock and the second on the 12-hour one.
            return false;
        }
    }
    return false;
}

void TDateTimeWriter::Append(std::string_view format, int depth) {
    // The caller starts at depth 0, so levels 0, 1 and 2 write text and a format nested at level 3
    // adds nothing.
    if (depth >= kMaxFormatDepth) return;
    // Upper-case letter of the latest field, kept across separators and quoted text so that the M
    // in "h:mm" still sees the H. It is local to the call, so a nested format starts afresh.
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        char token = AsciiUpper(c);
        if (IsAsciiLetter(c)) {
            // Just the token changes, not c, so runLength still counts the letter M. As lastToken
            // then becomes N, a second M run in "h:mm mm" is the month again.
            if (token == 'M' && lastToken == 'H') token = 'N';  // "h:mm" means minutes
            lastToken = token;
        }
        // From here on i is one past the current character. runLength, the quote case and the
        // "start" of the A case rely on that.
        ++i;
        // The length of a run of one letter, counted without regard to case.
        auto runLength = [&]() {
            int count = 1;
            while (i < format.size() && AsciiUpper(format[i]) == AsciiUpper(c)) {
                ++i;
                ++count;
            }
            return count;
        };
        switch (token) {
        case 'Y': {
            const int count = runLength();
            Decode();
            // For 2024, "y" and "yy" both give "24", while three or more letters give "2024".
            if (count <= 2) AppendNumber(out_, year_ % 100, 2);
            else AppendNumber(out_, year_, 4);
            break;
        }
        case 'M': {
            const int count = runLength();
            Decode();
            // The run length doubles as the padding width: March is "3" for "m" and "03" for "mm".
            // Names come from arrays that start at 0, hence month_ - 1.
            if (count <= 2) AppendNumber(out_, month_, count);
            else if (count == 3) out_ += settings_.ShortMonthNames[month_ - 1];
            else out_ += settings_.LongMonthNames[month_ - 1];
            break;
        }
        case 'D': {
            const int count = runLength();
            Decode();
            // Indexes the day name arrays, which the regional settings fill from Sunday onwards.
            // Changing either side alone would shift all day names.
            const int weekday = stamp_.Date % 7;  // 0 = Sunday
            switch (count) {
            case 1:
            case 2: AppendNumber(out_, day_, count); break;
            case 3: out_ += settings_.ShortDayNames[weekday]; break;
            case 4: out_ += settings_.LongDayNames[weekday]; break;
            // Five letters stand for the whole short date format and six or more for the long one.
            // They are expanded one level deeper, so the depth limit applies.
            case 5: Append(settings_.ShortDateFormat, depth + 1); break;
            default: Append(settings_.LongDateFormat, depth + 1); break;
            }
            break;
        }
        case 'H': {
            const int count = runLength();
            Decode();
            int hour = hour_;
            // The scan starts after this hour's own letters, since runLength has moved i past
            // them; otherwise they would end it at once. With a marker, 15 becomes 3, and both 0
            // and 12 become 12.
            if (UsesTwelveHourClock(format, i)) {
                hour %= 12;
                if (hour == 0) hour = 12;
            }
            AppendNumber(out_, hour, count >= 2 ? 2 : 1);
            break;
        }
        case 'N': {
            const int count = runLength();
            Decode();
            AppendNumber(out_, minute_, count >= 2 ? 2 : 1);
            break;
        }
        case 'S': {
            const int count = runLength();
            Decode();
            AppendNumber(out_, second_, count >= 2 ? 2 : 1);
            break;
        }
        case 'Z': {
            const int count = runLength();
            Decode();
            // Two or more letters pad to three digits, so 7 ms is "007"; a single "z" gives "7".
            AppendNumber(out_, msec_, count >= 2 ? 3 : 1);
            break;
        }
        case 'T': {
            const int count = runLength();
            Append(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, depth + 1);
            break;
        }
        case 'C': {
            // Called for its side effect on i: a run such as "ccc" is consumed as one field and
            // writes the date once.
            runLength();
            Decode();
            Append(settings_.ShortDateFormat, depth + 1);
            // A value at exactly midnight is written as a date alone, without a blank or time
            // after it.
            if (stamp_.Time != 0) {
                out_ += ' ';
                Append(settings_.LongTimeFormat, depth + 1);
            }
            break;
        }
        case 'A': {
            const std::size_t start = i - 1;
            if (StartsWithNoCase(format, start, "am/pm")) {
                Decode();
                // The marker is copied from the format itself, so its case is kept: at 15:00
                // "AM/PM" gives "PM" and "am/pm" gives "pm". The offset 3 skips "am/".
                out_ += format.substr(hour_ >= 12 ? start + 3 : start, 2);
                i = start + 5;
            } else if (StartsWithNoCase(format, start, "a/p")) {
                Decode();
                out_ += format[hour_ >= 12 ? start + 2 : start];
                i = start + 3;
            } else if (StartsWithNoCase(format, start, "ampm")) {
                Decode();
                // Unlike the two forms above, this one writes the regional texts, whatever the
                // case of the marker.
                out_ += hour_ >= 12 ? settings_.TimePMString : settings_.TimeAMString;
                i = start + 4;
            } else {
                // An "a" that starts no marker is literal. One character is consumed, so the
                // letters after it are still read as fields.
                out_ += c;
            }
            break;
        }
        case '/':
            // The slash is a placeholder for the regional separator, and '\0' means that nothing
            // is written. Other punctuation, such as the dashes of "d-M-yyyy", is copied as it
            // stands.
            if (settings_.DateSeparator != '\0') out_ += settings_.DateSeparator;
            break;
        case ':':
            if (settings_.TimeSeparator != '\0') out_ += settings_.TimeSeparator;
            break;
        case '\'':
        case '"': {
            // Searches for the same kind of quote that opened the text, so "o'clock" in double
            // quotes keeps its apostrophe. Without a closing quote the rest of the format is
            // literal.
            const std::size_t end = format.find(c, i);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            out_ += format.substr(i, stop - i);
            i = end == std::string_view::npos ? format.size() : end + 1;
            break;
        }
        default:
            out_ += c;
            break;
        }
    }
}

// ---- reading ----

enum class TDateOrder { MDY, DMY, YMD };

// The order of day, month and year is that of their first letters in the short date format.
TDateOrder DateOrderOf(std::string_view shortDateFormat) {
    // Quoted text is skipped, as its letters are not fields; a leading 'de' would otherwise read
    // as day first. A format with no field letter falls back to month first.
    bool quoted = false;
    char quote = 0;
    for (char c : shortDateFormat) {
        if (quoted) {
            if (c == quote) quoted = false;
            continue;
        }
        if (c == '\'' || c == '"') {
            quoted = true;
            quote = c;
            continue;
        }
        switch (AsciiUpper(c)) {
        case 'D': return TDateOrder::DMY;
        case 'Y': return TDateOrder::YMD;
        case 'M': return TDateOrder::MDY;
        default: break;
        }
    }
    return TDateOrder::MDY;
}

// A cursor over the text being read. The readers move it forward even when they fail, so a caller
// that wants to try another reading must call Restart.
class TScanner {
public:
    explicit TScanner(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    // An unsigned decimal number after optional blanks; digits tells how many were written.
    bool Number(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            // Nine digits reach at most 999999999, which fits a 32-bit int, so the multiplication
            // below cannot overflow. Leading zeros count as digits too.
            if (digits == 9) return false;  // no field holds that many digits
            value = value * 10 + (text_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        return digits > 0;
    }
    // The character c after optional blanks. A blank separator is any run of blanks.
    bool Char(char c) {
        const std::size_t start = pos_;
        SkipBlanks();
        // For a blank separator SkipBlanks has already consumed the match, so it is enough that
        // the position moved. A '\0' separator matches nothing.
        if (c == ' ' || c == '\t') return pos_ > start;
        if (c != '\0' && pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // The word after optional blanks, ignoring the case of letters.
    bool Word(std::string_view word) {
        SkipBlanks();
        if (!StartsWithNoCase(text_, pos_, word)) return false;
        pos_ += word.size();
        return true;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }
    void Restart() { pos_ = 0; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A year written with one or two digits falls in the window of 100 years that starts the
// settings' number of years before this year.
int ExpandTwoDigitYear(int year, const TFormatSettings& settings) {
    // With 2024 as this year and a setting of 50, the window starts at 1974: 74 gives 1974, while
    // 73 first gives 1973, lies before the window and becomes 2073.
    const int first = CurrentYear() - settings.TwoDigitYearWindowBefore;
    int result = first - first % 100 + year;
    if (result < first) result += 100;
    return result;
}

bool ScanDate(TScanner& scanner, TDateTime& result, const TFormatSettings& settings) {
    const char separator = settings.DateSeparator;
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    // Two numbers are the least a date needs. Their meaning stays open until the order and the
    // presence of a third number are known.
    if (!scanner.Number(n1, l1) || !scanner.Char(separator) || !scanner.Number(n2, l2))
        return false;
    const TDateOrder order = DateOrderOf(settings.ShortDateFormat);
    // yearDigits starts at 4 so that the current year, used when no year is written, is not taken
    // for a two-digit one.
    int year = 0, month = 0, day = 0, yearDigits = 4;
    if (scanner.Char(separator)) {
        if (!scanner.Number(n3, l3)) return false;
        switch (order) {
        case TDateOrder::MDY: year = n3, yearDigits = l3, month = n1, day = n2; break;
        case TDateOrder::DMY: year = n3, yearDigits = l3, day = n1, month = n2; break;
        case TDateOrder::YMD: year = n1, yearDigits = l1, month = n2, day = n3; break;
        }
    } else {
        year = CurrentYear();
        // Without a year, the year-first order reads the same as month first: "3-4" is 4 March.
        if (order == TDateOrder::DMY) day = n1, month = n2;
        else month = n1, day = n2;
    }
    // Decided by the digits written, not the value: "24" is expanded, "0024" stays the year 24.
    if (yearDigits <= 2) year = ExpandTwoDigitYear(year, settings);
    return TryEncodeDate(year, month, day, result);
}

// 0 for AM, 12 for PM, -1 when neither text follows.
int ScanAmPm(TScanner& scanner, const TFormatSettings& settings) {
    // The regional text is tried first, then plain "AM", so English markers are accepted under any
    // settings. An empty regional text is passed over.
    if ((!settings.TimeAMString.empty() && scanner.Word(settings.TimeAMString)) || scanner.Word("AM"))
        return 0;
    if ((!settings.TimePMString.empty() && scanner.Word(settings.TimePMString)) || scanner.Word("PM"))
        return 12;
    return -1;
}

bool ScanTime(TScanner& scanner, TDateTime& result, const TFormatSettings& settings) {
    // The marker may stand before or after the time. If it is found here, a second one is left
    // unread and fails the callers' AtEnd check.
    int baseHour = ScanAmPm(scanner, settings);
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    if (!scanner.Number(hour, digits)) return false;
    // Minutes and seconds are optional, so "8" is 8:00 and "8 PM" is 20:00. A separator that is
    // present must be followed by a number.
    if (scanner.Char(settings.TimeSeparator)) {
        if (!scanner.Number(minute, digits)) return false;
        if (scanner.Char(settings.TimeSeparator)) {
            if (!scanner.Number(second, digits)) return false;
            if (scanner.Char(settings.DecimalSeparator)) {
                // A fraction of the second: ".5" is 500 ms, ".250" is 250 ms.
                int fraction = 0;
                if (!scanner.Number(fraction, digits) || digits > 3) return false;
                // Scales by the digits written, leading zeros included: "5" goes through 50 to
                // 500, and "05" has two digits and becomes 50.
                for (; digits < 3; ++digits) fraction *= 10;
                msec = fraction;
            }
        }
    }
    if (baseHour < 0) baseHour = ScanAmPm(scanner, settings);
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12. Twelve counts as 0 before the base is added, so
        // 12 AM is 0 and 12 PM is 12.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    return TryEncodeTime(hour, minute, second, msec, result);
}

[[noreturn]] void RaiseNotValid(std::string_view text, const char* what) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
    TDateTimeWriter writer(settings, value);
    writer.Append(format.empty() ? std::string_view("c") : format, 0);
    // Result returns a reference, so the move is what avoids a copy; the writer is not used
    // afterwards.
    return std::move(writer.Result());
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}
std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}
std::string TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings()); }

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    // The "c" format leaves out the time at midnight, and TryStrToDateTime in turn reads a date
    // without a time as midnight.
    return FormatDateTime("c", value, settings);
}
std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
    TScanner scanner(text);
    TDateTime date = 0;
    // AtEnd rejects trailing text, though blanks may follow. The result is assigned after all
    // checks, so a failed call leaves the caller's variable as it was.
    if (!ScanDate(scanner, date, settings) || !scanner.AtEnd()) return false;
    result = date;
    return true;
}
bool TryStrToDate(std::string_view text, TDateTime& result) {
    return TryStrToDate(text, result, FormatSettings());
}
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
    TDateTime result = 0;
    if (!TryStrToDate(text, result, settings)) RaiseNotValid(text, "date");
    return result;
}
TDateTime StrToDate(std::string_view text) { return StrToDate(text, FormatSettings()); }
TDateTime StrToDateDef(std::string_view text, TDateTime fallback) {
    TDateTime result = 0;
    return TryStrToDate(text, result) ? result : fallback;
}

bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
    TScanner scanner(text);
    TDateTime time = 0;
    if (!ScanTime(scanner, time, settings) || !scanner.AtEnd()) return false;
    result = time;
    return true;
}
bool TryStrToTime(std::string_view text, TDateTime& result) {
    return TryStrToTime(text, result, FormatSettings());
}
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings) {
    TDateTime result = 0;
    if (!TryStrToTime(text, result, settings)) RaiseNotValid(text, "time");
    return result;
}
TDateTime StrToTime(std::string_view text) { return StrToTime(text, FormatSettings()); }
TDateTime StrToTimeDef(std::string_view text, TDateTime fallback) {
    TDateTime result = 0;
    return TryStrToTime(text, result) ? result : fallback;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
    TScanner scanner(text);
    TDateTime date = 0, time = 0;
    if (ScanDate(scanner, date, settings)) {
        // Once a date has been read, whatever follows must be a complete time; there is no second
        // attempt to read the text as a time alone.
        if (!scanner.AtEnd() && (!ScanTime(scanner, time, settings) || !scanner.AtEnd()))
            return false;
        // For days before the zero date the time is added to the magnitude: day -2 at 06:00 is
        // -2.25, not -1.75.
        result = date >= 0 ? date + time : date - time;
        return true;
    }
    // The failed date attempt has consumed characters: for "12:30" with "/" as date separator, the
    // 12 is already gone. Reading starts over, now as a time with no date.
    scanner.Restart();
    if (!ScanTime(scanner, time, settings) || !scanner.AtEnd()) return false;
    result = time;
    return true;
}
bool TryStrToDateTime(std::string_view text, TDateTime& result) {
    return TryStrToDateTime(text, result, FormatSettings());
}
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
    TDateTime result = 0;
    if (!TryStrToDateTime(text, result, settings)) RaiseNotValid(text, "date and time");
    return result;
}
TDateTime StrToDateTime(std::string_view text) { return StrToDateTime(text, FormatSettings()); }
TDateTime StrToDateTimeDef(std::string_view text, TDateTime fallback) {
    TDateTime result = 0;
    return TryStrToDateTime(text, result) ? result : fallback;
}

}  // namespace platform
