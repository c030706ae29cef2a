#pragma once
// Font heights as the suite's controls measure them. A font's height is negative when the font
// was given in points (minus its pixel height on the screen), as the row and header heights of
// the lists and grids are computed from it: a row is its padding minus the height scaled, so a
// font 11 pixels high scaled by 1.3 with 4 pixels of padding gives 4 + 14 = 18 pixels.
//
// Every rounding here goes to the nearest integer, halves to even.

class QFont;

namespace platform::ui {

// The screen's logical dots per inch (96 when there is no screen).
int ScreenDpi();

// The font's height: minus its pixel size, or minus its point size at dpi dots per inch.
int FontHeight(const QFont& font, int dpi);
int FontHeight(const QFont& font);

// padding - round(fontHeight * factor): the height of a row or header drawn in that font.
int ScaledRowHeight(int fontHeight, double factor, int padding);

// The font's size in points: its point size, or its pixel size at dpi dots per inch, rounded.
int FontPointSize(const QFont& font, int dpi);

}  // namespace platform::ui
