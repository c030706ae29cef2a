// Draws the manual viewer's pictures into the program folder's Resources:
//   make_viewer_assets <program folder>
// The three tree pictures are 16 x 16 on fuchsia, the colour the viewer makes transparent; they
// are drawn without smoothing so that no half-fuchsia pixel is left at an edge.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <string>

namespace {

const QColor kFuchsia(255, 0, 255);
const QColor kCover(40, 70, 150);
const QColor kCoverDark(20, 35, 90);
const QColor kPaper(250, 248, 235);
const QColor kLine(120, 120, 140);

QImage Blank() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(kFuchsia);
    return image;
}

// A closed book seen from the front: a blue cover with a darker spine and the page edges below.
QImage ClosedBook() {
    QImage image = Blank();
    QPainter p(&image);
    p.fillRect(3, 1, 11, 13, kCover);
    p.fillRect(3, 1, 2, 13, kCoverDark);
    p.fillRect(5, 13, 9, 2, kPaper);
    p.setPen(kLine);
    p.drawLine(5, 14, 13, 14);
    p.setPen(QColor(230, 200, 90));
    p.drawLine(7, 4, 11, 4);
    p.drawLine(7, 6, 11, 6);
    return image;
}

// An open book: two pages with lines of text and the cover showing below them.
QImage OpenedBook() {
    QImage image = Blank();
    QPainter p(&image);
    p.fillRect(0, 4, 16, 9, kCover);
    p.fillRect(1, 3, 6, 9, kPaper);
    p.fillRect(9, 3, 6, 9, kPaper);
    p.fillRect(7, 3, 2, 10, kCoverDark);
    p.setPen(kLine);
    for (int y = 5; y <= 10; y += 2) {
        p.drawLine(2, y, 5, y);
        p.drawLine(10, y, 13, y);
    }
    return image;
}

// A page with a folded corner and lines of text.
QImage BookPage() {
    QImage image = Blank();
    QPainter p(&image);
    QPainterPath sheet;
    sheet.moveTo(3, 1);
    sheet.lineTo(10, 1);
    sheet.lineTo(13, 4);
    sheet.lineTo(13, 15);
    sheet.lineTo(3, 15);
    sheet.closeSubpath();
    p.fillPath(sheet, kPaper);
    p.setPen(kLine);
    p.drawPath(sheet);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
    for (int y = 6; y <= 13; y += 2) p.drawLine(5, y, 11, y);
    return image;
}

// The program's icon: an open book with a leaf laid across it.
QImage Icon() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kCover);
    p.drawRoundedRect(2, 14, 60, 40, 4, 4);
    p.setBrush(kPaper);
    p.drawRect(6, 10, 25, 38);
    p.drawRect(33, 10, 25, 38);
    p.setPen(QPen(kLine, 2));
    for (int y = 18; y <= 40; y += 6) {
        p.drawLine(10, y, 27, y);
        p.drawLine(37, y, 54, y);
    }
    QPainterPath leaf;
    leaf.moveTo(18, 58);
    leaf.cubicTo(20, 36, 40, 26, 58, 22);
    leaf.cubicTo(52, 40, 38, 54, 18, 58);
    p.setPen(QPen(QColor(30, 90, 30), 1.5));
    p.setBrush(QColor(70, 160, 60));
    p.drawPath(leaf);
    p.drawLine(QPointF(18, 58), QPointF(50, 30));
    return image;
}

bool Save(const QImage& image, const std::string& path) {
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "make_viewer_assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_viewer_assets <program folder>\n");
        return 2;
    }
    int qtArgc = 3;
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, offscreen, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const std::string resources = std::string(argv[1]) + "/Resources/";
    const bool ok = Save(ClosedBook(), resources + "CLOSEDBOOK.png") && Save(OpenedBook(), resources + "OPENEDBOOK.png") &&
                    Save(BookPage(), resources + "BOOKPAGE.png") && Save(Icon(), resources + "LEAFSHOW.png");
    return ok ? 0 : 1;
}
