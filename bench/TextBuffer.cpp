// links: journal_shared platform_core
// Editing speed of the text buffer: typing and random inserts into a 1 MB text, and the symbol
// module's pattern of scanning a 50 KB entry and inserting a tag every few hundred bytes. Each run
// reports the final number of pieces of the text.
//
// The text search beside std::string_view::find on the same 50 MB in memory (the goal: FindText
// within 3 times find): one search for a word that only the end of the text holds, and a walk over
// every dream start, as the dream import finds them. FindText searches without match case, as the
// import does; find compares exactly. Both sides report what they found, and it must agree.

#include "journal/shared/text/EditStream.h"
#include "platform/core/files/Streams.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

using namespace journal;

namespace {

std::string Prose(std::size_t size) {
    static const char* const words[] = {"dream", "night", "water", "flying", "house", "mother", "the", "and", "a"};
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size) {
        text += words[random() % 9];
        text += random() % 12 == 0 ? ".\r\n" : " ";
    }
    text.resize(size);
    return text;
}

// The number of pieces once every pending edit is in the piece table.
int PieceCount(TEditStream& stream) {
    platform::TStringStream none;
    stream.CopyToStream(none, 0, 0);
    return stream.Pieces().SegmentCount();
}

void BM_SequentialTyping(benchmark::State& state) {
    const std::string text = Prose(1 << 20);
    const std::string typed = Prose(static_cast<std::size_t>(state.range(0)));
    int pieces = 0;
    for (auto _ : state) {
        TEditStream stream;
        stream.LoadFromStream(std::make_unique<platform::TStringStream>(text));
        int pos = stream.Size() / 2;
        for (char c : typed) stream.Insert(&c, pos++, 1);
        pieces = PieceCount(stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    state.counters["pieces"] = pieces;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SequentialTyping)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RandomInserts(benchmark::State& state) {
    const std::string text = Prose(1 << 20);
    int pieces = 0;
    for (auto _ : state) {
        std::mt19937 random(11);
        TEditStream stream;
        stream.LoadFromStream(std::make_unique<platform::TStringStream>(text));
        for (int i = 0; i < state.range(0); ++i) {
            const int pos = static_cast<int>(random() % static_cast<unsigned>(stream.Size() + 1));
            stream.Insert("inserted", pos, 1 + static_cast<int>(random() % 8));
        }
        pieces = PieceCount(stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    state.counters["pieces"] = pieces;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RandomInserts)->Arg(10000)->Unit(benchmark::kMillisecond);

// Walks the text character by character and, every few hundred bytes at the start of a word,
// wraps the word in a link tag, as the symbol module does with an entry's HTML.
void BM_SymbolScan(benchmark::State& state) {
    const std::string text = Prose(50 * 1024);
    const std::string open = "<A HREF=\"symbol:dream\">";
    const std::string close = "</A>";
    int pieces = 0;
    for (auto _ : state) {
        std::mt19937 random(13);
        TEditStream stream;
        stream.LoadFromStream(std::make_unique<platform::TStringStream>(text));
        int next = 200 + static_cast<int>(random() % 200);
        for (int pos = 0; pos < stream.Size(); ++pos) {
            if (pos < next || *stream.GetCharPtr(pos) == ' ') continue;
            int end = pos;
            while (end < stream.Size() && *stream.GetCharPtr(end) != ' ') ++end;
            stream.Insert(close.data(), end, static_cast<int>(close.size()));
            stream.Insert(open.data(), pos, static_cast<int>(open.size()));
            pos = end + static_cast<int>(open.size() + close.size());
            next = pos + 200 + static_cast<int>(random() % 200);
        }
        pieces = PieceCount(stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    state.counters["pieces"] = pieces;
}
BENCHMARK(BM_SymbolScan)->Unit(benchmark::kMillisecond);

// 50 MB of prose with a dream start token every 5,000 characters or so and the word "zebra" only
// in its last 100 characters.
const std::string& SearchText() {
    static const std::string text = [] {
        std::string t = Prose(50u << 20);
        for (std::size_t at = 2500; at + 100 < t.size(); at += 5000) t.replace(at, 9, "[dream]\r\n");
        t.replace(t.size() - 50, 5, "zebra");
        return t;
    }();
    return text;
}

TEditStream& LoadedSearchText() {
    static TEditStream stream(TBlockAllocation::Exact);
    if (stream.Size() == 0) stream.LoadFromStream(std::make_unique<platform::TStringStream>(SearchText()));
    return stream;
}

void BM_FindTextToTheEnd(benchmark::State& state) {
    TEditStream& stream = LoadedSearchText();
    int found = -1;
    for (auto _ : state) {
        int pos = 0;
        found = stream.FindText(pos, "zebra", frDown) ? pos : -1;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found_at"] = found;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SearchText().size()));
}
BENCHMARK(BM_FindTextToTheEnd)->Unit(benchmark::kMillisecond);

void BM_StringViewFindToTheEnd(benchmark::State& state) {
    const std::string_view text = SearchText();
    std::size_t found = 0;
    for (auto _ : state) {
        found = text.find("zebra");
        benchmark::DoNotOptimize(found);
    }
    state.counters["found_at"] = static_cast<double>(found);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StringViewFindToTheEnd)->Unit(benchmark::kMillisecond);

void BM_FindTextEveryDream(benchmark::State& state) {
    TEditStream& stream = LoadedSearchText();
    const std::string token = "[dream]\r\n";
    int count = 0;
    for (auto _ : state) {
        count = 0;
        for (int pos = 0; pos < stream.Size() && stream.FindText(pos, token, frDown); pos += static_cast<int>(token.size()))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["dreams"] = count;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SearchText().size()));
}
BENCHMARK(BM_FindTextEveryDream)->Unit(benchmark::kMillisecond);

void BM_StringViewFindEveryDream(benchmark::State& state) {
    const std::string_view text = SearchText();
    const std::string_view token = "[dream]\r\n";
    int count = 0;
    for (auto _ : state) {
        count = 0;
        for (std::size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, at + token.size()))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["dreams"] = count;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StringViewFindEveryDream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
