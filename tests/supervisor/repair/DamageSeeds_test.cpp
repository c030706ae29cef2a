// Cases of the repair's damage run (DamageRun.h, run whole by the slow test
// SlowDamageRun) that once showed a fault of the repair, kept as they were found: the table and
// the seed give the damage (MakeDamage), and each case runs in a process of its own as in the
// whole run. Each must now show none.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/supervisor/repair/DamageTables.h"

namespace {

using namespace enginetest::damage;

TEST(DamageSeeds, CasesThatOnceLostOrGarbledDataNowKeepIt) {
    const TDamageTables tables;
    const struct {
        const char* Table;
        std::uint32_t Seed;
        const char* Fault;
    } cases[] = {
        {"TextField", 10, "the blob block size's low byte hit: every memo emptied"},
        {"TextField", 310, "the blob block size's high byte hit: every memo emptied"},
        {"TextField", 574, "the type of the record-ID field hit: every record laid out anew"},
        {"Sample", 16, "a middle block's byte count lowered: the memo cut short did not read"},
        {"TextField", 22, "a middle block's byte count lowered: the memo cut short did not read"},
        {"TextField", 246, "a middle block's byte count lowered: the memo cut short did not read"},
        {"TextField", 66, "an earlier record's key hit into a later one's: the untouched later one deleted"},
        {"Sample", 288, "an earlier record's key hit into a later one's: the untouched later one deleted"},
        {"TextField", 58, "an earlier record's ID hit into a later one's: the untouched later one renumbered"},
        {"Sample", 76, "an earlier record's ID hit into a later one's: the untouched later one renumbered"},
        {"TextField", 1374, "the record-ID field's offset and the memo's type hit: the record-ID field taken for a stored one"},
        {"Chapter", 1831, "the record-ID field's offset, a text's physical size and a type hit: every record laid out anew"},
        {"Chapter", 2631, "a stored field's offset and another's type hit: every record laid out anew"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " seed " + std::to_string(c.Seed) + ": " + c.Fault);
        const TOutcome outcome = RunCaseProcess(tables.Named(c.Table), c.Seed, tables.Folder + "/case", 60);
        EXPECT_FALSE(outcome.Faulty()) << outcome.Detail;
        EXPECT_EQ(outcome.Finished, 1) << outcome.Detail;
    }
}

}  // namespace
