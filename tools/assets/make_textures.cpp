// Draws the textures of the main window's tab strip, so that no binary picture is kept in the
// repository:  make_textures <Resources folder>
//   HERFST, MAGICBLUE, MOS, PURPLE  tab backgrounds (32 x 96): autumn leaves, blue haze, moss,
//                                   purple marble
//   SHADOW                          the book shadow: 30 px from dark at x = 0 to white (no shade)
//   GRIJSVLECHTWERK                 grey wickerwork for the wall, 32 x 64, tiling vertically
// Every picture comes from a fixed seed, so builds give the same files.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A small fixed-seed generator (the pictures must not change between builds).
class TNoise {
public:
    explicit TNoise(std::uint32_t seed) : state_(seed) {}
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / double(1u << 24);
    }

private:
    std::uint32_t state_;
};

// Smooth value noise on a grid that wraps every period pixels vertically.
double Smooth(double x, double y, int period, std::uint32_t seed) {
    auto lattice = [&](int ix, int iy) {
        iy = ((iy % period) + period) % period;
        std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u + seed;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = lattice(ix, iy) * (1 - sx) + lattice(ix + 1, iy) * sx;
    const double bottom = lattice(ix, iy + 1) * (1 - sx) + lattice(ix + 1, iy + 1) * sx;
    return top * (1 - sy) + bottom * sy;
}

double Turbulence(double x, double y, std::uint32_t seed) {
    double sum = 0, scale = 1, weight = 0.5;
    for (int octave = 0; octave < 4; ++octave) {
        sum += weight * Smooth(x * scale / 8, y * scale / 8, static_cast<int>(12 * scale), seed + octave);
        scale *= 2;
        weight /= 2;
    }
    return sum;
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                  int(a.blue() + (b.blue() - a.blue()) * t));
}

QImage Texture(const QColor& dark, const QColor& light, std::uint32_t seed, double veins) {
    QImage image(32, 96, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            double t = Turbulence(x, y, seed);
            if (veins > 0) t = 0.5 + 0.5 * std::sin((x + y * 0.3) * 0.25 + t * veins);
            image.setPixelColor(x, y, Mix(dark, light, t));
        }
    return image;
}

// Autumn: brown ground with scattered orange and yellow leaves.
QImage Herfst() {
    QImage image = Texture(QColor(90, 40, 10), QColor(170, 85, 25), 11, 0);
    TNoise noise(2024);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 28; ++i) {
        const QColor leaf = Mix(QColor(220, 110, 20), QColor(240, 200, 60), noise.Next());
        p.setPen(Qt::NoPen);
        p.setBrush(leaf);
        p.save();
        p.translate(noise.Next() * 32, noise.Next() * 96);
        p.rotate(noise.Next() * 180);
        p.drawEllipse(QRectF(-4, -2, 8, 4));
        p.restore();
    }
    return image;
}

QImage Shadow() {
    QImage image(30, 128, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        const int level = static_cast<int>(std::lround(90 + 165 * std::sqrt(x / 29.0)));
        for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, qRgb(level, level, level));
    }
    return image;
}

// Grey wickerwork: strands over and under each other; 64 pixels high so it tiles vertically.
QImage Wickerwork() {
    QImage image(32, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int cellX = x / 8, cellY = y / 8;
            const bool horizontal = (cellX + cellY) % 2 == 0;
            const double across = horizontal ? (y % 8) / 7.0 : (x % 8) / 7.0;
            const double round = std::sin(across * M_PI);  // the strand's curve
            const double grain = Turbulence(x, y, 77) * 0.25;
            const int level = static_cast<int>(90 + 120 * round + 40 * grain);
            image.setPixel(x, y, qRgb(level, level, std::min(255, level + 6)));
        }
    return image;
}

bool Save(const QImage& image, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name + ".png";
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "make_textures: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures <Resources folder>\n");
        return 2;
    }
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    bool ok = Save(Herfst(), folder, "HERFST");
    ok = Save(Texture(QColor(20, 30, 110), QColor(90, 130, 230), 23, 0), folder, "MAGICBLUE") && ok;
    ok = Save(Texture(QColor(25, 60, 20), QColor(95, 140, 50), 37, 0), folder, "MOS") && ok;
    ok = Save(Texture(QColor(70, 20, 90), QColor(170, 110, 190), 51, 6), folder, "PURPLE") && ok;
    ok = Save(Shadow(), folder, "SHADOW") && ok;
    ok = Save(Wickerwork(), folder, "GRIJSVLECHTWERK") && ok;
    return ok ? 0 : 1;
}
