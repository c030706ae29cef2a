/*
 * Takes a single HTML tag apart and builds short pieces of markup. ParseTagAttributes fills a
 * string list with the tag's tokens and FindTagAttribute then searches that list, so parsing comes
 * first. A value found this way may still carry its quotes, which StripQuotes removes and
 * HTMLColorToColor accepts. No state is kept between calls.
 */
#include "journal/shared/html/HTMLTagTools.h"

#include "platform/core/CodePage.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"

#include <algorithm>
#include <string_view>

namespace journal {

namespace {

std::size_t SkipSpaces(std::string_view s, std::size_t pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    return pos;
}

}  // namespace

void ParseTagAttributes(const std::string& Tag, platform::TStrings& Attributes) {
    Attributes.Clear();
    std::string_view s(Tag);
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    if (s.empty()) return;
    if (s.front() == '<') s.remove_prefix(1);
    if (s.empty()) return;
    if (s.back() == '>') s.remove_suffix(1);
    if (s.empty()) return;

    const std::size_t n = s.size();
    std::size_t start = 0;
    std::size_t i = 0;
    // start marks the first character of the pending token and i the scan position; only "=" or a
    // space completes a token.
    while (i < n) {
        if (s[i] == '=') {
            std::size_t valueEnd;  // one past the value's last character
            // With fewer than two characters after "=", the token takes whatever is left, so "A=1"
            // and "A=" both stay whole.
            if (n - (i + 1) >= 2) {
                if (s[i + 1] == '"') {
                    const std::size_t quote = s.find('"', i + 2);
                    valueEnd = quote == std::string_view::npos ? n : quote + 1;
                } else {
                    // The search begins right after "=", so "A= B" gives the token "A=" and B
                    // starts a new one.
                    const std::size_t space = s.find(' ', i + 1);
                    valueEnd = space == std::string_view::npos ? n : space;
                }
                Attributes.Add(s.substr(start, valueEnd - start));
                i = SkipSpaces(s, valueEnd);
            } else {
                valueEnd = std::min(i + 2, n);
                Attributes.Add(s.substr(start, valueEnd - start));
                i = valueEnd;
            }
            start = i;
        } else if (s[i] == ' ') {
            Attributes.Add(s.substr(start, i - start));
            // Skipping the whole run keeps doubled spaces from adding empty tokens.
            i = SkipSpaces(s, i);
            start = i;
        } else {
            ++i;
        }
    }
    if (Attributes.Count() == 0) Attributes.Add(s);
}

bool FindTagAttribute(const platform::TStrings& Attributes, const std::string& Name,
                      std::string& Value) {
    const std::string wanted = platform::AnsiUpperCase(Name);
    for (int index = 0; index < Attributes.Count(); ++index) {
        const std::string item = Attributes.Strings(index);
        if (item.size() < wanted.size()) continue;
        if (platform::AnsiUpperCase(std::string_view(item).substr(0, wanted.size())) != wanted) continue;
        // One character after the name is dropped whatever it is: "SIZE=3" searched for "Size"
        // gives "3".
        Value = item.size() > wanted.size() ? item.substr(wanted.size() + 1) : std::string();
        return true;
    }
    return false;
}

bool StripQuotes(std::string& S) {
    if (!S.empty() && (S.back() == '"' || S.back() == '\'')) S.pop_back();
    // Emptiness is tested again because a lone quote is already gone by now.
    if (!S.empty() && (S.front() == '"' || S.front() == '\'')) S.erase(0, 1);
    return !S.empty();
}

bool HTMLColorToColor(const std::string& Value, TColor& Color) {
    if (Value.size() < 7) return false;
    std::string_view s(Value);
    if (s.back() == '"') s.remove_suffix(1);
    if (!s.empty() && s.front() == '"') s.remove_prefix(1);
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() != 6) return false;

    // The colour is stored blue-green-red: the hexadecimal number $00BBGGRR.
    Color = platform::StrToInt("$00" + std::string(s.substr(4, 2)) + std::string(s.substr(2, 2)) +
                               std::string(s.substr(0, 2)));
    return true;
}

std::string HTMLHeading(const std::string& Text, char Level) {
    // Level becomes a string first, since adding a char to a literal would move the pointer
    // instead of joining text.
    return "<H" + std::string(1, Level) + ">" + Text + "</H" + std::string(1, Level) + ">\r\n";
}

std::string HTMLItalicLine(const std::string& Text) { return "<I>" + Text + "</I><BR>\r\n"; }

}  // namespace journal
