/*
 * Rewrites the link tags of an HTML text so that each keeps at most its HREF, and that only when
 * IsKeptLinkTarget accepts the value. KeepLinkTargets copies the text up to a link tag, lets
 * TagEnd find where the tag closes and HrefOf read its target, and then writes a new tag in its
 * place. The scan runs forward once, and nothing is kept between calls.
 */
#include "journal/shared/LinkTargets.h"

namespace journal {

namespace {

// Changes ASCII letters only, whatever the locale; Windows-1252 letters above 127 pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be given in lower case, since only the text's letters are lowered.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i]) return false;
    return true;
}

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The end of the tag that opens at html[at] == '<': the position of its ">" outside quotes, or
// html.size() when it has none.
std::size_t TagEnd(std::string_view html, std::size_t at) {
    // Holds the quote character that opened a value, so the other kind may stand inside it. In <A
    // HREF="a>b"> the first ">" is passed over and the last one ends the tag.
    char quote = 0;
    for (std::size_t i = at + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return html.size();
}

// The value of the tag's HREF attribute (tag: the text between "<A" and ">"); false when it has
// none.
bool HrefOf(std::string_view tag, std::string& value) {
    std::size_t i = 0;
    // Each pass reads one attribute: a name, then an optional "=" with a quoted or bare value.
    while (i < tag.size()) {
        while (i < tag.size() && IsTagBlank(tag[i])) ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsTagBlank(tag[i]) && tag[i] != '=') ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && IsTagBlank(tag[i])) ++i;
        // Stays empty for an attribute without "=", so a bare HREF is found with an empty target,
        // which IsKeptLinkTarget refuses.
        std::string_view found;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && IsTagBlank(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i++];
                const std::size_t start = i;
                while (i < tag.size() && tag[i] != quote) ++i;
                found = tag.substr(start, i - start);
                // Steps over the closing quote; a value that is never closed runs to the end of
                // the tag.
                if (i < tag.size()) ++i;
            } else {
                const std::size_t start = i;
                while (i < tag.size() && !IsTagBlank(tag[i])) ++i;
                found = tag.substr(start, i - start);
            }
        }
        // The length test makes this an exact match, so "hreflang" is not taken for it. The first
        // HREF decides.
        if (name.size() == 4 && StartsWithNoCase(name, "href")) {
            value.assign(found);
            return true;
        }
        if (name.empty() && i < tag.size()) ++i;  // a stray "=" or quote
    }
    return false;
}

}  // namespace

bool IsKeptLinkTarget(std::string_view Target, bool FilePaths) {
    for (std::string_view scheme : {"http:", "https:", "mailto:"})
        if (StartsWithNoCase(Target, scheme)) return true;
    // The target is tested undecoded, so "&" is refused in second place: "/&#47;host" would
    // otherwise pass here and be read as "//host". "/home/u/a.wav" is kept, a lone "/" is not.
    return FilePaths && Target.size() >= 2 && Target[0] == '/' && Target[1] != '/' && Target[1] != '\\' &&
           Target[1] != '&';
}

std::string KeepLinkTargets(std::string_view Html, bool FilePaths) {
    std::string out;
    out.reserve(Html.size());
    std::size_t at = 0;
    while (at < Html.size()) {
        const std::size_t open = Html.find('<', at);
        if (open == std::string_view::npos) break;
        // The size test comes first because it guards the reads behind it. The character after the
        // "A" keeps <ABBR> from being taken for a link.
        const bool link = open + 2 <= Html.size() && Lower(Html[open + 1]) == 'a' &&
                          (open + 2 == Html.size() || IsTagBlank(Html[open + 2]) || Html[open + 2] == '>');
        if (!link) {
            // The scan resumes right behind the "<", not behind the whole tag, so a link tag that
            // begins inside another tag or a comment is rewritten too.
            out.append(Html.substr(at, open + 1 - at));
            at = open + 1;
            continue;
        }
        out.append(Html.substr(at, open - at));
        const std::size_t end = TagEnd(Html, open);
        std::string href;
        const bool hasHref = HrefOf(Html.substr(open + 2, end - open - 2), href);
        if (hasHref && IsKeptLinkTarget(href, FilePaths)) {
            out += "<A HREF=\"";
            // A value from single quotes may hold a double quote, which would end the new
            // attribute early: '/a"b' is written as "/a&quot;b".
            for (char c : href) out += c == '"' ? std::string("&quot;") : std::string(1, c);
            out += "\">";
        } else {
            out += "<A>";
        }
        // A link tag without a closing ">" takes the rest of the text with it.
        at = end == Html.size() ? end : end + 1;
    }
    out.append(Html.substr(at));
    return out;
}

}  // namespace journal
