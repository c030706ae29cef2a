/*
 * Tests a text by attempting its conversion and dropping the value. The integer tests share
 * TryStrToInt, with a range check added for the two narrower types. The Boolean, date and time
 * tests run inside Guarded, which turns an exception into false; the Boolean one relies on this,
 * because StrToBoolean reports a bad text only by throwing.
 */
#include "engine/base/ValueText.h"

#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

// Runs a conversion inside a guard: a conversion that raises counts as "not valid".
template <typename Convert>
bool Guarded(Convert convert) noexcept {
    try {
        return convert();
    } catch (...) {
        // Without this catch, an exception leaving the noexcept function would terminate the
        // process.
        return false;
    }
}

bool IsIntegerTextInRange(std::string_view text, int low, int high) {
    int value = 0;
    // The range is compared only after a successful parse: 65536 parses as an int but fails the
    // word limit of 65535.
    return platform::TryStrToInt(text, value) && value >= low && value <= high;
}

}  // namespace

bool IsValidWordText(std::string_view text) { return IsIntegerTextInRange(text, 0, 65535); }

bool IsValidSmallIntText(std::string_view text) { return IsIntegerTextInRange(text, -32768, 32767); }

bool IsValidIntegerText(std::string_view text) {
    int value = 0;
    return platform::TryStrToInt(text, value);
}

bool IsValidBooleanText(std::string_view text) {
    return Guarded([&] {
        // The result is ignored, because "FALSE" is as valid as "TRUE".
        StrToBoolean(text);
        return true;
    });
}

bool IsValidFloatText(std::string_view text) {
    double value = 0;
    return platform::TryStrToFloat(text, value);
}

bool IsValidCurrencyText(std::string_view text) {
    platform::Currency value;
    return platform::TryStrToCurr(text, value);
}

bool IsValidDateText(std::string_view text) {
    platform::TDateTime value = 0;
    return Guarded([&] { return platform::TryStrToDate(text, value); });
}

bool IsValidDateTimeText(std::string_view text) {
    platform::TDateTime value = 0;
    return Guarded([&] { return platform::TryStrToDateTime(text, value); });
}

bool IsValidTimeText(std::string_view text) {
    platform::TDateTime value = 0;
    return Guarded([&] { return platform::TryStrToTime(text, value); });
}

bool StrToBoolean(std::string_view text) {
    const std::string upper = platform::UpperCase(text);
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    // Quotes the text as given, not its upper-case copy.
    throw platform::EConvertError("'" + std::string(text) + "' is not a valid boolean value");
}

std::string BooleanToText(bool value) { return value ? "True" : "False"; }

}  // namespace engine
