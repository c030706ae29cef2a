#include "controls/ColorText.h"

#include "platform/core/Exceptions.h"

namespace controls {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pair of characters from position start, read as the number "$0000" followed by them.
int Pair(const std::string& text, size_t start) {
    const std::string pair = start < text.size() ? text.substr(start, 2) : std::string();
    int value = 0;
    for (char c : pair) {
        const int digit = HexDigit(c);
        if (digit < 0) throw platform::EConvertError("'$0000" + pair + "' is not a valid integer value");
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

platform::TColor HtmlColorToColor(const std::string& text) {
    return platform::RGBColor(Pair(text, 0), Pair(text, 2), Pair(text, 4));
}

}  // namespace controls
