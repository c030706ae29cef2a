#pragma once
// Colour names as the settings store them: the system colours and the named fixed colours, read
// to a colour value and written back.

#include <cstdint>
#include <string>

namespace journal {

// The colour of a colour name ("clBtnFace", "clRed", ...; exact case), else the text as an
// integer (decimal, or hexadecimal after "$"); raises EConvertError otherwise. Colours hold red in
// the low byte; system colours are 0x80000000 + the system colour index.
int32_t ColorNameToColor(const std::string& name);
// The text the settings store for a colour, which ColorNameToColor reads back to the same value:
// the name of a system colour or a named fixed colour ("clGray" and "clSilver" for the two values
// that have two names), else "$" and eight upper-case hexadecimal digits ("$00BBGGRR").
std::string ColorToString(int32_t color);

}  // namespace journal
