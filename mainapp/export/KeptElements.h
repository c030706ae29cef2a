#pragma once
// The elements whose tags the HTML that leaves the program keeps (mainapp/export/OutgoingHtml.h),
// each with the attributes it may keep: the editor's tags (P, BR, B, I, U, FONT with FACE, SIZE
// and COLOR, A with HREF, IMG with SRC, WIDTH and HEIGHT), the export's and the symbol pages' (H1
// to H3 with ALIGN, HR with ALIGN and WIDTH), and those of the shipped templates (UL, OL, LI, TT,
// PRE, TABLE with BORDER and CELLPADDING, TR, TD, TH). Every other element loses its tags, and
// every other attribute goes.
//
// One list for the parser's reading and for the pre-pass before it (mainapp/export/ParserInput.h),
// so both drop the same attributes.

#include <array>
#include <string_view>

namespace mainapp::exporting {

// The attributes an element may keep, by their names in lower case; unused places are empty.
using TKeptAttributes = std::array<std::string_view, 3>;

// The attributes the element named Name (in lower case, as the parser names it) may keep;
// nullptr when the element loses its tags.
const TKeptAttributes* KeptAttributesOf(std::string_view Name);

// True when Attribute (in lower case) is one of Kept.
bool IsKeptAttribute(const TKeptAttributes& Kept, std::string_view Attribute);

}  // namespace mainapp::exporting
