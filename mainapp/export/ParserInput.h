#pragma once
// What the outgoing page's HTML5 parser (mainapp/export/OutgoingHtml.h) is given of one stored
// text. That parser follows the rules browsers follow, and some of them cost time or memory with
// the square of a text's size or more: every tag looks through the elements open around it; a
// format (bold, a font, a link, ...) that a paragraph closed is opened again, as a new element with
// a copy of every attribute, before each later text; each attribute of a tag is compared with all
// the earlier ones; and the tree of a whole text is held at once, some hundred bytes an element.
// Stored texts come from imports and restored archives too, so a text of a few hundred kilobytes
// could hold an export, a print or a mail for minutes or take gigabytes.
//
// So the text is read once beforehand, tag by tag, as the parser's reading of tags works (quoted
// attribute values, comments, the text of scripts and the like), keeping an estimate of the
// elements the parser will have open, of the formats it keeps to open again, and of how many it
// has opened again. The estimate never falls below the parser's own count: wherever the parser's
// rules depend on more than the estimate sees, an element is taken to stay open.
// - A start tag loses the attributes the outgoing page would drop anyway (those not listed for its
//   element in mainapp/export/KeptElements.h) and every repeated one (the parser keeps the first);
//   an end tag loses all of them. A tag that loses one is written anew as <NAME ATTRIBUTE="value">
//   with the kept values as typed; any other tag is given as typed.
// - Where the reading is in doubt (a comment, a script's text, the value of an attribute), a tag
//   the parser might read there with more than kMostAttributesInDoubt attributes is written as
//   text: its "<" becomes "&lt;", which a value and a dropped text read alike.
// - A tag that would take the estimate past a limit is written as text too, so the parser, and a
//   browser after it, shows the tag's text instead of building the element:
//   - at most kDeepestNesting elements open at once;
//   - at most kMostFormats formats kept to be opened again;
//   - at most kMostReopenedFormats formats opened again in the whole text, and at most
//     kMostReopenedAttributeBytes bytes of their attributes copied by that; past either every
//     later tag of the text is written as text.
// - A numeric character reference beyond the last code point (U+10FFFF), however many digits it
//   has, is given as "&#xFFFD;", the character a browser reads for it (the parser would read the
//   number cut to 32 bits).
// - The text is cut into pieces of about kPieceBytes at the start of a tag where no format waits
//   to be opened again and no open element changes the way the parser reads (a script's or a
//   title's text, a selection list, a form, a template, vector graphics, a formula, ...); each
//   piece is read on its own after start tags that open the elements open there again, so the
//   parser holds one piece at a time and reads it as it would have read it in the whole text.
// A text within the limits, as every text the editor, the export and the symbol pages write, is
// given unchanged (in pieces).
//
// Works on the UTF-8 or Windows-1252 bytes alike: tags and the characters that end them are ASCII.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mainapp::exporting {

inline constexpr int kDeepestNesting = 512;
inline constexpr int kMostFormats = 32;
inline constexpr long kMostReopenedFormats = 50000;
inline constexpr long kMostReopenedAttributeBytes = 4000000;
inline constexpr int kMostAttributesInDoubt = 16;
inline constexpr std::size_t kPieceBytes = 65536;

// One piece of the text: it begins at Begin and runs to the next piece's Begin (the last to the
// text's end). Context: the start tags that open again, without attributes, the elements open
// where the piece begins; the parser reads them first, and nothing of theirs is written.
struct TParserPiece {
    std::size_t Begin = 0;
    std::string Context;
};

struct TParserInput {
    std::string Text;                  // the text as the parser is given it
    std::vector<TParserPiece> Pieces;  // at least one; the first begins at 0 with no context
};

// Html as the parser is to read it (see above); Text is Html itself where no tag loses anything
// and nothing is past a limit.
TParserInput ParserInputOf(std::string_view Html);

}  // namespace mainapp::exporting
