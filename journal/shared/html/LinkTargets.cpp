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

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The address with each "%" and two hexadecimal digits as the byte they name, once, as a file
// address comes to name a file ("%2e%2e" is "..", "%2f" a separator); any other "%" stays.
std::string PercentDecoded(std::string_view url) {
    std::string decoded;
    decoded.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 && HexValue(url[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
            i += 2;
        } else {
            decoded += url[i];
        }
    }
    return decoded;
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
    if (url.find(':') != std::string::npos) return false;
    const std::string path = PercentDecoded(url);
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace journal
