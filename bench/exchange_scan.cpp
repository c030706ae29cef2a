// links: journal journal_shared engine platform_db platform_core
// Reading a dictionary exchange file: the marker scan and classification of a 5 MB file of
// 10,000 entries, beside one memchr pass for "<!" over the same bytes (the least any scan must
// do). Goal: the scan under 1 s and within 5x of that pass. Each run reports the entries found.
// Beside them, the scan followed by reading every entry's markers, as an import does.

#include "journal/dictionary/HTMLImporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr int kEntries = 10000;
constexpr std::size_t kFileSize = 5 * 1024 * 1024;

// An exchange file as the writer lays it out, each description padded so that the file holds
// kEntries entries in about kFileSize bytes.
const std::string& ExchangeFile() {
    static const std::string file = [] {
        const std::size_t perEntry = kFileSize / kEntries;
        std::string text = "<HTML>\r\n<HEAD>\r\n<TITLE>Bench</TITLE>\r\n</HEAD>\r\n<BODY>\r\n";
        for (int i = 0; i < kEntries; ++i) {
            const std::string word = "WORD" + std::to_string(i);
            std::string entry = "<!-- Symbol: SymbolID=\"" + word + "\" -->\r\n<H2><A name=\"" + word + "\">" + word +
                                "</A></H2>\r\n<!-- Symbol: SectionStart=\"Description\" Lang=\"EN\" -->\r\n\r\n"
                                "<!-- Symbol: SubSectionStart=\"Description\" -->\r\n<H3>Description</H3>\r\n"
                                "<!-- Symbol: SubSectionGo -->\r\n";
            const std::string tail = "\r\n\r\n<!-- Symbol: SubSectionStart=\"Links\" -->\r\n<P>\r\n"
                                     "<!-- Symbol: SubSectionGo -->\r\nSee also: <A href=\"#DOG\">DOG</A>\r\n"
                                     "<!-- Symbol: SymbolEnd -->\r\n\r\n\r\n\r\n\r\n";
            std::string description = "<p>A dream of water and <b>night</b> often stands for feelings. ";
            while (entry.size() + description.size() + tail.size() < perEntry) description += "dream night water ";
            text += entry + description + tail;
        }
        return text + "</BODY>\r\n</HTML>\r\n";
    }();
    return file;
}

void MarkerScan(benchmark::State& state) {
    const std::string& file = ExchangeFile();
    int entries = 0;
    for (auto _ : state) {
        journal::TChapterList list;
        list.SetSymbol(true);
        list.Scan(file);
        entries = list.Count();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = entries;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(MarkerScan)->Unit(benchmark::kMillisecond);

// The scan and then every entry's markers read, as an import looks at every entry: the scan
// leaves keys and values to the first look at an entry.
void MarkerScanAndEveryEntry(benchmark::State& state) {
    const std::string& file = ExchangeFile();
    std::size_t keys = 0;
    for (auto _ : state) {
        journal::TChapterList list;
        list.SetSymbol(true);
        list.Scan(file);
        keys = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const journal::TJournalChapter& entry = list.Items(i);
            for (int m = 0; m < entry.Count(); ++m) keys += entry.Markers(m).Key.size() + entry.Markers(m).Value.size();
        }
        benchmark::DoNotOptimize(keys);
    }
    state.counters["key bytes"] = static_cast<double>(keys);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(MarkerScanAndEveryEntry)->Unit(benchmark::kMillisecond);

void MemchrPass(benchmark::State& state) {
    const std::string& file = ExchangeFile();
    int comments = 0;
    for (auto _ : state) {
        comments = 0;
        const char* at = file.data();
        const char* end = at + file.size();
        while (at + 1 < end) {
            const void* lt = std::memchr(at, '<', static_cast<std::size_t>(end - at - 1));
            if (lt == nullptr) break;
            at = static_cast<const char*>(lt) + 1;
            if (*at == '!') ++comments;
        }
        benchmark::DoNotOptimize(comments);
    }
    state.counters["comments"] = comments;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(MemchrPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
