/*
 * Converts between the attribute text of a document style and an array of optional colours indexed
 * by TDocColor. Both directions look names up in kDocColorNames, so text written by
 * BuildColorStyle reads back as the same colours. Neither function keeps state between calls.
 */
#include "controls/DocColors.h"

#include <cstdio>

#include "platform/core/text/SysUtils.h"

namespace controls {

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
        // Going on from the blank, or from the end of the text, moves every pass forward. A name
        // given twice keeps its later colour.
        at = end;
        for (int i = 0; i < dcCount; ++i) {
            if (name != kDocColorNames[static_cast<std::size_t>(i)] || value.size() != 9) continue;
            const int rgb = platform::StrToInt("$" + value.substr(2, 6));
            // The text has red first, TColor has it in the low byte: "#CC6600" is read as 0xCC6600
            // and stored as 0x000066CC.
            overrides[static_cast<std::size_t>(i)] = platform::RGBColor(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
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
