#include "mainapp/dialogs/MailBody.h"

#include <optional>

#include "journal/shared/html/LinkTargets.h"

#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/Paragraphs.h"
#include "mainapp/export/OutgoingHtml.h"
#include "platform/core/CodePage.h"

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

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// "HREF" in any letter case.
bool IsHref(std::string_view name) {
    static constexpr std::string_view kHref = "HREF";
    if (name.size() != kHref.size()) return false;
    for (std::size_t i = 0; i < kHref.size(); ++i)
        if (platform::AsciiUpperChar(static_cast<unsigned char>(name[i])) != kHref[i]) return false;
    return true;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One start tag of the document: where it ends and, for a link, its HREF as typed.
struct TStartTag {
    std::size_t End = 0;             // just after its ">" (the text's end when it has none)
    bool Link = false;               // an A element
    bool OtherAttributes = false;    // a link's attributes besides HREF
    std::optional<std::string_view> Href;  // the first HREF's value, without its quotes
};

// Reads the start tag at text[at] ("<" and a letter) as the outgoing HTML writes one: a name,
// then attributes, each a name with "=" and a value that is quoted or holds no blank and no ">".
TStartTag ReadStartTag(std::string_view text, std::size_t at) {
    TStartTag tag;
    std::size_t i = at + 1;
    const std::size_t nameBegin = i;
    while (i < text.size() && !IsTagBlank(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    tag.Link = i - nameBegin == 1 && (text[nameBegin] == 'a' || text[nameBegin] == 'A');
    for (;;) {
        while (i < text.size() && (IsTagBlank(text[i]) || text[i] == '/')) ++i;
        if (i >= text.size()) break;
        if (text[i] == '>') {
            tag.End = i + 1;
            return tag;
        }
        const std::size_t attributeBegin = i;
        while (i < text.size() && !IsTagBlank(text[i]) && text[i] != '>' && text[i] != '/' && text[i] != '=') ++i;
        const std::string_view name = text.substr(attributeBegin, i - attributeBegin);
        std::string_view value;
        while (i < text.size() && IsTagBlank(text[i])) ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsTagBlank(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const std::size_t close = text.find(text[i], i + 1);
                const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
                value = text.substr(i + 1, valueEnd - i - 1);
                i = close == std::string_view::npos ? text.size() : close + 1;
            } else {
                const std::size_t valueBegin = i;
                while (i < text.size() && !IsTagBlank(text[i]) && text[i] != '>') ++i;
                value = text.substr(valueBegin, i - valueBegin);
            }
        }
        if (!tag.Link) continue;
        if (!IsHref(name)) tag.OtherAttributes = true;
        else if (!tag.Href) tag.Href = value;
    }
    tag.End = text.size();
    return tag;
}

// The document, which the outgoing HTML wrote with full paths kept, without the link targets a
// recipient cannot follow: a link whose HREF is no web or mail address loses it, exactly as the
// outgoing HTML without full paths would write it, in one pass over the document. A link keeps
// only its HREF, so it becomes "<A>"; a target written with a character reference, or a link
// with more attributes, is written by the outgoing HTML itself, the tag read on its own.
std::string WithoutFileLinks(std::string_view document) {
    std::string out;
    out.reserve(document.size());
    std::size_t at = 0;
    while (at < document.size()) {
        const std::size_t open = document.find('<', at);
        if (open == std::string_view::npos || open + 1 >= document.size()) break;
        const char next = document[open + 1];
        if (next == '/' || next == '!' || next == '?') {
            const std::size_t close = document.find('>', open + 1);
            const std::size_t end = close == std::string_view::npos ? document.size() : close + 1;
            out.append(document.substr(at, end - at));
            at = end;
            continue;
        }
        if (!IsAsciiLetter(next)) {
            out.append(document.substr(at, open + 1 - at));
            at = open + 1;
            continue;
        }
        const TStartTag tag = ReadStartTag(document, open);
        out.append(document.substr(at, open - at));
        const std::string_view written = document.substr(open, tag.End - open);
        if (!tag.Link || !tag.Href || journal::IsKeptLinkTarget(*tag.Href, false)) out.append(written);
        else if (!tag.OtherAttributes && tag.Href->find('&') == std::string_view::npos) out.append("<A>");
        else out.append(exporting::OutgoingHtml(written, false));
        at = tag.End;
    }
    if (at < document.size()) out.append(document.substr(at));
    return out;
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

std::string ComposeMailBody(std::string_view document, std::string_view notes, bool exported) {
    // A recipient can follow a web or mail address; a path names a file only the sender has.
    const std::string lines = AsLines(document.substr(0, document.find('\0')));
    const std::string text = exported ? WithoutFileLinks(lines) : exporting::OutgoingHtml(lines, false);
    if (notes.empty()) return text;
    // The notes are typed text: what looks like markup in them is shown, not obeyed.
    return "<HTML><BODY>\r\n" + journal::TextToParagraphs(journal::EscapeHTMLText(WithCrLf(notes))) +
           "\r\n\r\n<P><HR><P>\r\n\r\n" + text;
}

}  // namespace mainapp
