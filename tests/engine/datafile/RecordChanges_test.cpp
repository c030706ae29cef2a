// Inserting, updating and deleting records: keys of every index, duplicates refused before
// anything changes, the record-ID index, the free chain, memo values and the whole-table
// checker after each change.

#include <gtest/gtest.h>

#include <limits>

#include <fstream>

#include <algorithm>
#include <array>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/IndexFormat.h"
#include "tests/engine/support/RecordChangesTestSupport.h"

namespace records_test {
namespace {

using datafile_test::EngineErrorOf;
using Bytes = std::vector<std::uint8_t>;

Bytes KeyOf(engine::TDataFile& file, const Bytes& record, int indexNo) {
    Bytes key(engine::kMaxKeyBytes, 0xEE);
    const std::uint16_t size = file.BuildKey(record.data(), key.data(), indexNo);
    key.resize(size);
    return key;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class RecordKeysTest : public RecordTableTest {};

TEST_F(RecordKeysTest, EveryKeyFieldHasAFlagAndItsSortableFormAndNonUniqueKeysEndWithTheID) {
    Create();
    engine::TDataFile& file = Open();
    struct Case {
        const char* what;
        TValues values;
        int index;
        Bytes key;
    };
    const Bytes id7 = {0x80, 0, 0, 7};
    const Case cases[] = {
        {"integer 1", {"a", 1, "", 0}, kByAmount, Concat({{1, 0x80, 0, 0, 1}, id7})},
        {"integer -1", {"a", -1, "", 0}, kByAmount, Concat({{1, 0x7F, 0xFF, 0xFF, 0xFF}, id7})},
        {"null integer keys as zero behind flag 0", {"a", std::nullopt, "", 0}, kByAmount,
         Concat({{0, 0x80, 0, 0, 0}, id7})},
        {"descending small integer 5", {"a", 0, "", 5}, kByRankDown,
         Concat({{0xFE, 0x7F, 0xFA}, id7})},
        {"descending null sorts after every value", {"a", 0, "", std::nullopt}, kByRankDown,
         Concat({{0xFF, 0x7F, 0xFF}, id7})},
    };
    for (const Case& c : cases) {
        Bytes record = MakeRecord(file, c.values);
        engine::TDataFile::SetRecordIDInBuffer(record.data(), 7);
        EXPECT_EQ(KeyOf(file, record, c.index), c.key) << c.what;
    }
    // The primary index over a string of 20: flag, the text and zero bytes over 21 bytes, no ID.
    Bytes record = MakeRecord(file, {"abc", 0, "", 0});
    Bytes expected(22, 0);
    expected[0] = 1;
    expected[1] = 'a';
    expected[2] = 'b';
    expected[3] = 'c';
    EXPECT_EQ(KeyOf(file, record, 0), expected);
    // The record-ID index: the status byte, then the ID.
    engine::TDataFile::SetRecordIDInBuffer(record.data(), 7);
    EXPECT_EQ(KeyOf(file, record, engine::kRecordIdIndex), Concat({{0}, id7}));
    EXPECT_EQ(engine::TDataFile::GetRecordIDFromBuffer(record.data()), 7);
    // An index that is not in use gives no key.
    EXPECT_EQ(KeyOf(file, record, 9).size(), 0u);
}

TEST_F(RecordKeysTest, AStringShortenedOrEmptiedKeysLikeOneWrittenFresh) {
    Create();
    engine::TDataFile& file = Open();
    const struct {
        const char* earlier;
        const char* later;  // "" empties the field
    } cases[] = {{"Robert Longname", "Bob"}, {"Robert Longname", ""}, {"x", ""}};
    for (const auto& c : cases) {
        Bytes used = MakeRecord(file, {c.earlier, 0, "", 0});
        PutName(file, used.data(), c.later);
        Bytes fresh = MakeRecord(file, {c.later, 0, "", 0});
        EXPECT_EQ(KeyOf(file, used, 0), KeyOf(file, fresh, 0)) << c.earlier << " -> " << c.later;
    }
}

TEST_F(RecordKeysTest, CaseInsensitiveIndexUpperCasesTheKeyOnly) {
    engine::TTableDefinition def = JournalDefinition();
    def.Indexes.push_back(Index("ByNameNoCase", {kName}));
    def.Indexes.back().CaseInsensitive = true;
    def.LastIndexNumber = 3;
    Create(def);
    engine::TDataFile& file = Open();
    Bytes lower = MakeRecord(file, {"dream", 0, "", 0});
    Bytes upper = MakeRecord(file, {"DREAM", 0, "", 0});
    EXPECT_NE(KeyOf(file, lower, 0), KeyOf(file, upper, 0));
    EXPECT_EQ(KeyOf(file, lower, 3), KeyOf(file, upper, 3));
    EXPECT_EQ(NameOf(file, lower), "dream");
}

class RecordInsertTest : public RecordTableTest {};

TEST_F(RecordInsertTest, RecordsTakeSlotsAndIDsInOrderAndSurviveReopening) {
    Create();
    {
        engine::TDataFile& file = Open();
        EXPECT_EQ(Insert(file, {"Flying", 3, "over the sea", 2}), 1u);
        EXPECT_EQ(Insert(file, {"Falling", 1, "", 1}), 2u);
        EXPECT_EQ(Insert(file, {"Chased", 2, "", std::nullopt}), 3u);
        EXPECT_EQ(file.CurrentRecord()->RecordNo(), 3u);
        EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 3);
        EXPECT_EQ(file.Header().LastRecordID(), 3);
        ExpectSound();
    }
    files_.clear();
    engine::TDataFile& again = Open();
    EXPECT_EQ(again.GetSlotCount(), 3u);
    EXPECT_EQ(NameOf(again, Fetch(again, 1)), "Flying");
    EXPECT_EQ(NoteOf(again, Fetch(again, 1)), "over the sea");
    EXPECT_EQ(IndexOf(again).GetHeaderRecordCount(), 3u);
    EXPECT_EQ(InIndexOrder(again, 0), (std::vector<std::uint32_t>{3, 2, 1}));         // by name
    EXPECT_EQ(InIndexOrder(again, kByAmount), (std::vector<std::uint32_t>{2, 3, 1}));  // by amount
}

// A header whose last record ID is the highest an ID can be (only a damaged one is) hands out no
// further ID: the insert fails with the header error and changes no byte, rather than giving the
// new record an ID that wrapped round.
TEST_F(RecordInsertTest, NoIDPastTheHighestIsHandedOut) {
    Create();
    {
        engine::TDataFile& file = Open();
        Insert(file, {"Flying", 3, "a note", 2});
    }
    files_.clear();
    for (const std::int32_t last : {std::numeric_limits<std::int32_t>::max() - 1, std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(last);
        {
            std::fstream f(Path("t.DAT"), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(17);
            f.write(reinterpret_cast<const char*>(&last), 4);
        }
        engine::TDataFile& file = Open();
        const auto before = Files();
        if (last < std::numeric_limits<std::int32_t>::max()) {
            Insert(file, {"Falling", 1, "", 1});
            EXPECT_EQ(file.CurrentRecord()->GetRecordID(), std::numeric_limits<std::int32_t>::max());
        } else {
            EXPECT_EQ(EngineErrorOf([&] { Insert(file, {"Chased", 2, "", 1}); }), engine::kErrFileHeader);
            EXPECT_EQ(Files(), before);
            EXPECT_EQ(file.Header().LastRecordID(), last);
        }
        files_.clear();
    }
}

TEST_F(RecordInsertTest, ADuplicatePrimaryKeyChangesNoByteOfTheThreeFiles) {
    Create();
    engine::TDataFile& file = Open();
    Insert(file, {"Flying", 3, "a note", 2});
    Insert(file, {"Falling", 1, "", 1});
    const auto before = Files();
    // The secondary indexes would take the new record (other amount and rank); the primary
    // index refuses it all the same, and nothing of it stays behind.
    for (const TValues& values : {TValues{"Flying", 99, "another note", 7}, TValues{"Falling", 1, "", 1}}) {
        EXPECT_EQ(EngineErrorOf([&] { Insert(file, values); }), engine::kErrDuplicateKey) << values.Name;
        EXPECT_EQ(Files(), before) << values.Name;
    }
    EXPECT_EQ(file.Header().LastRecordID(), 2);
    // No lock is left: another handle takes the header lock at once.
    engine::SetHeaderLockRetries(0);
    engine::TDataFile& other = Open();
    EXPECT_EQ(EngineErrorOf([&] { other.LockHeader(); }), 0);
    other.UnlockHeader();
    engine::SetHeaderLockRetries(engine::kHeaderLockRetries);
    // The next insert takes the next slot and ID.
    EXPECT_EQ(Insert(file, {"Chased", 5, "", 0}), 3u);
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 3);
    ExpectSound();
}

TEST_F(RecordInsertTest, AUniqueSecondaryIndexRefusesItsDuplicateBeforeThePrimaryChanges) {
    engine::TTableDefinition def = JournalDefinition();
    def.Indexes.push_back(Index("ByAmountOnce", {kAmount}, true));
    def.LastIndexNumber = 3;
    Create(def);
    engine::TDataFile& file = Open();
    Insert(file, {"Flying", 3, "", 2});
    const auto before = Files();
    EXPECT_EQ(EngineErrorOf([&] { Insert(file, {"Other", 3, "", 2}); }), engine::kErrDuplicateKey);
    EXPECT_EQ(Files(), before);
    ExpectSound();
}

TEST_F(RecordInsertTest, EqualValuesInANonUniqueIndexAreBothFound) {
    Create();
    engine::TDataFile& file = Open();
    const std::uint32_t a = Insert(file, {"A", 5, "", 1});
    const std::uint32_t b = Insert(file, {"B", 5, "", 1});
    EXPECT_EQ(InIndexOrder(file, kByAmount), (std::vector<std::uint32_t>{a, b}));
    engine::TIndexFile& index = IndexOf(file);
    index.SetCurrentIndex(kByAmount);
    for (std::uint32_t n : {a, b}) {
        const Bytes key = KeyOf(file, Fetch(file, n), kByAmount);
        EXPECT_TRUE(index.FindExactKey(key.data())) << n;
    }
    ExpectSound();
}

TEST_F(RecordInsertTest, ADescendingFieldSortsLargerValuesFirstAndNullsLast) {
    Create();
    engine::TDataFile& file = Open();
    const std::uint32_t five = Insert(file, {"five", 0, "", 5});
    const std::uint32_t none = Insert(file, {"none", 0, "", std::nullopt});
    const std::uint32_t ten = Insert(file, {"ten", 0, "", 10});
    const std::uint32_t minus = Insert(file, {"minus", 0, "", -3});
    EXPECT_EQ(InIndexOrder(file, kByRankDown), (std::vector<std::uint32_t>{ten, five, minus, none}));
    ExpectSound();
}

TEST_F(RecordInsertTest, InvalidRecordsAndReadOnlyFilesAreRefusedBeforeAnyChange) {
    engine::TTableDefinition def = JournalDefinition();
    def.Fields[kAmount - 1].SetRequired(true);
    def.Fields[kRank - 1].SetMaxValue("10");
    Create(def);
    engine::TDataFile& file = Open();
    Insert(file, {"Kept", 1, "", 1});
    const auto before = Files();
    EXPECT_EQ(EngineErrorOf([&] { Insert(file, {"NoAmount", std::nullopt, "", 1}); }), engine::kErrRequiredValue);
    EXPECT_EQ(EngineErrorOf([&] { Insert(file, {"TooHigh", 1, "a note", 11}); }), engine::kErrMaximumValue);
    EXPECT_EQ(Files(), before);

    files_.push_back(std::make_unique<engine::TDataFile>());
    engine::TDataFile& reader = *files_.back();
    reader.SetFileName(Table());
    reader.SetReadOnly(true);
    reader.Open();
    Bytes record = MakeRecord(file, {"Reader", 1, "", 1});
    EXPECT_EQ(EngineErrorOf([&] { reader.InsertRecord(record.data()); }), engine::kErrAccessDenied);
    MakeCurrent(reader, 1);
    EXPECT_EQ(EngineErrorOf([&] { reader.DeleteRecord(); }), engine::kErrAccessDenied);
    EXPECT_EQ(Files(), before);
    BlobsOf(file).FreeAllBlobs();
}

TEST_F(RecordInsertTest, WhileRestructuringTheCallersIDIsKeptAndNeverHandedOutAgain) {
    Create();
    engine::TDataFile& file = Open();
    file.SetRestructuring(true);
    Bytes record = MakeRecord(file, {"Copied", 1, "", 1});
    engine::TDataFile::SetRecordIDInBuffer(record.data(), 41);
    file.InsertRecord(record.data());
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 41);
    file.SetRestructuring(false);
    Insert(file, {"New", 2, "", 2});
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 42);
    ExpectSound();
}

class RecordUpdateTest : public RecordTableTest {};

TEST_F(RecordUpdateTest, AnUpdateWithoutKeyChangeWritesNoIndexPage) {
    Create();
    engine::TDataFile& file = Open();
    Insert(file, {"A", 1, "first note", 1});
    const std::uint32_t b = Insert(file, {"B", 2, "", 2});
    const Bytes indexBefore = datafile_test::ReadWholeFile(Path("t.IDX"));
    const std::uint64_t writes = IndexOf(file).RunWrites();

    MakeCurrent(file, b);
    file.LockRecord(0);
    Bytes record = Fetch(file, b);
    std::int32_t handle = 0;
    ASSERT_EQ(BlobsOf(file).OpenBlob(0, kNote, handle), 0);
    ASSERT_EQ(BlobsOf(file).WriteBlob(handle, 0, 5, "later"), 0);
    const std::int32_t stored = -handle;
    file.PutField(engine::kWorkingFieldDefs, kNote, record.data(), &stored, true);
    file.ModifyRecord(record.data(), true);
    BlobsOf(file).FreeAllBlobs();

    EXPECT_EQ(IndexOf(file).RunWrites(), writes);
    EXPECT_EQ(datafile_test::ReadWholeFile(Path("t.IDX")), indexBefore);
    EXPECT_TRUE(file.LockedRecords().empty());
    EXPECT_EQ(NoteOf(file, Fetch(file, b)), "later");
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 2);
    ExpectSound();
}

TEST_F(RecordUpdateTest, OnlyTheKeysThatDifferMove) {
    Create();
    engine::TDataFile& file = Open();
    const std::uint32_t a = Insert(file, {"A", 1, "", 1});
    const std::uint32_t b = Insert(file, {"B", 2, "", 2});
    MakeCurrent(file, a);
    Bytes record = Fetch(file, a);
    const std::int32_t amount = 3;
    file.PutField(engine::kWorkingFieldDefs, kAmount, record.data(), &amount);
    file.ModifyRecord(record.data(), false);
    EXPECT_EQ(InIndexOrder(file, kByAmount), (std::vector<std::uint32_t>{b, a}));
    EXPECT_EQ(InIndexOrder(file, 0), (std::vector<std::uint32_t>{a, b}));
    ExpectSound();
}

TEST_F(RecordUpdateTest, AnUpdateToAnotherRecordsPrimaryKeyChangesNothing) {
    Create();
    engine::TDataFile& file = Open();
    const std::uint32_t a = Insert(file, {"A", 1, "note of A", 1});
    Insert(file, {"B", 2, "", 2});
    const auto before = Files();
    MakeCurrent(file, a);
    Bytes record = Fetch(file, a);
    PutName(file, record.data(), "B");
    const std::int32_t amount = 7;
    file.PutField(engine::kWorkingFieldDefs, kAmount, record.data(), &amount);
    EXPECT_EQ(EngineErrorOf([&] { file.ModifyRecord(record.data(), false); }), engine::kErrDuplicateKey);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(NameOf(file, Fetch(file, a)), "A");
    ExpectSound();
}

TEST_F(RecordUpdateTest, WithoutACurrentRecordThereIsNothingToChange) {
    Create();
    engine::TDataFile& file = Open();
    Bytes record = MakeRecord(file, {"A", 1, "", 1});
    EXPECT_EQ(EngineErrorOf([&] { file.ModifyRecord(record.data(), false); }), engine::kErrRecordNotFound);
    EXPECT_EQ(EngineErrorOf([&] { file.DeleteRecord(); }), engine::kErrRecordNotFound);
}

class RecordDeleteTest : public RecordTableTest {};

TEST_F(RecordDeleteTest, ADeleteFreesTheMemoBlocksAndTheNextInsertTakesTheSlotButNeverTheID) {
    Create(JournalDefinition(true, 64));  // 46 data bytes a block
    engine::TDataFile& file = Open();
    const std::string longNote(120, 'n');  // three blocks
    const std::uint32_t a = Insert(file, {"A", 1, longNote, 1});
    Insert(file, {"B", 2, "short", 2});
    const std::uint32_t endBefore = BlobsOf(file).GetEndOffset();

    MakeCurrent(file, a);
    file.DeleteRecord();
    ExpectSound();
    EXPECT_NE(BlobsOf(file).GetFreeHead(), 0u);
    EXPECT_EQ(file.Header().FreeChainHead(), a);
    EXPECT_EQ(IndexOf(file).GetHeaderRecordCount(), 1u);

    const std::uint32_t c = Insert(file, {"C", 3, std::string(100, 'c'), 3});
    EXPECT_EQ(c, a);
    EXPECT_EQ(file.CurrentRecord()->GetRecordID(), 3);
    EXPECT_EQ(BlobsOf(file).GetEndOffset(), endBefore);  // the freed blocks were taken again
    EXPECT_EQ(NoteOf(file, Fetch(file, c)), std::string(100, 'c'));
    EXPECT_EQ(file.Header().FreeChainHead(), 0u);
    ExpectSound();
}

TEST_F(RecordDeleteTest, DeletedSlotsAreReusedMostRecentFirst) {
    Create();
    engine::TDataFile& file = Open();
    for (const char* name : {"1", "2", "3", "4", "5", "6", "7"}) Insert(file, {name, 0, "", 0});
    for (std::uint32_t n : {3u, 7u}) {
        MakeCurrent(file, n);
        file.DeleteRecord();
    }
    ExpectSound();
    EXPECT_EQ(Insert(file, {"8", 0, "", 0}), 7u);
    EXPECT_EQ(Insert(file, {"9", 0, "", 0}), 3u);
    EXPECT_EQ(Insert(file, {"10", 0, "", 0}), 8u);
    std::vector<std::int32_t> ids;
    for (std::uint32_t n : {7u, 3u, 8u}) ids.push_back(engine::TDataFile::GetRecordIDFromBuffer(Fetch(file, n).data()));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{8, 9, 10}));
    ExpectSound();
}

TEST_F(RecordDeleteTest, WithoutAPrimaryIndexSlotsAreNeverReused) {
    Create(JournalDefinition(false));
    engine::TDataFile& file = Open();
    Insert(file, {"A", 1, "note", 1});
    Insert(file, {"A", 1, "", 1});  // no primary index: equal names are fine
    MakeCurrent(file, 1);
    file.DeleteRecord();
    EXPECT_EQ(Insert(file, {"C", 3, "", 3}), 3u);
    EXPECT_EQ(InIndexOrder(file, kByAmount), (std::vector<std::uint32_t>{2, 3}));
    ExpectSound();
}

TEST_F(RecordDeleteTest, ChangesOnAnExclusiveFileReachTheDiskWhenItCloses) {
    Create();
    {
        engine::TDataFile& file = Open(true);
        for (const char* name : {"a", "b", "c"}) Insert(file, {name, 1, "note", 1});
        MakeCurrent(file, 2);
        file.DeleteRecord();
        Insert(file, {"d", 2, "", 2});
        EXPECT_TRUE(enginetest::CheckTable(file).empty()) << enginetest::Findings(enginetest::CheckTable(file));
    }
    files_.clear();
    ExpectSound();
    engine::TDataFile& again = Open();
    EXPECT_EQ(NameOf(again, Fetch(again, 2)), "d");
    EXPECT_EQ(InIndexOrder(again, 0), (std::vector<std::uint32_t>{1, 3, 2}));
}

TEST_F(RecordDeleteTest, AChangeFailingOnAnExclusiveFileKeepsTheChangesBeforeIt) {
    Create();
    {
        engine::TDataFile& file = Open(true);
        for (const char* name : {"a", "b", "c"}) Insert(file, {name, 1, "note", 1});
        // Damage behind the engine's back: c loses its entry in ByAmount, so deleting c fails
        // after its primary key is gone.
        engine::TIndexFile& index = IndexOf(file);
        index.SetCurrentIndex(kByAmount);
        const Bytes key = KeyOf(file, Fetch(file, 3), kByAmount);
        index.DeleteKey(key.data());
        index.SetCurrentIndex(0);
        MakeCurrent(file, 3);
        EXPECT_EQ(EngineErrorOf([&] { file.DeleteRecord(); }), engine::kErrKeyNotFound);
        EXPECT_EQ(IndexOf(file).GetHeaderRecordCount(), 3u);
    }
    files_.clear();
    engine::TDataFile& again = Open();
    EXPECT_EQ(again.GetSlotCount(), 3u);
    EXPECT_EQ(InIndexOrder(again, 0), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(NoteOf(again, Fetch(again, 3)), "note");
}

TEST_F(RecordInsertTest, AnEncryptedTableKeepsItsRecordsIndexesAndMemosInStep) {
    engine::TTableDefinition def = JournalDefinition();
    def.Encrypted = true;
    def.Password = "moon";
    engine::GetEngineSession().AddPassword("moon");
    Create(def);
    {
        engine::TDataFile& file = Open();
        Insert(file, {"b", 2, std::string(1500, 'm'), 2});
        Insert(file, {"a", 1, "short", 1});
        MakeCurrent(file, 1);
        file.DeleteRecord();
        Insert(file, {"c", 3, "", 3});
    }
    files_.clear();
    const auto problems = enginetest::CheckTable(Table(), "moon");
    EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
    engine::TDataFile& again = Open();
    EXPECT_EQ(InIndexOrder(again, 0), (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(NoteOf(again, Fetch(again, 2)), "short");
    // Nothing of the memo or the names is readable in the files themselves.
    const auto bytes = Files();
    for (const auto& file : bytes) {
        const std::string text(file.begin(), file.end());
        EXPECT_EQ(text.find("short"), std::string::npos);
        EXPECT_EQ(text.find("mmmmmmmm"), std::string::npos);
    }
}

}  // namespace
}  // namespace records_test
