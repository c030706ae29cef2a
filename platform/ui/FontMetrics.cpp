/*
 * Turns a font and a dpi into a signed height, a row height or a point size, using the screen's
 * dpi when the caller gives none.
 */
#include "platform/ui/FontMetrics.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace platform::ui {

int ScreenDpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return static_cast<int>(std::nearbyint(screen->logicalDotsPerInch()));
    return 96;
}

int FontHeight(const QFont& font, int dpi) {
    // Qt reports a pixel size of -1 for a font set in points, so this test tells the two kinds
    // apart.
    if (font.pixelSize() > 0) return -font.pixelSize();
    // A point is 1/72 inch: 10 points at 96 dpi are 13.33 pixels, which gives -13.
    return -static_cast<int>(std::nearbyint(font.pointSizeF() * dpi / 72.0));
}

int FontHeight(const QFont& font) { return FontHeight(font, ScreenDpi()); }

int ScaledRowHeight(int fontHeight, double factor, int padding) {
    return padding - static_cast<int>(std::nearbyint(fontHeight * factor));
}

int FontPointSize(const QFont& font, int dpi) {
    if (font.pixelSize() > 0) return static_cast<int>(std::nearbyint(font.pixelSize() * 72.0 / dpi));
    return static_cast<int>(std::nearbyint(font.pointSizeF()));
}

}  // namespace platform::ui
