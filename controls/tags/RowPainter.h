#pragma once
// The interchangeable row painters of the chaptered lists. Each draws one row into the row
// bitmap's canvas; the list copies the bitmap to the screen afterwards.
//   TGExpertPainter: titles as raised menu-coloured bars, lines as plain list lines (keyed on
//     the row having the focus);
//   TOIPainter: every row on the button face with a separating line, the selected row sunken;
//   THTMLPainter: the row's text as tagged text through the tag reader.

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

namespace controls {

class TRowCanvas;
class TTagReader;

// How a row is to be drawn: selected is the current row, focused the current row while the
// list has the focus.
enum TOwnerDrawFlag : unsigned { odSelected = 1u << 0, odFocused = 1u << 1 };
using TOwnerDrawState = unsigned;

enum class TPainterKind : std::uint8_t { GExpert = 0, OI = 1, HTML = 2 };

class TRowPainter {
public:
    explicit TRowPainter(TRowCanvas& canvas) : canvas_(canvas) {}
    virtual ~TRowPainter() = default;
    TRowPainter(const TRowPainter&) = delete;
    TRowPainter& operator=(const TRowPainter&) = delete;

    // Draws a row covering r with text written at textPos; the canvas holds the row's font.
    virtual void DrawRow(bool isTitle, const QRect& r, TOwnerDrawState state, const std::string& text,
                         QPoint textPos) = 0;

    static std::unique_ptr<TRowPainter> Create(TPainterKind kind, TRowCanvas& canvas);

protected:
    TRowCanvas& canvas_;
};

class TGExpertPainter : public TRowPainter {
public:
    using TRowPainter::TRowPainter;
    void DrawRow(bool isTitle, const QRect& r, TOwnerDrawState state, const std::string& text, QPoint textPos) override;
};

class TOIPainter : public TRowPainter {
public:
    using TRowPainter::TRowPainter;
    void DrawRow(bool isTitle, const QRect& r, TOwnerDrawState state, const std::string& text, QPoint textPos) override;
};

class THTMLPainter : public TRowPainter {
public:
    explicit THTMLPainter(TRowCanvas& canvas);
    ~THTMLPainter() override;
    void DrawRow(bool isTitle, const QRect& r, TOwnerDrawState state, const std::string& text, QPoint textPos) override;

private:
    std::unique_ptr<TTagReader> reader_;
};

}  // namespace controls
