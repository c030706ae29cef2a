// links: controls
// Cost of the tab strip's texture work: blending a texture with the book shadow, preparing all
// textures of the main window's strip (done once per texture change), and drawing the strip's
// frame (done on every paint, which must stay a copy of prepared pictures).

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "controls/tabs/BitmapFade.h"
#include "controls/tabs/TextureTabSet.h"

namespace {

QImage Picture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 3 + seed) & 255, (x * y) & 255));
    return image;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_texture_tabs";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void BM_Fade(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const QImage a = Picture(32, height, 1), b = Picture(32, height, 2);
    QImage out(32, height, QImage::Format_RGB888);
    controls::TBitmapFade fade;
    for (auto _ : state) {
        fade.Fade(a, b, 0.55, 0.3, out);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 32 * height);
}
BENCHMARK(BM_Fade)->Arg(96)->Arg(1024);

controls::TTextureTabSet& Strip() {
    App();
    static controls::TTextureTabSet strip;
    static bool ready = false;
    if (!ready) {
        strip.resize(30, 800);
        strip.SetTabHeight(22);
        strip.SetTabDistance(5);
        for (int i = 0; i < 4; ++i) {
            controls::TTabItem* tab = strip.Tabs().Add();
            tab->Caption = "Tab " + std::to_string(i);
            tab->SetBackground(Picture(32, 96, i));
        }
        strip.SetBookShadow(Picture(30, 128, 9));
        strip.SetWallPaper(Picture(32, 64, 5));
        ready = true;
    }
    return strip;
}

void BM_RebuildTextures(benchmark::State& state) {
    controls::TTextureTabSet& strip = Strip();
    for (auto _ : state) strip.RebuildTextures();
}
BENCHMARK(BM_RebuildTextures);

void BM_RenderFrame(benchmark::State& state) {
    controls::TTextureTabSet& strip = Strip();
    strip.SetTabIndex(1);
    for (auto _ : state) benchmark::DoNotOptimize(strip.RenderFrame().constBits());
}
BENCHMARK(BM_RenderFrame);

}  // namespace

BENCHMARK_MAIN();
