#pragma once
// The surface the tag reader draws one line on: a font and a brush that the drawing changes, a
// fill, text output and text measuring. The list boxes hand it their row bitmap
// (RowCanvas.h); tests hand it a recording canvas. No widgets here.

#include <string>

#include "platform/core/Color.h"

namespace controls {

struct TCanvasFont {
    std::string Name = "Arial";
    int Size = 8;        // points
    int PixelSize = 0;   // when above 0 the font was given in pixels and this wins over Size
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    platform::TColor Color = platform::clWindowText;

    bool operator==(const TCanvasFont&) const = default;
};

class TTagCanvas {
public:
    virtual ~TTagCanvas() = default;

    TCanvasFont Font;                                // the font of the next text
    platform::TColor BrushColor = platform::clWhite; // the background of fills and text

    // The size of the surface.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Fills left <= x < right, top <= y < bottom with the brush.
    virtual void FillRect(int left, int top, int right, int bottom) = 0;
    // Writes text with its top-left corner at (x, y) in Font on the brush.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) = 0;
};

}  // namespace controls
