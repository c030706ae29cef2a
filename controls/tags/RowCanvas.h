#pragma once
// The row bitmap of a chaptered list and the canvas drawn on it: the font, brush and pen the
// row painters set, fills, lines and text. Between Begin and End a painter stays open on the
// bitmap; the owner's line icon draws through Painter() in that time.

#include <QPixmap>
#include <QPoint>

#include <memory>

#include "controls/tags/TagCanvas.h"

class QFont;
class QPainter;

namespace controls {

class TRowCanvas : public TTagCanvas {
public:
    TRowCanvas();
    ~TRowCanvas() override;

    // Resizes the bitmap and opens the painter on it.
    void Begin(int width, int height);
    void End();
    QPainter& Painter();
    const QPixmap& Bitmap() const noexcept { return bitmap_; }

    platform::TColor PenColor = platform::clBlack;

    int Width() const override;
    int Height() const override;
    void FillRect(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    // A line from the pen position to (x, y), without its last point; the pen moves there.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

    // The canvas font from a Qt font (colour unchanged) and back.
    void SetFontFrom(const QFont& font);
    QFont QtFont() const;

private:
    QPixmap bitmap_;
    std::unique_ptr<QPainter> painter_;
    QPoint penPos_;
};

}  // namespace controls
