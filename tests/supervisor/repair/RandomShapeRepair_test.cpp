// The table repair over the record-set tests' random table shapes (a text primary key or none, a
// descending integer index, a case-insensitive text index, German sorting) with random damage to
// the data or the index file: a repair either completes, giving a table the checker finds sound
// and a second repair that logs nothing, or refuses with an engine error and leaves the files
// byte-identical. Damage to the index file's pages alone (its header untouched) costs no record
// its values.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/IndexFormat.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/RandomFilterTables.h"
#include "tests/engine/support/TableChecker.h"

namespace {

using namespace filtertables;
using TBytes = std::vector<std::uint8_t>;

class RandomShapeRepairTest : public records_test::RecordTableTest {
protected:
    // Repairs table path; answers the lines logged.
    static std::vector<std::string> Repair(const std::string& path) {
        std::vector<std::string> lines;
        engine::TDataFile file;
        file.SetFileName(path);
        file.SetExclusive(true);
        file.OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
        supervisor::repair::RepairFiles(file);
        return lines;
    }

    // The live records of table path by slot.
    static std::map<std::uint32_t, std::string> LiveRows(const std::string& path) {
        std::map<std::uint32_t, std::string> rows;
        engine::TDataFile file;
        file.SetFileName(path);
        file.SetExclusive(true);
        file.Open();
        for (std::uint32_t n = 1; n <= file.GetSlotCount(); ++n) {
            engine::TRecord* record = file.GetRecord(n);
            if (record->GetStatus() == engine::kRecordLive) rows[n] = Describe(RowOf(file, record->GetBuffer()));
            file.ReleaseRecord(record);
        }
        file.Close();
        return rows;
    }

    static void Write(const std::string& path, const TBytes& bytes) {
        datafile_test::WriteWholeFile(path, bytes);
    }
};

// Damage of one kind at a random place: a flipped bit, a 32-bit number that often means
// something, a run of random bytes, a cut, or a byte in the header.
void Damage(std::mt19937& random, TBytes& bytes, std::size_t headerSize) {
    static const std::uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x1000, 0x7FFF, 0xFFFF,
                                                0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    if (bytes.empty()) return;
    const std::size_t at = random() % bytes.size();
    switch (random() % 5) {
        case 0:
            bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1: {
            const std::uint32_t v = interesting[random() % std::size(interesting)];
            for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
        }
        case 2:
            for (std::size_t i = 0; i < 16 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(random());
            break;
        case 3:
            bytes.resize(at);
            break;
        default:
            bytes[random() % std::min(bytes.size(), headerSize)] = static_cast<std::uint8_t>(random());
            break;
    }
}

TEST_F(RandomShapeRepairTest, RandomDamageEndsInASoundTableOrLeavesTheFilesAsTheyWere) {
    const unsigned seed = 47011;
    std::printf("repair of random table shapes with random damage: seed %u\n", seed);
    std::mt19937 random(seed);
    const std::string copy = Path("c");
    int completed = 0;
    int refused = 0;
    for (int table = 0; table < 12; ++table) {
        const TShape shape{table % 3 == 2, random() % 2 == 0, random() % 2 == 0, table % 4 != 1};
        SCOPED_TRACE("table " + std::to_string(table) + (shape.German ? " German" : "") +
                     (shape.Primary ? "" : " without primary index"));
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) std::filesystem::remove(Table() + extension);
        Create(Definition(shape));
        {
            engine::TDataFile& file = Open(true);
            TRandomFilters gen(random, shape);
            std::vector<std::uint32_t> slots;
            const int count = 40 + static_cast<int>(random() % 120);
            for (int id = 0; id < count; ++id) {
                auto record = RecordOf(file, gen.Row(id));
                file.InsertRecord(record.data());
                slots.push_back(file.CurrentRecord()->RecordNo());
            }
            for (std::size_t k = 4; k < slots.size(); k += 5) {
                records_test::MakeCurrent(file, slots[k]);
                file.DeleteRecord();
            }
            files_.clear();
        }
        const TBytes data = datafile_test::ReadWholeFile(Table() + ".DAT");
        const TBytes index = datafile_test::ReadWholeFile(Table() + ".IDX");
        const std::map<std::uint32_t, std::string> rows = LiveRows(Table());

        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const bool damageIndex = random() % 2 == 0;
            TBytes damagedData = data;
            TBytes damagedIndex = index;
            const int damages = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < damages; ++i)
                Damage(random, damageIndex ? damagedIndex : damagedData,
                       damageIndex ? engine::kIndexHeaderSize : engine::kHeaderSize);
            Write(copy + ".DAT", damagedData);
            Write(copy + ".IDX", damagedIndex);
            std::vector<std::string> lines;
            try {
                lines = Repair(copy);
            } catch (const engine::EStrataEngineError& e) {
                ++refused;
                EXPECT_EQ(datafile_test::ReadWholeFile(copy + ".DAT"), damagedData) << e.what();
                EXPECT_EQ(datafile_test::ReadWholeFile(copy + ".IDX"), damagedIndex) << e.what();
                continue;
            }
            ++completed;
            const std::vector<std::string> problems = enginetest::CheckTable(copy);
            EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
            EXPECT_EQ(Repair(copy), std::vector<std::string>{}) << "the second repair";
            const bool pagesOnly =
                damageIndex && damagedIndex.size() >= engine::kIndexHeaderSize &&
                std::equal(index.begin(), index.begin() + engine::kIndexHeaderSize, damagedIndex.begin());
            if (pagesOnly) {
                EXPECT_EQ(LiveRows(copy), rows);
            }
        }
    }
    // Both outcomes are reached, so neither branch above goes untried.
    EXPECT_GT(completed, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
