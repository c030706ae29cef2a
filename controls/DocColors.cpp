#include "controls/DocColors.h"

#include <cstdio>

#include "platform/core/Exceptions.h"

namespace controls {

namespace {

int HexDigit(char c, const std::string& value) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw platform::EConvertError("'$" + value + "' is not a valid integer value");
}

}  // namespace

TDocColorOverrides ParseColorStyle(const std::string& colorStyle) {
    TDocColorOverrides overrides;
    std::size_t at = 0;
    for (;;) {
        while (at < colorStyle.size() && colorStyle[at] == ' ') ++at;
        if (at >= colorStyle.size()) break;
        const std::size_t eq = colorStyle.find('=', at);
        if (eq == std::string::npos) break;
        const std::string name = colorStyle.substr(at, eq - at);
        std::size_t end = colorStyle.find(' ', eq + 1);
        if (end == std::string::npos) end = colorStyle.size();
        const std::string value = colorStyle.substr(eq + 1, end - eq - 1);
        at = end;
        for (int i = 0; i < dcCount; ++i) {
            if (name != kDocColorNames[static_cast<std::size_t>(i)] || value.size() != 9) continue;
            const std::string hex = value.substr(2, 6);
            int digits[6];
            for (int d = 0; d < 6; ++d) digits[d] = HexDigit(hex[static_cast<std::size_t>(d)], hex);
            overrides[static_cast<std::size_t>(i)] = platform::RGBColor(
                digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
        }
    }
    return overrides;
}

std::string BuildColorStyle(const TDocColorOverrides& overrides) {
    std::string style;
    for (int i = 0; i < dcCount; ++i) {
        const auto& color = overrides[static_cast<std::size_t>(i)];
        if (!color) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", *color & 0xFF, (*color >> 8) & 0xFF, (*color >> 16) & 0xFF);
        style += std::string(kDocColorNames[static_cast<std::size_t>(i)]) + "=\"#" + text + "\" ";
    }
    return style;
}

}  // namespace controls
