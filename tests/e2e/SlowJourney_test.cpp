// The journey's benchmark (bench/journey.cpp) on a small generated journal: it drives the real
// main program through every figure it reports and prints each one. Its speed is not judged here.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace {

TEST(SlowJourney, BenchmarkPrintsEveryFigureOnASmallJournal) {
    const std::string bench = std::string(DRAVONA_DIST_DIR) + "/../bench/bench_journey";
    if (::access(bench.c_str(), X_OK) != 0) GTEST_SKIP() << "bench_journey is not built (no Google Benchmark)";
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
    testsupport::TChildProcess run(bench, {"--dreams", "300", "--warm-starts", "2"});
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
        "common word ",
        "\"and\" ",
        "phrase \"",
        "theme theme:Flying",
        "lucid lucid:3",
        "peak resident memory of the main program:",
        "every figure printed",
    };
    for (const char* figure : figures) EXPECT_NE(output.find(figure), std::string::npos) << figure << "\n" << output;
    EXPECT_EQ(output.find("not measured"), std::string::npos) << output;
}

}  // namespace
