// Records read by key without moving the table (engine::TRecordReader): every key finds what the
// table's own key search finds, with the same memo, under the primary and a unique secondary
// index, inside a range, and past deleted rows; the table's cursor and current record stay where
// they were (hints of the keys asked next change nothing found, in any order or upwards a few
// keys at a time); changes this process has not written yet are read as the table reads them; a damaged
// memo chain fails as the table's own read fails. Between processes (real peers): a reader sees
// what another process changed before it was made, and holds off that process's writes while it
// lives.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/RecordReader.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/files/BlobFile.h"
#include "platform/core/CodePage.h"
#include "platform/db/Field.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;
using platform::Variant;

constexpr int kRows = 1500;  // several leaves of each index

engine::TDataFile& FileOf(engine::TStrataTable& table) { return *table.Handle(); }

// The memo of row id: empty, short, of several blocks, or longer than the blob cache takes.
std::string NoteOf(int id) {
    if (id % 7 == 0) return {};
    if (id % 50 == 3) return std::string(40000, static_cast<char>('A' + id % 26));
    if (id % 5 == 1) return std::string(1500, static_cast<char>('a' + id % 26)) + std::to_string(id);
    return "note " + std::to_string(id);
}

class RecordReaderTest : public StrataTableTest {
protected:
    void SetUp() override {
        StrataTableTest::SetUp();
        // ID (primary), Code (= 1000 + ID, unique), Group (not unique), Name, Note (memo).
        CreateTable("notes",
                    {{"ID", FT::Integer}, {"Code", FT::Integer}, {"Group", FT::Integer}, {"Name", FT::String, 20},
                     {"Note", FT::Blob, 0, ST::Memo}},
                    {1}, {{"ByCode", {2}, true}, {"ByGroup", {3}}, {"ByName", {4}, true}});
        auto table = OpenTable("notes");
        for (int id = 1; id <= kRows; ++id) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(id);
            table->FieldByName("Code")->SetAsInteger(1000 + id);
            table->FieldByName("Group")->SetAsInteger(id % 3);
            table->FieldByName("Name")->SetAsString("n" + std::to_string(id));
            table->FieldByName("Note")->SetAsString(NoteOf(id));
            table->Post();
        }
        // Gaps at the start, inside and at the end.
        for (int id : {1, 2, 150, 151, kRows}) {
            ASSERT_TRUE(table->FindKey({Variant(id)}));
            table->Delete();
        }
        table->Close();
    }

    static int NoteField(engine::TStrataTable& table) { return table.FieldByName("Note")->FieldNo(); }

    // What the reader finds for key: the memo, or nothing. Where the memo can be viewed in
    // place, the view must hold the same bytes.
    static std::optional<std::string> Read(engine::TRecordReader& reader, int key, int noteField) {
        if (reader.FindInteger(key) == nullptr) return std::nullopt;
        std::string note;
        reader.ReadBlob(noteField, note);
        std::vector<engine::TBlobPiece> pieces;
        if (reader.ViewBlob(noteField, pieces)) {
            std::string viewed;
            for (const engine::TBlobPiece& piece : pieces) viewed.append(reinterpret_cast<const char*>(piece.Data), piece.Size);
            EXPECT_EQ(viewed, note) << key;
        }
        return note;
    }
    // What the table's own key search finds for key (moving it).
    static std::optional<std::string> Search(engine::TStrataTable& table, int key) {
        if (!table.FindKey({Variant(key)})) return std::nullopt;
        return table.FieldByName("Note")->AsString();
    }
};

TEST_F(RecordReaderTest, FindsWhatTheKeySearchFindsAndLeavesTheTableWhereItStood) {
    const struct {
        const char* index;
        int first;  // the keys tried: first to first + kRows + 1
    } indexes[] = {{"", 0}, {"ByCode", 1000}};
    for (const auto& index : indexes) {
        SCOPED_TRACE(std::string("index \"") + index.index + "\"");
        auto table = OpenTable("notes", index.index);
        // A small blob cache, so that most memos come from the file.
        FileOf(*table).BlobFile()->ValueFile()->SetNormalCacheRoom(4);
        ASSERT_TRUE(table->FindKey({Variant(index.first + 40)}));
        const int standing = table->FieldByName("ID")->AsInteger();
        const std::uint32_t recordNo = FileOf(*table).CurrentRecord()->RecordNo();
        std::vector<std::optional<std::string>> read;
        {
            engine::TRecordReader reader(FileOf(*table));
            ASSERT_TRUE(reader.CanFindInteger());
            for (int key = index.first; key <= index.first + kRows + 1; ++key) read.push_back(Read(reader, key, NoteField(*table)));
            // In any order the same (each look-up tries the leaf of the last one first), whether
            // a hint named the key asked next, another key, or none.
            std::mt19937 random(static_cast<unsigned>(index.first) + 7);
            for (int round = 0; round < 400; ++round) {
                const int key = index.first + static_cast<int>(random() % (kRows + 2));
                if (round % 3 != 2) reader.PrefetchInteger(round % 3 == 0 ? key : key + 1);
                if (round % 4 == 1) reader.PrefetchRecordOf(round % 8 == 1 ? key : key - 1);
                if (round % 5 == 3) reader.PrefetchSlotOf(round % 10 == 3 ? key : key + 2);
                ASSERT_EQ(Read(reader, key, NoteField(*table)), read[static_cast<std::size_t>(key - index.first)]) << key;
            }
            // Upwards by a few keys at a time over leaves and gaps, as a phrase check asks for
            // its candidates, each of the next three keys hinted before it is asked for.
            for (int pass = 0; pass < 3; ++pass) {
                std::vector<int> keys;
                for (int key = index.first + pass; key <= index.first + kRows + 1; key += 1 + static_cast<int>(random() % 6))
                    keys.push_back(key);
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    ASSERT_EQ(Read(reader, keys[i], NoteField(*table)), read[static_cast<std::size_t>(keys[i] - index.first)])
                        << keys[i];
                    if (i + 1 < keys.size()) reader.PrefetchInteger(keys[i + 1]);
                    if (i + 2 < keys.size()) reader.PrefetchRecordOf(keys[i + 2]);
                    if (i + 3 < keys.size()) reader.PrefetchSlotOf(keys[i + 3]);
                }
            }
        }
        // Neither the data set nor the data file moved.
        EXPECT_EQ(table->FieldByName("ID")->AsInteger(), standing);
        EXPECT_EQ(FileOf(*table).CurrentRecord()->RecordNo(), recordNo);
        table->Next();
        EXPECT_EQ(table->FieldByName("ID")->AsInteger(), standing + 1);
        int found = 0;
        for (int key = index.first; key <= index.first + kRows + 1; ++key) {
            const auto expected = Search(*table, key);
            EXPECT_EQ(read[static_cast<std::size_t>(key - index.first)], expected) << "key " << key;
            found += expected ? 1 : 0;
        }
        EXPECT_EQ(found, kRows - 5);
    }
}

TEST_F(RecordReaderTest, KeepsTheRangeAndRefusesIndexesItCannotSearch) {
    auto table = OpenTable("notes");
    table->SetRange({Variant(10)}, {Variant(20)});
    {
        engine::TRecordReader reader(FileOf(*table));
        for (int key : {9, 10, 20, 21}) EXPECT_EQ(reader.FindInteger(key) != nullptr, key == 10 || key == 20) << key;
    }
    table->CancelRange();
    // Not unique (one key, many rows), a text key, physical order.
    for (const char* index : {"ByGroup", "ByName"}) {
        table->SetIndexName(index);
        engine::TRecordReader reader(FileOf(*table));
        EXPECT_FALSE(reader.CanFindInteger()) << index;
        EXPECT_EQ(reader.FindInteger(1), nullptr) << index;
    }
}

TEST_F(RecordReaderTest, ReadsTheRecordsAfterAMissWithItWhenToldTheWalkGoesOn) {
    auto table = OpenTable("notes");
    // A cache far smaller than the table, full of the last records: each record asked for from
    // the first on is a miss.
    engine::TDataFile& file = FileOf(*table);
    file.SetCacheCapacityLimit(100);
    std::vector<std::optional<std::string>> expected;
    for (int key = 0; key <= kRows + 1; ++key) expected.push_back(Search(*table, key));
    for (const std::uint32_t readAhead : {0u, 1u, 32u}) {
        SCOPED_TRACE("read ahead " + std::to_string(readAhead));
        file.ResetIoCounters();
        {
            engine::TRecordReader reader(file);
            for (int key = 0; key <= kRows + 1; ++key) {
                std::optional<std::string> read;
                if (reader.FindInteger(key, readAhead) != nullptr) reader.ReadBlob(NoteField(*table), read.emplace());
                ASSERT_EQ(read, expected[static_cast<std::size_t>(key)]) << key;
            }
        }
        // Alone, a read a record; with the records after it, a read every 32 records.
        const std::uint64_t reads = file.IoCounters().RecordReads;
        if (readAhead > 1)
            EXPECT_LE(reads, kRows / readAhead + 2);
        else
            EXPECT_GE(reads, kRows - 200);
    }
    // Asked for every second record (record numbers are the IDs here), the records asked for
    // stay in the cache, and those read along with them leave it first.
    {
        engine::TRecordReader reader(file);
        for (int key = 3; key <= kRows; key += 2) reader.FindInteger(key, 32);
    }
    int asked = 0, passed = 0;
    for (std::uint32_t recordNo = 1; recordNo <= kRows; ++recordNo)
        if (file.Cache().Find(recordNo) != nullptr) ++(recordNo % 2 == 1 ? asked : passed);
    EXPECT_GE(asked, 110);
    EXPECT_LE(passed, 30);
}

TEST_F(RecordReaderTest, ReadsChangesThisProcessHasNotWrittenYet) {
    auto table = OpenTable("notes");
    table->Database()->StartTransaction();
    ASSERT_TRUE(table->FindKey({Variant(5)}));
    table->Edit();
    table->FieldByName("Note")->SetAsString(std::string(2000, 'z'));
    table->Post();
    table->Append();
    table->FieldByName("ID")->SetAsInteger(kRows + 10);
    table->FieldByName("Code")->SetAsInteger(5000);
    table->FieldByName("Note")->SetAsString("added");
    table->Post();
    {
        engine::TRecordReader reader(FileOf(*table));
        EXPECT_EQ(Read(reader, 5, NoteField(*table)), std::string(2000, 'z'));
        EXPECT_EQ(Read(reader, kRows + 10, NoteField(*table)), "added");
    }
    table->Database()->Rollback();
    {
        engine::TRecordReader reader(FileOf(*table));
        EXPECT_EQ(Read(reader, 5, NoteField(*table)), NoteOf(5));
        EXPECT_EQ(Read(reader, kRows + 10, NoteField(*table)), std::nullopt);
    }
    table->Close();
    // A table held exclusively writes its changes only when it closes: memos rewritten in their
    // own blocks are new in the cache and old on the disk.
    table->SetExclusive(true);
    table->Open();
    for (int id : {5, 6}) {
        ASSERT_TRUE(table->FindKey({Variant(id)}));
        table->Edit();
        table->FieldByName("Note")->SetAsString(platform::AnsiUpperCase(NoteOf(id)));
        table->Post();
    }
    engine::TRecordReader reader(FileOf(*table));
    for (int id : {5, 6}) EXPECT_EQ(Read(reader, id, NoteField(*table)), platform::AnsiUpperCase(NoteOf(id))) << id;
}

TEST_F(RecordReaderTest, AMemoViewedInTheMappingHoldsTheBytesItsReadGives) {
    auto table = OpenTable("notes");
    engine::TRecordReader reader(FileOf(*table));
    // Empty, short, of several blocks and longer than the blob cache takes.
    for (int id : {7, 4, 6, 53}) {
        SCOPED_TRACE(id);
        ASSERT_NE(reader.FindInteger(id), nullptr);
        std::vector<engine::TBlobPiece> pieces(1);  // what the view finds is appended
        ASSERT_TRUE(reader.ViewBlob(NoteField(*table), pieces));
        std::string viewed;
        for (std::size_t i = 1; i < pieces.size(); ++i)
            viewed.append(reinterpret_cast<const char*>(pieces[i].Data), pieces[i].Size);
        EXPECT_EQ(viewed, NoteOf(id));
    }
}

TEST_F(RecordReaderTest, ADamagedChainFailsAsTheTablesOwnReadFails) {
    // Row 6's memo of several blocks: its first block's link made to lead back to itself.
    std::uint32_t first = 0;
    {
        auto table = OpenTable("notes");
        ASSERT_TRUE(table->FindKey({Variant(6)}));
        ASSERT_GT(NoteOf(6).size(), 1000u);
        engine::TRecordReader reader(FileOf(*table));
        const std::uint8_t* record = reader.FindInteger(6);
        ASSERT_NE(record, nullptr);
        const engine::TFieldDef& note = FileOf(*table).FieldDef(engine::kWorkingFieldDefs, NoteField(*table));
        first = static_cast<std::uint32_t>(engine::ReadI32(record + note.Offset() + 1));
    }
    {
        std::fstream blob(Path("notes.BLB"), std::ios::in | std::ios::out | std::ios::binary);
        std::uint8_t link[4];
        engine::WriteU32(link, first);
        blob.seekp(static_cast<std::streamoff>(first + engine::kBlockNext));
        blob.write(reinterpret_cast<const char*>(link), sizeof link);
    }
    auto table = OpenTable("notes");
    ASSERT_TRUE(table->FindKey({Variant(6)}));
    const std::uint16_t expected = EngineCode([&] { table->FieldByName("Note")->AsString(); });
    EXPECT_EQ(expected, engine::kErrBlobBuffersCorrupt);
    table->FindKey({Variant(7)});
    engine::TRecordReader reader(FileOf(*table));
    ASSERT_NE(reader.FindInteger(6), nullptr);
    std::string note;
    EXPECT_EQ(EngineCode([&] { reader.ReadBlob(NoteField(*table), note); }), expected);
    // Nor can it be viewed in place: the read then reports the damage.
    std::vector<engine::TBlobPiece> pieces;
    EXPECT_FALSE(reader.ViewBlob(NoteField(*table), pieces));
    EXPECT_TRUE(pieces.empty());
    // The other memos still read.
    EXPECT_EQ(Read(reader, 8, NoteField(*table)), NoteOf(8));
}

TEST_F(RecordReaderTest, SeesAnotherProcesssChangesAndHoldsOffItsWritesWhileItLives) {
    auto table = OpenTable("notes");
    // This process caches row 4's memo; another process then rewrites it.
    ASSERT_TRUE(table->FindKey({Variant(4)}));
    ASSERT_EQ(table->FieldByName("Note")->AsString(), NoteOf(4));
    engine_test::TPeerProcess peer("strata_table_peer");
    ASSERT_EQ(peer.Do("open shared " + Path("notes")), "ok");
    ASSERT_EQ(peer.Do("find 4"), "ok 1");
    ASSERT_EQ(peer.Do("edit"), "ok");
    ASSERT_EQ(peer.Do("set Note changed by the peer"), "ok");
    ASSERT_EQ(peer.Do("post"), "ok");
    testsupport::TChildProcess writer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/index_lock_probe", {});
    ASSERT_EQ(writer.ReadLine(), "ready");
    writer.WriteLine("open " + Path("notes.DAT"));
    ASSERT_EQ(writer.ReadLine(), "ok");
    {
        engine::TRecordReader reader(FileOf(*table));
        EXPECT_EQ(Read(reader, 4, NoteField(*table)), "changed by the peer");
        // A writer of the table cannot take its index write lock while the reader lives.
        writer.WriteLine("lockwrite 1");
        EXPECT_EQ(writer.ReadLine(), "err " + std::to_string(engine::kErrLockFailure));
    }
    writer.WriteLine("lockwrite 1");
    EXPECT_EQ(writer.ReadLine(), "ok");
    writer.WriteLine("unlockwrite");
    EXPECT_EQ(writer.ReadLine(), "ok");
    writer.WriteLine("quit");
    EXPECT_EQ(peer.Do("quit"), "");
}

}  // namespace
