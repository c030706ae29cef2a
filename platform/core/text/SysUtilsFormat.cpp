// Format: the class library's printf-like formatter over a list of typed arguments.

#include "platform/core/text/SysUtils.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"

#include <vector>

namespace platform {
namespace {

// Expands a format text in one left-to-right pass: literal runs are copied, "%%" becomes a percent
// sign, and each other specifier is parsed and replaced by the text of one argument. Specifier
// reads the parts in order and hands type, precision and argument to Convert, then pads the
// result. Parsing and argument fetching share the cursor next_, which a "*" and an index also
// move, so the reading order decides which argument each part gets. A bad specifier or a missing
// argument ends the run with EConvertError, and no partial text is returned. The object keeps only
// views of the format and the arguments, so it must not outlive the call that supplied them.
class TFormatter {
public:
    TFormatter(std::string_view format, std::initializer_list<TFormatArg> args)
        : format_(format), args_(args) {}

    std::string Run() {
        std::string out;
        std::size_t i = 0;
        while (i < format_.size()) {
            const std::size_t percent = format_.find('%', i);
            if (percent == std::string_view::npos) {
                out.append(format_.substr(i));
                break;
            }
            out.append(format_.substr(i, percent - i));
            i = percent + 1;
            if (i < format_.size() && format_[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Specifier takes i by reference and leaves it behind the type letter, where the
            // search for the next percent sign resumes.
            out += Specifier(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + std::string(format_) + "' invalid or incompatible with argument");
    }

    // The cursor is checked here and not where an index sets it, so "%7:d" with two arguments
    // fails only when the value is fetched. After an index the cursor runs on from there: in "%1:s
    // %s" the second specifier takes argument 2.
    const TFormatArg& NextArg() {
        if (next_ >= args_.size())
            throw EConvertError("No argument for format '" + std::string(format_) + "'");
        return args_.begin()[next_++];
    }

    bool AtDigit(std::size_t i) const { return i < format_.size() && format_[i] >= '0' && format_[i] <= '9'; }

    // A number or "*" (taken from the arguments) at i; false when neither is there.
    bool Number(std::size_t& i, int& value) {
        if (i < format_.size() && format_[i] == '*') {
            ++i;
            const TFormatArg& arg = NextArg();
            // A "*" uses up an argument of its own, which must be an integer of either size. It
            // comes before the value, so "%*d" takes the width first and the number second.
            if (arg.Kind() != TFormatArg::TKind::Integer && arg.Kind() != TFormatArg::TKind::Int64) Invalid();
            const std::int64_t v = arg.AsInt64();
            // Clamping in 64 bits before the cast keeps a huge argument from wrapping, and makes
            // the later negation of a negative width safe from overflow.
            value = v < -kLimit ? -kLimit : (v > kLimit ? kLimit : static_cast<int>(v));
            return true;
        }
        if (!AtDigit(i)) return false;
        value = 0;
        while (AtDigit(i)) {
            // Once the value reaches kLimit, further digits are skipped but still consumed. The
            // largest result is therefore 999999 (from 99999 and one more digit), well inside an
            // int.
            if (value < kLimit) value = value * 10 + (format_[i] - '0');
            ++i;
        }
        return true;
    }

    // Formats the specifier that starts after "%" at i: [index ":"] ["-"] [width] ["." precision]
    // type; moves i past it.
    std::string Specifier(std::size_t& i) {
        bool left = false;
        bool haveWidth = false;
        int width = 0;
        int precision = -1;
        int first = 0;
        // A leading number is ambiguous until the next character is seen: in "%2:d" it is an
        // argument index, in "%2d" the width. After an index, or with no leading number, a "-" and
        // a width may still follow.
        if (Number(i, first)) {
            if (i < format_.size() && format_[i] == ':') {
                ++i;
                if (first < 0) Invalid();
                next_ = static_cast<std::size_t>(first);
            } else {
                haveWidth = true;
                width = first;
            }
        }
        if (!haveWidth) {
            if (i < format_.size() && format_[i] == '-') {
                left = true;
                ++i;
            }
            Number(i, width);
        }
        if (width < 0) {  // a negative width from "*" pads on the right
            left = true;
            width = -width;
        }
        if (i < format_.size() && format_[i] == '.') {
            ++i;
            // A point without a number, or a negative "*", counts as precision 0. That differs
            // from -1, which means no precision was given and lets Convert choose its default.
            if (!Number(i, precision) || precision < 0) precision = 0;
        }
        if (i >= format_.size()) Invalid();
        const char type = static_cast<char>(AsciiLowerChar(static_cast<unsigned char>(format_[i++])));
        std::string text = Convert(type, precision, NextArg());
        // Width is a minimum, so longer text is never cut. With width 5, "42" becomes three spaces
        // and "42", or "42" and three spaces when left-aligned.
        if (width > 0 && static_cast<int>(text.size()) < width) {
            const std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    // The argument's kind must suit the type letter, as nothing is converted between integers,
    // reals and strings; a mismatch raises EConvertError. The letter arrives in lower case.
    std::string Convert(char type, int precision, const TFormatArg& arg) {
        using K = TFormatArg::TKind;
        const bool integer = arg.Kind() == K::Integer || arg.Kind() == K::Int64;
        const bool real = arg.Kind() == K::Float || arg.Kind() == K::Currency;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (!integer) Invalid();
            std::string digits;
            bool negative = false;
            if (type == 'x') {
                digits = arg.Kind() == K::Integer ? IntToHex(static_cast<int>(arg.AsInt64()), 0)
                                                  : IntToHex(arg.AsInt64(), 0);
            } else if (type == 'u') {
                // A 32-bit argument is narrowed before it is read as unsigned, so -1 gives
                // 4294967295; as an Int64 argument it gives 18446744073709551615.
                const std::uint64_t u = arg.Kind() == K::Integer
                    ? static_cast<std::uint32_t>(static_cast<int>(arg.AsInt64()))
                    : static_cast<std::uint64_t>(arg.AsInt64());
                digits = std::to_string(u);
            } else {
                const std::int64_t v = arg.AsInt64();
                negative = v < 0;
                // The magnitude is taken in unsigned arithmetic because the lowest 64-bit value
                // has no positive counterpart in the signed type.
                digits = std::to_string(negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
            }
            // For integers the precision is a minimum digit count. The sign is added after the
            // zeros, so -5 with precision 3 gives "-005".
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return negative ? "-" + digits : digits;
        }
        case 's': {
            if (arg.Kind() != K::String) Invalid();
            std::string_view s = arg.AsString();
            // For strings the precision is a maximum length in bytes: "abcdef" with precision 3
            // gives "abc".
            if (precision >= 0 && static_cast<std::size_t>(precision) < s.size()) s = s.substr(0, static_cast<std::size_t>(precision));
            return std::string(s);
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            if (!real) Invalid();
            const double v = arg.Kind() == K::Float ? arg.AsFloat() : CurrToFloat(Currency::FromRaw(arg.AsInt64()));
            if (type == 'e') return FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3);
            if (type == 'g') return FloatToStrF(v, ffGeneral, precision < 0 ? 15 : precision, 0);
            if (type == 'm')
                return FloatToStrF(v, ffCurrency, 18, precision < 0 ? FormatSettings().CurrencyDecimals : precision);
            return FloatToStrF(v, type == 'f' ? ffFixed : ffNumber, 18, precision < 0 ? 2 : precision);
        }
        default:
            Invalid();
        }
    }

    static constexpr int kLimit = 100000;  // bounds widths and precisions from the text

    std::string_view format_;
    std::initializer_list<TFormatArg> args_;
    std::size_t next_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<TFormatArg> args) {
    return TFormatter(format, args).Run();
}

}  // namespace platform
