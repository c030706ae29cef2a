// links: platform_db platform_core
// Scrolling a data set through a grid-sized link: the time to walk 100,000 rows of the test data
// set from the first to the last through a link of 30 buffers, reading one field per row; and
// the same walk backwards.

#include <benchmark/benchmark.h>

#include "platform/db/DataSource.h"
#include "tests/platform/db/TestDataSet.h"
#include "tests/platform/db/TestLinks.h"

namespace {

using namespace platform;
using namespace dbtest;

struct TScrollFixture {
    TTestDataSet ds;
    TDataSource source{nullptr};
    TRecordingLink link;
    TScrollFixture() {
        for (int i = 1; i <= 100000; ++i) ds.AddRow(TRow{i, "Row" + std::to_string(i % 1000), double(i), {}, {}, ""});
        source.SetDataSet(&ds);
        link.SetBufferCount(30);
        link.SetDataSource(&source);
        ds.Open();
    }
};

void BM_ScrollForward100k(benchmark::State& state) {
    TScrollFixture f;
    TField* id = f.ds.FieldByName("ID");
    for (auto _ : state) {
        f.ds.First();
        std::int64_t sum = 0;
        while (!f.ds.Eof()) {
            sum += id->AsInteger();
            f.ds.Next();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ScrollForward100k)->Unit(benchmark::kMillisecond);

void BM_ScrollBackward100k(benchmark::State& state) {
    TScrollFixture f;
    TField* id = f.ds.FieldByName("ID");
    for (auto _ : state) {
        f.ds.Last();
        std::int64_t sum = 0;
        while (!f.ds.Bof()) {
            sum += id->AsInteger();
            f.ds.Prior();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ScrollBackward100k)->Unit(benchmark::kMillisecond);

// A grid painting its 30 rows after each page move.
void BM_PageAndPaint(benchmark::State& state) {
    TScrollFixture f;
    TField* name = f.ds.FieldByName("Name");
    for (auto _ : state) {
        f.ds.First();
        std::size_t chars = 0;
        while (!f.ds.Eof()) {
            const int saved = f.link.ActiveRecord();
            for (int i = 0; i < f.link.RecordCount(); ++i) {
                f.link.SetActiveRecord(i);
                chars += name->AsString().size();
            }
            f.link.SetActiveRecord(saved);
            f.ds.MoveBy(30);
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PageAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
