/*
 * Mixes two pictures of equal size byte by byte into a local 24-bit picture that replaces dest
 * only at the end, so dest may be one of the sources.
 */
#include "controls/tabs/BitmapFade.h"

#include <algorithm>
#include <cmath>

namespace controls {

void TBitmapFade::Fade(const QImage& source1, const QImage& source2, double mix, double darken, QImage& dest) {
    if (source1.size() != source2.size() || source1.size() != dest.size() || source1.isNull()) return;
    const QImage a = source1.convertToFormat(QImage::Format_RGB888);
    const QImage b = source2.convertToFormat(QImage::Format_RGB888);
    QImage out(a.size(), QImage::Format_RGB888);
    rowBytes_ = static_cast<int>(a.bytesPerLine());
    bufferSize_ = rowBytes_ * a.height();
    const int channels = a.width() * 3;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        uchar* po = out.scanLine(y);
        for (int i = 0; i < channels; ++i) {
            const int A = pa[i], B = pb[i];
            // With mix 0.55 and darken 0.3, A 200 and B 135 give burn 80, x 200 - 66 = 134 and
            // result 134 - 40 = 94.
            const int burn = std::max(0, A + B - 255);
            const int x = A - static_cast<int>(std::nearbyint((A - burn) * mix));
            const int result = x - static_cast<int>(std::nearbyint(x * darken));
            po[i] = static_cast<uchar>(std::clamp(result, 0, 255));
        }
    }
    dest = out;
}

}  // namespace controls
