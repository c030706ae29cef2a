// links: engine platform_db platform_core
// Inserting records through TDataFile::InsertRecord into a table with a primary index over a
// string and two secondary indexes: on a shared file (every insert written with its pages and
// headers before the header lock goes, the writes' before-images kept for a failure) and on an
// exclusive file (earlier changes written when the next one begins). Counters give the file
// writes per insert.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "bench/BenchTables.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "platform/core/files/WinFile.h"

namespace {

using namespace engine;
using bench::Field;
using bench::Index;

class TChangeTable {
public:
    TChangeTable() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        StartEngineSession();
    }
    ~TChangeTable() { std::filesystem::remove_all(folder_); }

    // A new, empty table; answers its name.
    std::string Make() {
        const std::string name = folder_ + "/t" + std::to_string(++count_);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Name", FieldType::String, 20), Field(2, "Amount", FieldType::Integer),
                             Field(3, "Rank", FieldType::SmallInt)};
        definition.Indexes = {Index("", 1, true), Index("ByAmount", 2, false), Index("ByRank", 3, false)};
        definition.LastIndexNumber = 2;
        TDataFile file;
        file.SetFileName(name);
        file.SetExclusive(true);
        file.CreateTable(definition);
        return name;
    }

private:
    std::string folder_;
    int count_ = 0;
};

void Inserts(benchmark::State& state, bool exclusive) {
    static TChangeTable tables;
    constexpr int kPerRun = 1000;
    std::uint64_t writes = 0;
    std::uint64_t inserts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TDataFile file;
        file.SetFileName(tables.Make());
        file.SetExclusive(exclusive);
        file.Open();
        std::vector<std::uint8_t> record(file.GetRecordSize());
        platform::ResetFileCounters();
        state.ResumeTiming();
        for (int i = 0; i < kPerRun; ++i) {
            file.InitRecord(record.data());
            char name[21] = {};
            std::snprintf(name, sizeof name, "Dream %08d", (i * 7919) % 100000);
            const std::int32_t amount = i % 37;
            const std::int16_t rank = static_cast<std::int16_t>(i % 5);
            file.PutField(kWorkingFieldDefs, 1, record.data(), name);
            file.PutField(kWorkingFieldDefs, 2, record.data(), &amount);
            file.PutField(kWorkingFieldDefs, 3, record.data(), &rank);
            file.InsertRecord(record.data());
        }
        file.Close();
        writes += platform::FileCounters().Writes;
        inserts += kPerRun;
    }
    state.counters["writes per insert"] = static_cast<double>(writes) / static_cast<double>(inserts);
    state.SetItemsProcessed(static_cast<std::int64_t>(inserts));
}

void BM_InsertShared(benchmark::State& state) { Inserts(state, false); }
void BM_InsertExclusive(benchmark::State& state) { Inserts(state, true); }

}  // namespace

BENCHMARK(BM_InsertShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertExclusive)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
