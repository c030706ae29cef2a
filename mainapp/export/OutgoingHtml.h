#pragma once
// The HTML that leaves the program: the exported document that the preview shows, prints and
// saves as a web page, and the body of a mailed dream. Its stored texts come from the editor, but
// also from imported documents and dictionaries and from restored archives, so what leaves is
// built anew from what a browser would read, never passed on as stored.
//
// The text is read by an HTML5 parser (the packaged libgumbo, which follows the rules browsers
// follow; UTF-8 at that edge) as the content of a page's body, and written again from its tree:
// - an element of the list in mainapp/export/KeptElements.h keeps its tags, with only the
//   attributes listed for it; a link's HREF and a picture's SRC only where the link rule keeps
//   them (journal/shared/html/LinkTargets.h);
// - an element that holds code, a style sheet, another document or a form's value (script,
//   style, iframe, frame, object, embed, applet, svg, math, template, noscript, textarea, title,
//   select, ...) goes with everything inside it; any other element loses its tags and keeps what
//   it holds;
// - comments, processing instructions and document types go;
// - text is written as it stands where it holds no "<", else with "<", ">" and "&" escaped, so no
//   text becomes a tag.
// Before the parser reads it, the text goes through mainapp/export/ParserInput.h: attributes that
// would be dropped go, a tag past the limits of nesting and of formats opened again is written as
// text, and the text is read in pieces, one at a time, so that any text is read in about the time
// and the memory its size takes.
// A tag that keeps every attribute is written as typed (letter case, quotes, with one blank
// between attributes); a tag that loses one, or was written in a form a browser corrects, is
// written anew in the editor's form (<A HREF="...">). So what the editor, the export and the
// symbol dictionary write passes byte for byte.
//
// Strings are Windows-1252; a character the code page lacks that a reference named is written as
// "&#N;".

#include <string>
#include <string_view>

namespace mainapp::exporting {

// Html rebuilt as above. FilePaths: a link may keep a full path (a sound in the user's Pictures
// folder; the export keeps it, the mail does not).
std::string OutgoingHtml(std::string_view Html, bool FilePaths);

}  // namespace mainapp::exporting
