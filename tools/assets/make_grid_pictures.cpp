// Draws the dream grid's pictures, 16 x 16 with alpha, into a Resources folder:
//   make_grid_pictures <Resources folder>
// MOON, WEIRD, SUNRISE, SCAPE and SUN show a dream's lucidity from 0 (not lucid) to 4; CHECKSIGN
// marks an incubated or psi dream, and its square (2, 2)-(14, 14) is the chapter lists' check
// icon, so the tick is drawn inside that square.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>
#include <string>

namespace {

QImage Blank() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Not lucid: a pale crescent moon.
QImage Moon() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath moon;
    moon.addEllipse(QRectF(1.5, 1.5, 13, 13));
    QPainterPath bite;
    bite.addEllipse(QRectF(5.5, 0, 12, 12));
    p.fillPath(moon.subtracted(bite), QColor(200, 205, 230));
    p.setPen(QPen(QColor(90, 95, 140), 1));
    p.drawPath(moon.subtracted(bite));
    return image;
}

// A glimpse: a violet spiral of dots.
QImage Weird() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 60, 200), 2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath spiral;
    spiral.moveTo(8, 8);
    spiral.cubicTo(11, 6, 10, 3, 7, 3);
    spiral.cubicTo(3, 3, 2, 8, 4, 11);
    spiral.cubicTo(6, 14, 12, 14, 14, 10);
    p.drawPath(spiral);
    return image;
}

// Half lucid: the sun rising over a horizon.
QImage Sunrise() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 150, 40));
    p.drawPie(QRectF(3, 5, 10, 10), 0, 180 * 16);
    p.setPen(QPen(QColor(250, 150, 40), 1));
    p.drawLine(QPointF(8, 1), QPointF(8, 3));
    p.drawLine(QPointF(2, 5), QPointF(3.5, 6.5));
    p.drawLine(QPointF(14, 5), QPointF(12.5, 6.5));
    p.setPen(QPen(QColor(60, 90, 40), 2));
    p.drawLine(QPointF(0, 11), QPointF(16, 11));
    return image;
}

// Lucid: a green landscape under a blue sky.
QImage Scape() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 160, 230));
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 2, 2);
    QPainterPath hills;
    hills.moveTo(1, 15);
    hills.lineTo(1, 10);
    hills.quadTo(5, 5, 9, 10);
    hills.quadTo(12, 7, 15, 9);
    hills.lineTo(15, 15);
    hills.closeSubpath();
    p.fillPath(hills, QColor(40, 150, 60));
    return image;
}

// Fully lucid: a bright sun.
QImage Sun() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(240, 180, 0), 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, 5), QPointF(0, 7.5));
        p.restore();
    }
    QRadialGradient glow(8, 8, 5);
    glow.setColorAt(0, QColor(255, 250, 160));
    glow.setColorAt(1, QColor(250, 200, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return image;
}

// A green tick inside the square (2, 2)-(14, 14).
QImage CheckSign() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 140, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4)}));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_grid_pictures <Resources folder>\n");
        return 2;
    }
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    const std::string folder = std::string(argv[1]) + "/";
    const std::pair<const char*, std::function<QImage()>> pictures[] = {
        {"MOON", Moon}, {"WEIRD", Weird}, {"SUNRISE", Sunrise}, {"SCAPE", Scape}, {"SUN", Sun}, {"CHECKSIGN", CheckSign}};
    for (const auto& [name, draw] : pictures) {
        const std::string path = folder + name + ".png";
        if (!draw().save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "make_grid_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
