#pragma once
// Colours as the suite stores and passes them: 0x00BBGGRR, red in the lowest byte.
//
// A value with the top bit set names a system colour (0x80000000 + the system colour index):
// it follows the desktop's colour scheme and is resolved only when something is drawn
// (platform/ui/Palette.h). Every other value is a fixed colour.

#include <cstdint>

namespace platform {

using TColor = std::int32_t;

// Red, green and blue (0..255 each) as a fixed colour.
constexpr TColor RGBColor(int red, int green, int blue) noexcept {
    return static_cast<TColor>((static_cast<std::uint32_t>(blue & 0xFF) << 16) |
                               (static_cast<std::uint32_t>(green & 0xFF) << 8) |
                               static_cast<std::uint32_t>(red & 0xFF));
}
constexpr int RedOf(TColor color) noexcept { return color & 0xFF; }
constexpr int GreenOf(TColor color) noexcept { return (color >> 8) & 0xFF; }
constexpr int BlueOf(TColor color) noexcept { return (color >> 16) & 0xFF; }

// True for a system colour.
constexpr bool IsSystemColor(TColor color) noexcept { return color < 0; }
// The system colour index of a system colour (0..20 for the named ones).
constexpr int SystemColorIndex(TColor color) noexcept { return color & 0xFF; }

namespace detail {
constexpr TColor SystemColor(int index) noexcept {
    return static_cast<TColor>(0x80000000u | static_cast<std::uint32_t>(index));
}
}  // namespace detail

// ---- system colours ----
constexpr TColor clScrollBar = detail::SystemColor(0);
constexpr TColor clBackground = detail::SystemColor(1);
constexpr TColor clActiveCaption = detail::SystemColor(2);
constexpr TColor clInactiveCaption = detail::SystemColor(3);
constexpr TColor clMenu = detail::SystemColor(4);
constexpr TColor clWindow = detail::SystemColor(5);
constexpr TColor clWindowFrame = detail::SystemColor(6);
constexpr TColor clMenuText = detail::SystemColor(7);
constexpr TColor clWindowText = detail::SystemColor(8);
constexpr TColor clCaptionText = detail::SystemColor(9);
constexpr TColor clActiveBorder = detail::SystemColor(10);
constexpr TColor clInactiveBorder = detail::SystemColor(11);
constexpr TColor clAppWorkSpace = detail::SystemColor(12);
constexpr TColor clHighlight = detail::SystemColor(13);
constexpr TColor clHighlightText = detail::SystemColor(14);
constexpr TColor clBtnFace = detail::SystemColor(15);
constexpr TColor clBtnShadow = detail::SystemColor(16);
constexpr TColor clGrayText = detail::SystemColor(17);
constexpr TColor clBtnText = detail::SystemColor(18);
constexpr TColor clInactiveCaptionText = detail::SystemColor(19);
constexpr TColor clBtnHighlight = detail::SystemColor(20);

// ---- fixed colours ----
constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clMaroon = RGBColor(128, 0, 0);
constexpr TColor clGreen = RGBColor(0, 128, 0);
constexpr TColor clOlive = RGBColor(128, 128, 0);
constexpr TColor clNavy = RGBColor(0, 0, 128);
constexpr TColor clPurple = RGBColor(128, 0, 128);
constexpr TColor clTeal = RGBColor(0, 128, 128);
constexpr TColor clGray = RGBColor(128, 128, 128);
constexpr TColor clDkGray = RGBColor(128, 128, 128);
constexpr TColor clSilver = RGBColor(192, 192, 192);
constexpr TColor clLtGray = RGBColor(192, 192, 192);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clLime = RGBColor(0, 255, 0);
constexpr TColor clYellow = RGBColor(255, 255, 0);
constexpr TColor clBlue = RGBColor(0, 0, 255);
constexpr TColor clFuchsia = RGBColor(255, 0, 255);
constexpr TColor clAqua = RGBColor(0, 255, 255);
constexpr TColor clWhite = RGBColor(255, 255, 255);

}  // namespace platform
