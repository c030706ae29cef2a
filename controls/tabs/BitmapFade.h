#pragma once
// Blends two pictures into a third, channel by channel, as the tab set shades its textures with
// the book shadow. Pictures are read and written as 24-bit pixels, rows padded to a multiple of
// 4 bytes.

#include <QImage>

namespace controls {

class TBitmapFade {
public:
    // With A from source1 and B from source2, per channel: Burn := max(0, A + B - 255);
    // X := A - round((A - Burn) * mix); result := X - round(X * darken); rounding halves to
    // even. Only when all three have the same size; otherwise dest stays as it was. dest becomes
    // a 24-bit picture.
    void Fade(const QImage& source1, const QImage& source2, double mix, double darken, QImage& dest);

    // The bytes of one row at the last blend (width x 3, padded to 4), and of the whole buffer.
    int RowBytes() const noexcept { return rowBytes_; }
    int BufferSize() const noexcept { return bufferSize_; }

private:
    int rowBytes_ = 0;
    int bufferSize_ = 0;
};

}  // namespace controls
