#pragma once
// The dream grid's cell canvas on a QPainter: it holds the grid pictures (MOON, WEIRD, SUNRISE,
// SCAPE, SUN, CHECKSIGN: 16 x 16 with alpha, read from the program's Resources folder) and the
// 12 x 12 check icon cut from CHECKSIGN's square (2, 2)-(14, 14). The journal module draws on
// it through ICellCanvas; the grid's cell painting hands it the painter of the paint in
// progress.

#include <QImage>
#include <QRect>

#include <array>

#include "journal/JournalServices.h"

class QPainter;

namespace journal {

class TGridCanvas : public ICellCanvas {
public:
    // Loads the pictures; a missing picture stays a null image and draws nothing.
    TGridCanvas();

    // The painter to draw on; null outside a paint (then nothing is drawn).
    void SetPainter(QPainter* painter) noexcept { painter_ = painter; }
    QPainter* Painter() const noexcept { return painter_; }

    void FillRect(const TCellRect& rect) override;
    void DrawPicture(int picture, int x, int y) override;

    // Picture number picture (TGridPicture), null for a number outside them.
    QImage Picture(int picture) const;

    static TCellRect ToCellRect(const QRect& rect) {
        return TCellRect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    }

private:
    QPainter* painter_ = nullptr;
    std::array<QImage, kGridPictureCount + 1> pictures_;  // the six pictures, then the check icon
};

}  // namespace journal
