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
        {"TextField", 2686, "the primary key's ChapterID number hit: the key field removed, the records repeating JournalID deleted"},
        {"TextField", 1070, "ndxChapterID's key field number hit: the index left without its key field"},
        {"Journal", 425, "a zeroed page of field definitions: a shorter layout chosen, the records read as garbage"},
        {"Journal", 153, "the last definitions zeroed: a shorter layout chosen, the records read as garbage"},
        {"TextField", 54, "a record given a later one's ID, the data header hit: the later one renumbered"},
        {"Journal", 61, "a record given a later one's ID, the data header hit: the later one renumbered"},
        {"Sample", 408, "a record given a later one's key, the data header hit: the later one deleted"},
        {"Sample", 572, "a record given a later one's key, the data header hit: the later one deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " seed " + std::to_string(c.Seed) + ": " + c.Fault);
        const TOutcome outcome = RunCaseProcess(tables.Named(c.Table), c.Seed, tables.Folder + "/case", 60);
        EXPECT_FALSE(outcome.Faulty()) << outcome.Detail;
        EXPECT_EQ(outcome.Finished, 1) << outcome.Detail;
    }
}

// Damages met by hand in a generated user (500 dreams, seed 7), as they were: with the template
// table, each is repaired with every untouched record kept; without it, what only the template
// tells is refused with the files as they were.
TEST(DamageSeeds, DamagesMetByHandAreRepairedFromTheTemplateOrRefused) {
    const TDamageTables tables;
    auto damage = [](const TIntactTable& table, int file, std::uint64_t from, std::uint64_t to, std::uint8_t value,
                     TArea area) {
        TDamage d;
        d.Area = area;
        d.Files = table.Files;
        for (std::uint64_t at = from; at < to; ++at) d.Files[file][at] = value;
        d.Ranges[file].emplace_back(from, to);
        d.Describe = std::string(table.Name) + kExtensions[file] + " bytes " + std::to_string(from) + "-" +
                     std::to_string(to) + " := " + std::to_string(value) + "; ";
        return d;
    };
    const TIntactTable& journal = tables.Named("Journal");
    const TIntactTable& textField = tables.Named("TextField");
    ASSERT_EQ(journal.DataStart, 9343u);
    // The journal as a table no template is known for.
    TIntactTable lone = journal;
    lone.Template.reset();
    const struct {
        const TIntactTable& Table;
        TDamage Damage;
        bool Repaired;  // else refused
    } cases[] = {
        // The primary index's first key field number becomes 22017.
        {textField, damage(textField, kIdx, 69, 70, 0x56, TArea::HeaderArea), true},
        // A zeroed page of the journal's field definitions, and the page of its last ones.
        {journal, damage(journal, kDat, 4096, 8192, 0, TArea::HeaderArea), true},
        {journal, damage(journal, kDat, 8192, 9343, 0, TArea::HeaderArea), true},
        // Without the template nothing tells what the zeroed definitions held.
        {lone, damage(lone, kDat, 4096, 8192, 0, TArea::HeaderArea), false},
        {lone, damage(lone, kDat, 8192, 9343, 0, TArea::HeaderArea), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Damage.Describe + (c.Table.Template ? "with the template" : "without a template"));
        const TOutcome outcome = RunCaseProcess(c.Table, c.Damage, tables.Folder + "/case", 60);
        EXPECT_FALSE(outcome.Faulty()) << outcome.Detail;
        EXPECT_EQ(outcome.Finished, c.Repaired ? 1 : 0) << outcome.Detail;
        EXPECT_EQ(outcome.Refused, c.Repaired ? 0 : 1) << outcome.Detail;
    }
}

}  // namespace
