#pragma once
// No type of its own: the writer and the reader of the stored fragment, kept together because
// each is the other's inverse.
//
// The stored form of an entry text: a small Windows-1252 HTML fragment in TextField.DAT, which
// the word index, the symbol page, export and mail use as it stands. Writer and reader are a
// pair: what the editor shows is written, and what is written reads back to the same text and
// formats.
//
// The fragment, as the writer makes it:
// - one <P>...</P> per block, <BR> for a line break inside one (Shift+Enter); a CR LF before
//   every </P> and <BR>, and between blocks; it ends with ">"; an empty document is an empty
//   text. No <HTML>, <HEAD>, <STYLE>, <BODY> and no style attributes: nothing that is not text
//   can reach the word index as words.
// - <B>, <I>, <U>; <FONT FACE SIZE COLOR> only for a run whose face, size or colour differs from
//   the editor's default font (SIZE on HTML's 1..7 scale: 8, 10, 12, 14, 18, 24, 36 points);
//   <A HREF="..."> for a link whose target the journal keeps (journal/shared/html/LinkTargets.h: http,
//   https, mailto, the full path of a sound), the bare text for any other; <IMG SRC="..."> with
//   WIDTH and HEIGHT when set. Each run opens
//   and closes its own tags, so crossing formats nest properly.
// - text as Windows-1252 bytes: byte A0 for a non-breaking space, "&#N;" for any code point the
//   code page lacks; only <, > and & are escaped (and " inside attributes).
// - blanks survive HTML's folding: a run of blanks, and a blank at either end of a block, is
//   written as A0 bytes plus one blank (a single blank between words stays a blank); a tab
//   counts as a blank. An empty block is <P>, A0, </P>.
//
// The reader: a text whose first non-blank character is "<" is HTML (fragments in any letter
// case, wrappers, whole documents); comments and the head, style and script blocks are dropped
// before Qt reads it, so no CSS or code becomes text or format. A block holding only one A0
// reads back empty. Any other text is plain (title rows, imports): its line breaks are kept and
// an empty line starts a new block. An RTF text ("{\rtf") is read as plain text, with a
// diagnostic line.

#include <QFont>

#include <string>
#include <string_view>

class QTextDocument;

namespace mainapp::editor {

// The fragment of the document; the document's default font is the editor's default font.
std::string WriteEntryFragment(const QTextDocument& document);

// Replaces the document's content by the stored text (see above).
void ReadEntryText(QTextDocument& document, std::string_view text);

// The HTML of a text as Qt should read it: comments, head, style and script blocks removed,
// converted from Windows-1252.
QString CleanEntryHtml(std::string_view text);

// True when the text is read as HTML: its first non-blank character is "<".
bool IsHtmlText(std::string_view text);

// The point size of HTML's font size 1..7 (out-of-range sizes are clamped), and the nearest
// HTML size of a point size.
int HtmlSizeToPoints(int size);
int PointsToHtmlSize(double points);

}  // namespace mainapp::editor
