#include "journal/shared/html/Paragraphs.h"

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"

#include <vector>

namespace journal {

namespace {

const std::string kLineBreak = "\r\n";
const std::string kBlankLine = "\r\n\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of Text, whatever its line breaks, each without blanks at its end.
std::vector<std::string> Lines(std::string_view Text) {
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&] {
        while (!line.empty() && IsBlank(line.back())) line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
    };
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r') {
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            finish();
        } else if (c == '\n') {
            finish();
        } else {
            line += c;
        }
    }
    finish();
    return lines;
}

}  // namespace

bool SplitAtToken(const std::string& s, const std::string& token, std::string& head, std::string& tail) {
    const size_t at = token.empty() ? std::string::npos : s.find(token);
    if (at == std::string::npos) return false;
    head = s.substr(0, at);
    tail = s.substr(at + token.size());
    return true;
}

std::string TextToParagraphs(const std::string& text) {
    std::string result, rest = text, head, tail;
    std::vector<std::string> parts;
    while (SplitAtToken(rest, kBlankLine, head, tail)) {
        parts.push_back(head);
        while (tail.size() > 4 && tail.compare(0, 4, kBlankLine) == 0) tail.erase(0, 4);
        rest = tail;
    }
    parts.push_back(rest);
    for (const auto& part : parts) result += "<P>" + part + "</P>" + kBlankLine;
    return result;
}

std::string TextToEntryHTML(std::string_view Text, bool FromUtf8) {
    const std::vector<std::string> lines = Lines(Text);
    std::size_t first = 0, last = lines.size();
    while (first < last && lines[first].find_first_not_of(" \t") == std::string::npos) ++first;
    while (last > first && lines[last - 1].empty()) --last;
    if (first == last) return std::string();
    // Paragraphs are separated by exactly one blank line (CR LF CR LF) and hold their single line
    // breaks as "<BR>", so TextToParagraphs finds every paragraph and nothing else.
    std::string joined;
    bool blankRun = false;
    for (std::size_t i = first; i < last; ++i) {
        if (lines[i].empty()) {
            blankRun = true;
            continue;
        }
        if (i > first) joined += blankRun ? kBlankLine : "<BR>" + kLineBreak;
        blankRun = false;
        AppendHTMLEscaped(joined, lines[i]);
    }
    std::string html = TextToParagraphs(joined);
    html.resize(html.size() - kBlankLine.size());  // ends with the last "</P>"
    return FromUtf8 ? platform::Utf8ToWin1252(html, platform::TUnmapped::NumericReference) : html;
}

}  // namespace journal
