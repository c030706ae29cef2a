/*
 * Turns a row's kind, state and text into drawing calls on a shared TRowCanvas, which has to
 * outlive the painter. Create picks the painter, and DrawRow then sets the canvas colours before
 * it fills, frames and writes. The HTML painter instead hands the text to a tag reader that keeps
 * its own state between rows.
 */
#include "controls/tags/RowPainter.h"

#include "controls/tags/RowCanvas.h"
#include "controls/tags/TagReader.h"

namespace controls {

using namespace platform;

// Rectangles here are the list's: right and bottom lie just outside the row.
namespace {
// QRect::right() is left + width - 1; this gives the edge just outside, 10 for left 0 and width
// 10.
int Right(const QRect& r) { return r.left() + r.width(); }
int Bottom(const QRect& r) { return r.top() + r.height(); }
}  // namespace

std::unique_ptr<TRowPainter> TRowPainter::Create(TPainterKind kind, TRowCanvas& canvas) {
    switch (kind) {
    case TPainterKind::OI: return std::make_unique<TOIPainter>(canvas);
    case TPainterKind::HTML: return std::make_unique<THTMLPainter>(canvas);
    case TPainterKind::GExpert:
    default: return std::make_unique<TGExpertPainter>(canvas);
    }
}

void TGExpertPainter::DrawRow(bool isTitle, const QRect& r, TOwnerDrawState state, const std::string& text,
                              QPoint textPos) {
    TRowCanvas& c = canvas_;
    if (isTitle) {
        c.BrushColor = clMenu;
        c.Font.Color = clMenuText;
        c.FillRect(r.left(), r.top(), Right(r), Bottom(r));
        // A focused title stays flat, without the light and dark edges.
        if (!(state & odFocused)) {
            c.PenColor = clBtnHighlight;
            // In a row of height 20 at the origin this runs up from y 20 to y 1; the next line
            // starts on the corner left out.
            c.MoveTo(r.left(), Bottom(r));
            c.LineTo(r.left(), r.top());
            c.LineTo(Right(r), r.top());
            c.PenColor = clBtnShadow;
            c.MoveTo(Right(r), r.top());
            c.LineTo(Right(r), Bottom(r) - 1);
            c.LineTo(r.left(), Bottom(r) - 1);
        }
    } else {
        c.BrushColor = (state & odFocused) ? clHighlight : clWindow;
        c.Font.Color = (state & odFocused) ? clHighlightText : clWindowText;
        c.FillRect(r.left(), r.top(), Right(r), Bottom(r));
    }
    // TextOut fills behind the text with BrushColor, which still holds the row's background here.
    c.TextOut(textPos.x(), textPos.y(), text);
}

void TOIPainter::DrawRow(bool, const QRect& r, TOwnerDrawState state, const std::string& text, QPoint textPos) {
    TRowCanvas& c = canvas_;
    const bool selected = state & odSelected;
    c.BrushColor = clBtnFace;
    c.FillRect(r.left(), r.top(), Right(r), Bottom(r));
    c.PenColor = selected ? clBtnHighlight : clBtnShadow;
    c.MoveTo(r.left(), Bottom(r) - 1);
    c.LineTo(Right(r), Bottom(r) - 1);
    if (selected) {
        c.PenColor = clBtnShadow;
        c.MoveTo(Right(r), r.top());
        c.LineTo(r.left(), r.top());
        c.LineTo(r.left(), Bottom(r));
        c.PenColor = clBlack;
        // The black inner line lies one pixel inside the shadow and stops above the separating
        // line.
        c.MoveTo(Right(r) - 1, r.top() + 1);
        c.LineTo(r.left() + 1, r.top() + 1);
        c.LineTo(r.left() + 1, Bottom(r) - 1);
    }
    c.TextOut(textPos.x(), textPos.y(), text);
}

// The reader copies the canvas font as its base font now, so the font should be set before the
// painter is created.
THTMLPainter::THTMLPainter(TRowCanvas& canvas) : TRowPainter(canvas), reader_(std::make_unique<TTagReader>(canvas)) {
    reader_->DefineTags();
}

// Defined here because TTagReader is only declared in the header, and unique_ptr needs the full
// type to delete it.
THTMLPainter::~THTMLPainter() = default;

void THTMLPainter::DrawRow(bool, const QRect&, TOwnerDrawState, const std::string& text, QPoint) {
    reader_->Render(text);
}

}  // namespace controls
