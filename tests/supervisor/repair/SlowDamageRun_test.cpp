// The seeded damage run of the table repair (DamageRun.h), label slow: a few
// thousand cases over a generated user's Journal, TextField and Chapter tables and the sample
// table, each case in a process of its own with a time limit, two at a time. Prints the counts
// and the time it took; a case that shows a fault is printed with its table and seed, to be kept
// in DamageSeeds_test.cpp once mended.
//
// DRAVONA_DAMAGE_CASES sets the number of cases (3,000), DRAVONA_DAMAGE_FIRST_SEED the first
// seed (1), DRAVONA_DAMAGE_WORKERS the cases at a time (2).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/supervisor/repair/DamageTables.h"

namespace {

using namespace enginetest::damage;

unsigned Setting(const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

TEST(SlowDamageRun, RepairsKeepWhatTheFilesVouchFor) {
    const TDamageTables tables;
    const unsigned cases = Setting("DRAVONA_DAMAGE_CASES", 3000);
    const unsigned firstSeed = Setting("DRAVONA_DAMAGE_FIRST_SEED", 1);
    const unsigned workers = std::max(1u, Setting("DRAVONA_DAMAGE_WORKERS", 2));
    const auto started = std::chrono::steady_clock::now();

    std::atomic<unsigned> next{0};
    std::mutex lock;
    TOutcome total;
    std::map<std::string, TOutcome> byArea;
    std::vector<std::string> faults;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (unsigned i; (i = next++) < cases;) {
                const TIntactTable& table = tables.Tables[i % tables.Tables.size()];
                const std::uint32_t seed = firstSeed + i;
                const TOutcome outcome =
                    RunCaseProcess(table, seed, tables.Folder + "/case" + std::to_string(w), 30);
                const std::lock_guard<std::mutex> hold(lock);
                total.Add(outcome);
                byArea[AreaName(MakeDamage(table, seed).Area)].Add(outcome);
                if (outcome.Faulty() && faults.size() < 40)
                    faults.push_back(table.Name + " seed " + std::to_string(seed) + ": " + outcome.Detail);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("damage run: %u cases (seeds %u to %u) over Journal, TextField, Chapter and Sample in %.1f s\n", cases,
                firstSeed, firstSeed + cases - 1, seconds);
    auto print = [](const char* what, const TOutcome& o) {
        std::printf("  %-12s finished %d, refused %d (changed files %d), not repaired %d, other errors %d, crashes %d, hangs %d\n"
                    "  %-12s check findings %d, second repairs not silent %d, unreadable memos %d\n"
                    "  %-12s untouched records lost %d, changed %d (deleted by the record pass %d; definitions only %d), "
                    "deleted or changed without a line %d\n",
                    what, o.Finished, o.Refused, o.RefusedChanged, o.NotRepaired, o.OtherError, o.Crashed, o.Hung, "",
                    o.CheckFindings, o.SecondRepairLines, o.UnreadableMemos, "", o.UntouchedLost, o.UntouchedChanged,
                    o.TwinDeleted, o.DefinitionLosses, o.Unlogged);
    };
    print("all", total);
    for (const auto& [area, outcome] : byArea) print(area.c_str(), outcome);
    for (const std::string& fault : faults) std::printf("  fault: %s\n", fault.c_str());

    EXPECT_EQ(total.Crashed, 0);
    EXPECT_EQ(total.Hung, 0);
    EXPECT_EQ(total.OtherError, 0);
    EXPECT_EQ(total.RefusedChanged, 0);
    EXPECT_EQ(total.NotRepaired, 0);
    EXPECT_EQ(total.CheckFindings, 0);
    EXPECT_EQ(total.SecondRepairLines, 0);
    EXPECT_EQ(total.UnreadableMemos, 0);
    // Every case is repaired or refused: no untouched record is lost or changed, whatever was hit.
    EXPECT_EQ(total.UntouchedLost, 0);
    EXPECT_EQ(total.UntouchedChanged, 0);
    EXPECT_EQ(total.DefinitionLosses, 0);
    EXPECT_EQ(total.TwinDeleted, 0);
    EXPECT_EQ(total.Unlogged, 0);
    EXPECT_GT(total.Finished, 0);
    EXPECT_GT(total.Refused, 0);
}

}  // namespace
