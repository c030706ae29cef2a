// The whole-table checker finds what is wrong with a table: small damaged fixtures, each made
// from a sound table by one change behind the engine's back.

#include <gtest/gtest.h>

#include <functional>

#include "engine/files/IndexFormat.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

namespace records_test {
namespace {

// Builds a sound table, spoils one thing in it through the engine's own low-level calls, and
// expects the checker to name that fault. MakeSoundTable and Damage both clear files_ at the end,
// so the files are closed before the checker or the next step opens them. Mentions then looks for
// the expected words among the findings.
class TableCheckerTest : public RecordTableTest {
protected:
    // A sound table of four records with memos, record 2 deleted.
    void MakeSoundTable() {
        Create();
        engine::TDataFile& file = Open();
        for (const char* name : {"a", "b", "c", "d"}) Insert(file, {name, 1, std::string(700, name[0]), 1});
        // DeleteRecord works on the current record, so record 2 has to be made current first.
        MakeCurrent(file, 2);
        file.DeleteRecord();
        files_.clear();
    }
    // Opens the table exclusively, lets damage change it and writes everything back.
    void Damage(const std::function<void(engine::TDataFile&)>& damage) {
        engine::TDataFile& file = Open(true);
        damage(file);
        files_.clear();
    }
    // Looks for a part of any finding, since one change may cause several.
    static bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
        for (const std::string& p : problems)
            if (p.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(TableCheckerTest, FindsEachKindOfDamage) {
    struct Case {
        const char* what;
        std::function<void(engine::TDataFile&)> damage;
        const char* finding;
    };
    // The counts follow from the sound table: three live records remain after the deletion, so one
    // extra increment makes the header say 4.
    const Case cases[] = {
        {"an index entry missing",
         [](engine::TDataFile& file) {
             engine::TIndexFile& index = IndexOf(file);
             // Selects the index that DeleteKey works on; the entries for slot 3 in other indexes
             // stay.
             index.SetCurrentIndex(kByAmount);
             std::vector<std::uint8_t> key(engine::kMaxKeyBytes);
             file.BuildKey(Fetch(file, 3).data(), key.data(), kByAmount);
             index.DeleteKey(key.data());
         },
         "index 1: slot 3: 0 entries"},
        {"a record changed under its key",
         [](engine::TDataFile& file) {
             engine::TRecord* record = file.GetRecord(4);
             const std::int32_t amount = 9;
             // Writes the field straight into the record, so the index entry keeps the old amount.
             file.PutField(engine::kWorkingFieldDefs, kAmount, record->GetBuffer(), &amount);
             record->SetModified(true);
             file.ReleaseRecord(record);
         },
         "the record keys as"},
        {"a live record off the count",
         [](engine::TDataFile& file) { file.IndexFile()->IncRecordCount(); },
         "the index header counts 4 records"},
        {"a free chain in a circle",
         [](engine::TDataFile& file) {
             engine::TRecord* record = file.GetRecord(2);
             // Slot 2 is the deleted one; naming itself as the next free slot closes the circle.
             record->SetNextFree(2);
             file.ReleaseRecord(record);
         },
         "the free chain loops at slot 2"},
        {"two records with one ID",
         [](engine::TDataFile& file) {
             engine::TRecord* record = file.GetRecord(4);
             // Slot 3 already has this ID.
             record->SetRecordID(3);
             file.ReleaseRecord(record);
         },
         "taken twice"},
        {"two records sharing one memo",
         [](engine::TDataFile& file) {
             engine::TRecord* three = file.GetRecord(3);
             engine::TRecord* four = file.GetRecord(4);
             // Copies the stored bytes of the memo field and not the text, so both records refer
             // to the same memo.
             std::memcpy(four->GetBuffer() + file.FieldDef(engine::kStoredFieldDefs, kNote).Offset(),
                         three->GetBuffer() + file.FieldDef(engine::kStoredFieldDefs, kNote).Offset(), 5);
             four->SetModified(true);
             file.ReleaseRecord(three);
             file.ReleaseRecord(four);
         },
         "blob file:"},
    };
    for (const Case& c : cases) {
        // Starts each case from nothing, so that damage does not add up.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        MakeSoundTable();
        // Without findings beforehand, those reported later come from the damage.
        ASSERT_TRUE(enginetest::CheckTable(Table()).empty()) << enginetest::Findings(enginetest::CheckTable(Table()));
        Damage(c.damage);
        const auto problems = enginetest::CheckTable(Table());
        EXPECT_TRUE(Mentions(problems, c.finding)) << c.what << "\n" << enginetest::Findings(problems);
    }
}

TEST_F(TableCheckerTest, ATableThatDoesNotOpenIsOneFinding) {
    const auto problems = enginetest::CheckTable(Path("missing"));
    // Asserted, because the next line reads the first element.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("does not open"), std::string::npos);
}

}  // namespace
}  // namespace records_test
