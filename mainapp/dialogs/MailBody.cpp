#include "mainapp/dialogs/MailBody.h"

#include "journal/Utilities.h"
#include "journal/shared/html/HTMLEntities.h"
#include "mainapp/export/OutgoingHtml.h"

namespace mainapp {
namespace {

// Lines of text, each ending in CR LF, as a string list reads and gives them back: a line ends at
// CR, LF or CR LF, and a last line without its end gets one.
std::string AsLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + 2);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", at);
        lines.append(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        lines += "\r\n";
        if (end == std::string_view::npos) break;
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// The notes as the editor holds them, with every line ending CR LF and none added.
std::string WithCrLf(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

std::string ComposeMailBody(std::string_view document, std::string_view notes) {
    // A recipient can follow a web or mail address; a path names a file only the sender has.
    const std::string text = exporting::OutgoingHtml(AsLines(document.substr(0, document.find('\0'))), false);
    if (notes.empty()) return text;
    // The notes are typed text: what looks like markup in them is shown, not obeyed.
    return "<HTML><BODY>\r\n" + journal::TextToParagraphs(journal::EscapeHTMLText(WithCrLf(notes))) +
           "\r\n\r\n<P><HR><P>\r\n\r\n" + text;
}

}  // namespace mainapp
