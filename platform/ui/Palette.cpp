/*
 * Converts between TColor values and QColor. A fixed colour is split into its red, green and blue
 * parts, while a system colour selects a role in a palette, the application's current one unless
 * the caller passes another. The lookup is made at each call, so a QColor that a caller keeps does
 * not follow a later change of palette.
 */
#include "platform/ui/Palette.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform::ui {

QColor ToQColor(platform::TColor color) { return ToQColor(color, QGuiApplication::palette()); }

QColor ToQColor(platform::TColor color, const QPalette& palette) {
    using namespace platform;
    if (!IsSystemColor(color)) return QColor(RedOf(color), GreenOf(color), BlueOf(color));
    switch (color) {
    case clWindow: return palette.color(QPalette::Active, QPalette::Base);
    case clWindowText: return palette.color(QPalette::Active, QPalette::Text);
    case clBtnFace: return palette.color(QPalette::Active, QPalette::Button);
    case clBtnText: return palette.color(QPalette::Active, QPalette::ButtonText);
    case clBtnHighlight: return palette.color(QPalette::Active, QPalette::Light);
    case clBtnShadow: return palette.color(QPalette::Active, QPalette::Dark);
    case clMenu: return palette.color(QPalette::Active, QPalette::Window);
    case clMenuText: return palette.color(QPalette::Active, QPalette::WindowText);
    case clHighlight: return palette.color(QPalette::Active, QPalette::Highlight);
    case clHighlightText: return palette.color(QPalette::Active, QPalette::HighlightedText);
    // The one entry read from the Disabled group; the others use Active, so they look the same
    // whether or not the window has the focus.
    case clGrayText: return palette.color(QPalette::Disabled, QPalette::Text);
    case clWindowFrame: return palette.color(QPalette::Active, QPalette::Shadow);
    case clActiveCaption: return palette.color(QPalette::Active, QPalette::Highlight);
    case clCaptionText: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case clInactiveCaption: return palette.color(QPalette::Active, QPalette::Mid);
    case clInactiveCaptionText: return palette.color(QPalette::Active, QPalette::WindowText);
    case clAppWorkSpace: return palette.color(QPalette::Active, QPalette::Mid);
    case clBackground: return palette.color(QPalette::Active, QPalette::Dark);
    // These three share the button colour with every system colour not listed, so the switch
    // yields a colour for any value.
    case clScrollBar:
    case clActiveBorder:
    case clInactiveBorder:
    default: return palette.color(QPalette::Active, QPalette::Button);
    }
}

platform::TColor FromQColor(const QColor& color) noexcept {
    // The result holds plain components, so a system colour sent through ToQColor and back no
    // longer follows the palette.
    return platform::RGBColor(color.red(), color.green(), color.blue());
}

}  // namespace platform::ui
