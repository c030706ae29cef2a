/*
 * Draws fills, text and one-pixel lines on an in-memory pixmap through a QPainter that stays open
 * between calls. Begin closes the painter, replaces the pixmap if the size differs and opens a new
 * painter; the drawing methods reach it through Painter(). Font and colours are read when a method
 * draws, so they must be set before the call.
 */
#include "controls/tags/RowCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "platform/ui/FontMetrics.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"

namespace controls {

using platform::ui::ToQColor;
using platform::ui::ToQString;

TRowCanvas::TRowCanvas() : bitmap_(1, 1) {}

TRowCanvas::~TRowCanvas() { End(); }

void TRowCanvas::Begin(int width, int height) {
    // The painter has to go first: a pixmap must not be replaced while one is active on it. A
    // pixmap of unchanged size keeps its old pixels.
    End();
    if (bitmap_.width() != width || bitmap_.height() != height) bitmap_ = QPixmap(std::max(1, width), std::max(1, height));
    painter_ = std::make_unique<QPainter>(&bitmap_);
}

void TRowCanvas::End() { painter_.reset(); }

QPainter& TRowCanvas::Painter() {
    // Drawing outside Begin and End also works; the painter opened here then stays until the next
    // End.
    if (!painter_) painter_ = std::make_unique<QPainter>(&bitmap_);
    return *painter_;
}

int TRowCanvas::Width() const { return bitmap_.width(); }
int TRowCanvas::Height() const { return bitmap_.height(); }

void TRowCanvas::FillRect(int left, int top, int right, int bottom) {
    // A QRect built from two points includes both, hence the -1: left 0 and right 10 fill columns
    // 0 to 9.
    Painter().fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), ToQColor(BrushColor));
}

QFont TRowCanvas::QtFont() const {
    QFont font(ToQString(Font.Name));
    if (Font.PixelSize > 0)
        font.setPixelSize(Font.PixelSize);
    else
        font.setPointSize(std::max(1, Font.Size));
    font.setBold(Font.Bold);
    font.setItalic(Font.Italic);
    font.setUnderline(Font.Underline);
    return font;
}

void TRowCanvas::SetFontFrom(const QFont& font) {
    Font.Name = platform::ui::FromQString(font.family());
    Font.PixelSize = font.pixelSize() > 0 ? font.pixelSize() : 0;
    Font.Size = platform::ui::FontPointSize(font, platform::ui::ScreenDpi());
    Font.Bold = font.bold();
    Font.Italic = font.italic();
    Font.Underline = font.underline();
}

void TRowCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter& p = Painter();
    const QFont font = QtFont();
    const QString s = ToQString(text);
    const QFontMetrics metrics(font, &bitmap_);
    p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), ToQColor(BrushColor));
    p.setFont(font);
    p.setPen(ToQColor(Font.Color));
    // drawText takes the baseline, so the ascent turns the top edge y into it.
    p.drawText(QPoint(x, y + metrics.ascent()), s);
}

int TRowCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(QtFont(), &bitmap_).horizontalAdvance(ToQString(text));
}

void TRowCanvas::MoveTo(int x, int y) { penPos_ = QPoint(x, y); }

void TRowCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    if (to != penPos_) {
        // The last point stays undrawn, as the row frames expect.
        QPoint last = to;
        // drawLine includes its end point, so the end steps back by one: (0,5) to (10,5) is drawn
        // up to (9,5).
        if (to.x() == penPos_.x()) last.ry() += to.y() > penPos_.y() ? -1 : 1;
        else if (to.y() == penPos_.y()) last.rx() += to.x() > penPos_.x() ? -1 : 1;
        QPainter& p = Painter();
        p.setPen(QPen(ToQColor(PenColor), 1));
        p.drawLine(penPos_, last);
    }
    // The pen moves to the undrawn point, where a following LineTo starts.
    penPos_ = to;
}

}  // namespace controls
