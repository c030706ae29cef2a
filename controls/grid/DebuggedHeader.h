#pragma once
// TDebuggedHeader: the view grid panel's column header. Its height follows its font:
// |font height| + 6 pixels, exactly, so it shrinks as well as grows. The font height is the
// suite's (minus the pixel size, or minus the point size at the screen's dots per inch); the
// dots per inch can be set for tests (0: the screen's).

#include <QHeaderView>

namespace controls {

// |font height| + 6 at dpi dots per inch.
int HeaderHeight(const QFont& font, int dpi);

class TDebuggedHeader : public QHeaderView {
public:
    explicit TDebuggedHeader(QWidget* parent = nullptr);

    void SetDpi(int dpi);
    // Sets the height from the current font.
    void AdjustHeight();

protected:
    void changeEvent(QEvent* event) override;

private:
    int dpi_ = 0;
};

}  // namespace controls
