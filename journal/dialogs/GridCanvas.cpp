/*
 * Loads the grid pictures once at construction and paints them, or plain rectangles, with whatever
 * painter is set; without one the drawing calls do nothing.
 */
#include "journal/dialogs/GridCanvas.h"

#include <QPainter>

#include "platform/ui/Resources.h"

namespace journal {

TGridCanvas::TGridCanvas() {
    for (int i = 0; i < kGridPictureCount; ++i)
        pictures_[static_cast<std::size_t>(i)] =
            platform::ui::LoadResourceImage(kGridPictureNames[i]).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage& check = pictures_[gpCheckSign];
    // Keeps pixels 2 to 13 in both directions, 12 x 12 of the 16 x 16 square.
    if (!check.isNull()) pictures_[gpCheckIcon] = check.copy(2, 2, 12, 12);
}

QImage TGridCanvas::Picture(int picture) const {
    if (picture < 0 || picture > gpCheckIcon) return {};
    return pictures_[static_cast<std::size_t>(picture)];
}

void TGridCanvas::FillRect(const TCellRect& rect) {
    if (painter_ == nullptr) return;
    // The colour is the painter's current brush, so the caller sets that first.
    painter_->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), painter_->brush());
}

void TGridCanvas::DrawPicture(int picture, int x, int y) {
    if (painter_ == nullptr) return;
    const QImage image = Picture(picture);
    if (!image.isNull()) painter_->drawImage(QPoint(x, y), image);
}

}  // namespace journal
