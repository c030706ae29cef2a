// links: engine platform_db platform_core
// Walking a table's records in physical order through the data file's record cache, with and
// without read-ahead: 100,000 records of 21 bytes. Read-ahead reads about 32 KB of consecutive
// records at a time, so the scan needs about 65 reads instead of 100,000; the counters report
// reads per scan beside the time.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"

namespace {

using namespace engine;

constexpr std::uint32_t kRecords = 100000;

class TScanTable {
public:
    TScanTable() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        StartEngineSession();
        TTableDefinition definition;
        TFieldDef number;
        number.SetFieldNo(1);
        number.SetName("Number");
        number.SetFieldType(FieldType::Integer);
        TFieldDef name;
        name.SetFieldNo(2);
        name.SetName("Name");
        name.SetFieldType(FieldType::String);
        name.SetSize(5);
        definition.Fields = {number, name};
        definition.Indexes.resize(1);
        TDataFile file;
        file.SetFileName(folder_ + "/scan");
        file.SetExclusive(true);
        file.CreateTable(definition);
        file.Open();
        for (std::uint32_t n = 1; n <= kRecords; ++n) {
            TRecord* record = file.AllocRecord();
            record->Clear(true);
            const auto value = static_cast<std::int32_t>(n);
            file.PutField(kWorkingFieldDefs, 1, record->GetBuffer(), &value);
            file.ReleaseRecord(record);
        }
        file.Close();
    }
    ~TScanTable() { std::filesystem::remove_all(folder_); }
    std::string Name() const { return folder_ + "/scan"; }

private:
    std::string folder_;
};

const TScanTable& Table() {
    static const TScanTable table;
    return table;
}

void BM_PhysicalScan(benchmark::State& state) {
    const bool readAhead = state.range(0) != 0;
    TDataFile file;
    file.SetFileName(Table().Name());
    file.Open();
    std::int64_t sum = 0;
    for (auto _ : state) {
        file.InvalidateRecords();
        file.ResetIoCounters();
        for (std::uint32_t n = 1; n <= kRecords; ++n) {
            TRecord* record = file.GetRecord(n, readAhead);
            std::int32_t value;
            std::memcpy(&value, record->GetBuffer() + 10, sizeof value);
            sum += value;
            file.ReleaseRecord(record);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["reads"] = static_cast<double>(file.IoCounters().RecordReads);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PhysicalScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
