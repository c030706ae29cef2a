// Restructuring a table with a primary index, secondary indexes and memo values: indexes,
// blob values and record IDs come through a rebuild; records a new unique index refuses are
// reported and left out; memo values that meet a field that is no longer a memo are reported.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/datafile/RestructureEvents.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

namespace {

using engine::TDataLossCause;
using records_test::Insert;
using records_test::JournalDefinition;
using records_test::TValues;

class RestructureJournalTest : public records_test::RecordTableTest {
protected:
    void SetUp() override {
        records_test::RecordTableTest::SetUp();
        std::filesystem::create_directories(Path("private"));
        engine::SetPrivateDirectory(Path("private"));
    }

    // Ann 1 "first memo", Bob 2 (deleted), Cid 1 "third": IDs 1 and 3 live, last ID 3.
    void CreateJournal() {
        Create();
        engine::TDataFile& file = Open(true);
        Insert(file, {"Ann", 1, "first memo", 1});
        const std::uint32_t bob = Insert(file, {"Bob", 2, "", 2});
        Insert(file, {"Cid", 1, "third", 3});
        records_test::MakeCurrent(file, bob);
        file.DeleteRecord();
        file.Close();
        files_.clear();
    }

    void Restructure(engine::TTableDefinition definition) {
        engine::TDataFile file;
        file.SetFileName(Table());
        file.SetExclusive(true);
        if (handler_) file.OnDataLost = handler_;
        file.RestructureTable(std::move(definition));
    }

    // Name, ID and memo of every live record in primary-key order.
    std::vector<std::string> Records() {
        engine::TDataFile& file = Open();
        std::vector<std::string> rows;
        for (std::uint32_t slot : records_test::InIndexOrder(file, 0)) {
            const auto record = records_test::Fetch(file, slot);
            rows.push_back(records_test::NameOf(file, record) + " " +
                           std::to_string(engine::TDataFile::GetRecordIDFromBuffer(record.data())) +
                           " " + records_test::NoteOf(file, record));
        }
        return rows;
    }

    bool PrivateEmpty() const { return std::filesystem::is_empty(Path("private")); }

    engine::TDataLostEvent handler_;
};

TEST_F(RestructureJournalTest, RebuildKeepsIndexesMemosAndIDs) {
    CreateJournal();
    engine::TTableDefinition wider = JournalDefinition();
    wider.Fields.push_back(records_test::MakeField("Mood", engine::FieldType::SmallInt));
    wider.Fields.back().SetFieldNo(5);
    Restructure(wider);

    EXPECT_EQ(Records(), (std::vector<std::string>{"Ann 1 first memo", "Cid 3 third"}));
    EXPECT_TRUE(std::filesystem::exists(Path("t.BBK")));
    EXPECT_TRUE(PrivateEmpty());
    ExpectSound();
    engine::TDataFile& file = Open();
    EXPECT_EQ(records_test::InIndexOrder(file, records_test::kByAmount).size(), 2u);
    Insert(file, {"Dan", 7, "", 4});
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 4);
    ExpectSound();
}

TEST_F(RestructureJournalTest, NewUniqueIndexOverRepeatedValuesDropsTheRepeats) {
    CreateJournal();
    engine::TTableDefinition once = JournalDefinition();
    once.Indexes.push_back(records_test::Index("AmountOnce", {records_test::kAmount}, true));
    once.LastIndexNumber = 3;

    // Without a handler the duplicate fails the restructure with its own error.
    const auto before = Files();
    EXPECT_EQ(datafile_test::EngineErrorOf([&] { Restructure(once); }), engine::kErrDuplicateKey);
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(PrivateEmpty());

    std::vector<TDataLossCause> causes;
    handler_ = [&](platform::TComponent*, TDataLossCause cause, bool&, bool&) {
        causes.push_back(cause);
    };
    Restructure(once);
    EXPECT_EQ(causes, std::vector<TDataLossCause>{TDataLossCause::DuplicateKey});
    EXPECT_EQ(Records(), std::vector<std::string>{"Ann 1 first memo"});
    ExpectSound();
}

TEST_F(RestructureJournalTest, MemoThatBecomesTextIsALoss) {
    CreateJournal();
    engine::TTableDefinition plain = JournalDefinition();
    plain.Fields[2] = records_test::MakeField("Note", engine::FieldType::String, 20);
    plain.Fields[2].SetFieldNo(3);
    int events = 0;
    handler_ = [&](platform::TComponent*, TDataLossCause cause, bool&, bool&) {
        EXPECT_EQ(cause, TDataLossCause::ConversionLoss);
        ++events;
    };
    Restructure(plain);
    EXPECT_EQ(events, 2);
    ExpectSound();
}

TEST_F(RestructureJournalTest, IndexRenamedInPlace) {
    CreateJournal();
    const auto before = Files();
    engine::TTableDefinition renamed = JournalDefinition();
    renamed.Indexes[1].Name = "ByCount";
    Restructure(renamed);
    EXPECT_FALSE(std::filesystem::exists(Path("t.DBK")));
    EXPECT_EQ(Files()[2], before[2]);  // the blob file is not touched
    engine::TDataFile& file = Open();
    EXPECT_EQ(records_test::IndexOf(file).GetDescriptor(1).Name, "ByCount");
    ExpectSound();
}

}  // namespace
