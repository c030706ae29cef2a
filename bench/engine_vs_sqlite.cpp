// links: engine platform_db platform_core SQLite::SQLite3
// The engine beside SQLite on one workload: the same table (integer key, name, date, amount,
// memo) with the same three indexes (primary key, name, date) in both stores, SQLite in WAL mode
// with synchronous NORMAL. For each measurement it prints the engine's time, SQLite's time, their
// ratio and the engine's file traffic. Nothing about speed is asserted.
//
//   bench_engine_vs_sqlite [--records N] [--folder F]   the measurements (100,000 records)
//   bench_engine_vs_sqlite --check N                    both stores answer every lookup, range
//                                                       and memo read alike (exit 1 when not)
//
// Fairness: the engine's changes on a shared table, each written through before the next, stand
// against SQLite's autocommit; "in one transaction" is one SQLite transaction against the engine's
// table opened exclusively, whose changes are written once at the end (the data file's own
// transactions take their place once they exist). Both work through their ordinary record-level
// interfaces: the engine through its data file (records, index cursor, blob values), as the table
// component is not yet able to navigate on its own.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/BlobFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/FileSession.h"
#include "engine/files/IndexFileConnector.h"
#include "engine/files/KeyEncoding.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- the workload's values ----

struct TRow {
    std::int32_t Id = 0;
    std::string Name;
    std::int32_t Day = 0;
    double Amount = 0;
    bool operator==(const TRow&) const = default;
};

TRow RowOf(std::int32_t i) {
    TRow r;
    r.Id = i * 2;  // odd keys are missing, so lookups also miss
    r.Name = "Name" + std::to_string((static_cast<std::uint32_t>(i) * 7919u) % 10007u);
    r.Day = 730000 + (i * 31) % 3650;
    r.Amount = i * 0.25;
    return r;
}

std::string MemoOf(std::int32_t id, std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t k = 0; k < length; ++k) text[k] = static_cast<char>('a' + (k * 13 + static_cast<std::size_t>(id)) % 26);
    return text;
}

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "engine_vs_sqlite: %s\n", what.c_str());
    std::exit(2);
}

// ---- the engine's side ----

constexpr std::uint16_t kId = 1, kName = 2, kDay = 3, kAmount = 4, kNotes = 5;
constexpr int kByName = 1, kByDay = 2;

class TEngineStore {
public:
    explicit TEngineStore(std::string path) : path_(std::move(path)) {}

    void Create() {
        engine::TTableDefinition d;
        auto field = [](std::uint16_t no, const char* name, std::uint8_t type, std::uint8_t size = 0, std::uint8_t sub = 0) {
            engine::TFieldDef f;
            f.SetFieldNo(no);
            f.SetName(name);
            f.SetFieldType(type);
            f.SetSize(size);
            f.SetSubType(sub);
            return f;
        };
        namespace FT = engine::FieldType;
        d.Fields = {field(kId, "ID", FT::Integer), field(kName, "Name", FT::String, 30), field(kDay, "Day", FT::Date),
                    field(kAmount, "Amount", FT::Float), field(kNotes, "Notes", FT::Blob, 0, engine::FieldSubType::Memo)};
        d.Indexes.resize(3);
        d.Indexes[0].FieldNumbers[0] = kId;
        d.Indexes[kByName].Name = "ByName";
        d.Indexes[kByName].FieldNumbers[0] = kName;
        d.Indexes[kByDay].Name = "ByDay";
        d.Indexes[kByDay].FieldNumbers[0] = kDay;
        d.LastIndexNumber = 2;
        engine::TDataFile maker;
        maker.SetFileName(path_);
        maker.SetExclusive(true);
        maker.CreateTable(d);
    }
    void Open(bool exclusive) {
        file_ = std::make_unique<engine::TDataFile>();
        file_->SetFileName(path_);
        file_->SetExclusive(exclusive);
        file_->Open();
        index_ = &dynamic_cast<engine::TIndexFileConnector*>(file_->IndexFile())->File();
        blob_ = dynamic_cast<engine::TBlobFile*>(file_->BlobFile());
        buffer_.assign(file_->GetRecordSize(), 0);
    }
    void Close() {
        if (file_) file_->Close();
        file_.reset();
    }
    bool IsOpen() const { return file_ != nullptr; }
    engine::TDataFile& File() { return *file_; }

    void Insert(const TRow& row, const std::string* memo) {
        file_->InitRecord(buffer_.data());
        Put(row);
        if (memo) AttachMemo(0, *memo);
        file_->InsertRecord(buffer_.data());
        blob_->FreeAllBlobs();
        file_->SetCurrentRecord(nullptr);
    }

    // The row with key id, or false.
    bool Lookup(std::int32_t id, TRow& row) {
        engine::TReadBracket read(*file_);
        const std::uint32_t recordNo = Find(id);
        if (recordNo == 0) return false;
        engine::TRecord* record = file_->GetRecord(recordNo);
        row = Get(record->GetBuffer());
        file_->ReleaseRecord(record);
        return true;
    }

    // The keys of the rows whose day lies in [from, to], in (day, insertion) order.
    std::vector<std::int32_t> DayRange(std::int32_t from, std::int32_t to) {
        engine::TReadBracket read(*file_);
        index_->SetCurrentIndex(kByDay);
        std::uint8_t low[engine::kMaxKeySize] = {}, high[engine::kMaxKeySize] = {};
        DayKey(from, low, false);
        DayKey(to, high, true);
        index_->SetRangeStartKey(low);
        index_->SetRangeEndKey(high);
        index_->ActivateRange();
        index_->ComputeRangePositions();
        std::vector<std::int32_t> ids;
        std::uint8_t value[engine::kMaxFieldValueSize];
        for (index_->First(); !index_->AtEOF(); index_->MoveBy(1)) {
            engine::TRecord* record = file_->GetRecord(index_->GetRecordNumber(), true, true);
            std::int32_t id = 0;
            file_->GetField(engine::kStoredFieldDefs, kId, record->GetBuffer(), value);
            std::memcpy(&id, value, 4);
            ids.push_back(id);
            file_->ReleaseRecord(record);
        }
        index_->ClearRange();
        return ids;
    }

    // Gives the row with key id a new name and day (two indexed fields).
    void Update(std::int32_t id, const std::string& name, std::int32_t day) {
        Change(id, [&](std::uint8_t* buffer) {
            PutName(buffer, name);
            file_->PutField(engine::kStoredFieldDefs, kDay, buffer, &day);
        });
    }
    void WriteMemo(std::int32_t id, const std::string& memo) {
        Change(id, [&](std::uint8_t* buffer) {
            std::uint32_t first = 0;
            if (file_->GetField(engine::kStoredFieldDefs, kNotes, buffer, &first)) first = 0;
            AttachMemo(first, memo, buffer);
        });
    }
    std::string ReadMemo(std::int32_t id) {
        engine::TReadBracket read(*file_);
        const std::uint32_t recordNo = Find(id);
        if (recordNo == 0) Die("memo of a missing record");
        engine::TRecord* record = file_->GetRecord(recordNo);
        std::uint32_t first = 0;
        const bool null = file_->GetField(engine::kStoredFieldDefs, kNotes, record->GetBuffer(), &first);
        file_->ReleaseRecord(record);
        if (null || first == 0) return {};
        blob_->LockBlobRead();
        std::int32_t handle = 0;
        std::string text;
        if (blob_->OpenBlob(first, kNotes, handle) == 0) {
            std::uint32_t size = 0, count = 0;
            blob_->GetBlobSize(handle, size);
            text.resize(size);
            blob_->ReadBlob(handle, 0, size, count, text.data());
            blob_->CloseBlob(handle);
        }
        blob_->UnlockBlobRead();
        return text;
    }

    // File traffic since the last call, as one text.
    std::string Traffic() {
        const auto& c = file_->IoCounters();
        char text[200];
        std::snprintf(text, sizeof text, "rec r/w %llu/%llu, hdr w %llu, idx pages r %llu runs w %llu, blb runs w %llu",
                      static_cast<unsigned long long>(c.RecordReads - last_.RecordReads),
                      static_cast<unsigned long long>(c.RecordWrites - last_.RecordWrites),
                      static_cast<unsigned long long>(c.HeaderWrites - last_.HeaderWrites),
                      static_cast<unsigned long long>(index_->PageReads() - lastPageReads_),
                      static_cast<unsigned long long>(index_->RunWrites() - lastIndexRuns_),
                      static_cast<unsigned long long>((blob_->IsOpen() ? blob_->RunWrites() : 0) - lastBlobRuns_));
        MarkTraffic();
        return text;
    }
    void MarkTraffic() {
        last_ = file_->IoCounters();
        lastPageReads_ = index_->PageReads();
        lastIndexRuns_ = index_->RunWrites();
        lastBlobRuns_ = blob_->IsOpen() ? blob_->RunWrites() : 0;
    }

private:
    void PutName(std::uint8_t* buffer, const std::string& name) {
        char text[engine::kMaxFieldValueSize] = {};
        std::strncpy(text, name.c_str(), 30);
        file_->PutField(engine::kStoredFieldDefs, kName, buffer, text);
    }
    void Put(const TRow& row) {
        file_->PutField(engine::kStoredFieldDefs, kId, buffer_.data(), &row.Id);
        PutName(buffer_.data(), row.Name);
        file_->PutField(engine::kStoredFieldDefs, kDay, buffer_.data(), &row.Day);
        file_->PutField(engine::kStoredFieldDefs, kAmount, buffer_.data(), &row.Amount);
    }
    TRow Get(const std::uint8_t* record) const {
        std::uint8_t value[engine::kMaxFieldValueSize];
        TRow row;
        file_->GetField(engine::kStoredFieldDefs, kId, record, value);
        std::memcpy(&row.Id, value, 4);
        file_->GetField(engine::kStoredFieldDefs, kName, record, value);
        row.Name = reinterpret_cast<const char*>(value);
        file_->GetField(engine::kStoredFieldDefs, kDay, record, value);
        std::memcpy(&row.Day, value, 4);
        file_->GetField(engine::kStoredFieldDefs, kAmount, record, value);
        std::memcpy(&row.Amount, value, 8);
        return row;
    }
    // The open value's handle goes into the record, negated, until the change stores it.
    void AttachMemo(std::uint32_t first, const std::string& memo, std::uint8_t* buffer = nullptr) {
        std::int32_t handle = 0;
        if (blob_->OpenBlob(first, kNotes, handle) != 0) Die("cannot open a memo");
        blob_->SetBlobSize(handle, 0);
        blob_->WriteBlob(handle, 0, static_cast<std::uint32_t>(memo.size()), memo.data());
        const std::int32_t negated = -handle;
        file_->PutField(engine::kWorkingFieldDefs, kNotes, buffer ? buffer : buffer_.data(), &negated, true);
    }
    // The record number of the row with key id under the primary index (0 when none).
    std::uint32_t Find(std::int32_t id) {
        index_->SetCurrentIndex(0);
        std::uint8_t key[engine::kMaxKeySize] = {};
        key[0] = 1;
        const auto bytes = engine::EncodeIntegerKey(id);
        std::memcpy(key + 1, bytes.data(), 4);
        return index_->FindKey(key, false, false) ? index_->GetRecordNumber() : 0;
    }
    // A ByDay key of day with the lowest or highest record ID.
    static void DayKey(std::int32_t day, std::uint8_t* key, bool highest) {
        key[0] = 1;
        const auto bytes = engine::EncodeIntegerKey(day);
        std::memcpy(key + 1, bytes.data(), 4);
        if (highest) engine::FillHigh(key, 5, 9);
        else engine::FillLow(key, 5, 9);
    }
    void Change(std::int32_t id, const std::function<void(std::uint8_t*)>& edit) {
        std::uint32_t recordNo = 0;
        {
            engine::TReadBracket read(*file_);
            recordNo = Find(id);
            if (recordNo == 0) Die("change of a missing record");
            file_->SetCurrentRecord(file_->GetRecord(recordNo));
            std::memcpy(buffer_.data(), file_->CurrentRecord()->GetBuffer(), buffer_.size());
        }
        file_->LockRecord(recordNo);
        edit(buffer_.data());
        file_->ModifyRecord(buffer_.data(), true);
        blob_->FreeAllBlobs();
        file_->SetCurrentRecord(nullptr);
    }

    std::string path_;
    std::unique_ptr<engine::TDataFile> file_;
    engine::TIndexFile* index_ = nullptr;
    engine::TBlobFile* blob_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    engine::TDataFile::TIoCounters last_;
    std::uint64_t lastPageReads_ = 0, lastIndexRuns_ = 0, lastBlobRuns_ = 0;
};

// ---- SQLite's side ----

class TSqliteStore {
public:
    explicit TSqliteStore(std::string path) : path_(std::move(path)) {}
    ~TSqliteStore() { Close(); }

    void Create() {
        Open();
        Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, day INTEGER, amount REAL, notes TEXT)");
        Exec("CREATE INDEX t_name ON t(name)");
        Exec("CREATE INDEX t_day ON t(day)");
        Close();
    }
    void Open() {
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) Die("cannot open " + path_);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
    }
    void Close() {
        for (auto* s : {insert_, lookup_, range_, update_, writeMemo_, readMemo_})
            if (s) sqlite3_finalize(s);
        insert_ = lookup_ = range_ = update_ = writeMemo_ = readMemo_ = nullptr;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            Die(std::string(sql) + ": " + text);
        }
    }
    void Insert(const TRow& row, const std::string* memo) {
        sqlite3_stmt* s = Prepared(insert_, "INSERT INTO t(id, name, day, amount, notes) VALUES(?, ?, ?, ?, ?)");
        sqlite3_bind_int(s, 1, row.Id);
        sqlite3_bind_text(s, 2, row.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, row.Day);
        sqlite3_bind_double(s, 4, row.Amount);
        if (memo) sqlite3_bind_text(s, 5, memo->data(), static_cast<int>(memo->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(s, 5);
        Done(s);
    }
    bool Lookup(std::int32_t id, TRow& row) {
        sqlite3_stmt* s = Prepared(lookup_, "SELECT id, name, day, amount FROM t WHERE id = ?");
        sqlite3_bind_int(s, 1, id);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        if (found) {
            row.Id = sqlite3_column_int(s, 0);
            row.Name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            row.Day = sqlite3_column_int(s, 2);
            row.Amount = sqlite3_column_double(s, 3);
        }
        sqlite3_reset(s);
        return found;
    }
    std::vector<std::int32_t> DayRange(std::int32_t from, std::int32_t to) {
        sqlite3_stmt* s = Prepared(range_, "SELECT id FROM t WHERE day BETWEEN ? AND ? ORDER BY day, rowid");
        sqlite3_bind_int(s, 1, from);
        sqlite3_bind_int(s, 2, to);
        std::vector<std::int32_t> ids;
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int(s, 0));
        sqlite3_reset(s);
        return ids;
    }
    void Update(std::int32_t id, const std::string& name, std::int32_t day) {
        sqlite3_stmt* s = Prepared(update_, "UPDATE t SET name = ?, day = ? WHERE id = ?");
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, day);
        sqlite3_bind_int(s, 3, id);
        Done(s);
    }
    void WriteMemo(std::int32_t id, const std::string& memo) {
        sqlite3_stmt* s = Prepared(writeMemo_, "UPDATE t SET notes = ? WHERE id = ?");
        sqlite3_bind_text(s, 1, memo.data(), static_cast<int>(memo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, id);
        Done(s);
    }
    std::string ReadMemo(std::int32_t id) {
        sqlite3_stmt* s = Prepared(readMemo_, "SELECT notes FROM t WHERE id = ?");
        sqlite3_bind_int(s, 1, id);
        std::string text;
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
            text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        sqlite3_reset(s);
        return text;
    }

private:
    sqlite3_stmt* Prepared(sqlite3_stmt*& s, const char* sql) {
        if (!s && sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Die(std::string("prepare: ") + sql);
        sqlite3_clear_bindings(s);
        return s;
    }
    void Done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) Die(sqlite3_errmsg(db_));
        sqlite3_reset(s);
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr, *lookup_ = nullptr, *range_ = nullptr, *update_ = nullptr,
                 *writeMemo_ = nullptr, *readMemo_ = nullptr;
};

// ---- the workload ----

struct TWorkload {
    std::int32_t Records = 100000;
    std::vector<std::int32_t> Lookups;                          // keys, some missing
    std::vector<std::pair<std::int32_t, std::int32_t>> Ranges;  // day spans
    std::vector<std::int32_t> Updates;                          // keys of existing rows
    std::vector<std::int32_t> SmallMemos, LargeMemos;

    explicit TWorkload(std::int32_t records) : Records(records) {
        std::mt19937 random(20261214);
        for (std::int32_t i = 0; i < std::max(records / 10, 1); ++i)
            Lookups.push_back(static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(2 * records + 2)));
        for (int i = 0; i < 200; ++i) {
            const std::int32_t from = 730000 + static_cast<std::int32_t>(random() % 3650);
            Ranges.push_back({from, from + static_cast<std::int32_t>(random() % 20)});
        }
        for (std::int32_t i = 0; i < std::max(records / 10, 1); ++i)
            Updates.push_back(2 * (1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(records))));
        for (std::int32_t i = 0; i < std::max(records / 20, 1); ++i)
            SmallMemos.push_back(2 * (1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(records))));
        for (std::int32_t i = 0; i < std::min(records, 200); ++i)
            LargeMemos.push_back(2 * (1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(records))));
        std::sort(SmallMemos.begin(), SmallMemos.end());
        SmallMemos.erase(std::unique(SmallMemos.begin(), SmallMemos.end()), SmallMemos.end());
        std::sort(LargeMemos.begin(), LargeMemos.end());
        LargeMemos.erase(std::unique(LargeMemos.begin(), LargeMemos.end()), LargeMemos.end());
    }
};

constexpr std::size_t kSmallMemo = 100;
constexpr std::size_t kLargeMemo = 64 * 1024;

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* what, double engineTime, double sqliteTime, const std::string& traffic) {
    std::printf("%-34s %10.3f s %10.3f s %8.2f   %s\n", what, engineTime, sqliteTime,
                sqliteTime > 0 ? engineTime / sqliteTime : 0.0, traffic.c_str());
    std::fflush(stdout);
}

int RunMeasurements(const std::string& folder, std::int32_t records) {
    const TWorkload w(records);
    std::printf("engine beside SQLite (WAL, synchronous NORMAL), %d records; ratio = engine / SQLite\n", records);
    std::printf("%-34s %12s %12s %8s   %s\n", "measurement", "engine", "SQLite", "ratio", "engine file traffic");

    // Bulk insert, one record at a time.
    TEngineStore engineA(folder + "/PerRecord");
    TSqliteStore sqliteA(folder + "/per-record.sqlite");
    engineA.Create();
    sqliteA.Create();
    engineA.Open(false);
    engineA.MarkTraffic();
    sqliteA.Open();
    const double e1 = Seconds([&] { for (std::int32_t i = 1; i <= records; ++i) engineA.Insert(RowOf(i), nullptr); });
    const double s1 = Seconds([&] { for (std::int32_t i = 1; i <= records; ++i) sqliteA.Insert(RowOf(i), nullptr); });
    Report("insert, one record at a time", e1, s1, engineA.Traffic());

    // Bulk insert in one transaction.
    {
        TEngineStore engineB(folder + "/OneTransaction");
        TSqliteStore sqliteB(folder + "/one-transaction.sqlite");
        engineB.Create();
        sqliteB.Create();
        sqliteB.Open();
        std::string traffic;
        const double e2 = Seconds([&] {
            engineB.Open(true);
            engineB.MarkTraffic();
            for (std::int32_t i = 1; i <= records; ++i) engineB.Insert(RowOf(i), nullptr);
            engineB.File().FlushAll(false);
            traffic = engineB.Traffic();
            engineB.Close();
        });
        const double s2 = Seconds([&] {
            sqliteB.Exec("BEGIN");
            for (std::int32_t i = 1; i <= records; ++i) sqliteB.Insert(RowOf(i), nullptr);
            sqliteB.Exec("COMMIT");
        });
        Report("insert, one transaction (exclusive)", e2, s2, traffic);
    }

    // Point lookups.
    TRow row;
    engineA.MarkTraffic();
    const double e3 = Seconds([&] { for (std::int32_t id : w.Lookups) engineA.Lookup(id, row); });
    const double s3 = Seconds([&] { for (std::int32_t id : w.Lookups) sqliteA.Lookup(id, row); });
    Report("point lookups by key", e3, s3, engineA.Traffic());

    // Range scans over the date index.
    std::size_t rows = 0;
    const double e4 = Seconds([&] { for (auto [from, to] : w.Ranges) rows += engineA.DayRange(from, to).size(); });
    const double s4 = Seconds([&] { for (auto [from, to] : w.Ranges) rows += sqliteA.DayRange(from, to).size(); });
    Report("range scans by date", e4, s4, engineA.Traffic());

    // Updates of two indexed fields, each on its own.
    const double e5 = Seconds([&] { for (std::int32_t id : w.Updates) engineA.Update(id, "Renamed" + std::to_string(id % 977), 731000 + id % 900); });
    const double s5 = Seconds([&] { for (std::int32_t id : w.Updates) sqliteA.Update(id, "Renamed" + std::to_string(id % 977), 731000 + id % 900); });
    Report("updates of indexed fields", e5, s5, engineA.Traffic());

    // Memos: write and read, small and large.
    const double e6 = Seconds([&] { for (std::int32_t id : w.SmallMemos) engineA.WriteMemo(id, MemoOf(id, kSmallMemo)); });
    const double s6 = Seconds([&] { for (std::int32_t id : w.SmallMemos) sqliteA.WriteMemo(id, MemoOf(id, kSmallMemo)); });
    Report("memo write, 100 bytes", e6, s6, engineA.Traffic());
    std::size_t bytes = 0;
    const double e7 = Seconds([&] { for (std::int32_t id : w.SmallMemos) bytes += engineA.ReadMemo(id).size(); });
    const double s7 = Seconds([&] { for (std::int32_t id : w.SmallMemos) bytes += sqliteA.ReadMemo(id).size(); });
    Report("memo read, 100 bytes", e7, s7, engineA.Traffic());
    const double e8 = Seconds([&] { for (std::int32_t id : w.LargeMemos) engineA.WriteMemo(id, MemoOf(id, kLargeMemo)); });
    const double s8 = Seconds([&] { for (std::int32_t id : w.LargeMemos) sqliteA.WriteMemo(id, MemoOf(id, kLargeMemo)); });
    Report("memo write, 64 KB", e8, s8, engineA.Traffic());
    const double e9 = Seconds([&] { for (std::int32_t id : w.LargeMemos) bytes += engineA.ReadMemo(id).size(); });
    const double s9 = Seconds([&] { for (std::int32_t id : w.LargeMemos) bytes += sqliteA.ReadMemo(id).size(); });
    Report("memo read, 64 KB", e9, s9, engineA.Traffic());

    // Opening the table (and closing it again).
    engineA.Close();
    sqliteA.Close();
    const int opens = 50;
    const double e10 = Seconds([&] { for (int i = 0; i < opens; ++i) { engineA.Open(false); engineA.Close(); } });
    const double s10 = Seconds([&] {
        for (int i = 0; i < opens; ++i) {
            sqliteA.Open();
            sqliteA.Lookup(2, row);  // SQLite reads its schema only on the first statement
            sqliteA.Close();
        }
    });
    Report("open and close the table, 50 times", e10, s10, "");
    std::printf("(%zu rows ranged, %zu memo bytes read)\n", rows, bytes);
    return 0;
}

// Both stores built alike, then every lookup, range and memo read compared.
int RunCheck(const std::string& folder, std::int32_t records) {
    const TWorkload w(records);
    TEngineStore engine(folder + "/Check");
    TSqliteStore sqlite(folder + "/check.sqlite");
    engine.Create();
    sqlite.Create();
    engine.Open(false);
    sqlite.Open();
    for (std::int32_t i = 1; i <= records; ++i) {
        const std::string memo = MemoOf(2 * i, i % 5 == 0 ? 3000 : 40);
        const std::string* withMemo = i % 3 == 0 ? &memo : nullptr;
        engine.Insert(RowOf(i), withMemo);
        sqlite.Insert(RowOf(i), withMemo);
    }
    int differences = 0;
    auto compare = [&](const char* phase) {
        for (std::int32_t id = -1; id <= 2 * records + 2; ++id) {
            TRow a, b;
            const bool inEngine = engine.Lookup(id, a);
            const bool inSqlite = sqlite.Lookup(id, b);
            if (inEngine != inSqlite || (inEngine && !(a == b))) {
                if (differences++ < 10) std::printf("%s: lookup of %d differs\n", phase, id);
            }
        }
        for (auto [from, to] : w.Ranges) {
            const auto inEngine = engine.DayRange(from, to);
            const auto inSqlite = sqlite.DayRange(from, to);
            if (inEngine != inSqlite && differences++ < 10) {
                std::printf("%s: range %d..%d differs:", phase, from, to);
                for (auto id : inEngine) std::printf(" %d", id);
                std::printf(" / SQLite:");
                for (auto id : inSqlite) std::printf(" %d", id);
                std::printf("\n");
            }
        }
        if (engine.DayRange(0, 0x7FFFFFFF) != sqlite.DayRange(0, 0x7FFFFFFF))
            if (differences++ < 10) std::printf("%s: the whole date index differs\n", phase);
        for (std::int32_t i = 1; i <= records; ++i)
            if (engine.ReadMemo(2 * i) != sqlite.ReadMemo(2 * i))
                if (differences++ < 10) std::printf("%s: memo of %d differs\n", phase, 2 * i);
    };
    compare("after inserts");
    for (std::int32_t id : w.Updates) {
        engine.Update(id, "Renamed" + std::to_string(id % 977), 731000 + id % 900);
        sqlite.Update(id, "Renamed" + std::to_string(id % 977), 731000 + id % 900);
    }
    for (std::int32_t id : w.SmallMemos) {
        engine.WriteMemo(id, MemoOf(id + 1, kSmallMemo));
        sqlite.WriteMemo(id, MemoOf(id + 1, kSmallMemo));
    }
    for (std::int32_t id : w.LargeMemos) {
        engine.WriteMemo(id, MemoOf(id + 3, kLargeMemo / 8));
        sqlite.WriteMemo(id, MemoOf(id + 3, kLargeMemo / 8));
    }
    compare("after updates");
    engine.Close();
    sqlite.Close();
    engine.Open(true);
    sqlite.Open();
    compare("after reopening");
    engine.Close();
    std::printf("%s: %d records, %d differences\n", differences == 0 ? "agree" : "DIFFER", records, differences);
    return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t records = 100000;
    bool check = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--records" || arg == "--check") && i + 1 < argc) {
            records = std::max(1, std::atoi(argv[++i]));
            check = check || arg == "--check";
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_engine_vs_sqlite [--records N | --check N] [--folder F]\n");
            return 2;
        }
    }
    bool ownFolder = false;
    if (folder.empty()) {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/dravona-vs-sqlite-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Die("no scratch folder");
        folder = pattern;
        ownFolder = true;
    }
    engine::StartEngineSession();
    int rc = 0;
    try {
        rc = check ? RunCheck(folder, records) : RunMeasurements(folder, records);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_vs_sqlite: %s\n", e.what());
        rc = 2;
    }
    engine::EndEngineSession();
    if (ownFolder) std::filesystem::remove_all(folder);
    return rc;
}
