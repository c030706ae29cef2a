// Restructuring a table at file level: the in-place edit, the rebuild with its conversions,
// progress and losses, the swap with backups, and failures that must leave the old files
// byte-identical with no temporary file behind.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/RestructureEvents.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/RestructureTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using engine::TDataLossCause;
using engine::TTableDefinition;
using restructure_test::Field;
using restructure_test::Names;
using restructure_test::RealTable;
using restructure_test::Snapshot;
namespace FT = engine::FieldType;

// Each test builds a small table in a fresh temporary folder, restructures it and compares folder
// snapshots, file names and decoded rows with those taken before. CreateDiary supplies the source
// data, Restructure runs the engine on it through a new table object, and Rows reads the result
// back. A test sets handler_ before calling Restructure and reads progress_ after it. Faults are
// held in a scope around the restructure, so building the table is not disturbed by them. ErrorOf
// turns an engine exception into its code, with 0 for success, and lets other exceptions pass.
std::uint16_t ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::EStrataEngineError& e) {
        return e.Code();
    }
    return 0;
}

// One record as the tests look at it.
struct Row {
    // Rows drops deleted slots, so this is true in every row it returns.
    bool Live = false;
    std::int32_t ID = 0;
    std::string Name;
    std::int32_t Count = 0;
    // Memberwise equality lets whole vectors of rows be compared, order included.
    bool operator==(const Row&) const = default;
};

// The table folder and the private folder lie side by side under one root, so a leftover temporary
// file shows up in one and a change to the table in the other.
class RestructureTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravona-restructure-XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why the pattern is a local
        // array and not a literal.
        root_ = ::mkdtemp(pattern);
        tables_ = root_ + "/tables";
        private_ = root_ + "/private";
        std::filesystem::create_directories(tables_);
        std::filesystem::create_directories(private_);
        engine::StartEngineSession();
        engine::SetPrivateDirectory(private_);
        platform::TFormatSettings settings;
        // Kept in a member so that the default format settings stay in force for the whole test
        // and not just for SetUp.
        scope_ = std::make_unique<platform::TFormatSettingsScope>(settings);
    }
    // Undoes SetUp in reverse: the settings first, then the session, and the folder last, once the
    // session has ended.
    void TearDown() override {
        scope_.reset();
        engine::EndEngineSession();
        std::filesystem::remove_all(root_);
    }

    std::string Table() const { return tables_ + "/Diary.DAT"; }

    // Stores fields 1 and 2 and leaves the third field unset, which is why tests that need a value
    // there put one in themselves. The name must be shorter than kMaxFieldValueSize, because it is
    // copied without a check.
    static void Append(engine::TDataFile& file, const std::string& name, std::int32_t count) {
        engine::TRecord* record = file.AllocRecord();
        record->Clear(true);
        // Zero-filled so that the copied name, which comes without its terminator, ends in a null.
        std::uint8_t text[engine::kMaxFieldValueSize] = {};
        std::memcpy(text, name.data(), name.size());
        file.PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), text);
        file.PutField(engine::kWorkingFieldDefs, 2, record->GetBuffer(), &count);
        // Marked before the release, since the pointer is not to be used once the record has been
        // given back.
        record->SetModified(true);
        file.ReleaseRecord(record);
    }

    // "one" 1, "two" 2 (deleted), "three" 3, "four" 4: three live records and a deleted slot.
    void CreateDiary(TTableDefinition definition = restructure_test::ThreeFields()) {
        // With one argument the table is opened exclusively; a second argument of false makes it
        // shared.
        RealTable table(Table());
        table->CreateTable(definition);
        table->Open();
        // The appends take slots and IDs 1 to 4 in this order, and both GetRecord(2) below and
        // kDiary rely on it.
        Append(*table.File, "one", 1);
        Append(*table.File, "two", 2);
        Append(*table.File, "three", 3);
        Append(*table.File, "four", 4);
        engine::TRecord* second = table->GetRecord(2);
        // Freeing keeps the slot in the file: the table still has four slots, so a rebuild has one
        // to leave out.
        table->FreeRecord(second);
        table->ReleaseRecord(second);
        table->Close();
    }

    // Every slot of the table, read through field numbers 1 and 2.
    std::vector<Row> Rows(const std::string& name) {
        // Reads field 1 as text and field 2 as a 32-bit integer. A test that changes the type or
        // order of these two fields has to read its result itself.
        RealTable table(name, false);
        table->Open();
        std::vector<Row> rows;
        // Slots are numbered from 1, so the last one equals the slot count.
        for (std::uint32_t slot = 1; slot <= table->GetSlotCount(); ++slot) {
            engine::TRecord* record = table->GetRecord(slot);
            Row row;
            // Status and ID are read for every slot, but field values only for a live one.
            row.Live = record->GetStatus() == engine::kRecordLive;
            row.ID = record->GetRecordID();
            if (row.Live) {
                std::uint8_t text[engine::kMaxFieldValueSize] = {};
                table->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), text);
                row.Name = reinterpret_cast<const char*>(text);
                table->GetField(engine::kStoredFieldDefs, 2, record->GetBuffer(), &row.Count);
            }
            table->ReleaseRecord(record);
            // The record is released above whether or not it is live; only then is a deleted one
            // dropped.
            if (row.Live) rows.push_back(row);
        }
        table->Close();
        return rows;
    }

    // The definition of the diary with a fourth field, "Mood", a 16-bit integer.
    static TTableDefinition WithMood() {
        TTableDefinition d = restructure_test::ThreeFields();
        d.Fields.push_back(Field(4, "Mood", FT::SmallInt));
        d.UserMinorVersion = 1;
        return d;
    }

    // The table object lives only for this call, so its files are closed again when the caller
    // takes a snapshot. progress_ is not cleared here and would add up over several calls.
    void Restructure(TTableDefinition definition) {
        RealTable table(Table());
        table->OnRestructureProgress = [this](platform::TComponent*, std::int32_t slot,
                                              std::uint16_t percent) {
            progress_.push_back({slot, percent});
        };
        // Left unset when the test has no handler, because the engine treats a loss without a
        // handler differently: it fails with an error.
        if (handler_) table->OnDataLost = handler_;
        table->RestructureTable(std::move(definition));
    }

    std::string root_, tables_, private_;
    std::unique_ptr<platform::TFormatSettingsScope> scope_;
    // Slot number and percentage of each progress event, in the order they came.
    std::vector<std::pair<std::int32_t, std::uint16_t>> progress_;
    // Empty unless the test sets it; it then serves every later Restructure of that test.
    engine::TDataLostEvent handler_;
};

// What Rows gives for the diary of CreateDiary. ID 2 is missing because that record was deleted,
// and the IDs of the others must survive a rebuild.
const std::vector<Row> kDiary = {{true, 1, "one", 1}, {true, 3, "three", 3}, {true, 4, "four", 4}};

// Each attempt breaks just one of the three conditions, so each has its own error code.
TEST_F(RestructureTest, ClosedExclusiveWritableTableOnly) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    {
        // The block closes this table before the next attempts; otherwise they could be refused
        // for being in use instead of for their own reason.
        RealTable open(Table());
        open->Open();
        EXPECT_EQ(ErrorOf([&] { open->RestructureTable(WithMood()); }), engine::kErrFileInUse);
    }
    RealTable shared(Table(), false);
    EXPECT_EQ(ErrorOf([&] { shared->RestructureTable(WithMood()); }), engine::kErrNeedExclusive);
    RealTable readOnly(Table());
    readOnly->SetReadOnly(true);
    EXPECT_EQ(ErrorOf([&] { readOnly->RestructureTable(WithMood()); }), engine::kErrAccessDenied);
    EXPECT_EQ(Snapshot(tables_), before);
}

// An edit in place is told from a rebuild by what is absent: no backup files and no progress
// events.
TEST_F(RestructureTest, NamesAndDescriptionsChangeInPlace) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    TTableDefinition d = restructure_test::ThreeFields();
    d.Fields[0].SetName("Title");
    d.Fields[1].SetDescription("How often");
    d.Description = "My dreams";
    d.UserMinorVersion = 2;
    Restructure(d);

    EXPECT_EQ(Names(tables_), (std::vector<std::string>{"Diary.DAT", "Diary.IDX"}));
    EXPECT_TRUE(progress_.empty());
    RealTable table(Table(), false);
    table->Open();
    EXPECT_EQ(table->FieldDef(engine::kStoredFieldDefs, 1).Name(), "Title");
    EXPECT_EQ(table->FieldDef(engine::kStoredFieldDefs, 2).Description(), "How often");
    EXPECT_EQ(table->GetDescription(), "My dreams");
    // Part 2 of the version information is the user's minor version, returned as text.
    EXPECT_EQ(table->GetVersionInfo(2), "2");
    // The records themselves were not touched.
    const auto after = Snapshot(tables_);
    // Where the records begin in a file with three fields. The definitions in front of it have
    // changed, so only the bytes from here on are compared.
    const std::size_t records = engine::RecordsOffset(3);
    EXPECT_TRUE(std::equal(before.at("Diary.DAT").begin() + records, before.at("Diary.DAT").end(),
                           after.at("Diary.DAT").begin() + records));
    table->Close();
    EXPECT_EQ(Rows(Table()), kDiary);
}

TEST_F(RestructureTest, AddedFieldRebuildsKeepingValuesIDsAndBackups) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    Restructure(WithMood());

    // Progress counts slots, not live records: slot n of 4 gives n * 100 / 4, so the deleted slot
    // 2 still reports 50.
    EXPECT_EQ(progress_, (std::vector<std::pair<std::int32_t, std::uint16_t>>{
                             {1, 25}, {2, 50}, {3, 75}, {4, 100}}));
    EXPECT_EQ(Names(tables_),
              (std::vector<std::string>{"Diary.DAT", "Diary.DBK", "Diary.IBK", "Diary.IDX"}));
    // The backups have to be the old files byte for byte, so that they can stand in for the table.
    EXPECT_EQ(Snapshot(tables_).at("Diary.DBK"), before.at("Diary.DAT"));
    EXPECT_EQ(Snapshot(tables_).at("Diary.IBK"), before.at("Diary.IDX"));
    // The new files have left the private folder by the time the call returns.
    EXPECT_TRUE(Names(private_).empty());
    EXPECT_EQ(Rows(Table()), kDiary);

    RealTable table(Table());
    table->Open();
    EXPECT_EQ(table->GetFieldCount(), 4);
    EXPECT_EQ(table->FieldDef(engine::kStoredFieldDefs, 4).Name(), "Mood");
    EXPECT_EQ(table->GetVersionInfo(2), "1");
    // The deleted slot is gone and the next record continues after the old last ID.
    EXPECT_EQ(table->GetSlotCount(), 3u);
    EXPECT_EQ(table->NextRecordID(), 5);
}

// The numbers in the new definition say which old field a value comes from. In the result the
// fields are numbered afresh by position.
TEST_F(RestructureTest, FieldsAreMatchedByNumberAndRenumberedByPosition) {
    CreateDiary();
    // "Count" moves to the front, "Name" keeps its number 1, "Stamp" is dropped, "Mood" new.
    TTableDefinition d = restructure_test::ThreeFields();
    // Old field 2 becomes 1 and old field 1 becomes 2. Number 9 matches no old field, so "Mood"
    // starts blank, and old number 3 is not asked for, so it is dropped.
    d.Fields = {Field(2, "Count", FT::Integer), Field(1, "Name", FT::String, 20),
                Field(9, "Mood", FT::SmallInt)};
    std::vector<TDataLossCause> causes;
    handler_ = [&](platform::TComponent*, TDataLossCause cause, bool&, bool&) {
        causes.push_back(cause);
    };
    Restructure(d);
    // One event for each live record, even though Append never stored a "Stamp". The deleted slot
    // raises none.
    EXPECT_EQ(causes, std::vector<TDataLossCause>(3, TDataLossCause::FieldDropped));

    RealTable table(Table(), false);
    table->Open();
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(table->FieldDef(engine::kStoredFieldDefs, n).FieldNo(), n);
    // The rebuild closed the gap of the deleted record, so slot 2 now holds the record with ID 3.
    engine::TRecord* record = table->GetRecord(2);
    std::int32_t count = 0;
    std::uint8_t text[engine::kMaxFieldValueSize] = {};
    table->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &count);
    table->GetField(engine::kStoredFieldDefs, 2, record->GetBuffer(), text);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), "three");
    // GetField returns true for a blank field; with no buffer it is only asked whether there is a
    // value.
    EXPECT_TRUE(table->GetField(engine::kStoredFieldDefs, 3, record->GetBuffer(), nullptr));
    table->ReleaseRecord(record);
}

TEST_F(RestructureTest, LossesAreReportedUntilStopAsking) {
    CreateDiary();
    // The date field becomes a Boolean: no conversion, one loss per record.
    TTableDefinition d = restructure_test::ThreeFields();
    d.Fields[2] = Field(3, "Stamp", FT::Boolean);
    // Only the records with a date lose something; give every record one.
    {
        RealTable table(Table());
        table->Open();
        // Slot 2 is the deleted one and is passed over.
        for (std::uint32_t slot : {1u, 3u, 4u}) {
            engine::TRecord* record = table->GetRecord(slot);
            std::int32_t day = 739599;
            table->PutField(engine::kWorkingFieldDefs, 3, record->GetBuffer(), &day);
            record->SetModified(true);
            table->ReleaseRecord(record);
        }
        table->Close();
    }
    int events = 0;
    handler_ = [&](platform::TComponent*, TDataLossCause cause, bool& go, bool& stopAsking) {
        EXPECT_EQ(cause, TDataLossCause::ConversionLoss);
        // The flag arrives as true, so a handler that touches nothing lets the restructure go on.
        EXPECT_TRUE(go);
        // False on the first event and true on the second. The third record then loses its date
        // without an event, which makes two events for three losses.
        stopAsking = ++events == 2;
    };
    Restructure(d);
    EXPECT_EQ(events, 2);
    // Later losses are accepted silently, and the other fields of all three records come through.
    EXPECT_EQ(Rows(Table()), kDiary);
}

// The same conversion is run twice on one table: first without a handler, where it fails, then
// with one that accepts the losses.
TEST_F(RestructureTest, TextThatDoesNotReadAsANumberIsALoss) {
    CreateDiary();
    TTableDefinition d = restructure_test::ThreeFields();
    d.Fields[0] = Field(1, "Name", FT::Integer);  // "one", "three", "four" read as no number
    const auto before = Snapshot(tables_);

    // Without a handler the first loss fails the restructure, naming the field.
    std::string message;
    // Caught by hand because the message is checked too. If nothing were thrown, the message would
    // stay empty and the search for the field name below would fail.
    try {
        Restructure(d);
    } catch (const engine::EStrataEngineError& e) {
        EXPECT_EQ(e.Code(), engine::kErrInvalidFieldDefinition);
        message = e.Message();
    }
    EXPECT_NE(message.find("Name"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_TRUE(Names(private_).empty());

    // A handler that continues gets 0 stored.
    int events = 0;
    // Leaves both flags as they come, so the work continues and every further loss is reported.
    handler_ = [&](platform::TComponent*, TDataLossCause, bool&, bool&) { ++events; };
    Restructure(d);
    EXPECT_EQ(events, 3);
    RealTable table(Table(), false);
    table->Open();
    engine::TRecord* record = table->GetRecord(1);
    // Starts at -1 so that the 0 expected below must have been written by GetField.
    std::int32_t value = -1;
    // False means the field is not blank: a real 0 is stored in place of the unreadable text.
    EXPECT_FALSE(table->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &value));
    EXPECT_EQ(value, 0);
    table->ReleaseRecord(record);
}

TEST_F(RestructureTest, StopByTheHandlerLeavesTheTableAsItWas) {
    CreateDiary();
    TTableDefinition d = restructure_test::ThreeFields();
    d.Fields[0] = Field(1, "Name", FT::Integer);
    const auto before = Snapshot(tables_);
    // Refusing is not an error: the call returns normally, unlike a loss without a handler, which
    // throws.
    handler_ = [&](platform::TComponent*, TDataLossCause, bool& go, bool&) { go = false; };
    EXPECT_NO_THROW(Restructure(d));
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_TRUE(Names(private_).empty());
    // The very first record already loses its name, so the stop comes before slot 1 is reported.
    EXPECT_TRUE(progress_.empty());
}

TEST_F(RestructureTest, InvalidDefinitionChangesNothing) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    TTableDefinition bad = WithMood();
    // Only the name of the added field is spoilt, so the error can come from nothing else.
    bad.Fields[3].SetName("");
    EXPECT_EQ(ErrorOf([&] { Restructure(bad); }), engine::kErrInvalidFieldName);
    TTableDefinition badIndex = WithMood();
    badIndex.Indexes[0].FieldNumbers[0] = 7;  // no field has number 7
    EXPECT_EQ(ErrorOf([&] { Restructure(badIndex); }), engine::kErrInvalidIndexField);
    // One comparison serves both attempts, since neither may have changed a byte.
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_TRUE(Names(private_).empty());
}

// Every write of a rebuild, and of the in-place edit, failing in turn (and a full disk) leaves
// the old files byte-identical and no temporary file.
TEST_F(RestructureTest, EveryFailingWriteLeavesTheOldFiles) {
    // Only names and a description differ from the existing table, which keeps this definition on
    // the in-place path, while WithMood needs a rebuild.
    TTableDefinition inPlace = restructure_test::ThreeFields();
    inPlace.Fields[0].SetName("Title");
    inPlace.Description = "Renamed";
    struct Pass {
        const char* Name;
        TTableDefinition Definition;
    };
    for (const Pass& pass : {Pass{"rebuild", WithMood()}, Pass{"in place", inPlace}}) {
        SCOPED_TRACE(pass.Name);
        for (bool shortWrite : {false, true}) {
            // Moves the fault one write further each round and stops when the restructure
            // succeeds. With n writes, rounds 1 to n fail and round n + 1 gets through, so the
            // number of writes need not be known.
            for (std::uint64_t k = 1;; ++k) {
                SCOPED_TRACE(k);
                // Built anew each round, outside the fault scope, so that its own writes are not
                // counted and a round that succeeded does not feed the next.
                std::filesystem::remove_all(tables_);
                std::filesystem::create_directories(tables_);
                CreateDiary();
                const auto before = Snapshot(tables_);
                // Only one of the two faults is set: a write that fails outright or one that
                // stores too little.
                platform::TFileFaults faults;
                (shortWrite ? faults.ShortWriteAt : faults.FailWriteAt) = k;
                bool failed = false;
                {
                    // Ends with the block, before the folders are looked at.
                    platform::TFileFaultScope scope(faults);
                    failed = ErrorOf([&] { Restructure(pass.Definition); }) != 0;
                }
                EXPECT_EQ(Names(private_), std::vector<std::string>());
                if (!failed) break;  // k is past the last write
                // An assertion, so that the first damaged round ends the test with its k in the
                // trace.
                ASSERT_EQ(Snapshot(tables_), before);
                // Keeps the loop from running forever if the restructure fails for a reason that
                // has nothing to do with k.
                ASSERT_LT(k, 200u);
            }
        }
    }
    // A full disk.
    std::filesystem::remove_all(tables_);
    std::filesystem::create_directories(tables_);
    CreateDiary();
    const auto before = Snapshot(tables_);
    // Both definitions run against the same table, as the first failure must leave it fit for the
    // second.
    for (const TTableDefinition& d : {WithMood(), inPlace}) {
        platform::TFileFaults faults;
        faults.DiskFull = true;
        platform::TFileFaultScope scope(faults);
        EXPECT_NE(ErrorOf([&] { Restructure(d); }), 0);
    }
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_TRUE(Names(private_).empty());
}

TEST_F(RestructureTest, FailedFlushOfTheNewFilesLeavesTheOldOnes) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    platform::TFileFaults faults;
    // Fails the first flush counted within the scope, here during a rebuild.
    faults.FailFlushAt = 1;
    {
        platform::TFileFaultScope scope(faults);
        EXPECT_EQ(ErrorOf([&] { Restructure(WithMood()); }), engine::kErrWrite);
    }
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_TRUE(Names(private_).empty());
}

// The in-place edit forces the data and index files to the disk; when a flush fails the edit
// fails with the write error and the files read as before (counted flushes: 1 the data file,
// 2 the index file).
TEST_F(RestructureTest, FailedFlushOfAnInPlaceEditFailsItAndLeavesTheOldDefinitions) {
    TTableDefinition inPlace = restructure_test::ThreeFields();
    inPlace.Fields[0].SetName("Title");
    inPlace.Description = "Renamed";
    for (std::uint64_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        // A fresh table for each k, so that the second flush is tested on files the first round
        // has not touched.
        std::filesystem::remove_all(tables_);
        std::filesystem::create_directories(tables_);
        CreateDiary();
        const auto before = Snapshot(tables_);
        platform::TFileFaults faults;
        faults.FailFlushAt = k;
        {
            platform::TFileFaultScope scope(faults);
            EXPECT_EQ(ErrorOf([&] { Restructure(inPlace); }), engine::kErrWrite);
        }
        EXPECT_EQ(Snapshot(tables_), before);
    }
    // Without a fault the edit goes through and is on disk.
    Restructure(inPlace);
    RealTable table(Table(), false);
    table->Open();
    EXPECT_EQ(table->FieldDef(engine::kStoredFieldDefs, 1).Name(), "Title");
}

TEST_F(RestructureTest, BackupsOfAnEarlierRestructureAreReplaced) {
    CreateDiary();
    Restructure(WithMood());
    const auto afterFirst = Snapshot(tables_);
    TTableDefinition again = WithMood();
    // The extra field forces a second rebuild, which finds the backups of the first already in the
    // folder.
    again.Fields.push_back(Field(5, "Lucid", FT::Boolean));
    Restructure(again);
    // The backup holds the four-field table of the first rebuild and no longer the original diary.
    EXPECT_EQ(Snapshot(tables_).at("Diary.DBK"), afterFirst.at("Diary.DAT"));
    EXPECT_EQ(Rows(Table()), kDiary);
}

TEST_F(RestructureTest, PrivateDirectoryOnAnotherFileSystem) {
    // Renames into the table's folder behave as across file systems: the new files are copied.
    CreateDiary();
    platform::TFileFaults faults;
    faults.CrossDevice = true;
    {
        platform::TFileFaultScope scope(faults);
        Restructure(WithMood());
    }
    EXPECT_TRUE(Names(private_).empty());
    EXPECT_EQ(Rows(Table()), kDiary);
    EXPECT_EQ(Names(tables_),
              (std::vector<std::string>{"Diary.DAT", "Diary.DBK", "Diary.IBK", "Diary.IDX"}));
}

// The restructured table must open with the same password and be refused without it.
TEST_F(RestructureTest, ScrambledTableKeepsItsScramblingAndPassword) {
    TTableDefinition d = restructure_test::ThreeFields();
    d.Encrypted = true;
    d.Password = "moon";
    // Given to the session before the table is built, because CreateDiary opens the table to fill
    // it.
    engine::GetEngineSession().AddPassword("moon");
    CreateDiary(d);
    TTableDefinition wider = d;
    wider.Fields.push_back(Field(4, "Mood", FT::SmallInt));
    Restructure(wider);
    EXPECT_EQ(Rows(Table()), kDiary);

    // Taken away only after Rows has read the table, so that the next open has no password to use.
    engine::GetEngineSession().RemovePassword("moon");
    RealTable table(Table(), false);
    EXPECT_EQ(ErrorOf([&] { table->Open(); }), engine::kErrPasswordRequired);
    // Nothing of the names is readable in the file.
    const auto bytes = Snapshot(tables_).at("Diary.DAT");
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("three"), std::end("three") - 1),
              bytes.end());
}

TEST_F(RestructureTest, VersionInfoOfAClosedTable) {
    CreateDiary();
    // Never opened: the version information is asked of the closed table, and asking must not
    // leave it open.
    RealTable table(Table(), false);
    EXPECT_EQ(table->GetVersionInfo(0), "1.08");
    EXPECT_EQ(table->GetVersionInfo(1), "1");
    EXPECT_EQ(table->GetVersionInfo(2), "0");
    // A part number beyond the last gives an empty string and not an error.
    EXPECT_EQ(table->GetVersionInfo(3), "");
    EXPECT_FALSE(table->IsOpen());
}

TEST_F(RestructureTest, RepairHooks) {
    RealTable table(Table());
    std::vector<std::string> lines;
    // Without a listener the message is dropped, so only the second one reaches the list.
    table->LogRepairMessage("nobody listens");
    table->OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
    table->LogRepairMessage("record 3 fixed");
    EXPECT_EQ(lines, std::vector<std::string>{"record 3 fixed"});
    table->SetWorkBuffer(4096);
    ASSERT_NE(table->WorkBuffer(), nullptr);
    EXPECT_EQ(table->WorkBufferSize(), 4096u);
    // A size of 0 gives the buffer up.
    table->SetWorkBuffer(0);
    EXPECT_EQ(table->WorkBuffer(), nullptr);
}

TEST_F(RestructureTest, AnotherProcessHoldingTheTableIsRefused) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_table_probe", {});
    ASSERT_EQ(probe.ReadLine(), "ready");
    probe.WriteLine("open shared " + tables_ + "/Diary");
    // Waiting for this answer makes sure the other process holds the table before the restructure
    // starts. Holding it shared is enough to have it refused.
    ASSERT_EQ(probe.ReadLine(), "ok");
    EXPECT_NE(ErrorOf([&] { Restructure(WithMood()); }), 0);
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_TRUE(Names(private_).empty());
    // Sent last, so that the table stays held through all the checks.
    probe.WriteLine("quit");
}

TEST_F(RestructureTest, KillDuringTheCopyLeavesTheOldTable) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/restructure_peer",
                                    {tables_ + "/Diary", private_});
    // The first progress line shows that the copying has begun, so the kill falls after it.
    ASSERT_EQ(peer.ReadLine(), "progress 1");
    ::kill(peer.Pid(), SIGKILL);
    // The process must be gone before its files are read. A killed process cannot clear up, so the
    // private folder is not checked here.
    peer.Wait();
    EXPECT_EQ(Snapshot(tables_), before);
    EXPECT_EQ(Rows(Table()), kDiary);
}

// A crash at any step of the swap leaves the old set, the new set with its backups, or a set
// missing a file under the table's name (which refuses to open while the backups hold the old
// files): never a data file of one generation beside an index file of the other.
TEST_F(RestructureTest, KillAtEachStepOfTheSwapNeverLeavesAMixedSet) {
    CreateDiary();
    const auto before = Snapshot(tables_);
    // True when the old bytes are found under the table's own name or under the backup name. The
    // counts come first because at() throws for a name that is not there.
    const auto holdsOld = [&](const std::map<std::string, std::vector<std::uint8_t>>& now,
                              const std::string& name, const std::string& backup) {
        const auto& old = before.at(name);
        return (now.count(name) && now.at(name) == old) || (now.count(backup) && now.at(backup) == old);
    };
    bool finished = false;
    // k is the rename just before which the helper is killed. The loop ends once k lies past the
    // last rename and the helper reports "done"; 20 is only a limit.
    for (int k = 1; k <= 20 && !finished; ++k) {
        SCOPED_TRACE("killed just before rename " + std::to_string(k));
        std::filesystem::remove_all(tables_);
        std::filesystem::remove_all(private_);
        std::filesystem::create_directories(tables_);
        std::filesystem::create_directories(private_);
        // Written back from the snapshot and not built again, so every round starts from the very
        // bytes it is compared with.
        for (const auto& [name, bytes] : before) {
            std::ofstream out(tables_ + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/restructure_peer",
                                        {tables_ + "/Diary", private_, std::to_string(k)});
        finished = peer.ReadLine(20000) == "done";
        const int end = peer.Wait(20000);
        // Wait gives 0 for a normal end and the negative signal number for a kill, so a helper
        // that fails in some other way is noticed.
        EXPECT_EQ(end, finished ? 0 : -SIGKILL);

        const auto now = Snapshot(tables_);
        if (now.count("Diary.DAT") && now.count("Diary.IDX")) {
            const bool oldData = now.at("Diary.DAT") == before.at("Diary.DAT");
            const bool oldIndex = now.at("Diary.IDX") == before.at("Diary.IDX");
            // Both files old or both new; one of each would be a mixed set.
            EXPECT_EQ(oldData, oldIndex);
            if (!oldData) {
                EXPECT_EQ(now.at("Diary.DBK"), before.at("Diary.DAT"));
                EXPECT_EQ(now.at("Diary.IBK"), before.at("Diary.IDX"));
            }
            // Holds for either generation, as the added field does not change what Rows reads.
            EXPECT_EQ(Rows(Table()), kDiary);
        } else {
            // With one file missing the open must fail, and both old files must still be found
            // under one name or the other.
            EXPECT_NE(ErrorOf([&] { Rows(Table()); }), 0);
            EXPECT_TRUE(holdsOld(now, "Diary.DAT", "Diary.DBK"));
            EXPECT_TRUE(holdsOld(now, "Diary.IDX", "Diary.IBK"));
        }
    }
    EXPECT_TRUE(finished) << "the swap took more than 20 renames";
}

TEST_F(RestructureTest, InMemoryTableIsRebuiltInMemory) {
    const std::string name = "/memory/Diary.DAT";
    {
        RealTable table(name);
        table->SetInMemory(true);
        TTableDefinition d = restructure_test::ThreeFields();
        table->CreateTable(d);
        table->Open();
        Append(*table.File, "one", 1);
        Append(*table.File, "two", 2);
        table->Close();
    }
    // A second object with the same name finds the table the first one left, so the contents
    // outlive the object that created them.
    RealTable table(name);
    table->SetInMemory(true);
    table->RestructureTable(WithMood());
    EXPECT_EQ(table->GetVersionInfo(0), "1.08");
    table->Open();
    EXPECT_EQ(table->GetFieldCount(), 4);
    // Both records are live, so none is left out and slot 2 still holds "two".
    EXPECT_EQ(table->GetSlotCount(), 2u);
    engine::TRecord* record = table->GetRecord(2);
    std::int32_t count = 0;
    table->GetField(engine::kStoredFieldDefs, 2, record->GetBuffer(), &count);
    EXPECT_EQ(count, 2);
    table->ReleaseRecord(record);
    table->Close();
    EXPECT_TRUE(Names(private_).empty());
    // Neither folder may receive a file, not even for a moment's work left behind.
    EXPECT_TRUE(Names(tables_).empty());
}

}  // namespace
