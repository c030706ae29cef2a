/*
 * Moves single values between a record buffer and a caller's buffer, and turns default and limit
 * texts into stored bytes. Apart from the auto-increment value, which sits at a fixed place
 * without a flag, a field is one null-flag byte followed directly by its value. A new record is
 * cleared, then each default text is encoded and written through the same routine callers use, so
 * it gets the same trimming and null rules. Validation runs the other way: it reads the value out,
 * encodes the limit text for the same field and compares the two in stored form, strings excepted,
 * which are compared as text.
 */
#include "engine/datafile/values/FieldValue.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/base/Bcd.h"
#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/ValueText.h"
#include "engine/datafile/values/FilterText.h"
#include "engine/files/TableFileLinks.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

// Upper-cases the text only, so the keyword must be passed in capitals: "now" matches "NOW".
bool IsKeyword(std::string_view text, std::string_view keyword) {
    return platform::AnsiUpperCase(text) == keyword;
}

std::int32_t DayNumberOf(platform::TDateTime value) {
    return platform::DateTimeToTimeStamp(value).Date;
}
std::int32_t MillisecondsOf(platform::TDateTime value) {
    return platform::DateTimeToTimeStamp(value).Time;
}
// Joins day and time of day into one count of milliseconds, so that time stamps can be ordered by
// comparing two doubles.
double TimeStampMSecsOf(platform::TDateTime value) {
    return platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(value));
}

// Failure comes out in two ways: false from the 16-bit range checks, an exception from the text
// readers. EncodeValueText turns both into false.
bool EncodeValueTextOrThrow(const TFieldDef& def, std::string_view text, std::uint8_t* value) {
    using namespace platform;
    // Clears kMaxFieldValueSize bytes whatever the field's size, so the buffer must be that large
    // even for a 2-byte type.
    std::fill_n(value, kMaxFieldValueSize, std::uint8_t{0});
    switch (def.FieldType()) {
        case FieldType::String: {
            // A longer text is cut without failing: with a declared size of 5, "ABCDEFG" is kept
            // as "ABCDE". No terminator is written here; the zero fill above supplies it.
            const std::size_t n = std::min<std::size_t>(text.size(), def.Size());
            std::memcpy(value, text.data(), n);
            return true;
        }
        case FieldType::Date:
            WriteI32(value, DayNumberOf(IsKeyword(text, "DATE") ? Date() : StrToDate(text)));
            return true;
        case FieldType::Time:
            WriteI32(value, MillisecondsOf(IsKeyword(text, "TIME") ? Time() : StrToTime(text)));
            return true;
        case FieldType::TimeStamp: {
            TDateTime moment;
            // Keywords are tried before the text is parsed. "DATE" gives today at midnight, "TIME"
            // the current time on the day whose date-time value is 0.
            if (IsKeyword(text, "NOW")) moment = Now();
            else if (IsKeyword(text, "DATE")) moment = Date();
            else if (IsKeyword(text, "TIME")) moment = Time();
            else moment = StrToDateTime(text);
            WriteF64(value, TimeStampMSecsOf(moment));
            return true;
        }
        case FieldType::Boolean:
            WriteU16(value, StrToBoolean(text) ? 1 : 0);
            return true;
        case FieldType::SmallInt:
            // The cast below keeps just the low 16 bits and would turn 40000 into -25536, so the
            // text has to pass its check first.
            if (!IsValidSmallIntText(text)) return false;
            WriteI16(value, static_cast<std::int16_t>(StrToInt(text)));
            return true;
        case FieldType::Word:
            if (!IsValidWordText(text)) return false;
            WriteU16(value, static_cast<std::uint16_t>(StrToInt(text)));
            return true;
        case FieldType::Integer:
            WriteI32(value, StrToInt(text));
            return true;
        case FieldType::Float:
            WriteF64(value, StrToFloat(text));
            return true;
        case FieldType::BCD:
            WriteI64(value, CurrencyToBCD(def.Scale(), StrToCurr(text)));
            return true;
        // Success with the zero bytes from the fill above; the text itself is not looked at.
        default:
            return true;
    }
}

[[noreturn]] void RaiseFieldError(std::uint16_t code, const TFieldDef& def,
                                  const TFieldValueContext& context) {
    RaiseEngineError(code, std::string(context.FileName), def.Name());
}

// The value of text for def, or 0x2716 naming the field.
void EncodeStoredText(const TFieldDef& def, std::string_view text, std::uint8_t* value,
                      const TFieldValueContext& context) {
    if (!EncodeValueText(def, text, value)) RaiseFieldError(kErrInvalidValidityCheck, def, context);
}

// Compares a stored value with a limit text: below 0 when the value is smaller. Nothing for
// types without minimum and maximum.
std::optional<int> CompareWithLimit(const TFieldDef& def, const std::uint8_t* value,
                                    std::string_view limitText,
                                    const TFieldValueContext& context) {
    // Compares instead of subtracting: a difference of two 32-bit integers can overflow, and 0.4
    // between two doubles would shrink to 0 as an int.
    auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    std::uint8_t limit[kMaxFieldValueSize];
    switch (def.FieldType()) {
        case FieldType::String:
            // The limit text is compared whole, not cut to the field's size.
            return CompareFilterText(static_cast<std::uint8_t>(context.LocaleLanguage & 0xFF),
                                     static_cast<std::uint8_t>(context.LocaleSort & 0xFF),
                                     StoredText(value, def.PhysicalSize()), limitText, false, 0);
        case FieldType::SmallInt:
            EncodeStoredText(def, limitText, limit, context);
            return sign(ReadI16(value), ReadI16(limit));
        // Dates and times are stored as 32-bit integers and share this path. A limit of "DATE" or
        // "TIME" is encoded anew at each check, so it moves with the clock.
        case FieldType::Integer:
        case FieldType::Date:
        case FieldType::Time:
            EncodeStoredText(def, limitText, limit, context);
            return sign(ReadI32(value), ReadI32(limit));
        case FieldType::Word:
            EncodeStoredText(def, limitText, limit, context);
            return sign(ReadU16(value), ReadU16(limit));
        case FieldType::Float:
        case FieldType::TimeStamp:
            EncodeStoredText(def, limitText, limit, context);
            return sign(ReadF64(value), ReadF64(limit));
        case FieldType::BCD:
            EncodeStoredText(def, limitText, limit, context);
            return sign(ReadI64(value), ReadI64(limit));
        // The caller takes an empty result as passed, so limit texts on these types have no
        // effect.
        default:
            return std::nullopt;
    }
}

}  // namespace

bool IsValidValueText(std::uint8_t fieldType, std::string_view text) {
    // Empty means no default or limit: InitRecordValues and ValidateRecordValues skip such texts
    // before encoding them.
    if (text.empty()) return true;
    switch (fieldType) {
        case FieldType::Boolean: return IsValidBooleanText(text);
        case FieldType::SmallInt: return IsValidSmallIntText(text);
        case FieldType::Word: return IsValidWordText(text);
        case FieldType::Integer: return IsValidIntegerText(text);
        case FieldType::Float: return IsValidFloatText(text);
        case FieldType::BCD: return IsValidCurrencyText(text);
        case FieldType::Date: return IsKeyword(text, "DATE") || IsValidDateText(text);
        case FieldType::Time: return IsKeyword(text, "TIME") || IsValidTimeText(text);
        case FieldType::TimeStamp:
            return IsKeyword(text, "NOW") || IsKeyword(text, "DATE") || IsKeyword(text, "TIME") ||
                   IsValidDateText(text) || IsValidDateTimeText(text) || IsValidTimeText(text);
        default: return true;
    }
}

// After false the buffer holds zero bytes, because each number is written only once its text has
// been read. Exceptions other than the platform's still pass through.
bool EncodeValueText(const TFieldDef& def, std::string_view text, std::uint8_t* value) {
    try {
        return EncodeValueTextOrThrow(def, text, value);
    } catch (const platform::Exception&) {
        return false;
    }
}

bool GetFieldValue(const TFieldDef& def, const std::uint8_t* record, void* dest,
                   const TFieldValueContext& context) {
    const std::size_t size = def.PhysicalSize();
    const std::uint8_t* value;
    bool isNull;
    if (def.IsAutoIncrement()) {
        value = record + kAutoIncrementOffset;
        isNull = false;
    } else {
        const std::uint8_t* flag = record + def.Offset();
        value = flag + 1;
        isNull = *flag == 0;
        if (def.FieldType() == FieldType::Blob) {
            // For a negative number the buffer's present size overrides the flag byte, as the
            // buffer may have been filled or emptied since the field was written.
            const std::int32_t stored = ReadI32(value);
            if (stored < 0)
                isNull = context.Blobs == nullptr || context.Blobs->BlobBufferSize(stored) == 0;
        }
    }
    // The bytes are copied even when the field is null, so callers must go by the result. dest
    // must not overlap the field, since it is cleared before the copy.
    if (dest != nullptr) {
        auto* out = static_cast<std::uint8_t*>(dest);
        std::fill_n(out, size, std::uint8_t{0});
        std::memcpy(out, value, size);
    }
    return isNull;
}

void PutFieldValue(const TFieldDef& def, std::uint8_t* record, const void* source,
                   const TFieldValueContext& context) {
    const std::size_t size = def.PhysicalSize();
    if (def.IsAutoIncrement()) {
        // Copies four bytes; a null source leaves the record as it was.
        if (source != nullptr) std::memcpy(record + kAutoIncrementOffset, source, 4);
        return;
    }
    std::uint8_t* flag = record + def.Offset();
    std::uint8_t* value = flag + 1;
    if (source == nullptr) {
        *flag = 0;
        // Clearing the flag alone is not enough for a blob: GetFieldValue would still find a
        // negative handle here and could report a value.
        std::fill_n(value, size, std::uint8_t{0});
        return;
    }
    // A value is copied before it is looked at, which lets source overlap the field. Nothing
    // below reads past the bytes copied (a string its declared size at most), so they need no
    // clearing first: every field of every record written comes here.
    std::uint8_t work[kMaxFieldValueSize];
    const std::size_t copied = std::min(size, sizeof work);
    switch (def.FieldType()) {
        case FieldType::String: {
            std::memcpy(work, source, copied);
            // With a declared size of 10, "AB  " gives length 2, a set flag and a zero at
            // value[2]. A text of blanks gives length 0, so the flag is 0 and the zero lands at
            // value[0].
            std::size_t length = StoredText(work, std::min<std::size_t>(def.Size(), copied)).size();
            while (length > 0 && work[length - 1] == ' ') --length;
            *flag = length > 0 ? 1 : 0;
            std::memcpy(value, work, length);
            value[length] = 0;  // later bytes keep what was there
            return;
        }
        case FieldType::Blob: {
            // The number is read and judged before the move, which may overwrite source when the
            // two overlap. Zero means no blob.
            const std::int32_t stored = ReadI32(static_cast<const std::uint8_t*>(source));
            const bool present =
                stored > 0 || (stored < 0 && context.Blobs != nullptr &&
                               context.Blobs->BlobBufferSize(stored) != 0);
            std::memmove(value, source, size);
            *flag = present ? 1 : 0;
            return;
        }
        case FieldType::Boolean:
            std::memcpy(work, source, copied);
            if (ReadU16(work) > 1) WriteU16(work, 1);
            *flag = 1;
            std::memcpy(value, work, size);
            return;
        // The flag is set after the move because an overlapping source may include the flag byte.
        default:
            // Every other type is stored as it stands.
            std::memmove(value, source, size);
            *flag = 1;
            return;
    }
}

void InitRecordValues(std::span<const TFieldDef> fields, std::uint8_t* record,
                      std::size_t recordSize, const TFieldValueContext& context) {
    // Zero flags make every flagged field null, so the loop has to touch just those with a
    // default.
    std::fill_n(record, recordSize, std::uint8_t{0});
    for (const TFieldDef& def : fields) {
        if (def.NotStored()) continue;
        const std::string text = def.DefaultValue();
        if (text.empty() || def.FieldType() == FieldType::Blob) continue;
        std::uint8_t value[kMaxFieldValueSize];
        EncodeStoredText(def, text, value, context);
        // Writing through PutFieldValue means a default of blanks alone leaves a string field
        // null.
        PutFieldValue(def, record, value, context);
    }
}

// The first failing check raises, so with several bad fields the error names the earliest in the
// order of fields.
void ValidateRecordValues(std::span<const TFieldDef> fields, const std::uint8_t* record,
                          const TFieldValueContext& context) {
    for (const TFieldDef& def : fields) {
        if (def.NotStored()) continue;
        if (!def.HasLimits()) {
            // Only whether it holds a value, when it must (nothing of the value is copied).
            if (def.Required() && GetFieldValue(def, record, nullptr, context))
                RaiseFieldError(kErrRequiredValue, def, context);
            continue;
        }
        std::uint8_t value[kMaxFieldValueSize];
        const bool isNull = GetFieldValue(def, record, value, context);
        // A null field may still hold old bytes, such as the tail of a former string, so they are
        // cleared before any comparison.
        if (isNull) std::fill_n(value, sizeof value, std::uint8_t{0});
        // Comes before the limits, so that a missing value is reported as missing and not as below
        // the minimum.
        if (def.Required() && isNull) RaiseFieldError(kErrRequiredValue, def, context);
        const std::string minimum = def.MinValue();
        if (!minimum.empty()) {
            // Limits are inclusive: with a minimum of 10, the value 10 gives 0 and passes, while 9
            // gives -1 and raises.
            const auto order = CompareWithLimit(def, value, minimum, context);
            if (order && *order < 0) RaiseFieldError(kErrMinimumValue, def, context);
        }
        const std::string maximum = def.MaxValue();
        if (!maximum.empty()) {
            // Null counts as zero here too, so a null number fails a maximum of -1 even where the
            // field is not required.
            const auto order = CompareWithLimit(def, value, maximum, context);
            if (order && *order > 0) RaiseFieldError(kErrMaximumValue, def, context);
        }
    }
}

}  // namespace engine
