#pragma once
// Shared pieces of the record-change tests: a journal-like table with a primary index, a
// non-unique and a descending secondary index and a memo field, records made through the field
// routines, and access to the table's own index and blob files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/BlobFile.h"
#include "engine/recordset/IndexFileConnector.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/IndexTestSupport.h"
#include "tests/engine/support/TableChecker.h"

namespace records_test {

using datafile_test::MakeField;

// Field numbers of the test table.
inline constexpr int kName = 1;    // string of 20, the primary key
inline constexpr int kAmount = 2;  // 32-bit integer
inline constexpr int kNote = 3;    // memo
inline constexpr int kRank = 4;    // 16-bit integer
// Index numbers.
inline constexpr int kByAmount = 1;      // non-unique, ascending
inline constexpr int kByRankDown = 2;    // non-unique, rank descending

inline engine::TIndexDef Index(const std::string& name, std::vector<std::uint16_t> fields,
                               bool unique = false, std::vector<bool> descending = {}) {
    engine::TIndexDef index;
    index.Name = name;
    index.Unique = unique;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        index.FieldNumbers[i] = fields[i];
        index.FieldDescending[i] = i < descending.size() && descending[i];
    }
    return index;
}

// Name, Amount, Note, Rank; primary index on Name (or none), "ByAmount" on Amount, "ByRankDown"
// on Rank descending.
inline engine::TTableDefinition JournalDefinition(bool primary = true, std::uint32_t blockSize = 512) {
    engine::TTableDefinition def = datafile_test::MakeDefinition(
        {MakeField("Name", engine::FieldType::String, 20), MakeField("Amount", engine::FieldType::Integer),
         MakeField("Note", engine::FieldType::Blob, 0, engine::FieldSubType::Memo),
         MakeField("Rank", engine::FieldType::SmallInt)});
    def.BlobBlockSize = blockSize;
    def.Indexes.clear();
    def.Indexes.push_back(primary ? Index("", {kName}, true) : engine::TIndexDef());
    def.Indexes.push_back(Index("ByAmount", {kAmount}));
    def.Indexes.push_back(Index("ByRankDown", {kRank}, false, {true}));
    def.LastIndexNumber = 2;
    return def;
}

inline engine::TIndexFile& IndexOf(engine::TDataFile& file) {
    return dynamic_cast<engine::TIndexFileConnector&>(*file.IndexFile()).File();
}
inline engine::TBlobFile& BlobsOf(engine::TDataFile& file) {
    return dynamic_cast<engine::TBlobFile&>(*file.BlobFile());
}

// The values of one test record; an absent value is null.
struct TValues {
    std::string Name;
    std::optional<std::int32_t> Amount;
    std::string Note;  // empty: no memo
    std::optional<std::int16_t> Rank;
};

// A new record buffer holding values; a note is opened as a blob value whose handle the
// buffer carries, as a data set's edit does.
inline std::vector<std::uint8_t> MakeRecord(engine::TDataFile& file, const TValues& values) {
    std::vector<std::uint8_t> record(file.GetRecordSize());
    file.InitRecord(record.data());
    char name[21] = {};
    std::strncpy(name, values.Name.c_str(), 20);
    file.PutField(engine::kWorkingFieldDefs, kName, record.data(), values.Name.empty() ? nullptr : name);
    file.PutField(engine::kWorkingFieldDefs, kAmount, record.data(), values.Amount ? &*values.Amount : nullptr);
    file.PutField(engine::kWorkingFieldDefs, kRank, record.data(), values.Rank ? &*values.Rank : nullptr);
    if (!values.Note.empty()) {
        engine::TBlobFile& blobs = BlobsOf(file);
        std::int32_t handle = 0;
        EXPECT_EQ(blobs.OpenBlob(0, kNote, handle), 0);
        EXPECT_EQ(blobs.WriteBlob(handle, 0, static_cast<std::uint32_t>(values.Note.size()), values.Note.data()), 0);
        const std::int32_t stored = -handle;
        file.PutField(engine::kWorkingFieldDefs, kNote, record.data(), &stored, true);
    }
    return record;
}

// Puts name into the record's name field (a value buffer of the field's physical size).
inline void PutName(engine::TDataFile& file, std::uint8_t* record, const std::string& name) {
    char text[21] = {};
    std::strncpy(text, name.c_str(), 20);
    file.PutField(engine::kWorkingFieldDefs, kName, record, text);
}

// Inserts a record of values, frees the open blob values and answers the slot it took.
inline std::uint32_t Insert(engine::TDataFile& file, const TValues& values) {
    std::vector<std::uint8_t> record = MakeRecord(file, values);
    try {
        file.InsertRecord(record.data());
    } catch (...) {
        BlobsOf(file).FreeAllBlobs();
        throw;
    }
    BlobsOf(file).FreeAllBlobs();
    return file.CurrentRecord()->RecordNo();
}

// Makes slot recordNo the current record, as a cursor move does.
inline void MakeCurrent(engine::TDataFile& file, std::uint32_t recordNo) {
    engine::TReadBracket bracket(file);
    file.SetCurrentRecord(file.GetRecord(recordNo));
}

// A copy of slot recordNo's record.
inline std::vector<std::uint8_t> Fetch(engine::TDataFile& file, std::uint32_t recordNo) {
    engine::TReadBracket bracket(file);
    engine::TRecord* record = file.GetRecord(recordNo);
    std::vector<std::uint8_t> copy(record->GetBuffer(), record->GetBuffer() + record->Size());
    file.ReleaseRecord(record);
    return copy;
}

inline std::string NameOf(engine::TDataFile& file, const std::vector<std::uint8_t>& record) {
    char name[21] = {};
    if (file.GetField(engine::kStoredFieldDefs, kName, record.data(), name)) return {};
    return name;
}

// The memo of a stored record ("" when empty).
inline std::string NoteOf(engine::TDataFile& file, const std::vector<std::uint8_t>& record) {
    std::uint32_t first = 0;
    file.GetField(engine::kStoredFieldDefs, kNote, record.data(), &first);
    if (first == 0) return {};
    engine::TBlobFile& blobs = BlobsOf(file);
    std::int32_t handle = 0;
    if (blobs.OpenBlob(first, kNote, handle) != 0) return "<unreadable>";
    std::uint32_t size = 0;
    blobs.GetBlobSize(handle, size);
    std::string text(size, '\0');
    std::uint32_t count = 0;
    blobs.ReadBlob(handle, 0, size, count, text.data());
    blobs.CloseBlob(handle);
    return text;
}

// The record numbers of index indexNo in key order.
inline std::vector<std::uint32_t> InIndexOrder(engine::TDataFile& file, int indexNo) {
    return enginetest::CheckIndex(IndexOf(file), indexNo).Records;
}

// A test with a scratch folder and table "t" made by CreateTable.
class RecordTableTest : public datafile_test::DataFileTest {
protected:
    std::string Table() const { return Path("t"); }
    void Create(engine::TTableDefinition def = JournalDefinition()) {
        engine::TDataFile maker;
        maker.SetFileName(Table());
        maker.SetExclusive(true);
        maker.CreateTable(def);
    }
    engine::TDataFile& Open(bool exclusive = false) {
        files_.push_back(std::make_unique<engine::TDataFile>());
        engine::TDataFile& file = *files_.back();
        file.SetFileName(Table());
        file.SetExclusive(exclusive);
        file.Open();
        return file;
    }
    void TearDown() override {
        files_.clear();
        datafile_test::DataFileTest::TearDown();
    }
    // The three files' bytes.
    std::vector<std::vector<std::uint8_t>> Files() const {
        return {datafile_test::ReadWholeFile(Path("t.DAT")), datafile_test::ReadWholeFile(Path("t.IDX")),
                datafile_test::ReadWholeFile(Path("t.BLB"))};
    }
    void ExpectSound() {
        const auto problems = enginetest::CheckTable(Table());
        EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
    }

    std::vector<std::unique_ptr<engine::TDataFile>> files_;
};

}  // namespace records_test
