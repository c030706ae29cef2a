/*
 * Pins a movable, unclickable column header to the height its font needs; construction, SetDpi and
 * font changes all go through AdjustHeight.
 */
#include "controls/grid/DebuggedHeader.h"

#include <QEvent>

#include <cstdlib>

#include "platform/ui/FontMetrics.h"

namespace controls {

int HeaderHeight(const QFont& font, int dpi) {
    // The font height can be negative, hence the absolute value: -13 gives 19 pixels. A dpi of 0
    // or less means the screen's.
    return std::abs(platform::ui::FontHeight(font, dpi > 0 ? dpi : platform::ui::ScreenDpi())) + 6;
}

TDebuggedHeader::TDebuggedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(true);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AdjustHeight();
}

void TDebuggedHeader::SetDpi(int dpi) {
    dpi_ = dpi;
    AdjustHeight();
}

void TDebuggedHeader::AdjustHeight() {
    setFixedHeight(HeaderHeight(font(), dpi_));
    viewport()->update();
}

void TDebuggedHeader::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::FontChange) AdjustHeight();
}

}  // namespace controls
