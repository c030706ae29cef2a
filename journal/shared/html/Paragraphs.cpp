#include "journal/shared/html/Paragraphs.h"

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"

namespace journal {

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls line(view) for each line of Text, whatever its line breaks, each without blanks at its
// end. Every view lies in Text.
template <typename TLine>
void ForEachLine(std::string_view Text, TLine&& line) {
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = Text.find_first_of("\r\n", begin);
        std::string_view view = Text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        while (!view.empty() && IsBlank(view.back())) view.remove_suffix(1);
        line(view);
        if (end == std::string_view::npos) return;
        begin = end + 1;
        if (Text[end] == '\r' && begin < Text.size() && Text[begin] == '\n') ++begin;
    }
}

// Hands each line of Text that is written to emit(markup, line), the markup being what goes
// before the line; the closing "</P>" comes as a last call with an empty line. False (and no
// call) when Text holds nothing but blanks and line breaks.
template <typename TEmit>
bool EntryParagraphs(std::string_view Text, TEmit&& emit) {
    static constexpr std::string_view kFirst = "<P>";
    static constexpr std::string_view kNextParagraph = "</P>\r\n\r\n<P>";
    static constexpr std::string_view kBreak = "<BR>\r\n";
    bool started = false;  // a line with text was written
    bool blankRun = false;  // empty lines since the last line written
    ForEachLine(Text, [&](std::string_view line) {
        if (line.empty()) {
            blankRun = started;
            return;
        }
        emit(!started ? kFirst : blankRun ? kNextParagraph : kBreak, line);
        started = true;
        blankRun = false;
    });
    if (started) emit("</P>", std::string_view());
    return started;
}

// Calls part(view) for each stretch of text between blank lines, in order (see TextToParagraphs).
// Every view lies in text.
template <typename TPart>
void ForEachParagraph(std::string_view text, TPart&& part) {
    std::string_view rest = text;
    for (std::size_t at = rest.find(kBlankLine); at != std::string_view::npos; at = rest.find(kBlankLine)) {
        part(rest.substr(0, at));
        rest.remove_prefix(at + kBlankLine.size());
        // Further blank lines that open the next part are dropped, but a last one stays a part.
        while (rest.size() > kBlankLine.size() && rest.starts_with(kBlankLine)) rest.remove_prefix(kBlankLine.size());
    }
    part(rest);
}

}  // namespace

bool SplitAtToken(const std::string& s, const std::string& token, std::string& head, std::string& tail) {
    const size_t at = token.empty() ? std::string::npos : s.find(token);
    if (at == std::string::npos) return false;
    head = s.substr(0, at);
    tail = s.substr(at + token.size());
    return true;
}

std::string TextToParagraphs(std::string_view text) {
    // Two passes over views of the text, one to measure and one to write: the rest of the text is
    // never copied, so a text of many paragraphs costs its own length, not its length for every
    // paragraph, and the result is made once in room of its size.
    static constexpr std::string_view kOpen = "<P>", kClose = "</P>\r\n\r\n";
    std::size_t length = 0;
    ForEachParagraph(text, [&](std::string_view part) { length += kOpen.size() + part.size() + kClose.size(); });
    std::string result;
    result.reserve(length);
    ForEachParagraph(text, [&](std::string_view part) {
        result += kOpen;
        result += part;
        result += kClose;
    });
    return result;
}

std::string TextToEntryHTML(std::string_view Text, bool FromUtf8) {
    // The lines as views of Text, in two passes: the first measures the result, the second writes
    // it into room of exactly that size. Leading lines of blanks and trailing empty lines are
    // dropped, a run of empty lines between two lines closes one paragraph and opens the next, a
    // single line break inside a paragraph becomes "<BR>". Escaped lines never hold a line break,
    // so the result is what TextToParagraphs makes of the lines joined by blank lines and "<BR>"
    // + CR LF.
    std::string escaped;  // one line at a time, for its length
    std::size_t length = 0;
    const auto measure = [&](std::string_view markup, std::string_view line) {
        escaped.clear();
        AppendHTMLEscaped(escaped, line);
        length += markup.size() + escaped.size();
    };
    std::string html;
    const auto write = [&](std::string_view markup, std::string_view line) {
        html += markup;
        AppendHTMLEscaped(html, line);
    };
    if (!EntryParagraphs(Text, measure)) return std::string();
    html.reserve(length);
    EntryParagraphs(Text, write);
    if (FromUtf8) return platform::Utf8ToWin1252(html, platform::TUnmapped::NumericReference);
    return html;
}

}  // namespace journal
