// Several processes writing one shared table (engine_stress): a short run in every test run, the
// harness shown to catch a lost update, and the long and kill runs under the slow label.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "tests/engine/support/TimedProcess.h"

namespace enginetest {
namespace {

struct TStressRun {
    TTimedExit Exit;
    std::string Output;
};

// Runs engine_stress with args under a watchdog of limit; its output for the messages.
TStressRun RunStress(const std::vector<std::string>& args, std::chrono::seconds limit) {
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("dravona-stress-run-" + std::to_string(::getpid()) + ".log")).string();
    std::filesystem::remove(log);
    std::vector<std::string> command = {std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_stress"};
    command.insert(command.end(), args.begin(), args.end());
    TStressRun run;
    run.Exit = RunTimed(command, limit, log);
    run.Output = LogTail(log, 20000);
    std::filesystem::remove(log);
    return run;
}

// The numbers of transactions the run's summary line says were committed and rolled back
// ("..., N transactions committed, M rolled back"); -1 when the line is missing.
std::pair<long, long> Transactions(const std::string& output) {
    const std::size_t at = output.find(" transactions committed, ");
    if (at == std::string::npos) return {-1, -1};
    const std::size_t start = output.rfind(' ', at - 1) + 1;
    return {std::stol(output.substr(start, at - start)),
            std::stol(output.substr(at + std::string(" transactions committed, ").size()))};
}

TEST(EngineStress, ShortRunKeepsEveryAcknowledgedChange) {
    // Four writers of 40 operations each, with single changes and transactions that commit or
    // roll back (ten each, three of them rolled back), and two readers that reopen the table for
    // every check while the writers work.
    const TStressRun run = RunStress({"--procs", "4", "--operations", "40", "--readers", "2", "--seed", "20261214"},
                                     std::chrono::seconds(150));
    EXPECT_TRUE(run.Exit.Succeeded()) << run.Exit.Describe() << "\n" << run.Output;
    EXPECT_NE(run.Output.find("PASS"), std::string::npos) << run.Output;
    const auto [committed, rolledBack] = Transactions(run.Output);
    EXPECT_EQ(committed, 4 * 7) << run.Output;
    EXPECT_EQ(rolledBack, 4 * 3) << run.Output;
}

TEST(EngineStress, HarnessCatchesALostUpdate) {
    // Increments from a value read without the record lock and the change check lose updates;
    // the end check must say so. The writers meet between reading and writing the counter, so
    // every round of increments starts from one value.
    const TStressRun run = RunStress({"--procs", "3", "--operations", "5", "--seed", "5", "--unsafe-counter"},
                                     std::chrono::seconds(150));
    EXPECT_TRUE(run.Exit.Started && !run.Exit.TimedOut && !run.Exit.Signaled && run.Exit.ExitCode == 1)
        << run.Exit.Describe() << "\n" << run.Output;
    EXPECT_NE(run.Output.find("lost update"), std::string::npos) << run.Output;
}

TEST(SlowEngineStress, EightWritersForAMinute) {
    const TStressRun run = RunStress({"--procs", "8", "--seconds", "60", "--readers", "2", "--seed", "8"},
                                     std::chrono::seconds(300));
    EXPECT_TRUE(run.Exit.Succeeded()) << run.Exit.Describe() << "\n" << run.Output;
}

TEST(SlowEngineStress, KilledWritersLoseNothingAcknowledged) {
    // Eight writers, one SIGKILLed about every half second, also inside a change, a transaction
    // or its Commit: the survivors go on, everything acknowledged (a single change, or a Commit
    // that returned) stays, a transaction killed before its Commit left nothing, and after every
    // kill the table checker finds the table sound with no repair (the victim's change whole or
    // absent).
    for (const char* seed : {"31", "32", "33"}) {
        const TStressRun run = RunStress({"--procs", "8", "--seconds", "60", "--kill", "--seed", seed},
                                         std::chrono::seconds(400));
        EXPECT_TRUE(run.Exit.Succeeded()) << "seed " << seed << ": " << run.Exit.Describe() << "\n" << run.Output;
    }
}

}  // namespace
}  // namespace enginetest
