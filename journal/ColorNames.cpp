/*
 * Translates between colour names and 32-bit colour values through two tables, one for system
 * colours and one for fixed colours. Both directions search the system table first and fall back
 * to a number, so a value without a name still survives being written and read back.
 */
#include "journal/ColorNames.h"

#include <cstdio>

#include "platform/core/text/SysUtils.h"

namespace journal {
namespace {

struct TNamedColor {
    const char* name;
    uint32_t value;
};

// Red goes into the low byte: Rgb(255, 0, 0) is 0x000000FF and Rgb(0, 0, 255) is 0x00FF0000.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// System colours are 0x80000000 + the system colour index.
constexpr TNamedColor kSystemColors[] = {
    {"clScrollBar", 0},        {"clBackground", 1},       {"clActiveCaption", 2},        {"clInactiveCaption", 3},
    {"clMenu", 4},             {"clWindow", 5},           {"clWindowFrame", 6},          {"clMenuText", 7},
    {"clWindowText", 8},       {"clCaptionText", 9},      {"clActiveBorder", 10},        {"clInactiveBorder", 11},
    {"clAppWorkSpace", 12},    {"clHighlight", 13},       {"clHighlightText", 14},       {"clBtnFace", 15},
    {"clBtnShadow", 16},       {"clGrayText", 17},        {"clBtnText", 18},             {"clInactiveCaptionText", 19},
    {"clBtnHighlight", 20},
};
// clGray and clSilver come before their aliases clDkGray and clLtGray: ColorToString names a
// value by the first entry that has it.
constexpr TNamedColor kFixedColors[] = {
    {"clAqua", Rgb(0, 255, 255)},     {"clBlack", Rgb(0, 0, 0)},        {"clBlue", Rgb(0, 0, 255)},
    {"clGray", Rgb(128, 128, 128)},   {"clDkGray", Rgb(128, 128, 128)}, {"clFuchsia", Rgb(255, 0, 255)},
    {"clGreen", Rgb(0, 128, 0)},      {"clLime", Rgb(0, 255, 0)},       {"clSilver", Rgb(192, 192, 192)},
    {"clLtGray", Rgb(192, 192, 192)}, {"clNavy", Rgb(0, 0, 128)},       {"clOlive", Rgb(128, 128, 0)},
    {"clRed", Rgb(255, 0, 0)},        {"clTeal", Rgb(0, 128, 128)},     {"clWhite", Rgb(255, 255, 255)},
    {"clYellow", Rgb(255, 255, 0)},
};

}  // namespace

int32_t ColorNameToColor(const std::string& name) {
    // The table holds the bare index and the high bit is added here: "clBtnFace" has 15 and gives
    // 0x8000000F, negative as an int32_t.
    for (const auto& n : kSystemColors)
        if (name == n.name) return static_cast<int32_t>(0x80000000u + n.value);
    for (const auto& n : kFixedColors)
        if (name == n.name) return static_cast<int32_t>(n.value);
    return platform::StrToInt(name);
}

std::string ColorToString(int32_t color) {
    const auto value = static_cast<uint32_t>(color);
    // Compared unsigned, so the high bit keeps system index 0 apart from black, which is plain 0.
    // 0x80000015 lies past the last index, 20, and ends up as "$80000015".
    for (const auto& n : kSystemColors)
        if (value == 0x80000000u + n.value) return n.name;
    for (const auto& n : kFixedColors)
        if (value == n.value) return n.name;
    // Exactly "$", eight digits and the terminating zero.
    char text[10];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace journal
