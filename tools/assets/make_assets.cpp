// Draws the pictures and sounds that ship in the program folder, so that no binary picture is
// kept in the repository:  make_assets <program folder>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Qt picks its own compression when quality is left at -1; the two JPEG pictures pass 90.
// QImage::save does not create folders, so a missing Resources folder ends here with the path on
// stderr and false, which stops main's chain.
bool Save(const QImage& image, const std::string& path, const char* format, int quality = -1) {
    if (!image.save(QString::fromStdString(path), format, quality)) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The check window's background: a tile of crystal facets in deep blue and violet.
QImage Crystal() {
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners lie 50 * sqrt(2), about 70.7 pixels, from the centre, so a radius of 70 spreads
    // the gradient over the whole tile.
    QRadialGradient glow(50, 50, 70);
    glow.setColorAt(0, QColor(70, 60, 160));
    glow.setColorAt(1, QColor(10, 10, 50));
    p.fillRect(image.rect(), glow);
    const QPointF centre(50, 50);
    // Twelve wedges of 30 degrees close the circle. Facet 0 runs from the centre to (120, 50) and
    // (110.6, 85); the radius of 70 takes the wedges past the tile's sides, where the image clips
    // them.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6, b = (i + 1) * M_PI / 6;
        QPainterPath facet;
        facet.moveTo(centre);
        facet.lineTo(50 + 70 * std::cos(a), 50 + 70 * std::sin(a));
        facet.lineTo(50 + 70 * std::cos(b), 50 + 70 * std::sin(b));
        facet.closeSubpath();
        // The stronger and weaker tints alternate, and because the number of facets is even, facet
        // 11 also differs from its neighbour, facet 0.
        p.fillPath(facet, QColor(120, 100, 220, i % 2 == 0 ? 40 : 15));
        p.setPen(QPen(QColor(170, 160, 255, 60), 1));
        p.drawPath(facet);
    }
    return image;
}

// The title over the check: gold letters on a plain black ground (black is the transparent colour).
QImage Reality() {
    QImage image(290, 33, QImage::Format_RGB32);
    // The ground must stay exactly black to work as the transparent colour, which is why main
    // saves this picture as PNG and not as lossy JPEG.
    image.fill(Qt::black);
    QPainter p(&image);
    QFont font("DejaVu Serif");
    // The size is set in pixels, so the title fits its 33 pixel height whatever the screen
    // resolution. Qt substitutes another font if this one is not installed.
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 200, 60));
    p.drawText(image.rect(), Qt::AlignCenter, "Reality Check");
    return image;
}

// The program's icon: a crescent moon over an open eye.
QImage Icon() {
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so the pixels outside the disc have to be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 30, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 60, 60);
    QPainterPath moon;
    moon.addEllipse(14, 8, 36, 36);
    // The bite's centre is 9 pixels right of and 5 above the moon's, which leaves the crescent on
    // the lower left.
    QPainterPath bite;
    bite.addEllipse(24, 4, 34, 34);
    p.fillPath(moon.subtracted(bite), QColor(255, 220, 90));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(16, 40, 32, 14));
    p.setBrush(QColor(60, 120, 220));
    p.drawEllipse(QRectF(27, 41, 12, 12));
    return image;
}

// The About window's picture: a night sky over a calm sea.
QImage About() {
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(200, 210, 240));
    sky.setColorAt(0.6, QColor(90, 110, 190));
    sky.setColorAt(1, QColor(20, 30, 80));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 245, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(300, 90), 34, 34);
    p.setBrush(QColor(15, 25, 70));
    p.drawRect(0, 220, 400, 80);
    p.setPen(QPen(QColor(255, 245, 200, 120), 2));
    // Six lines from y = 230 to 290 widen as they come nearer, centred under the moon at x = 300:
    // the first spans 290 to 310, the last 230 to 370.
    for (int y = 230; y < 300; y += 12) p.drawLine(300 - (y - 220), y, 300 + (y - 220), y);
    QFont font("DejaVu Serif");
    font.setPixelSize(40);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(20, 30, 80));
    p.drawText(QRect(0, 120, 400, 60), Qt::AlignCenter, "Tessaly");
    return image;
}

// The main program's splash banner (392 x 273): a night sky over still water with its name.
QImage SplashBanner() {
    QImage image(392, 273, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 273);
    sky.setColorAt(0, QColor(10, 15, 50));
    sky.setColorAt(0.7, QColor(60, 40, 120));
    sky.setColorAt(1, QColor(20, 10, 40));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 220));
    p.drawEllipse(QPointF(300, 70), 28, 28);
    // RGB32 has no alpha to erase into, so the crescent is made by painting a second disc in the
    // sky's top colour over the first; it must come after it.
    p.setBrush(QColor(10, 15, 50));
    p.drawEllipse(QPointF(312, 62), 26, 26);
    QFont font("DejaVu Serif");
    font.setPixelSize(44);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(235, 225, 255));
    p.drawText(QRect(0, 110, 392, 60), Qt::AlignCenter, "Dravona");
    return image;
}

// The main program's icons (32 x 32): a crescent moon for the dreams, three bars for the
// statistics.
QImage DreamIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 90));
    p.drawEllipse(QPointF(16, 16), 13, 13);
    // Clear erases to transparent whatever the brush is, which needs the alpha of ARGB32. The mode
    // stays set on the painter, so later drawing would erase as well.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QPointF(22, 12), 11, 11);
    return image;
}

QImage StatsIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    const QColor colors[] = {QColor(200, 60, 60), QColor(60, 160, 60), QColor(60, 90, 200)};
    const int heights[] = {14, 24, 19};
    // The bars stand on y = 30 and grow upwards: x = 4, 13 and 22, with tops at 16, 6 and 11.
    for (int i = 0; i < 3; ++i) p.fillRect(4 + i * 9, 30 - heights[i], 7, heights[i], colors[i]);
    return image;
}

// The browse cursor (32 x 32): an arrow with a small open book, hot spot at the tip.
QImage BrowseCursor() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The first point, (1, 1), is the tip. The PNG is saved without a hot spot, so the code that
    // makes the cursor has to give it.
    const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow, 7);
    p.setBrush(QColor(120, 80, 40));
    p.drawRect(14, 20, 8, 9);
    p.drawRect(22, 20, 8, 9);
    return image;
}

// A short two-tone chime, 16-bit mono PCM.
bool CheckSound(const std::string& path) {
    const int rate = 22050;
    std::vector<int16_t> samples;
    for (double tone : {880.0, 1320.0}) {
        // Each tone lasts 22050 / 5 = 4410 samples, or 0.2 s. That is 176 whole cycles at 880 Hz
        // and 264 at 1320 Hz, so the tones meet near zero without a click.
        for (int i = 0; i < rate / 5; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::exp(-t * 9.0);
            // The peak of 12000 is well inside the 16-bit range, so the cast cannot overflow.
            samples.push_back(static_cast<int16_t>(12000 * envelope * std::sin(2 * M_PI * tone * t)));
        }
    }
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the machine's own byte order. RIFF numbers are little-endian, so this
    // relies on a little-endian build machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 8820 samples make 17640 data bytes, so 17676
    // is written.
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    out.write(reinterpret_cast<const char*>(samples.data()), data);
    // A failed open or write leaves the stream in a failed state, which is returned without a
    // message; main then shows it only by its exit code.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_assets <program folder>\n");
        return 2;
    }
    // Qt keeps references to this count and array, so they are declared before app and outlive it.
    // The offscreen platform lets the text be drawn on a machine without a display, and the user's
    // own arguments never reach Qt.
    int qtArgc = 3;
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, offscreen, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const std::string dist = argv[1];
    const std::string resources = dist + "/Resources/";
    // The chain stops at the first failure, so later files are then not written. Pictures that
    // need alpha or exact colours go out as PNG.
    bool ok = Save(Crystal(), resources + "CRYSTAL.png", "PNG") && Save(Reality(), resources + "REALITY.png", "PNG") &&
              Save(Icon(), resources + "TESSALY.png", "PNG") && Save(About(), resources + "ABOUT.jpg", "JPG", 90) &&
              Save(SplashBanner(), resources + "SPLASHBANNER.jpg", "JPG", 90) &&
              Save(DreamIcon(), resources + "ZDREAMICON.png", "PNG") &&
              Save(StatsIcon(), resources + "ZSTATSICON.png", "PNG") &&
              Save(BrowseCursor(), resources + "BROWSECURSOR.png", "PNG") && CheckSound(dist + "/Check.wav");
    return ok ? 0 : 1;
}
