#pragma once
// Colour texts of the tag reader: six hexadecimal digits RRGGBB as HTML writes them after the
// "#". Not the journal's HTMLColorToColor, which reads the "#" and the quotes itself.

#include <string>

#include "platform/core/Color.h"

namespace controls {

// Red := digits 1-2, green := 3-4, blue := 5-6, as 0x00BBGGRR. A pair cut short by the end of
// the text counts as the digit that is left of it, and as 0 when none is ("CC6" gives 1740,
// "" gives 0); characters after the sixth are not read. Raises platform::EConvertError when a
// pair holds anything but a hexadecimal digit, a leading "#" included.
platform::TColor HtmlColorToColor(const std::string& text);

}  // namespace controls
