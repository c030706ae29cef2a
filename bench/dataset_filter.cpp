// links: engine platform_db platform_core
// The engine data set with filters: appending 1,000, 2,000, 4,000 and 50,000 records
// (DRAVONA_BENCH_RECORDS changes the last) to a table while an expression filter is active (each
// post makes the record sets follow the new record), and Locate on one value through an index
// (the secondary index on Name, through the lookup cursor) and by a scan through a lookup filter
// (Count has no index) on a table of 4,000 and one of 50,000 records.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ScratchFolder.h"
#include "bench/BenchTables.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace {

using namespace engine;
using bench::Field;

// 50,000 records unless DRAVONA_BENCH_RECORDS says otherwise.
int Records() {
    static const int count = [] {
        const char* text = std::getenv("DRAVONA_BENCH_RECORDS");
        const int n = text ? std::atoi(text) : 0;
        return n > 0 ? n : 50000;
    }();
    return count;
}

// ID (primary), Name (secondary index "ByName"), Count (no index).
void CreatePeople(const std::string& path) {
    TTableDefinition definition;
    definition.Fields = {Field(1, "ID", FieldType::Integer), Field(2, "Name", FieldType::String, 20),
                         Field(3, "Count", FieldType::Integer)};
    TIndexDef primary;
    primary.FieldNumbers[0] = 1;
    primary.Unique = true;
    TIndexDef byName;
    byName.Name = "ByName";
    byName.FieldNumbers[0] = 2;
    definition.Indexes = {primary, byName};
    definition.LastIndexNumber = 1;
    TDataFile maker;
    maker.SetFileName(path);
    maker.SetExclusive(true);
    maker.CreateTable(definition);
}

struct TFolder {
    std::string path;
    TFolder() {
        path = bench::NewTemporaryFolder("dravona-bench-filter");
        StartEngineSession();
    }
    ~TFolder() { std::filesystem::remove_all(path); }
};

std::unique_ptr<TStrataTable> OpenPeople(const std::string& folder, bool exclusive) {
    auto table = std::make_unique<TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName("people");
    table->SetExclusive(exclusive);
    table->Open();
    return table;
}

void Append(TStrataTable& table, int id) {
    char name[24];
    std::snprintf(name, sizeof name, "Name%06d", id);
    table.Append();
    table.FieldByName("ID")->SetAsInteger(id);
    table.FieldByName("Name")->SetAsString(name);
    table.FieldByName("Count")->SetAsInteger(id % 1000);
    table.Post();
}

// state.range(0) appends (0: Records()) on a shared table under the filter "Count > 500"; one
// iteration.
void BM_AppendWithActiveFilter(benchmark::State& state) {
    const int records = state.range(0) > 0 ? static_cast<int>(state.range(0)) : Records();
    for (auto _ : state) {
        state.PauseTiming();
        TFolder folder;
        CreatePeople(folder.path + "/people");
        auto table = OpenPeople(folder.path, false);
        table->SetFilter("Count > 500");
        table->SetFiltered(true);
        state.ResumeTiming();
        for (int id = 1; id <= records; ++id) Append(*table, id);
        state.PauseTiming();
        state.counters["visible"] = table->RecordCount();
        table->Close();
        state.ResumeTiming();
    }
    state.counters["appends"] = records;
}
BENCHMARK(BM_AppendWithActiveFilter)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// A shared table of records records, made once per size for the Locate measurements.
struct TLocateTable {
    TFolder folder;
    std::unique_ptr<TStrataTable> table;
    int records;
    explicit TLocateTable(int count) : records(count) {
        CreatePeople(folder.path + "/people");
        auto writer = OpenPeople(folder.path, true);
        for (int id = 1; id <= records; ++id) Append(*writer, id);
        writer->Close();
        table = OpenPeople(folder.path, false);
    }
};
// The table for state.range(0) records (0: Records()).
TLocateTable& LocateTable(const benchmark::State& state) {
    static std::unique_ptr<TLocateTable> t;
    const int records = state.range(0) > 0 ? static_cast<int>(state.range(0)) : Records();
    if (!t || t->records != records) {
        t.reset();
        t = std::make_unique<TLocateTable>(records);
    }
    return *t;
}

void BM_LocateThroughIndex(benchmark::State& state) {
    TLocateTable& t = LocateTable(state);
    int id = 1;
    for (auto _ : state) {
        char name[24];
        std::snprintf(name, sizeof name, "Name%06d", id);
        if (!t.table->Locate("Name", platform::Variant(std::string(name)), 0)) state.SkipWithError("not found");
        id = id * 7919 % t.records + 1;
    }
}
BENCHMARK(BM_LocateThroughIndex)->Arg(4000)->Arg(0)->Unit(benchmark::kMicrosecond);

// Count = ID mod 1,000: a value's first record in ID order is among the first thousand.
void BM_LocateByScan(benchmark::State& state) {
    TLocateTable& t = LocateTable(state);
    int value = 1;
    for (auto _ : state) {
        if (!t.table->Locate("Count", platform::Variant(value), 0)) state.SkipWithError("not found");
        value = (value * 37 + 11) % 1000;
    }
}
BENCHMARK(BM_LocateByScan)->Arg(4000)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
