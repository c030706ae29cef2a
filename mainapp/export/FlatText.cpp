/*
 * Drops tags by scanning for "<" and the next ">"; the string version runs the in-place one on its
 * own buffer.
 */
#include "mainapp/export/FlatText.h"

#include <vector>

namespace mainapp::exporting {

int HTMLToFlatText(char* text) {
    if (text == nullptr || *text == '\0') return 0;
    const char* read = text;
    char* write = text;
    while (*read != '\0') {
        if (*read != '<') {
            while (*read != '\0' && *read != '<') *write++ = *read++;
            continue;
        }
        // Taken before the tag is skipped. An end tag has "/" here, so "<p>Hi</p>" gives CR LF and
        // "Hi", length 4.
        const bool paragraph = read[1] == 'p' || read[1] == 'P';
        while (*read != '\0' && *read != '>') ++read;
        if (*read == '>') ++read;
        if (paragraph) {
            *write++ = '\r';
            *write++ = '\n';
        }
    }
    const int length = static_cast<int>(write - text);
    // With both positions equal, the zero byte that stopped the loop already ends the result.
    if (write < read) *write = '\0';
    return length;
}

std::string FlatTextOf(const std::string& html) {
    std::vector<char> buffer(html.begin(), html.end());
    buffer.push_back('\0');
    const int length = HTMLToFlatText(buffer.data());
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace mainapp::exporting
