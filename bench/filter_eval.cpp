// links: engine platform_db platform_core
// Evaluation speed of compiled filters over 10,000 synthetic records, as the record-set layer
// evaluates conditions that no index answers: a number comparison, text comparisons without and
// with the table's locale, and a compound condition. Also the cost of parsing and compiling one
// filter text. Items are records evaluated.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/filter/CompiledTree.h"
#include "engine/filter/ExprParser.h"
#include "engine/filter/FilterEval.h"
#include "platform/core/time/RegionalSettings.h"
#include "tests/engine/support/FilterTestSupport.h"

namespace {

// The synthetic table and the data set the parser reads both take their columns from here, so the
// names in a filter text resolve the same way on both sides.
std::vector<filtertest::TColumn> Columns() {
    return {{"Title", platform::ftString, 40},
            {"Lucidity", platform::ftSmallint},
            {"Amount", platform::ftFloat},
            {"Active", platform::ftBoolean}};
}

struct TFixture {
    explicit TFixture(std::uint16_t language) : Table(Columns(), language) {
        // Two of the words hold single bytes above 0x7F, which gives the runs with a locale more
        // than plain ASCII to compare.
        static const char* const words[] = {"flying", "falling", "water", "\xC4rger", "house",
                                            "mother", "Flight", "night", "\xE9t\xE9", "zebra"};
        // The fixed seed makes each fixture draw the same values, so runs with different filters
        // or languages evaluate like records.
        std::mt19937 random(7);
        for (int i = 0; i < 10000; ++i) {
            auto record = Table.NewRecord();
            Table.PutText(record, "Title", std::string(words[random() % 10]) + " " +
                                               std::to_string(random() % 1000));
            // Lucidity is 0 to 5, Amount 0.0 to 99.9 in steps of 0.1, and Active 0 or 1. The share
            // of records a filter accepts follows from these ranges: "Lucidity >= 3" takes three
            // values of six, about half.
            Table.PutNumber(record, "Lucidity", static_cast<std::int16_t>(random() % 6));
            Table.PutNumber(record, "Amount", (random() % 1000) / 10.0);
            Table.PutNumber(record, "Active", static_cast<std::uint16_t>(random() % 2));
            Records.push_back(std::move(record));
        }
    }
    filtertest::TSyntheticTable Table;
    std::vector<std::vector<std::uint8_t>> Records;
};

// Parsing, compiling and filling the table happen before the timed loop, so only the evaluation is
// measured. The library may call a benchmark function several times while it settles the iteration
// count, and each call builds a new fixture, while the static data set is built once.
void Evaluate(benchmark::State& state, const char* text, platform::TFilterOptions options,
              std::uint16_t language) {
    platform::TFormatSettingsScope settings{platform::TFormatSettings{}};
    static filtertest::TFieldsDataSet dataSet(Columns());
    const TFixture fixture(language);
    engine::TExprParser parser(dataSet, text, options);
    const engine::TCompiledTree tree =
        engine::CompileFilter(parser.Buffer(), fixture.Table.Fields, "bench.DAT");
    engine::TRecordFields source{fixture.Table.Fields, fixture.Table.Context};
    int accepted = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter reports the matches of one pass over the records and
        // not a sum over the iterations.
        accepted = 0;
        for (const auto& record : fixture.Records)
            accepted += engine::FilterAccepts(*tree, record.data(), &source,
                                              static_cast<std::uint8_t>(language), 0,
                                              engine::FetchRecordFieldValue);
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fixture.Records.size()));
    state.counters["accepted"] = accepted;
}

void BM_Number(benchmark::State& state) { Evaluate(state, "Lucidity >= 3", 0, 0); }
void BM_TextBytes(benchmark::State& state) { Evaluate(state, "Title > 'm'", 0, 0); }
// Ignoring case, the prefix fits "flying" and "Flight", two words of ten, so about 2,000 records
// are accepted.
void BM_TextPrefixIgnoringCase(benchmark::State& state) {
    Evaluate(state, "Title = 'fl*'", platform::foCaseInsensitive, 0);
}
// The same condition as in BM_TextBytes, so the difference in time is the cost of the locale. The
// table gets the full 0x0407, the evaluator only its low byte, 0x07.
void BM_TextLocale(benchmark::State& state) { Evaluate(state, "Title > 'm'", 0, 0x0407); }
void BM_TextPrefixLocaleIgnoringCase(benchmark::State& state) {
    Evaluate(state, "Title = 'fl*'", platform::foCaseInsensitive, 0x0407);
}
// The left side holds for about 1/2 * 1/2 = 0.25 of the records, the right for 1/2 * 9/10 = 0.45,
// as only "water" starts with w. Together they accept about 1 - 0.75 * 0.55, or 59 percent.
void BM_Compound(benchmark::State& state) {
    Evaluate(state, "(Lucidity > 2 AND Amount < 50) OR (Active AND NOT (Title = 'w*'))", 0, 0);
}

void BM_ParseAndCompile(benchmark::State& state) {
    platform::TFormatSettingsScope settings{platform::TFormatSettings{}};
    filtertest::TFieldsDataSet dataSet(Columns());
    // Needed only for its field definitions, which the compiler takes; no records are added.
    const filtertest::TSyntheticTable table(Columns());
    for (auto _ : state) {
        // The parser is built inside the loop because its constructor takes the text, so each
        // iteration pays for a full parse as well as the compilation.
        engine::TExprParser parser(
            dataSet, "(Lucidity > 2 AND Amount < 50) OR (Active AND NOT (Title = 'w*'))", 0);
        benchmark::DoNotOptimize(engine::CompileFilter(parser.Buffer(), table.Fields, "bench.DAT"));
    }
}

}  // namespace

BENCHMARK(BM_Number);
BENCHMARK(BM_TextBytes);
BENCHMARK(BM_TextPrefixIgnoringCase);
BENCHMARK(BM_TextLocale);
BENCHMARK(BM_TextPrefixLocaleIgnoringCase);
BENCHMARK(BM_Compound);
BENCHMARK(BM_ParseAndCompile);
BENCHMARK_MAIN();
