// links: journal journal_shared datagen engine platform_core
// The dream page of a 50 KB entry with a symbol in every fifth word: the symbol module's scan over
// its edit stream (BuildDreamPage) beside the same scan on a plain std::string with the same key
// searches in the same word list. The difference is what the edit stream adds: block reads and
// piece-table inserts. Goal: under 200 ms, within 2x of the string scan.
//
// The tables are the shipped ones, made by the data generator in a temporary folder; the user is
// made as the new-user wizard makes one.

#include "bench/ScratchFolder.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "tests/journal/support/SymbolScanModel.h"
#include "tools/datagen/DataGen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

using namespace journal;

namespace {

// A program folder and one English user, removed at exit.
struct TBenchUser {
    TBenchUser() {
        root = bench::NewTemporaryFolder("dravona-bench-symbols") + "/";
        dist = root + "dist/";
        std::filesystem::create_directories(dist);
        std::filesystem::create_directories(root + "users");
        datagen::MakeSystemTables(dist);
        datagen::MakeTemplate(dist);
        datagen::TNewUserOptions options;
        options.Dist = dist;
        user = datagen::CreateUser(root + "users/", "Anna", options);
        titles = std::make_unique<TTitleModule>(dist + "Database/Template/", user + "Dravona.ini");
        titles->OpenTables(user + "Dictionary/", dist + "Database/Codes", dist + "Database/Members");
        symbols = std::make_unique<TSymbolModule>(*titles);
        symbols->OpenTables(user + "Dictionary/", dist + "Database/Symbols", 1);
    }
    ~TBenchUser() {
        symbols.reset();
        titles.reset();
        std::filesystem::remove_all(root);
    }
    std::string root, dist, user;
    std::unique_ptr<TTitleModule> titles;
    std::unique_ptr<TSymbolModule> symbols;
};

TBenchUser& User() {
    static TBenchUser user;
    return user;
}

// About 50 KB of entry text in paragraphs: every fifth word a symbol (some in the plural, which
// the lookup reduces), the others words no list holds.
std::string Entry() {
    static const char* const symbols[] = {"dog", "water", "houses", "cat", "train", "Mother", "snakes", "river"};
    static const char* const others[] = {"quietly", "then", "was", "through", "somewhere", "because", "whose"};
    std::mt19937 random(11);
    std::string text = "<P>";
    for (int word = 1; text.size() < 50 * 1024; ++word) {
        text += word % 5 == 0 ? symbols[random() % 8] : others[random() % 7];
        text += word % 60 == 0 ? ".</P>\r\n<P>" : word % 9 == 0 ? ", " : " ";
    }
    return text + "</P>";
}

void BM_DreamPageEditStream(benchmark::State& state) {
    TSymbolModule& symbols = *User().symbols;
    const std::string text = Entry();
    for (auto _ : state) {
        symbols.BuildDreamPage("A night", 1, std::make_unique<platform::TStringStream>(text), nullptr);
        benchmark::DoNotOptimize(symbols.DreamPage().Size());
    }
    state.counters["symbols"] = symbols.SymbolWords().Count();
    state.counters["bytes"] = static_cast<double>(symbols.DreamPage().Size());
}
BENCHMARK(BM_DreamPageEditStream)->Unit(benchmark::kMillisecond);

void BM_DreamPageString(benchmark::State& state) {
    TSymbolModule& symbols = *User().symbols;
    const std::string text = Entry();
    const journaltest::TKeySearch keySearch = [&symbols](const std::string& word, std::string& key) {
        return symbols.FindSymbolKey(word, key);
    };
    std::set<std::string> keys;
    std::string page;
    for (auto _ : state) {
        page = journaltest::DreamPageOfString("A night", text, nullptr, keySearch, keys);
        benchmark::DoNotOptimize(page.size());
    }
    state.counters["symbols"] = static_cast<double>(keys.size());
    state.counters["bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_DreamPageString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
