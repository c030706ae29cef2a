// The record cache of data files: read-ahead, recycling, writing back in runs, failures of
// writes, the free-record chain and record IDs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "platform/core/files/WinFile.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/GoldenDataFile.h"

namespace datafile_test {
namespace {

using golden::Bytes;

// A table of one 32-bit integer field holding each record's number.
class RecordCacheTest : public DataFileTest {
protected:
    void WriteTable(std::uint32_t records, bool withNameField = false, std::uint8_t nameSize = 5,
                    const std::string& password = {}) {
        golden::Table table;
        table.Encrypted = !password.empty();
        table.Password = password;
        table.Fields = {{"Number", 6}};
        if (withNameField) table.Fields.push_back({"Name", 1, 0, nameSize});
        for (std::uint32_t n = 1; n <= records; ++n) {
            Bytes r = table.NewRecord(static_cast<std::int32_t>(n));
            table.SetValue(r, 0, golden::Le32(n));
            table.Records.push_back(std::move(r));
        }
        table.NextRecord = records + 1;
        table.LastID = static_cast<std::int32_t>(records);
        WriteWholeFile(Path("t.DAT"), table.Write());
    }
    engine::TDataFile& Open(bool exclusive = true) {
        table_ = MakeTable(Path("t"), exclusive);
        table_.File->Open();
        return *table_.File;
    }
    std::int32_t NumberOf(engine::TRecord* record) {
        std::int32_t n = 0;
        table_.File->GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &n);
        return n;
    }
    // Sets record n's number field to value and leaves it unpinned and modified.
    void Change(std::uint32_t n, std::int32_t value) {
        engine::TRecord* record = table_.File->GetRecord(n);
        table_.File->PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &value);
        record->SetModified(true);
        table_.File->ReleaseRecord(record);
    }
    std::uintmax_t FileSize() { return std::filesystem::file_size(Path("t.DAT")); }
    // With a cache of capacity entries: record 1 pinned (answered), record 2 changed to 222,
    // records 3 to 8 read one after another.
    engine::TRecord* PinOneChangeTwoReadOn(std::size_t capacity) {
        engine::TDataFile& file = *table_.File;
        file.SetCacheCapacityLimit(capacity);
        engine::TRecord* one = file.GetRecord(1);
        Change(2, 222);
        for (std::uint32_t n = 3; n <= 8; ++n) file.ReleaseRecord(file.GetRecord(n));
        return one;
    }

    TableUnderTest table_;
};

TEST_F(RecordCacheTest, PhysicalScanReadsAheadAboutThirtyTwoKilobytesAtATime) {
    WriteTable(100000, true);
    engine::TDataFile& file = Open();
    ASSERT_EQ(file.GetStoredRecordSize(), 21u);
    const std::uint32_t readAhead = file.ReadAheadCount();
    EXPECT_EQ(readAhead, 1560u);
    for (std::uint32_t n = 1; n <= 100000; ++n) {
        engine::TRecord* record = file.GetRecord(n, true);
        ASSERT_EQ(NumberOf(record), static_cast<std::int32_t>(n));
        file.ReleaseRecord(record);
    }
    EXPECT_EQ(file.IoCounters().RecordReads, (100000 + readAhead - 1) / readAhead);
}

// A visit of every record hands over each record as the cache holds it, a change not written
// yet included, else as the file does (unscrambled where the table is encrypted), in the order
// of the file, and takes none of them into the cache.
TEST_F(RecordCacheTest, AVisitOfEveryRecordSeesTheCachesChangesAndLeavesTheCacheAsItWas) {
    for (const std::string password : {"", "Nightfall"}) {
        SCOPED_TRACE(password);
        WriteTable(5000, false, 5, password);
        if (!password.empty()) engine::GetEngineSession().AddPassword(password);
        engine::TDataFile& file = Open();
        Change(2, 222);
        file.ReleaseRecord(file.GetRecord(4000));
        const std::size_t cached = file.CachedRecordCount();
        std::vector<std::int32_t> seen;
        file.VisitRecords([&](std::uint32_t recordNo, const std::uint8_t* buffer) {
            std::int32_t n = 0;
            file.GetField(engine::kWorkingFieldDefs, 1, buffer, &n);
            seen.push_back(recordNo == seen.size() + 1 ? n : -1);
        });
        ASSERT_EQ(seen.size(), 5000u);
        for (std::uint32_t n = 1; n <= 5000; ++n) ASSERT_EQ(seen[n - 1], n == 2 ? 222 : static_cast<std::int32_t>(n)) << n;
        EXPECT_EQ(file.CachedRecordCount(), cached);
        table_.File->Close();
    }
}

TEST(RecordIndex, FindsWhatWasPutAndForgetsWhatWasRemoved) {
    // Numbers with a common stride (a power of two included) crowd a table that takes them
    // modulo its size; removals from the middle of a probe run must leave the rest findable.
    for (const std::uint32_t stride : {1u, 3u, 64u, 4096u, 65536u, 1u << 20}) {
        engine::TRecordIndex index;
        std::map<std::uint32_t, engine::TRecord*> model;
        std::mt19937 random(stride);
        auto fake = [](std::uint32_t n) { return reinterpret_cast<engine::TRecord*>(static_cast<std::uintptr_t>(n) * 16 + 16); };
        for (int step = 0; step < 6000; ++step) {
            const std::uint32_t n = 1 + stride * (random() % 1500);
            if (random() % 3 == 0) {
                index.Remove(n, fake(n));
                model.erase(n);
            } else {
                index.Put(n, fake(n));
                model[n] = fake(n);
            }
        }
        EXPECT_EQ(index.Count(), model.size()) << stride;
        for (std::uint32_t k = 0; k < 1500; ++k) {
            const std::uint32_t n = 1 + stride * k;
            const auto found = model.find(n);
            EXPECT_EQ(index.Find(n), found == model.end() ? nullptr : found->second) << stride << " " << n;
        }
        // A removal that names another record leaves the entry; number 0 is never held.
        const std::uint32_t some = model.begin()->first;
        index.Remove(some, fake(some + 1));
        EXPECT_EQ(index.Find(some), fake(some));
        EXPECT_EQ(index.Find(0), nullptr);
        index.Clear();
        EXPECT_EQ(index.Find(some), nullptr);
        EXPECT_EQ(index.Count(), 0u);
    }
}

TEST(RecordIndex, NumbersOnBothSidesOfTheArrayLimit) {
    // Numbers below 1,048,576 are held in an array by number, higher ones in the spread table: a
    // number on either side is found, replaced and removed on its own, and never answers for its
    // neighbour.
    auto fake = [](std::uint32_t n, std::uintptr_t tag) {
        return reinterpret_cast<engine::TRecord*>((std::uintptr_t{n} << 4) + tag);
    };
    const std::uint32_t numbers[] = {1, 1048575, 1048576, 1048577, 4000000000u};
    engine::TRecordIndex index;
    for (const std::uint32_t n : numbers) index.Put(n, fake(n, 16));
    EXPECT_EQ(index.Count(), 5u);
    for (const std::uint32_t n : numbers) {
        EXPECT_EQ(index.Find(n), fake(n, 16)) << n;
        index.Put(n, fake(n, 32));
        EXPECT_EQ(index.Find(n), fake(n, 32)) << n;
    }
    EXPECT_EQ(index.Count(), 5u);
    EXPECT_EQ(index.Find(1048574), nullptr);
    EXPECT_EQ(index.Find(1048578), nullptr);
    EXPECT_EQ(index.Find(2), nullptr);
    for (const std::uint32_t n : {1048575u, 1048576u}) {
        index.Remove(n, fake(n, 32));
        EXPECT_EQ(index.Find(n), nullptr) << n;
    }
    EXPECT_EQ(index.Count(), 3u);
    EXPECT_EQ(index.Find(1048577), fake(1048577, 32));
    EXPECT_EQ(index.Find(1), fake(1, 32));
    index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.Find(1), nullptr);
    EXPECT_EQ(index.Find(4000000000u), nullptr);
}

TEST_F(RecordCacheTest, NormalCapacityIsEightMegabytesOfRecordsAndAtMost131072) {
    // Record sizes on both sides of the 64-byte boundary where 8 MB hold exactly 131,072 records.
    const struct {
        std::uint8_t NameSize;
        std::size_t RecordSize;
        std::size_t Capacity;
    } cases[] = {{5, 21, 131072},  {47, 63, 131072},   {48, 64, 131072},
                 {49, 65, 129055}, {240, 256, 32768}, {250, 266, 31536}};
    for (const auto& c : cases) {
        golden::Table table;
        table.Fields = {{"Number", 6}, {"Name", 1, 0, c.NameSize}};
        table.Records.push_back(table.NewRecord(1));
        table.NextRecord = 2;
        table.LastID = 1;
        WriteWholeFile(Path("t.DAT"), table.Write());
        engine::TDataFile& file = Open();
        ASSERT_EQ(file.GetRecordSize(), c.RecordSize) << int{c.NameSize};
        EXPECT_EQ(file.Capacity(), c.Capacity) << int{c.NameSize};
        file.Close();
    }
}

TEST_F(RecordCacheTest, ReadAheadRespectsTheEndAndLeavesTheNearestMostRecent) {
    WriteTable(10);
    engine::TDataFile& file = Open();
    file.SetCacheCapacityLimit(4);
    // Backward from 6 with room for four: 3..6 read in one go, 6 the most recent and 3 the
    // least.
    engine::TRecord* record = file.GetRecord(6, true, false, -1);
    EXPECT_EQ(NumberOf(record), 6);
    file.ReleaseRecord(record);
    EXPECT_EQ(file.IoCounters().RecordReads, 1u);
    EXPECT_EQ(file.CachedRecordCount(), 4u);
    // Forward from 9: only 9 and 10 exist; they take the entries of 3 and 4.
    file.ReleaseRecord(file.GetRecord(9, true));
    EXPECT_EQ(file.IoCounters().RecordReads, 2u);
    for (std::uint32_t n : {10u, 5u, 6u}) file.ReleaseRecord(file.GetRecord(n));
    EXPECT_EQ(file.IoCounters().RecordReads, 2u);
    file.ReleaseRecord(file.GetRecord(4));
    EXPECT_EQ(file.IoCounters().RecordReads, 3u);
}

// A record asked for on its own (a key search's) comes with the records of its page: 4 KB of
// records, here sixteen of 256 bytes, pages numbered from record 1 on. Those the cache lacks join
// its cold end while it has room, the first to be given up; a full cache reads the record alone.
TEST_F(RecordCacheTest, ARecordAskedForOnItsOwnBringsItsPageWhileTheCacheHasRoom) {
    WriteTable(40, true, 240);
    engine::TDataFile& file = Open();
    ASSERT_EQ(file.GetStoredRecordSize(), 256u);
    file.SetCacheCapacityLimit(24);
    auto& cache = file.Cache();
    // Two records read alone, at the front.
    for (std::uint32_t n : {30u, 31u}) file.ReleaseRecord(file.GetRecord(n));
    engine::TRecord* record = file.GetRecordAround(5);
    EXPECT_EQ(NumberOf(record), 5);
    file.ReleaseRecord(record);
    EXPECT_EQ(file.IoCounters().RecordReads, 3u);
    EXPECT_EQ(file.CachedRecordCount(), 18u);
    for (std::uint32_t n = 1; n <= 40; ++n) EXPECT_EQ(cache.Find(n) != nullptr, n <= 16 || n == 30 || n == 31) << n;
    for (std::uint32_t n : {1u, 16u}) {
        record = file.GetRecord(n);
        EXPECT_EQ(NumberOf(record), static_cast<std::int32_t>(n));
        file.ReleaseRecord(record);
    }
    EXPECT_EQ(file.IoCounters().RecordReads, 3u);
    // The page of 17 to 32 with room for six more: 20, then 17, 18, 19, 21 and 22 (30 and 31
    // are held already).
    file.ReleaseRecord(file.GetRecordAround(20));
    EXPECT_EQ(file.IoCounters().RecordReads, 4u);
    EXPECT_EQ(file.CachedRecordCount(), 24u);
    for (std::uint32_t n = 17; n <= 32; ++n) EXPECT_EQ(cache.Find(n) != nullptr, n <= 22 || n == 30 || n == 31) << n;
    // Full: 35 is read alone and takes the entry of the last neighbour put at the cold end (22);
    // the records read alone, and the neighbours asked for since, stay.
    file.ReleaseRecord(file.GetRecordAround(35));
    EXPECT_EQ(file.IoCounters().RecordReads, 5u);
    EXPECT_EQ(file.CachedRecordCount(), 24u);
    EXPECT_TRUE(cache.Find(35) != nullptr);
    EXPECT_TRUE(cache.Find(22) == nullptr);
    EXPECT_FALSE(cache.Find(36) != nullptr);
    for (std::uint32_t n : {1u, 16u, 30u, 31u, 21u}) EXPECT_TRUE(cache.Find(n) != nullptr) << n;
}

// The last page of a table ends with its last record: 33 to 40 of forty, read with one read.
TEST_F(RecordCacheTest, ThePageOfARecordAskedForOnItsOwnEndsWithTheTable) {
    WriteTable(40, true, 240);
    engine::TDataFile& file = Open();
    file.ReleaseRecord(file.GetRecordAround(40));
    EXPECT_EQ(file.IoCounters().RecordReads, 1u);
    EXPECT_EQ(file.CachedRecordCount(), 8u);
    for (std::uint32_t n = 33; n <= 40; ++n) {
        engine::TRecord* record = file.GetRecord(n);
        EXPECT_EQ(NumberOf(record), static_cast<std::int32_t>(n));
        file.ReleaseRecord(record);
    }
    EXPECT_EQ(file.IoCounters().RecordReads, 1u);
}

// A record used again goes to the front of the recency list when it lies in the back half, and
// keeps its place in the front half: room for eight, 1 to 8 read one by one (8 the most recent).
TEST_F(RecordCacheTest, ARecordUsedAgainInTheBackHalfGoesToTheFrontAndInTheFrontHalfStays) {
    WriteTable(20);
    engine::TDataFile& file = Open();
    file.SetCacheCapacityLimit(8);
    for (std::uint32_t n = 1; n <= 8; ++n) file.ReleaseRecord(file.GetRecord(n));
    file.ReleaseRecord(file.GetRecord(1));  // the least recent: now the most recent
    file.ReleaseRecord(file.GetRecord(6));  // third from the front: stays
    // Four new records take the entries of 2 to 5; a fifth that of 6; 1, 7 and 8 stay.
    for (std::uint32_t n = 9; n <= 13; ++n) file.ReleaseRecord(file.GetRecord(n));
    EXPECT_EQ(file.IoCounters().RecordReads, 13u);
    auto& cache = file.Cache();
    for (std::uint32_t n = 1; n <= 13; ++n) EXPECT_EQ(cache.Find(n) != nullptr, n == 1 || n >= 7) << n;
}

TEST_F(RecordCacheTest, IndexOrderReadsTheRunTheIndexFileReports) {
    WriteTable(50);
    engine::TDataFile& file = Open();
    table_.Index->Run = 5;
    file.ReleaseRecord(file.GetRecord(20, true, true, 1));
    for (std::uint32_t n = 20; n < 25; ++n) file.ReleaseRecord(file.GetRecord(n));
    EXPECT_EQ(file.IoCounters().RecordReads, 1u);
    file.ReleaseRecord(file.GetRecord(25));
    EXPECT_EQ(file.IoCounters().RecordReads, 2u);
    // Backward (the cursor's -1) the run ends at the record asked for: 36 to 40.
    file.ReleaseRecord(file.GetRecord(40, true, true, -1));
    for (std::uint32_t n = 36; n <= 40; ++n) file.ReleaseRecord(file.GetRecord(n));
    EXPECT_EQ(file.IoCounters().RecordReads, 3u);
    EXPECT_EQ(table_.Index->RunDirections,
              (std::vector<engine::TWalkDirection>{engine::TWalkDirection::Forward, engine::TWalkDirection::Backward}));
}

TEST_F(RecordCacheTest, ReadAheadRefreshesOnlyCleanUnpinnedEntries) {
    WriteTable(10);
    engine::TDataFile& file = Open();
    engine::TRecord* pinned = file.GetRecord(4);
    std::int32_t mine = 400;
    file.PutField(engine::kWorkingFieldDefs, 1, pinned->GetBuffer(), &mine);
    Change(5, 500);
    file.ReleaseRecord(file.GetRecord(3, true));  // reads 3..10 over the cached 4 and 5
    EXPECT_EQ(NumberOf(pinned), 400);
    engine::TRecord* five = file.GetRecord(5);
    EXPECT_EQ(NumberOf(five), 500);
    EXPECT_TRUE(five->Modified());
    file.ReleaseRecord(five);
    file.ReleaseRecord(pinned);
}

TEST_F(RecordCacheTest, PinnedAndModifiedRecordsAreNeverRecycled) {
    WriteTable(20);
    engine::TDataFile& file = Open();
    engine::TRecord* one = PinOneChangeTwoReadOn(3);
    // 1 stayed pinned in place; 2 stayed until a full cache had to write it.
    EXPECT_EQ(one->RecordNo(), 1u);
    EXPECT_EQ(NumberOf(one), 1);
    file.ReleaseRecord(one);
    file.FlushAll(false);
    EXPECT_EQ(file.CachedRecordCount(), 3u);
    file.Close();
    TableUnderTest again = MakeTable(Path("t"));
    again.File->Open();
    engine::TRecord* two = again.File->GetRecord(2);
    std::int32_t n = 0;
    again.File->GetField(engine::kStoredFieldDefs, 1, two->GetBuffer(), &n);
    EXPECT_EQ(n, 222);
    again.File->ReleaseRecord(two);
}

TEST_F(RecordCacheTest, RecordsReadAheadOfAWalkLeaveFirstAndNeverPushOutPinnedOrChangedOnes) {
    WriteTable(40);
    engine::TDataFile& file = Open();
    engine::TRecord* one = PinOneChangeTwoReadOn(8);
    auto cached = [&file](std::vector<std::uint32_t> numbers) {
        std::vector<std::uint32_t> found;
        for (std::uint32_t n = 1; n <= 40; ++n)
            if (file.Cache().Find(n) != nullptr) found.push_back(n);
        EXPECT_EQ(found, numbers);
    };
    file.ResetIoCounters();
    // 20 at the front, 21-23 read with it at the back: they push out 3-6, never each other.
    file.ReleaseRecord(file.GetRecordAhead(20, 4));
    cached({1, 2, 7, 8, 20, 21, 22, 23});
    // 21 is asked for; the next read pushes out the two the walk passed over, and 7 and 8.
    file.ReleaseRecord(file.GetRecord(21));
    file.ReleaseRecord(file.GetRecordAhead(30, 4));
    cached({1, 2, 20, 21, 30, 31, 32, 33});
    EXPECT_EQ(file.IoCounters().RecordReads, 2u);
    EXPECT_EQ(NumberOf(file.Cache().Find(2)), 222);
    EXPECT_EQ(NumberOf(file.Cache().Find(32)), 32);
    file.ReleaseRecord(one);
}

TEST_F(RecordCacheTest, FullCacheOfPinnedRecordsAndTooManyPinsAreRefused) {
    WriteTable(10);
    engine::TDataFile& file = Open();
    file.SetCacheCapacityLimit(4);
    std::vector<engine::TRecord*> pinned;
    for (std::uint32_t n = 1; n <= 4; ++n) pinned.push_back(file.GetRecord(n));
    EXPECT_EQ(EngineErrorOf([&] { file.GetRecord(5); }), engine::kErrRecordBuffersCorrupt);
    for (engine::TRecord* record : pinned) file.ReleaseRecord(record);

    engine::TRecord* record = file.GetRecord(1);  // one pin
    for (int i = 1; i < engine::TRecord::kMaxPins; ++i) record->Pin();
    EXPECT_EQ(record->PinCount(), 64);
    EXPECT_EQ(EngineErrorOf([&] { record->Pin(); }), engine::kErrRecordBuffersCorrupt);
    EXPECT_EQ(record->PinCount(), 64);
}

TEST_F(RecordCacheTest, ConsecutiveRecordsAreWrittenInOneWrite) {
    WriteTable(12);
    engine::TDataFile& file = Open();
    for (std::uint32_t n : {9u, 1u, 2u, 3u, 6u, 5u}) Change(n, static_cast<std::int32_t>(n) * 10);
    engine::TRecord* pinned = file.GetRecord(11);
    pinned->SetModified(true);
    EXPECT_TRUE(file.FlushRecords());
    EXPECT_EQ(file.IoCounters().RecordWrites, 3u);  // 1-3, 5-6, 9; pinned 11 waits
    EXPECT_TRUE(pinned->Modified());
    EXPECT_FALSE(file.FlushRecords());
    file.ReleaseRecord(pinned);
    EXPECT_TRUE(file.FlushRecords());
    EXPECT_EQ(file.IoCounters().RecordWrites, 4u);
}

TEST_F(RecordCacheTest, FailedWriteKeepsRecordsModifiedForALaterFlush) {
    WriteTable(5);
    engine::TDataFile& file = Open();
    Change(2, 20);
    Change(4, 40);
    {
        platform::TFileFaults faults;
        faults.DiskFull = true;
        platform::TFileFaultScope scope(faults);
        EXPECT_EQ(EngineErrorOf([&] { file.FlushAll(false); }), engine::kErrWrite);
    }
    engine::TRecord* two = file.GetRecord(2);
    EXPECT_TRUE(two->Modified());
    file.ReleaseRecord(two);
    file.FlushAll(false);
    file.Close();
    const Bytes bytes = ReadWholeFile(Path("t.DAT"));
    const std::size_t records = 127 + 768;
    EXPECT_EQ(bytes[records + 14 * 1 + 10], 20);
    EXPECT_EQ(bytes[records + 14 * 3 + 10], 40);
}

TEST_F(RecordCacheTest, CloseOfAnExclusiveFileReportsAFailedWrite) {
    WriteTable(3);
    engine::TDataFile& file = Open();
    Change(1, 11);
    platform::TFileFaults faults;
    faults.DiskFull = true;
    platform::TFileFaultScope scope(faults);
    EXPECT_EQ(EngineErrorOf([&] { file.Close(); }), engine::kErrWrite);
    EXPECT_FALSE(file.IsOpen());

    // Freeing an open table cannot report the failure: it closes without throwing.
    TableUnderTest other = MakeTable(Path("t"));
    other.File->Open();
    engine::TRecord* record = other.File->GetRecord(2);
    record->SetModified(true);
    other.File->ReleaseRecord(record);
    EXPECT_NO_THROW(other.File.reset());
}

TEST_F(RecordCacheTest, RecordsAtOrPastTheNextNumberAreRefusedWithoutGrowingTheFile) {
    WriteTable(3);
    engine::TDataFile& file = Open();
    const auto size = FileSize();
    for (std::uint32_t n : {4u, 5u, 1000u})
        EXPECT_EQ(EngineErrorOf([&] { file.GetRecord(n); }), engine::kErrRecordBuffersCorrupt) << n;
    file.FlushAll(true);
    file.Close();
    EXPECT_EQ(FileSize(), size);
    EXPECT_EQ(file.GetSlotCount(), 3u);
}

TEST_F(RecordCacheTest, FileEndingBeforeTheRecordIsRefused) {
    WriteTable(3);
    Bytes bytes = ReadWholeFile(Path("t.DAT"));
    bytes.erase(bytes.end() - 5, bytes.end());  // record 3 cut short
    WriteWholeFile(Path("t.DAT"), bytes);
    engine::TDataFile& file = Open();
    file.ReleaseRecord(file.GetRecord(2, true));  // 2 is whole; read-ahead stops short of 3
    EXPECT_EQ(EngineErrorOf([&] { file.GetRecord(3); }), engine::kErrRecordBuffersCorrupt);
}

TEST_F(RecordCacheTest, FreedSlotsAreReusedOnlyWithAPrimaryIndexAndIDsNeverAre) {
    for (bool primary : {true, false}) {
        WriteTable(8);
        engine::TDataFile& file = Open();
        table_.Index->PrimaryIndex = primary;
        for (std::uint32_t n : {3u, 7u}) {
            engine::TRecord* record = file.GetRecord(n);
            file.FreeRecord(record);
            file.ReleaseRecord(record);
        }
        std::vector<std::uint32_t> slots;
        std::vector<std::int32_t> ids;
        for (int i = 0; i < 3; ++i) {
            engine::TRecord* record = file.AllocRecord();
            record->Clear(true);
            slots.push_back(record->RecordNo());
            ids.push_back(record->GetRecordID());
            file.ReleaseRecord(record);
        }
        if (primary) {
            EXPECT_EQ(slots, (std::vector<std::uint32_t>{7, 3, 9}));
        } else {
            EXPECT_EQ(slots, (std::vector<std::uint32_t>{9, 10, 11}));
        }
        EXPECT_EQ(ids, (std::vector<std::int32_t>{9, 10, 11}));
        file.Close();
    }
}

TEST_F(RecordCacheTest, FreeChainLeadingToALiveRecordIsRefused) {
    WriteTable(4);
    Bytes bytes = ReadWholeFile(Path("t.DAT"));
    golden::Put32(bytes, 9, 2);  // head names record 2, which is live
    WriteWholeFile(Path("t.DAT"), bytes);
    engine::TDataFile& file = Open();
    table_.Index->PrimaryIndex = true;
    EXPECT_EQ(EngineErrorOf([&] { file.AllocRecord(); }), engine::kErrRecordBuffersCorrupt);
}

TEST_F(RecordCacheTest, RecycledEntriesAnswerOnlyToTheirNewNumbers) {
    WriteTable(12);
    engine::TDataFile& file = Open();
    file.SetCacheCapacityLimit(3);
    // Every request after the third recycles an entry; numbers come back after their entry
    // went to another number, and some are changed while others are pinned.
    const std::vector<std::uint32_t> walk = {1, 2, 3, 4, 1, 5, 2, 6, 6, 3, 7, 1, 12, 4, 11, 1};
    std::vector<std::int32_t> expected(13);
    for (std::uint32_t n = 1; n <= 12; ++n) expected[n] = static_cast<std::int32_t>(n);
    engine::TRecord* held = nullptr;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const std::uint32_t n = walk[i];
        engine::TRecord* record = file.GetRecord(n);
        ASSERT_EQ(record->RecordNo(), n) << "step " << i;
        EXPECT_EQ(NumberOf(record), expected[n]) << "step " << i << ", record " << n;
        file.ReleaseRecord(record);
        if (i % 5 == 2) {
            expected[n] += 100;
            Change(n, expected[n]);
        }
        if (i % 4 == 1) {
            file.ReleaseRecord(held);
            held = file.GetRecord(n);
        }
        EXPECT_LE(file.CachedRecordCount(), 3u) << "step " << i;
    }
    file.ReleaseRecord(held);
    file.FlushAll(false);
    file.Close();
    engine::TDataFile& again = Open();
    for (std::uint32_t n = 1; n <= 12; ++n) {
        engine::TRecord* record = again.GetRecord(n);
        EXPECT_EQ(NumberOf(record), expected[n]) << n;
        again.ReleaseRecord(record);
    }
}

// A transaction grows the cache past its capacity and the trim after it drops entries; the
// entries made afterwards take the memory of those dropped, and each answers with its own
// record.
TEST_F(RecordCacheTest, EntriesMadeAfterATrimAnswerWithTheirOwnRecords) {
    WriteTable(40);
    engine::TDataFile& file = Open();
    file.SetCacheCapacityLimit(4);
    file.StartTransaction();
    std::vector<std::uint8_t> buffer(file.GetRecordSize());
    file.InitRecord(buffer.data());
    std::int32_t value = 41;
    file.PutField(engine::kWorkingFieldDefs, 1, buffer.data(), &value);
    file.InsertRecord(buffer.data());
    ASSERT_TRUE(file.TransactionLocksHeld());
    for (std::uint32_t n = 1; n <= 40; ++n) {
        engine::TRecord* record = file.GetRecord(n);
        EXPECT_EQ(NumberOf(record), static_cast<std::int32_t>(n)) << n;
        file.ReleaseRecord(record);
    }
    EXPECT_GT(file.CachedRecordCount(), 4u);
    file.Commit();
    file.FlushAll(true);
    EXPECT_LE(file.CachedRecordCount(), 4u);
    // Room for more again: the new entries come from the memory the trim gave back.
    file.SetCacheCapacityLimit(16);
    for (std::uint32_t n = 41; n >= 1; --n) {
        engine::TRecord* record = file.GetRecord(n);
        ASSERT_EQ(record->RecordNo(), n);
        EXPECT_EQ(NumberOf(record), static_cast<std::int32_t>(n)) << n;
        file.ReleaseRecord(record);
    }
    EXPECT_EQ(file.CachedRecordCount(), 16u);
}

TEST_F(RecordCacheTest, RecordsAnotherHandleAppendedAreReadAfterItsChange) {
    WriteTable(3);
    engine::TDataFile& reader = Open(false);
    // Read-ahead up to the end as the file stands now.
    reader.ReleaseRecord(reader.GetRecord(1, true));
    TableUnderTest writer = MakeTable(Path("t"), false);
    writer.File->Open();
    for (std::int32_t value : {40, 50, 60}) {
        engine::TRecord* record = writer.File->AllocRecord();
        writer.File->PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &value);
        writer.File->ReleaseRecord(record);
    }
    writer.File->FlushAll(false);

    reader.CheckHeader();
    ASSERT_EQ(reader.GetSlotCount(), 6u);
    // A read-ahead from the old end reaches the records the file gained.
    engine::TRecord* four = reader.GetRecord(4, true);
    EXPECT_EQ(NumberOf(four), 40);
    reader.ReleaseRecord(four);
    engine::TRecord* six = reader.GetRecord(6);
    EXPECT_EQ(NumberOf(six), 60);
    reader.ReleaseRecord(six);
}

TEST_F(RecordCacheTest, ChangeCounterFromAnotherHandleMakesTheCacheReadAgain) {
    WriteTable(3);
    engine::TDataFile& reader = Open(false);
    reader.ReleaseRecord(reader.GetRecord(1));
    TableUnderTest writer = MakeTable(Path("t"), false);
    writer.File->Open();
    engine::TRecord* record = writer.File->GetRecord(1);
    std::int32_t value = 99;
    writer.File->PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &value);
    record->SetModified(true);
    writer.File->ReleaseRecord(record);
    writer.File->ReleaseRecord(writer.File->AllocRecord());
    writer.File->FlushAll(false);

    reader.CheckHeader();
    EXPECT_EQ(reader.GetSlotCount(), 4u);
    engine::TRecord* again = reader.GetRecord(1);
    EXPECT_EQ(NumberOf(again), 99);
    reader.ReleaseRecord(again);
}

}  // namespace
}  // namespace datafile_test

namespace datafile_test {
namespace {

class RecordCacheDiscardTest : public RecordCacheTest {};

TEST_F(RecordCacheDiscardTest, DiscardAllForgetsWhatWasNotWritten) {
    WriteTable(4);
    engine::TDataFile& file = Open();
    engine::TRecord* held = file.GetRecord(2);
    std::int32_t value = 222;
    file.PutField(engine::kWorkingFieldDefs, 1, held->GetBuffer(), &value);
    held->SetModified(true);
    Change(3, 333);
    file.ReleaseRecord(file.AllocRecord());
    EXPECT_EQ(file.GetSlotCount(), 5u);

    file.DiscardAll(true);
    EXPECT_EQ(file.GetSlotCount(), 4u);
    EXPECT_EQ(held->RecordNo(), 2u);  // a holder keeps its object, read again from the file
    EXPECT_EQ(NumberOf(held), 2);
    EXPECT_FALSE(held->Modified());
    file.ReleaseRecord(held);
    engine::TRecord* three = file.GetRecord(3);
    EXPECT_EQ(NumberOf(three), 3);
    file.ReleaseRecord(three);
    EXPECT_EQ(EngineErrorOf([&] { file.GetRecord(5); }), engine::kErrRecordBuffersCorrupt);
    EXPECT_EQ(table_.Index->Calls.back(), "discard");
}

}  // namespace
}  // namespace datafile_test
