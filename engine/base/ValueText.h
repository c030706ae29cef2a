#pragma once
// Whether a text is a valid value of a field type (default, minimum and maximum texts of a table
// definition), and the Boolean texts of the engine.
//
// The numeric, date and time tests use the run-time conversions under the process-wide regional
// settings at the time of the call: a float in the locale's format, a date in its short date
// format. A test never throws: a malformed or out-of-range text gives false, and so does an empty
// one (the data file treats an empty text as "no value" before it asks).

#include <string>
#include <string_view>

namespace engine {

bool IsValidWordText(std::string_view text);       // an integer from 0 to 65,535
bool IsValidSmallIntText(std::string_view text);   // an integer from -32,768 to 32,767
bool IsValidIntegerText(std::string_view text);    // any 32-bit integer
bool IsValidBooleanText(std::string_view text);    // what StrToBoolean accepts
bool IsValidFloatText(std::string_view text);      // a float in the locale's format
bool IsValidCurrencyText(std::string_view text);   // a currency amount
bool IsValidDateText(std::string_view text);       // a date in the locale's short date format
bool IsValidDateTimeText(std::string_view text);   // a date and time
bool IsValidTimeText(std::string_view text);       // a time

// True for "TRUE" and false for "FALSE" in any letter case; anything else (blanks around the
// word included) raises EConvertError "'text' is not a valid boolean value".
bool StrToBoolean(std::string_view text);
// "True" or "False".
std::string BooleanToText(bool value);

}  // namespace engine
