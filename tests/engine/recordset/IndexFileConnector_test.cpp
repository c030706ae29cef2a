// The real index file behind a data file: the table's ".IDX" gets the definitions the data
// file creates, and the index file asks the data file for fields, slots and scrambling.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/IndexFormat.h"
#include "engine/recordset/IndexFileConnector.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/IndexTestSupport.h"

namespace datafile_test {
namespace {

namespace FT = engine::FieldType;

// A words table made on the disk (ID primary, ByWord on the word), exclusive, not yet open; index
// is its connector.
std::unique_ptr<engine::TDataFile> CreateWordsTable(const std::string& name, engine::TIndexFileConnector*& index) {
    auto connector = std::make_unique<engine::TIndexFileConnector>();
    index = connector.get();
    auto data = std::make_unique<engine::TDataFile>(nullptr, std::move(connector), std::make_unique<StandInBlobFile>());
    index->SetDataFile(data.get());
    data->SetFileName(name);
    data->SetExclusive(true);
    engine::TTableDefinition def = MakeDefinition({MakeField("ID", FT::Integer), MakeField("Word", FT::String, 20)});
    def.Indexes[0].FieldNumbers[0] = 1;
    engine::TIndexDef byWord;
    byWord.Name = "ByWord";
    byWord.FieldNumbers[0] = 2;
    def.Indexes.push_back(byWord);
    def.LastIndexNumber = 1;
    data->CreateTable(def);
    return data;
}

TEST_F(DataFileTest, CreateTableWritesTheIndexDefinitions) {
    engine::TIndexFileConnector* index = nullptr;
    auto data = CreateWordsTable(Path("Words"), index);
    ASSERT_TRUE(std::filesystem::exists(Path("Words.IDX")));

    data->Open();
    engine::TIndexFile& file = index->File();
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(index->HasPrimaryIndex());
    EXPECT_EQ(file.GetIndexCount(), 1);
    const engine::TIndexDescriptor primary = file.GetDescriptor(0);
    EXPECT_EQ(primary.KeySize, 5);
    EXPECT_TRUE(primary.Unique);
    EXPECT_FALSE(primary.Compressed);
    const engine::TIndexDescriptor words = file.GetDescriptor(1);
    EXPECT_EQ(words.Name, "ByWord");
    EXPECT_EQ(words.KeySize, 1 + 21 + 4);
    EXPECT_TRUE(words.Compressed);  // one string field, not unique
    EXPECT_EQ(index->GetFieldSize(2), 21);
    EXPECT_EQ(index->GetFieldType(2), FT::String);
    EXPECT_FALSE(index->IsEncrypted());
    // Keys go in through the index file and come back after a write-back and discard.
    file.SetCurrentIndex(0);
    std::vector<std::uint8_t> key(5, 1);
    key[4] = 9;
    file.InsertKey(key.data(), 1);
    EXPECT_TRUE(index->FlushAll(false));
    index->DiscardAll(false);
    EXPECT_TRUE(file.FindExactKey(key.data()));
    EXPECT_TRUE(enginetest::CheckIndexFile(file).empty());
    data->Close();
}

// A walk asks the connector about the selected index and the current entry in one call each;
// the answers are those of the single questions, in every order a cursor can stand in.
TEST_F(DataFileTest, OneCallAnswersAgreeWithTheSingleQuestions) {
    engine::TIndexFileConnector* index = nullptr;
    auto data = CreateWordsTable(Path("Words"), index);
    data->Open();
    for (int indexNo : {0, 1}) {
        index->SelectIndex(indexNo);
        std::vector<std::uint8_t> key(index->KeySize(), 0);
        for (std::uint32_t r = 1; r <= 3; ++r) {
            key[key.size() - 1] = static_cast<std::uint8_t>(4 - r);
            index->InsertKey(key.data(), r);
        }
    }
    engine::TIndexFileLink& link = *index;
    for (int indexNo : {0, 1, static_cast<int>(engine::kPhysicalOrder)}) {
        SCOPED_TRACE(indexNo);
        index->SelectIndex(indexNo);
        for (bool onEntry : {false, true}) {
            if (onEntry) {
                if (indexNo == engine::kPhysicalOrder) index->GotoPhysicalRecord(2);
                else index->First();
            }
            const engine::TIndexFileLink::TKeyShape one = link.SelectedKeyShape();
            const engine::TIndexFileLink::TKeyShape each = link.TIndexFileLink::SelectedKeyShape();
            EXPECT_EQ(one.Index, each.Index);
            EXPECT_EQ(one.PhysicalOrder, each.PhysicalOrder);
            EXPECT_EQ(one.KeySize, each.KeySize);
            EXPECT_EQ(one.KeyFieldCount, each.KeyFieldCount);
            EXPECT_EQ(one.Unique, each.Unique);
            std::vector<std::uint8_t> a(64, 0xAA), b(64, 0xAA);
            EXPECT_EQ(link.CopyBookmarkAndNumber(a.data()), link.TIndexFileLink::CopyBookmarkAndNumber(b.data()));
            EXPECT_EQ(a, b);
        }
    }
    data->Close();
}

}  // namespace
}  // namespace datafile_test
