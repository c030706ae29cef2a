#pragma once
// What the outgoing page's HTML5 parser (mainapp/export/OutgoingHtml.h) is given of one stored
// text. That parser follows the rules browsers follow, and some of them cost time or memory with
// the square of a text's size: every tag looks through the elements open around it, and a format
// (bold, a font, a link, ...) that a paragraph closed is opened again, as a new element, before
// each later text. A stored text of a few hundred kilobytes that nests 100,000 elements, or that
// has a few hundred formats opened again thousands of times, would hold an export, a print or a
// mail for minutes or use gigabytes. Stored texts come from imports and restored archives too.
//
// So the text is read once beforehand, tag by tag, as the parser's reading of tags works (quoted
// attribute values, comments, the text of scripts and the like), keeping an estimate of the
// elements the parser will have open, of the formats it keeps to open again, and of how many it
// has opened again. The estimate never falls below the parser's own count: wherever the parser's
// rules depend on more than the estimate sees, an element is taken to stay open. A tag that would
// take the estimate past a limit is written as text: its "<" becomes "&lt;", so the parser, and a
// browser after it, shows the tag's text instead of building the element.
// - at most kDeepestNesting elements open at once;
// - at most kMostFormats formats kept to be opened again;
// - at most kMostReopenedFormats formats opened again in the whole text; past that every later
//   tag of the text is written as text.
// A text within the limits, as every text the editor, the export and the symbol pages write, is
// given unchanged.
//
// Works on the UTF-8 or Windows-1252 bytes alike: tags and the characters that end them are ASCII.

#include <string>
#include <string_view>

namespace mainapp::exporting {

inline constexpr int kDeepestNesting = 512;
inline constexpr int kMostFormats = 32;
inline constexpr long kMostReopenedFormats = 50000;

// Html with each tag past a limit written as text (see above); Html itself when none is.
std::string WithinNestingLimits(std::string_view Html);

}  // namespace mainapp::exporting
