// The dream grid's icon cells: where the module draws which picture, on a recording canvas and
// on the Qt canvas of the program.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "journal/dialogs/GridCanvas.h"
#include "platform/ui/Resources.h"
#include "tests/journal/support/JournalFixture.h"

namespace {

using journal::TCellRect;
using journal_test::Day;
using journal_test::JournalTest;

// Keeps each canvas call as one line of text in call order, so a test can compare coordinates and
// sequence at once. "fill 10,20,60,40" gives left, top, right and bottom; "draw 3 18,22" gives the
// picture number, then x and y.
class TRecordingCanvas : public journal::ICellCanvas {
public:
    void FillRect(const TCellRect& r) override {
        Lines.push_back("fill " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
                        "," + std::to_string(r.Bottom));
    }
    void DrawPicture(int picture, int x, int y) override {
        Lines.push_back("draw " + std::to_string(picture) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> Lines;
};

class DreamModuleCells : public JournalTest {
protected:
    // Makes a dream with these ratings the current one.
    void Current(int lucid, int incubated = 0, int psi = 0) {
        AddDream("dream", Day(2011, 1, 1), 0, lucid, incubated, psi);
    }
    // Every call draws on a fresh canvas, so a picture that carries over from an earlier call must
    // be remembered by the module and not by the canvas.
    std::vector<std::string> Lucidity(const TCellRect& rect) {
        TRecordingCanvas canvas;
        Module().DrawLucidityCell(canvas, rect);
        return canvas.Lines;
    }
};

TEST_F(DreamModuleCells, LucidityPictureByRating) {
    ASSERT_TRUE(Open());
    // The lucidity picture sits at a fixed offset of 8 right and 2 down, giving 18,22. Centring it
    // in this 50 pixel wide cell would give x = 10 + 17 = 27 instead.
    const TCellRect cell{10, 20, 60, 40};
    {
        TRecordingCanvas canvas;
        Module().DrawLucidityCell(canvas, cell);  // no dream: nothing at all
        EXPECT_TRUE(canvas.Lines.empty());
    }
    const char* names[] = {"MOON", "WEIRD", "SUNRISE", "SCAPE", "SUN"};
    // For ratings 0 to 4 the picture number equals the rating; the names only label a failure.
    for (int rating = 0; rating <= 4; ++rating) {
        Current(rating);
        EXPECT_EQ(Lucidity(cell), (std::vector<std::string>{"fill 10,20,60,40", "draw " + std::to_string(rating) + " 18,22"}))
            << names[rating];
    }
    // The loop ended on picture 4, so drawing 3 first shows that the fallback follows the latest
    // draw and not a fixed number.
    Current(3);
    Lucidity(cell);
    Current(7);  // outside 0..4: the picture drawn before
    EXPECT_EQ(Lucidity(cell), (std::vector<std::string>{"fill 10,20,60,40", "draw 3 18,22"}));
    Current(-1);
    EXPECT_EQ(Lucidity(cell).back(), "draw 3 18,22");
}

TEST_F(DreamModuleCells, ChecksAreCentredAcrossTheCell) {
    ASSERT_TRUE(Open());
    Current(0, 1, 0);
    // width -> left offset: (width - 16) / 2, 0 below 16 pixels
    const std::pair<int, int> cases[] = {{40, 12}, {19, 1}, {18, 1}, {17, 0}, {16, 0}, {15, 0}, {4, 0}};
    for (const auto& [width, x] : cases) {
        TRecordingCanvas canvas;
        Module().DrawIncubatedCell(canvas, TCellRect{100, 5, 100 + width, 25});
        EXPECT_EQ(canvas.Lines, (std::vector<std::string>{"fill 100,5," + std::to_string(100 + width) + ",25",
                                                          "draw 5 " + std::to_string(100 + x) + ",7"}))
            << width;
        TRecordingCanvas psi;
        Module().DrawPsiCell(psi, TCellRect{100, 5, 100 + width, 25});
        EXPECT_EQ(psi.Lines.size(), 1u) << "psi 0 draws no check";
    }
    // A check also becomes the picture drawn last.
    Current(9, 0, 1);
    EXPECT_EQ(Lucidity(TCellRect{0, 0, 30, 20}).back(), "draw 5 8,2");
}

TEST_F(DreamModuleCells, TocIconIsCentredVertically) {
    // height -> top offset: (height - 12) / 2, 0 below 12 pixels
    const std::pair<int, int> cases[] = {{20, 4}, {13, 0}, {14, 1}, {12, 0}, {11, 0}};
    for (const auto& [height, y] : cases) {
        TRecordingCanvas canvas;
        // The icon is drawn without a fill before it, and x is always left + 2 = 5 here, however
        // wide the row is.
        Module().DrawTocIcon(canvas, TCellRect{3, 50, 200, 50 + height});
        EXPECT_EQ(canvas.Lines, std::vector<std::string>{"draw 6 5," + std::to_string(50 + y)}) << height;
    }
}

TEST_F(DreamModuleCells, QtCanvasPaintsThePictures) {
    // The folder is set only while the canvas is constructed, so the pictures used below have to
    // be loaded by its constructor.
    platform::ui::SetResourceFolder(std::string(DRAVONA_DIST_DIR) + "/Resources/");
    journal::TGridCanvas canvas;
    platform::ui::SetResourceFolder("");
    for (int p = 0; p <= journal::gpCheckSign; ++p) {
        EXPECT_EQ(canvas.Picture(p).size(), QSize(16, 16)) << p;
        EXPECT_TRUE(canvas.Picture(p).hasAlphaChannel()) << p;
    }
    const QImage check = canvas.Picture(journal::gpCheckSign);
    // The small icon is the check without its 2 pixel border: 16 - 2 * 2 = 12, the height the
    // vertical centring counts with.
    EXPECT_EQ(canvas.Picture(journal::gpCheckIcon), check.copy(2, 2, 12, 12));

    ASSERT_TRUE(Open());
    Current(3, 1);
    // The two cells cover x 0 to 79 and y 0 to 19, which leaves a white margin that shows any
    // painting outside them.
    QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setBrush(QColor(255, 0, 0));
        canvas.SetPainter(&painter);
        Module().DrawLucidityCell(canvas, TCellRect{0, 0, 40, 20});
        // QRect::right() is 79 here, while a cell's Right is the edge after the last pixel, 80.
        // Taking 79 would make the width 39 and the offset (39 - 16) / 2 = 11 instead of 12.
        Module().DrawIncubatedCell(canvas, journal::TGridCanvas::ToCellRect(QRect(40, 0, 40, 20)));
        // The canvas outlives the painter, so it must let go of the pointer before the block ends.
        canvas.SetPainter(nullptr);
    }
    // The cells are filled with the brush; SCAPE sits at (8, 2), the check at (40 + 12, 2).
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(79, 19), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(100, 10), QColor(Qt::white));
    QImage expected(16, 16, QImage::Format_ARGB32_Premultiplied);
    // The pictures have an alpha channel, so the expected image is blended over the same red in
    // the same format before the pixels are compared.
    expected.fill(QColor(255, 0, 0));
    {
        QPainter p(&expected);
        p.drawImage(0, 0, canvas.Picture(journal::gpScape));
    }
    EXPECT_EQ(image.copy(8, 2, 16, 16), expected);
    expected.fill(QColor(255, 0, 0));
    {
        QPainter p(&expected);
        p.drawImage(0, 0, check);
    }
    EXPECT_EQ(image.copy(52, 2, 16, 16), expected);
}

}  // namespace
