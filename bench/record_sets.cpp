// links: engine platform_db platform_core
// Re-applying range and filters after a posted change rebuilds every record set over the whole
// table: the live set from the record-ID index, the range set and each active filter's set. This
// measures one rebuild on tables of 10,000 and 50,000 records for a condition an index answers
// (Amount > 20), one that is evaluated record by record (Rank = 3), and both joined by AND
// (the evaluated operand only where the indexed one passed). Counter: records evaluated per
// rebuild.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "bench/BenchTables.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/recordset/FilterSet.h"
#include "engine/recordset/IndexFileConnector.h"

namespace {

using namespace engine;
using bench::Field;
using bench::Index;

// One table per size, filled once: Name (primary), Amount indexed, Rank.
class TSetTables {
public:
    TSetTables() {
        const std::string folder = bench::NewTemporaryFolder("dravona-bench");
        folder_ = folder;
        StartEngineSession();
    }
    ~TSetTables() {
        // Members are destroyed only after this body, so the table objects are dropped by hand
        // here, before their folder is deleted.
        files_.clear();
        std::filesystem::remove_all(folder_);
    }

    // Fills a table on the first request for its size and hands out the same open one afterwards.
    // The reference into the map stays valid when another size is added, as std::map does not move
    // its elements.
    TDataFile& Table(int records) {
        auto& file = files_[records];
        if (file) return *file;
        const std::string name = folder_ + "/t" + std::to_string(records);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Name", FieldType::String, 20), Field(2, "Amount", FieldType::Integer),
                             Field(3, "Rank", FieldType::SmallInt)};
        definition.Indexes = {Index("", 1, true), Index("ByAmount", 2, false)};
        // Index numbers count from zero, so two indexes give 1. Rank gets none, which is what
        // forces its condition to be evaluated record by record.
        definition.LastIndexNumber = 1;
        {
            // The inner scope ends the creating object before the same name is opened exclusively
            // below.
            TDataFile maker;
            maker.SetFileName(name);
            maker.SetExclusive(true);
            maker.CreateTable(definition);
        }
        file = std::make_unique<TDataFile>();
        file->SetFileName(name);
        file->SetExclusive(true);
        file->Open();
        std::vector<std::uint8_t> record(file->GetRecordSize());
        for (int i = 0; i < records; ++i) {
            file->InitRecord(record.data());
            char text[21] = {};
            // 1000003 is prime, so the names stay distinct for the primary index while arriving
            // out of order: i = 127 gives 1005713 % 1000003 = 5710. At 50,000 records the product
            // stays below 400 million, well within an int.
            std::snprintf(text, sizeof text, "Dream %08d", (i * 7919) % 1000003);
            // Amounts run from 0 to 36, so 16 of every 37 records exceed 20: 4,320 of 10,000. Rank
            // 3 falls on every fifth record, 2,000 of them, and both conditions together hold for
            // 864.
            const std::int32_t amount = i % 37;
            const std::int16_t rank = static_cast<std::int16_t>(i % 5);
            file->PutField(kWorkingFieldDefs, 1, record.data(), text);
            file->PutField(kWorkingFieldDefs, 2, record.data(), &amount);
            file->PutField(kWorkingFieldDefs, 3, record.data(), &rank);
            file->InsertRecord(record.data());
        }
        file->FlushAll(true);
        return *file;
    }

private:
    std::string folder_;
    std::map<int, std::unique_ptr<TDataFile>> files_;
};

TCompiledTree Node(std::uint32_t nodeClass, std::uint32_t op) {
    auto node = std::make_unique<TCompiledNode>();
    node->NodeClass = nodeClass;
    node->Operator = op;
    return node;
}

// Builds "field op constant" as a binary node with the field on the left. The value is copied into
// the constant node, so the caller's variable need not outlive the call; size must match the
// field's type (4 for Amount, 2 for Rank) and fit the node's buffer, as memcpy checks neither.
TCompiledTree Relation(TDataFile& file, std::uint16_t fieldNo, std::uint32_t op, const void* value, std::uint16_t size) {
    const TFieldDef& def = file.FieldDef(kStoredFieldDefs, fieldNo);
    TCompiledTree field = Node(ncField, opField);
    field->Value.FieldNo = fieldNo;
    field->Value.DataType = def.FieldType();
    field->Value.Size = def.PhysicalSize();
    TCompiledTree constant = Node(ncConstant, opConstant);
    constant->Value.DataType = def.FieldType();
    constant->Value.Size = size;
    std::memcpy(constant->Value.Bytes, value, size);
    TCompiledTree node = Node(ncBinary, op);
    node->Left = std::move(field);
    node->Right = std::move(constant);
    return node;
}

enum TCondition { kIndexed, kEvaluated, kBoth };

void Rebuild(benchmark::State& state, TCondition condition) {
    // Static, so the tables outlast each call: the library may call this function several times,
    // and all three benchmarks then share one filled table per size.
    static TSetTables tables;
    TDataFile& file = tables.Table(static_cast<int>(state.range(0)));
    TFilterSet& sets = dynamic_cast<TIndexFileConnector&>(*file.IndexFile()).Filters();
    // The table is shared between runs, so a filter left on it would add its own set to the
    // rebuilds measured here.
    sets.RemoveFilter(0);
    const std::int32_t twenty = 20;
    const std::int16_t three = 3;
    TCompiledTree tree;
    if (condition == kIndexed) {
        tree = Relation(file, 2, opGreater, &twenty, 4);
    } else if (condition == kEvaluated) {
        tree = Relation(file, 3, opEqual, &three, 2);
    } else {
        // The evaluated operand stands first on purpose of the measurement: evaluating only where
        // the index passed cannot come from plain left-to-right order.
        tree = Node(ncBinary, opAnd);
        tree->Left = Relation(file, 3, opEqual, &three, 2);
        tree->Right = Relation(file, 2, opGreater, &twenty, 4);
    }
    // release() gives up ownership, so this function neither frees nor touches the tree after the
    // call.
    const TFilterHandle handle = sets.AddFilter(nullptr, {}, tree.release(), true, {});
    sets.ActivateFilter(handle);
    // The counter keeps running across rebuilds, so it is read after activation, and only the
    // difference over the timed loop is divided by the number of rebuilds.
    const std::uint64_t before = sets.EvaluatedRecords();
    std::uint64_t rebuilds = 0;
    for (auto _ : state) {
        sets.ReapplyFilters();
        benchmark::DoNotOptimize(sets.VisibleCount());
        ++rebuilds;
    }
    state.counters["evaluated per rebuild"] =
        static_cast<double>(sets.EvaluatedRecords() - before) / static_cast<double>(rebuilds);
    state.counters["visible"] = static_cast<double>(sets.VisibleCount());
    sets.RemoveFilter(0);
}

void BM_RebuildIndexed(benchmark::State& state) { Rebuild(state, kIndexed); }
void BM_RebuildEvaluated(benchmark::State& state) { Rebuild(state, kEvaluated); }
void BM_RebuildIndexedAndEvaluated(benchmark::State& state) { Rebuild(state, kBoth); }

}  // namespace

BENCHMARK(BM_RebuildIndexed)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildEvaluated)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndexedAndEvaluated)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
