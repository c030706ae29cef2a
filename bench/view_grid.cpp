// links: controls platform_ui platform_db platform_core
// The view grid over 100,000 rows with 30 visible rows: the time and the records fetched per
// paint, line step, page step, thumb jump and jump to the end (each followed by its paint).
// The counter "fetched" is the data set's record reads per iteration.

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

#include "controls/grid/ViewGrid.h"
#include "platform/db/DataSource.h"
#include "tests/controls/grid/GridDataSet.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_view_grid";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

struct TBenchGrid {
    gridtest::TGridDataSet ds;
    platform::TDataSource source{nullptr};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    controls::TViewGrid* grid = new controls::TViewGrid(window.get());

    TBenchGrid() {
        ds.Fill(100000);
        source.SetDataSet(&ds);
        grid->SetDataField("JournalID");
        grid->SetColumnNames({"JournalID", "Title"});
        grid->SetColumnWidths({60, 200});
        grid->SetDataSource(&source);
        window->resize(400, 900);
        window->show();
        const int frame = grid->height() - grid->viewport()->height();
        grid->resize(300, 30 * grid->RowHeight() + frame);
        QApplication::processEvents();
        ds.Open();
        Paint();
    }
    ~TBenchGrid() { window.reset(); }
    void Paint() { grid->viewport()->repaint(); }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid, &press);
    }
    void Thumb(int position) {
        QScrollBar* bar = grid->verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        bar->setSliderDown(false);
    }
};

template <typename F>
void Measure(benchmark::State& state, TBenchGrid& g, F step) {
    g.ds.ResetCounters();
    std::int64_t iterations = 0;
    for (auto _ : state) {
        step();
        g.Paint();
        ++iterations;
    }
    state.counters["fetched"] = iterations > 0 ? double(g.ds.GetRecordCalls) / double(iterations) : 0.0;
    state.counters["seeks"] = iterations > 0 ? double(g.ds.SeekCalls) / double(iterations) : 0.0;
}

void BM_Paint(benchmark::State& state) {
    App();
    TBenchGrid g;
    Measure(state, g, [] {});
}
BENCHMARK(BM_Paint);

void BM_LineStep(benchmark::State& state) {
    App();
    TBenchGrid g;
    int n = 0;
    Measure(state, g, [&] {
        // Down to the end, then back to the top, one line at a time.
        if (++n % 99000 == 0) g.Key(Qt::Key_Home);
        g.Key(Qt::Key_Down);
    });
}
BENCHMARK(BM_LineStep);

void BM_PageStep(benchmark::State& state) {
    App();
    TBenchGrid g;
    int n = 0;
    Measure(state, g, [&] {
        if (++n % 3000 == 0) g.Key(Qt::Key_Home);
        g.Key(Qt::Key_PageDown);
    });
}
BENCHMARK(BM_PageStep);

void BM_ThumbJump(benchmark::State& state) {
    App();
    TBenchGrid g;
    int n = 0;
    Measure(state, g, [&] { g.Thumb(2 + (++n * 7919) % 99990); });
}
BENCHMARK(BM_ThumbJump);

void BM_End(benchmark::State& state) {
    App();
    TBenchGrid g;
    bool end = false;
    Measure(state, g, [&] {
        end = !end;
        g.Key(end ? Qt::Key_End : Qt::Key_Home);
    });
}
BENCHMARK(BM_End);

}  // namespace

BENCHMARK_MAIN();
