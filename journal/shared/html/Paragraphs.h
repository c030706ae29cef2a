#pragma once
// Plain text into the HTML the journal stores for an entry text, shared by everything that writes
// entry texts without the editor: the administration program's dream import and the data
// generator's entries. The form is the editor's own (see search/HTMLFieldParser.h): body content
// only, "<", ">" and "&" escaped and nothing else, Windows-1252 bytes raw, line breaks CR LF,
// ending with ">", so the word index and the word count read such a text as they read an edited
// one.

#include <string>
#include <string_view>

namespace journal {

// Splits s at the first occurrence of token into the text before it (head) and after it (tail).
// False, and head and tail untouched, when token is empty or does not occur.
bool SplitAtToken(const std::string& s, const std::string& token, std::string& head, std::string& tail);

// One "<P>...</P>" followed by CR LF CR LF for each stretch of text between blank lines (CR LF
// CR LF; a run of them counts once, except that a last blank line on its own stays a part). The
// text is not escaped. An empty text gives "<P></P>". Time in proportion to the text; the only
// room taken is the result's.
std::string TextToParagraphs(std::string_view text);

// The text as an entry text is stored:
// - line breaks (CR LF, LF or a lone CR) count alike, and blanks at a line's end are dropped;
// - leading and trailing line breaks are dropped; the rest is split into paragraphs at blank
//   lines (TextToParagraphs), and a single line break inside a paragraph becomes "<BR>" + CR LF;
// - "<", ">" and "&" become "&lt;", "&gt;" and "&amp;";
// - the result ends with the last "</P>" (no line break behind it).
// Text is Windows-1252, or UTF-8 when FromUtf8 is set: then a character that Windows-1252 lacks
// becomes a numeric reference "&#N;". A text of blanks and line breaks only gives "".
// Time in proportion to the text; beside the result (and its conversion from UTF-8) it takes room
// for one escaped line at most.
std::string TextToEntryHTML(std::string_view Text, bool FromUtf8 = false);

}  // namespace journal
