#include "controls/ColorText.h"

#include "platform/core/text/SysUtils.h"

namespace controls {
namespace {

// The pair of characters from position start, read as the number "$0000" followed by them.
int Pair(const std::string& text, size_t start) {
    return platform::StrToInt("$0000" + (start < text.size() ? text.substr(start, 2) : std::string()));
}

}  // namespace

platform::TColor HtmlColorToColor(const std::string& text) {
    return platform::RGBColor(Pair(text, 0), Pair(text, 2), Pair(text, 4));
}

}  // namespace controls
