// links: engine platform_core
// Comparisons and key mappings under a table's locale. Every comparison reuses the cached
// collator, so the rate is that of ICU's comparison itself plus the code-page conversion.
#include "engine/datafile/values/FilterText.h"
#include "engine/files/KeyEncoding.h"
#include "platform/core/text/Locale.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The accented characters are single code-page bytes, not UTF-8. The word with \xDF is split into
// two literals because a hex escape takes in every hex digit after it and would swallow the e.
std::vector<std::string> Words() {
    return {"Alptraum", "alptraum", "Fl\xFCgel", "Flugzeug", "caf\xE9", "Cafe", "Stra\xDF" "e",
            "Strasse", "M\xFCller", "Muffe", "dream journal", "Dream-Journal", "\xE9t\xE9", "ete"};
}

void CompareUnderLocale(benchmark::State& state) {
    const auto locale = platform::MakeLocaleId(static_cast<std::uint16_t>(state.range(0)), 0);
    const bool ignoreCase = state.range(1) != 0;
    const auto words = Words();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& a = words[i % words.size()];
        // With 14 words, i * 7 + 3 lands on index 3 for even i and on 10 for odd i, so these two
        // words take turns as the right-hand side and no word meets itself: i = 3 pairs 3 with 10.
        const auto& b = words[(i * 7 + 3) % words.size()];
        benchmark::DoNotOptimize(platform::CompareLocaleText(locale, a, b, ignoreCase));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(CompareUnderLocale)
    ->ArgsProduct({{0x0409, 0x0413, 0x0407}, {0, 1}})
    ->Iterations(1000000);

// Walks the same word pairs as CompareUnderLocale, so the two rates can be set side by side.
void FilterTextWithoutLocale(benchmark::State& state) {
    const auto words = Words();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& a = words[i % words.size()];
        const auto& b = words[(i * 7 + 3) % words.size()];
        benchmark::DoNotOptimize(engine::CompareFilterText(0, 0, a, b, true, 0));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FilterTextWithoutLocale)->Iterations(1000000);

void StringKeyMapping(benchmark::State& state) {
    const auto language = static_cast<std::uint16_t>(state.range(0));
    const auto words = Words();
    // One buffer serves all iterations, each mapping overwriting the last; DoNotOptimize keeps the
    // result from counting as unused.
    std::uint8_t key[26];
    std::size_t i = 0;
    for (auto _ : state) {
        engine::MapStringKey(words[i % words.size()], key, sizeof key, language, 0, true);
        benchmark::DoNotOptimize(key);
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(StringKeyMapping)->Arg(0)->Arg(0x0407)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
