#pragma once
// The text of a mailed dream: the exported document, with the user's notes in front when there
// are any. Windows-1252 in and out; the mail client converts it for sending.

#include <string>
#include <string_view>

namespace mainapp {

// The document up to its first zero byte, read as lines (each ending in CR LF) and rebuilt by the
// allow-list of what leaves the program (mainapp/export/OutgoingHtml.h), its links kept only for
// http, https and mailto targets. Exported: the document is the export's (the preview's buffer),
// which the allow-list has rebuilt already with full paths kept; then only the targets the
// allow-list without full paths would drop go, in one pass, and every other byte stays as it is
// (the same bytes as a second rebuild, at the cost of one pass). With Notes that hold
// any text: "<HTML><BODY>", CR LF, the notes as paragraphs (one "<P>" per part between empty
// lines; Notes' line ends may be LF or CR LF; "<", ">" and "&" escaped as the editor escapes
// typed text), CR LF, CR LF, "<P><HR><P>", CR LF, CR LF, then the document.
std::string ComposeMailBody(std::string_view document, std::string_view notes, bool exported = false);

}  // namespace mainapp
