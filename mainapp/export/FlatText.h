#pragma once
// HTMLToFlatText: the export's HTML as flat text, converted in place in one pass. Text runs are
// copied unchanged (entities such as "&amp;" stay as they are), tags are dropped, and a tag whose
// name begins with "p" or "P" (a paragraph or preformatted text) becomes CR LF. The writing
// position never passes the reading position, so the buffer needs no room of its own.

#include <cstdint>
#include <string>

namespace mainapp::exporting {

// Converts the zero-terminated text in place and answers the length of the result. A null or
// empty text answers 0 and changes nothing. When the result is shorter than the text, a zero byte
// follows it.
int HTMLToFlatText(char* text);

// The same over a copy: the flat text of html (which may hold no zero byte).
std::string FlatTextOf(const std::string& html);

}  // namespace mainapp::exporting
