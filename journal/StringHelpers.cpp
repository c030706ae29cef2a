/*
 * Cuts and tests short texts with plain byte searches. The routines keep no state and do not call
 * each other; those that take a non-const reference change the caller's object in place.
 */
#include "journal/StringHelpers.h"

#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"

namespace journal {

// " a, b ,,c," gives "a", "b ", "" and "c": blanks before a comma stay, and a trailing comma adds
// no empty item.
void SplitCommaList(const std::string& text, platform::TStrings& list) {
    list.Clear();
    std::string rest = platform::Trim(text);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (comma == std::string::npos) {
            list.Add(rest);
            break;
        }
        list.Add(rest.substr(0, comma));
        rest = platform::TrimLeft(rest.substr(comma + 1));
    }
}

// Only the first colon counts: "a: b:c" becomes "b:c". Text without a colon stays whole.
void StripToColon(std::string& s) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return;
    s.erase(0, colon + 1);
    const size_t first = s.find_first_not_of(' ');
    s.erase(0, first == std::string::npos ? s.size() : first);
}

void TrimBlankLines(std::string& s) {
    auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' '; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
}

std::string LastFolderName(const std::string& path) {
    const std::string normal = platform::NormalizePathDelimiters(path);
    const size_t slash = normal.rfind('/');
    if (slash == std::string::npos) return "";
    const std::string folder = normal.substr(0, slash);
    const size_t previous = folder.rfind('/');
    return previous == std::string::npos ? folder : folder.substr(previous + 1);
}

// An empty string passes, so callers that need a number must test for it.
bool IsDigitsOnly(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace journal
