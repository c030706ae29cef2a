// The journey's benchmark (bench/journey.cpp): on a small generated journal it drives the real
// main program through every figure it reports, prints each one and finds the same dreams as
// SQLite FTS5, writing only below TMPDIR; asked for help it only prints its usage. Its speed is
// not judged here.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"

namespace {

std::string Bench() { return std::string(DRAVONA_DIST_DIR) + "/../bench/bench_journey"; }

// The names in FOLDER.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(JourneyBench, HelpPrintsTheUsageAndRunsNothing) {
    if (::access(Bench().c_str(), X_OK) != 0) GTEST_SKIP() << "bench_journey is not built (no Google Benchmark)";
    testsupport::TTempFolder folder("dravona-journey-help");
    for (const char* help : {"--help", "-h"}) {
        testsupport::TChildProcess run(Bench(), {help}, {{"TMPDIR", folder.path}});
        const std::string first = run.ReadLine(30000);
        EXPECT_EQ(first.rfind("usage: bench_journey ", 0), 0u) << first;
        EXPECT_EQ(run.Wait(30000), 0);
    }
    // A wrong command line says what is wrong and runs nothing either.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--dreams"}, {"--speed", "3"}}) {
        testsupport::TChildProcess run(Bench(), wrong, {{"TMPDIR", folder.path}});
        EXPECT_EQ(run.Wait(30000), 2) << wrong[0];
    }
    EXPECT_TRUE(Names(folder.path).empty());
}

TEST(SlowJourney, BenchmarkPrintsEveryFigureOnASmallJournal) {
    const std::string bench = Bench();
    if (::access(bench.c_str(), X_OK) != 0) GTEST_SKIP() << "bench_journey is not built (no Google Benchmark)";
    SKIP_WITHOUT_X_SERVER();
    // Everything it writes goes below TMPDIR: the screens, kept, and its run's folder, removed.
    testsupport::TTempFolder folder("dravona-journey-slow");
    testsupport::TChildProcess run(bench, {"--dreams", "300", "--warm-starts", "2", "--search-rounds", "1"},
                                   {{"TMPDIR", folder.path}});
    std::string output;
    // Each figure is a few seconds at most; the first start builds the index of 330 entries.
    for (std::string line = run.ReadLine(300000); !line.empty(); line = run.ReadLine(300000)) output += line + "\n";
    EXPECT_EQ(run.Wait(60000), 0) << output;
    const char* const figures[] = {
        "journal: 300 dreams and 30 diary entries",
        "first start, window shown",
        "word index built in",
        "warm start to \"journal open\"",
        "warm start to \"shown\"",
        "Down to the editor (switch)",
        "Down to the side views",
        "refreshes per burst of 10 Down moves:",
        "Symbol page build",
        "rare word (",
        "\"the\" (",
        "common word (",
        "\"of the\" \"of the\"",
        "prefix ",
        "boolean the and not of",
        "phrase \"",
        "the same dreams counted",
        "theme theme:Flying",
        "lucid lucid:3",
        "word index ",
        "goal under ",
        "peak resident memory of the main program:",
        "every figure printed",
    };
    for (const char* figure : figures) EXPECT_NE(output.find(figure), std::string::npos) << figure << "\n" << output;
    EXPECT_EQ(output.find("not measured"), std::string::npos) << output;
    EXPECT_EQ(output.find("WRONG"), std::string::npos) << output;
    EXPECT_EQ(Names(folder.path), std::vector<std::string>{"dravona-journey-bench-screens"});
    EXPECT_EQ(::access((folder.path + "dravona-journey-bench-screens/04-searches.png").c_str(), F_OK), 0);
}

}  // namespace
