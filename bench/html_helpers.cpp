// links: journal_shared platform_core
// The word walk and the tag stripper over texts of 1 to 16 MB: the time per megabyte stays flat
// when both run in one pass. The texts are entry-like HTML, a tag or a reference every few words.
#include "journal/shared/html/HTMLEntities.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr std::int64_t kMegabyte = 1 << 20;

std::string EntryHTML(std::int64_t size) {
    std::mt19937 random(20261214);  // fixed seed: the same text every run
    const char* const pieces[] = {"<p>", "</p>", "<b>", "</b>", "dream ", "night ", "caf&#233; ",
                                  "it&#8217;s ", "house, ", "water. ", "<br>", "flying "};
    std::string text;
    text.reserve(static_cast<std::size_t>(size) + 16);
    while (static_cast<std::int64_t>(text.size()) < size) text += pieces[random() % 12];
    return text;
}

void WordWalk(benchmark::State& state) {
    const std::string text = EntryHTML(state.range(0) * kMegabyte);
    for (auto _ : state) {
        std::string word;
        std::size_t position = 0;
        std::int64_t words = 0;
        while (journal::NextHTMLWord(word, std::string_view(text), position)) ++words;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * kMegabyte);
}

void StripAllTags(benchmark::State& state) {
    const std::string text = EntryHTML(state.range(0) * kMegabyte);
    for (auto _ : state) {
        std::string copy = text;
        journal::StripTags(copy);
        benchmark::DoNotOptimize(copy.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * kMegabyte);
}

}  // namespace

BENCHMARK(WordWalk)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(StripAllTags)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
