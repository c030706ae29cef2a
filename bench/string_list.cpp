// links: platform_core
// Sorting and looking up lines in a string list under the user's order. Every comparison reuses
// the cached collator, so the rate is that of ICU's comparison plus the code-page widening.
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(int count) {
    std::mt19937 random(20261214);  // fixed seed: the same words every run
    const std::string letters = "abcdefghijklmnopqrstuvwxyz\xE9\xE8\xFC\xF6\xDF";
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        std::string word;
        const int length = 3 + static_cast<int>(random() % 10);
        for (int k = 0; k < length; ++k) word += letters[random() % letters.size()];
        if (random() % 3 == 0) word[0] = static_cast<char>(word[0] & ~0x20);
        words.push_back(word);
    }
    return words;
}

void SortedAdd(benchmark::State& state) {
    platform::SetCollationLocale("en_US");
    const auto words = Words(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(platform::dupAccept);
        for (const auto& w : words) list.Add(w);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(SortedAdd)->Arg(1000)->Arg(10000);

void FindInSorted(benchmark::State& state) {
    platform::SetCollationLocale("en_US");
    const auto words = Words(10000);
    platform::TStringList list;
    list.SetSorted(true);
    for (const auto& w : words) list.Add(w);
    std::size_t i = 0;
    for (auto _ : state) {
        int index = 0;
        benchmark::DoNotOptimize(list.Find(words[i++ % words.size()], index));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FindInSorted);

}  // namespace

BENCHMARK_MAIN();
