#include "journal/shared/html/LinkTargets.h"

#include <string>

namespace journal {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i]) return false;
    return true;
}

// A blank or a control character of the kind a browser drops at either end of an address.
bool IsEdgeByte(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The address as a browser reads it (see the header).
std::string AsBrowserReads(std::string_view target) {
    while (!target.empty() && IsEdgeByte(target.front())) target.remove_prefix(1);
    while (!target.empty() && IsEdgeByte(target.back())) target.remove_suffix(1);
    std::string url;
    url.reserve(target.size());
    for (char c : target)
        if (c != '\t' && c != '\n' && c != '\r') url += c;
    return url;
}

bool IsWebAddress(std::string_view url) { return StartsWithNoCase(url, "http:") || StartsWithNoCase(url, "https:"); }

}  // namespace

bool IsKeptLinkTarget(std::string_view Target, bool FilePaths) {
    const std::string url = AsBrowserReads(Target);
    if (IsWebAddress(url) || StartsWithNoCase(url, "mailto:")) return true;
    return FilePaths && url.size() >= 2 && url[0] == '/' && url[1] != '/' && url[1] != '\\' && url[1] != '&';
}

bool IsKeptPictureSource(std::string_view Source) {
    const std::string url = AsBrowserReads(Source);
    if (IsWebAddress(url)) return true;
    if (url.empty() || url[0] == '/' || url[0] == '\\' || url.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= url.size()) {
        std::size_t end = url.find_first_of("/\\", start);
        if (end == std::string::npos) end = url.size();
        if (url.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace journal
