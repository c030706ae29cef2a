#pragma once
// Turns the suite's colours (platform/core/Color.h) into Qt colours. Fixed colours map
// directly; system colours are looked up in the application's palette, so controls follow the
// desktop's colour scheme the way they followed the system colours before:
//   clWindow -> Base, clWindowText -> Text, clBtnFace -> Button, clBtnText -> ButtonText,
//   clBtnHighlight -> Light, clBtnShadow -> Dark, clMenu -> Window, clMenuText -> WindowText,
//   clHighlight -> Highlight, clHighlightText -> HighlightedText, clGrayText -> disabled Text,
//   clWindowFrame -> Shadow; the caption, border and desktop colours take the nearest role.

#include <QColor>

#include "platform/core/Color.h"

class QPalette;

namespace platform::ui {

// The colour as drawn under the application's palette.
QColor ToQColor(platform::TColor color);
// The same under the given palette.
QColor ToQColor(platform::TColor color, const QPalette& palette);
// A fixed colour (the alpha channel is dropped).
platform::TColor FromQColor(const QColor& color) noexcept;

}  // namespace platform::ui
