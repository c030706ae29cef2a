#include "engine/datafile/values/ConvertValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/Bcd.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/ValueText.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

using platform::Currency;
using platform::TTimeStamp;

// How many bytes of a value the new field holds: a string keeps its declared size (the byte
// after it is the terminator), every other type its physical size.
std::size_t Capacity(const TFieldDef& def) noexcept {
    return def.FieldType() == FieldType::String ? def.Size() : def.PhysicalSize();
}

// The first bytes of in that fit; a dropped byte that is not zero is a loss.
TConversion CopyBytes(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                      std::size_t outSize) {
    const std::size_t n = std::min(inSize, outSize);
    std::memcpy(out, in, n);
    const bool dropped = std::any_of(in + n, in + inSize, [](std::uint8_t b) { return b != 0; });
    return dropped ? TConversion::Lossy : TConversion::Exact;
}

// text as a string or bytes value of to, cut to what the field holds.
TConversion StoreText(std::string_view text, const TFieldDef& to, std::uint8_t* out) {
    const std::size_t n = std::min(text.size(), Capacity(to));
    std::memcpy(out, text.data(), n);
    return n < text.size() ? TConversion::Lossy : TConversion::Exact;
}

// An integer as a 16-bit, 16-bit unsigned or 32-bit integer: the low bits, a loss when the
// number does not fit.
TConversion StoreInteger(std::int64_t v, std::uint8_t type, std::uint8_t* out) {
    switch (type) {
        case FieldType::SmallInt:
            WriteI16(out, static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
            return v < -32768 || v > 32767 ? TConversion::Lossy : TConversion::Exact;
        case FieldType::Word:
            WriteU16(out, static_cast<std::uint16_t>(v));
            return v < 0 || v > 65535 ? TConversion::Lossy : TConversion::Exact;
        case FieldType::Integer:
            WriteI32(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
            return v < INT32_MIN || v > INT32_MAX ? TConversion::Lossy : TConversion::Exact;
        default:
            return TConversion::None;
    }
}

// A currency amount as BCD with the new field's scale; an amount that does not fit stores 0.
TConversion StoreCurrency(Currency amount, const TFieldDef& to, std::uint8_t* out) {
    try {
        WriteI64(out, CurrencyToBCD(to.Scale(), amount));
        return TConversion::Exact;
    } catch (const platform::Exception&) {
        WriteI64(out, 0);
        return TConversion::Lossy;
    }
}

// 16-bit, 16-bit unsigned and 32-bit integers to the types the table lists for them.
TConversion FromInteger(std::int64_t v, std::uint8_t fromType, const TFieldDef& to,
                        std::uint8_t* out) {
    const std::uint8_t type = to.FieldType();
    if (type == FieldType::String) return StoreText(platform::IntToStr(v), to, out);
    if (IsIntegerType(type)) return StoreInteger(v, type, out);
    if (type == FieldType::Float) {
        WriteF64(out, static_cast<double>(v));
        return TConversion::Exact;
    }
    if (type == FieldType::BCD) return StoreCurrency(Currency(v), to, out);
    // Only the 16-bit kinds have a Boolean form; the 32-bit integer has none.
    if (type == FieldType::Boolean && fromType != FieldType::Integer) {
        WriteU16(out, v != 0 ? 1 : 0);
        return TConversion::Exact;
    }
    return TConversion::None;
}

TConversion FromString(std::string_view text, const TFieldDef& from, const TFieldDef& to,
                       const std::uint8_t* in, std::uint8_t* out) {
    using namespace platform;
    const std::uint8_t type = to.FieldType();
    // A text that does not read as the new type stores 0 and is reported.
    auto unreadable = [] { return TConversion::Lossy; };
    switch (type) {
        case FieldType::String:
            return StoreText(text, to, out);
        case FieldType::Bytes: {
            CopyBytes(in, from.PhysicalSize(), out, to.PhysicalSize());
            return text.size() > to.PhysicalSize() ? TConversion::Lossy : TConversion::Exact;
        }
        case FieldType::Date: {
            TDateTime moment = 0;
            if (!TryStrToDate(text, moment)) return unreadable();
            WriteI32(out, DateTimeToTimeStamp(moment).Date);
            return TConversion::Exact;
        }
        case FieldType::Time: {
            TDateTime moment = 0;
            if (!TryStrToTime(text, moment)) return unreadable();
            WriteI32(out, DateTimeToTimeStamp(moment).Time);
            return TConversion::Exact;
        }
        case FieldType::TimeStamp: {
            TDateTime moment = 0;
            if (!TryStrToDateTime(text, moment)) return unreadable();
            WriteF64(out, TimeStampToMSecs(DateTimeToTimeStamp(moment)));
            return TConversion::Exact;
        }
        case FieldType::Boolean: {
            const std::string upper = AnsiUpperCase(text);
            if (upper != "TRUE" && upper != "FALSE") return unreadable();
            WriteU16(out, upper == "TRUE" ? 1 : 0);
            return TConversion::Exact;
        }
        case FieldType::SmallInt:
        case FieldType::Word:
        case FieldType::Integer: {
            int v = 0;
            if (!TryStrToInt(text, v)) return unreadable();
            return StoreInteger(v, type, out);
        }
        case FieldType::Float: {
            double v = 0;
            if (!TryStrToFloat(text, v)) return unreadable();
            WriteF64(out, v);
            return TConversion::Exact;
        }
        case FieldType::BCD: {
            Currency amount;
            if (!TryStrToCurr(text, amount)) return unreadable();
            return StoreCurrency(amount, to, out);
        }
        default:
            return TConversion::None;
    }
}

TConversion FromFloat(double v, const TFieldDef& to, std::uint8_t* out) {
    const std::uint8_t type = to.FieldType();
    if (type == FieldType::String) return StoreText(platform::FloatToStr(v), to, out);
    if (IsIntegerType(type)) {
        // Truncated towards zero; a number the type cannot hold stores 0.
        const double limitLow = type == FieldType::SmallInt ? -32768.0
                                : type == FieldType::Word   ? 0.0
                                                            : -2147483648.0;
        const double limitHigh = type == FieldType::SmallInt ? 32767.0
                                 : type == FieldType::Word    ? 65535.0
                                                              : 2147483647.0;
        const double whole = std::trunc(v);
        if (!std::isfinite(whole) || whole < limitLow || whole > limitHigh) {
            StoreInteger(0, type, out);
            return TConversion::Lossy;
        }
        return StoreInteger(static_cast<std::int64_t>(whole), type, out);
    }
    if (type == FieldType::BCD) {
        Currency amount;
        try {
            amount = platform::FloatToCurr(v);
        } catch (const platform::Exception&) {
            WriteI64(out, 0);
            return TConversion::Lossy;
        }
        return StoreCurrency(amount, to, out);
    }
    return TConversion::None;
}

TConversion FromBcd(std::int64_t stored, const TFieldDef& to, std::uint8_t* out) {
    const Currency amount = BCDToCurrency(stored);  // a damaged number raises: caught outside
    const std::uint8_t type = to.FieldType();
    if (type == FieldType::String) return StoreText(platform::CurrToStr(amount), to, out);
    if (type == FieldType::Float) {
        WriteF64(out, platform::CurrToFloat(amount));
        return TConversion::Exact;
    }
    if (IsIntegerType(type)) return StoreInteger(amount.Raw() / Currency::kScale, type, out);
    if (type == FieldType::BCD) return StoreCurrency(amount, to, out);
    return TConversion::None;
}

TConversion Convert(const TFieldDef& from, const TFieldDef& to, const std::uint8_t* in,
                    std::uint8_t* out) {
    using namespace platform;
    const std::uint8_t source = from.FieldType();
    const std::uint8_t target = to.FieldType();
    const std::size_t inSize = from.PhysicalSize();

    // Raw kinds go over byte for byte; so does any value into a bytes field.
    const bool rawSource = source == FieldType::Bytes || source == FieldType::Cardinal ||
                           source == FieldType::Extended || source == FieldType::VarBytes;
    if (rawSource) return CopyBytes(in, inSize, out, Capacity(to));

    if (source == target) {
        switch (source) {
            case FieldType::String: return StoreText(StoredText(in, from.Size()), to, out);
            // The stored number carries its scale: a new scale is a new encoding.
            case FieldType::BCD: return FromBcd(ReadI64(in), to, out);
            default: std::memcpy(out, in, to.PhysicalSize()); return TConversion::Exact;
        }
    }
    if (source == FieldType::String)
        return FromString(StoredText(in, from.Size()), from, to, in, out);
    if (target == FieldType::Bytes) return CopyBytes(in, inSize, out, to.PhysicalSize());

    switch (source) {
        case FieldType::Integer: return FromInteger(ReadI32(in), source, to, out);
        case FieldType::SmallInt:
            if (target == FieldType::Word) {
                const std::int16_t v = ReadI16(in);
                WriteU16(out, static_cast<std::uint16_t>(v));
                return v < 0 ? TConversion::Lossy : TConversion::Exact;
            }
            return FromInteger(ReadI16(in), source, to, out);
        case FieldType::Word:
            if (target == FieldType::SmallInt) {
                const std::uint16_t v = ReadU16(in);
                WriteU16(out, v);
                return v > 32767 ? TConversion::Lossy : TConversion::Exact;
            }
            return FromInteger(ReadU16(in), source, to, out);
        case FieldType::Date: {
            const TTimeStamp day{0, ReadI32(in)};
            if (target == FieldType::String)
                return StoreText(DateToStr(TimeStampToDateTime(day)), to, out);
            if (target == FieldType::TimeStamp) {
                WriteF64(out, TimeStampToMSecs(day));
                return TConversion::Exact;
            }
            return TConversion::None;
        }
        case FieldType::Time: {
            // A time of day is that time on the day whose date-time value is 0.
            const TTimeStamp moment{ReadI32(in), DateDelta};
            if (target == FieldType::String)
                return StoreText(TimeToStr(TimeStampToDateTime(moment)), to, out);
            if (target == FieldType::TimeStamp) {
                WriteF64(out, TimeStampToMSecs(moment));
                return TConversion::Exact;
            }
            return TConversion::None;
        }
        case FieldType::TimeStamp: {
            const TTimeStamp moment = MSecsToTimeStamp(ReadF64(in));
            if (target == FieldType::String)
                return StoreText(DateTimeToStr(TimeStampToDateTime(moment)), to, out);
            if (target == FieldType::Date) {
                WriteI32(out, moment.Date);
                return TConversion::Exact;
            }
            if (target == FieldType::Time) {
                WriteI32(out, moment.Time);
                return TConversion::Exact;
            }
            return TConversion::None;
        }
        case FieldType::Boolean: {
            const bool v = ReadU16(in) != 0;
            if (target == FieldType::String) return StoreText(BooleanToText(v), to, out);
            if (IsIntegerType(target)) return StoreInteger(v ? 1 : 0, target, out);
            if (target == FieldType::BCD) return StoreCurrency(Currency(v ? 1 : 0), to, out);
            return TConversion::None;
        }
        case FieldType::Float: return FromFloat(ReadF64(in), to, out);
        case FieldType::BCD: return FromBcd(ReadI64(in), to, out);
        default: return TConversion::None;
    }
}

}  // namespace

TConversion ConvertFieldValue(const TFieldDef& from, const TFieldDef& to, std::uint8_t* value) {
    std::uint8_t in[kMaxFieldValueSize];
    std::memcpy(in, value, sizeof in);
    std::fill_n(value, kMaxFieldValueSize, std::uint8_t{0});
    // A blob field holds a block offset, never a value: copying bytes into or out of one would
    // point the new record at blocks it does not own.
    if (from.FieldType() == FieldType::Blob || to.FieldType() == FieldType::Blob)
        return TConversion::None;
    TConversion result;
    try {
        result = Convert(from, to, in, value);
    } catch (const platform::Exception&) {
        // The old value is no value of its type (a damaged date or number): nothing to carry.
        result = TConversion::Lossy;
        std::fill_n(value, kMaxFieldValueSize, std::uint8_t{0});
    }
    if (result == TConversion::None) std::fill_n(value, kMaxFieldValueSize, std::uint8_t{0});
    return result;
}

}  // namespace engine
