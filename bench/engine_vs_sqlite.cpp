// links: engine platform_db platform_core SQLite::SQLite3
// The engine beside SQLite on one workload: the same table (integer key, name, date, amount,
// memo) with the same three indexes (primary key, name, date) in both stores, SQLite in WAL mode.
// For each measurement it prints the engine's time, SQLite's time, their ratio, the ratio of the
// process CPU times, the system calls per operation of each store (counted by the kernel's
// system-call tracepoint; "-" where the kernel does not let the process count them), which store
// was timed first, whether the row meets its goal (the engine at most as slow as SQLite) and the
// engine's file traffic, with the bytes its rollback journal took per operation (SQLite pays the
// like in its write-ahead log). The last line says whether every row met its goal. Nothing about
// speed is asserted: the goals are printed, not enforced.
//
//   bench_engine_vs_sqlite [--records N] [--folder F] [--sqlite-first]
//                                      the measurements (100,000 records); the first row starts
//                                      with the engine (SQLite with --sqlite-first), and each row
//                                      after it with the other store
//   bench_engine_vs_sqlite --check N   both stores answer every lookup, range and memo read
//                                      alike (exit 1 when not)
//   bench_engine_vs_sqlite --transaction-insert
//                                      only the row "insert, one transaction"
//   bench_engine_vs_sqlite --small-memo-writes [--rounds N]
//                                      only the row "memo write, 100 bytes", N times over
//   bench_engine_vs_sqlite --memo-reads [--rounds N]
//                                      only the memo-read rows, each store opened anew N times
//                                      (for a profiler); with --small-memo-reads,
//                                      --medium-memo-reads or --large-memo-reads only the
//                                      100-byte, the 4 KB or the 64 KB rows
//   bench_engine_vs_sqlite --help      this text; nothing is run
//
// Everything is written in a new folder under TMPDIR (the system's temporary folder when TMPDIR
// is not set), removed at the end, or under the folder --folder gives, which is kept.
//
// Fairness: both stores work through their ordinary interfaces, the engine through the table
// component (TStrataTable on a shared table: Append/Post, FindKey, SetRange, Edit/Post, memos
// through the blob stream), SQLite through prepared statements. The engine's posts, each written
// through before the next, stand against SQLite's autocommit; "in one transaction" is one
// transaction of the table's database (StartTransaction ... Commit) against one SQLite
// transaction (BEGIN ... COMMIT). Neither store is always timed first: a row of many operations
// is timed in slices, the two stores taking turns slice by slice and the one going first
// alternating, so that both meet the machine's changing load alike and neither always finds it
// (processor caches, the disk's queue of writes) as the other left it; a row of one piece of work
// (a transaction) swaps the order from row to row. Each store still does each row's operations
// once, in their order.
//
// Memo reads are timed twice. "first read after opening": both stores are closed and opened
// again, so each starts with its own caches empty (the engine's records, index pages, blocks and
// file mappings; SQLite's page cache, the write-ahead log checkpointed into the database at the
// close), while the system's file cache holds both stores' files whole (each file is read
// through once beforehand, outside the timing, so neither waits for the disk); one lookup of a
// key without a memo on each side, outside the timing, reads the schema and the root pages.
// Each memo is then read for the first time since the open. "second pass": the same memos again
// in the same order, as each store's own caches left them.
//
// Both stores keep the same promise through a power loss. Outside a transaction the engine forces
// nothing to the disk (a power loss may cost the last changes) and SQLite runs with synchronous
// NORMAL, which forces nothing at a commit either. The engine's commit is forced to the disk
// before it returns (journal, files, emptied journal), so a committed transaction survives a
// power loss; SQLite promises that only with synchronous FULL, which its transactions here run
// with (NORMAL would let a committed transaction vanish with the power).

#include <linux/perf_event.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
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

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataBlobStream.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataTable.h"
#include "engine/files/BlobFile.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/files/Streams.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/base/Variant.h"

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

// The table component on a shared table in its own folder (its database). The table stands on
// the primary index for lookups and changes and moves to ByName or ByDay for a range.
class TEngineStore {
public:
    TEngineStore(std::string folder, std::string name) : folder_(std::move(folder)), tableName_(std::move(name)) {}

    // Makes the table's files through the table component's CreateTable.
    void Create() {
        std::filesystem::create_directories(folder_);
        engine::TStrataTable maker;
        maker.SetDatabaseName(folder_);
        maker.SetTableName(tableName_);
        maker.FieldDefs().Add("ID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("Name", platform::ftString, 30);
        maker.FieldDefs().Add("Day", platform::ftDate);
        maker.FieldDefs().Add("Amount", platform::ftFloat);
        maker.FieldDefs().Add("Notes", platform::ftMemo);
        maker.IndexDefs().Add("", "ID", platform::ixPrimary);
        maker.IndexDefs().Add("ByName", "Name", 0);
        maker.IndexDefs().Add("ByDay", "Day", 0);
        maker.CreateTable();
    }
    void Open(bool exclusive = false) {
        table_ = std::make_unique<engine::TStrataTable>();
        table_->SetDatabaseName(folder_);
        table_->SetTableName(tableName_);
        table_->SetExclusive(exclusive);
        table_->Open();
        index_.clear();
        ranged_ = false;
        idField_ = table_->FieldByName("ID");
        nameField_ = table_->FieldByName("Name");
        dayField_ = table_->FieldByName("Day");
        amountField_ = table_->FieldByName("Amount");
        notesField_ = table_->FieldByName("Notes");
        MarkTraffic();
    }
    void Close() {
        if (table_) table_->Close();
        table_.reset();
    }

    // One transaction of the table's database.
    void StartTransaction() { table_->Database()->StartTransaction(); }
    void Commit() { table_->Database()->Commit(); }

    void Insert(const TRow& row, const std::string* memo) {
        UseIndex("");
        table_->Append();
        idField_->SetAsInteger(row.Id);
        nameField_->SetAsString(row.Name);
        dayField_->SetAsDateTime(row.Day - platform::DateDelta);
        amountField_->SetAsFloat(row.Amount);
        if (memo) WriteStream(*memo);
        table_->Post();
    }

    // The row with key id, or false.
    bool Lookup(std::int32_t id, TRow& row) {
        UseIndex("");
        if (!table_->FindKey({platform::Variant(id)})) return false;
        row = Current();
        return true;
    }

    // The rows whose day lies in [from, to], in (day, insertion) order.
    std::vector<TRow> DayRange(std::int32_t from, std::int32_t to) {
        UseIndex("ByDay");
        table_->SetRange({platform::Variant::DateTime(from - platform::DateDelta)},
                         {platform::Variant::DateTime(to - platform::DateDelta)});
        ranged_ = true;
        table_->First();  // the same range as before leaves the cursor where it was
        return Walk();
    }
    // The rows whose name lies in [from, to], in (name, insertion) order.
    std::vector<TRow> NameRange(const std::string& from, const std::string& to) {
        UseIndex("ByName");
        table_->SetRange({platform::Variant(from)}, {platform::Variant(to)});
        ranged_ = true;
        table_->First();
        return Walk();
    }
    // All rows in the order of index (no range).
    std::vector<TRow> WholeIndex(const std::string& index) {
        UseIndex(index);
        if (ranged_) table_->CancelRange();
        ranged_ = false;
        table_->First();
        return Walk();
    }

    // Gives the row with key id a new name and day (two indexed fields).
    void Update(std::int32_t id, const std::string& name, std::int32_t day) {
        EditRow(id);
        nameField_->SetAsString(name);
        dayField_->SetAsDateTime(day - platform::DateDelta);
        table_->Post();
    }
    void WriteMemo(std::int32_t id, const std::string& memo) {
        EditRow(id);
        WriteStream(memo);
        table_->Post();
    }
    std::string ReadMemo(std::int32_t id) {
        UseIndex("");
        if (!table_->FindKey({platform::Variant(id)})) Die("memo of a missing record");
        auto stream = table_->CreateBlobStream(notesField_, platform::bmRead);
        std::string text(static_cast<std::size_t>(stream->Size()), '\0');
        if (stream->Read(text.data(), static_cast<std::int64_t>(text.size())) != static_cast<std::int64_t>(text.size()))
            Die("short memo read");
        return text;
    }

    // File traffic since the last call, as one text.
    std::string Traffic() {
        const auto& c = File().IoCounters();
        char text[200];
        std::snprintf(text, sizeof text, "rec r/w %llu/%llu, hdr w %llu, idx pages r %llu runs w %llu, blb runs w %llu",
                      static_cast<unsigned long long>(c.RecordReads - last_.RecordReads),
                      static_cast<unsigned long long>(c.RecordWrites - last_.RecordWrites),
                      static_cast<unsigned long long>(c.HeaderWrites - last_.HeaderWrites),
                      static_cast<unsigned long long>(Index().PageReads() - lastPageReads_),
                      static_cast<unsigned long long>(Index().RunWrites() - lastIndexRuns_),
                      static_cast<unsigned long long>(BlobRuns() - lastBlobRuns_));
        MarkTraffic();
        return text;
    }
    void MarkTraffic() {
        last_ = File().IoCounters();
        lastPageReads_ = Index().PageReads();
        lastIndexRuns_ = Index().RunWrites();
        lastBlobRuns_ = BlobRuns();
    }

private:
    // The table's data file and its partners, read only for their counters.
    engine::TDataFile& File() const { return *table_->Handle(); }
    engine::TIndexFile& Index() const { return dynamic_cast<engine::TIndexFileConnector&>(*File().IndexFile()).File(); }
    std::uint64_t BlobRuns() const {
        auto* blob = dynamic_cast<engine::TBlobFile*>(File().BlobFile());
        return blob && blob->IsOpen() ? blob->RunWrites() : 0;
    }

    // Moves the table to index ("" the primary index), without a range.
    void UseIndex(const std::string& index) {
        if (index == index_) return;
        if (ranged_) table_->CancelRange();
        ranged_ = false;
        table_->SetIndexName(index);
        index_ = index;
    }
    TRow Current() const {
        TRow row;
        row.Id = idField_->AsInteger();
        row.Name = nameField_->AsString();
        row.Day = static_cast<std::int32_t>(dayField_->AsDateTime()) + platform::DateDelta;
        row.Amount = amountField_->AsFloat();
        return row;
    }
    // The rows from the current record to the end.
    std::vector<TRow> Walk() {
        std::vector<TRow> rows;
        for (; !table_->Eof(); table_->Next()) rows.push_back(Current());
        return rows;
    }
    void EditRow(std::int32_t id) {
        UseIndex("");
        if (!table_->FindKey({platform::Variant(id)})) Die("change of a missing record");
        table_->Edit();
    }
    // Replaces the memo of the record being edited or inserted.
    void WriteStream(const std::string& memo) {
        auto stream = table_->CreateBlobStream(notesField_, platform::bmWrite);
        if (stream->Write(memo.data(), static_cast<std::int64_t>(memo.size())) != static_cast<std::int64_t>(memo.size()))
            Die("short memo write");
    }

    std::string folder_, tableName_;
    std::unique_ptr<engine::TStrataTable> table_;
    std::string index_;  // the index the table stands on ("" primary)
    bool ranged_ = false;
    platform::TField *idField_ = nullptr, *nameField_ = nullptr, *dayField_ = nullptr, *amountField_ = nullptr, *notesField_ = nullptr;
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
        for (auto* s : {insert_, lookup_, range_, nameRange_, update_, writeMemo_, readMemo_})
            if (s) sqlite3_finalize(s);
        insert_ = lookup_ = range_ = nameRange_ = update_ = writeMemo_ = readMemo_ = nullptr;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    // One transaction, forced to the disk at its commit like the engine's.
    void Begin() {
        Exec("PRAGMA synchronous=FULL");
        Exec("BEGIN");
    }
    void Commit() {
        Exec("COMMIT");
        Exec("PRAGMA synchronous=NORMAL");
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
        if (found) row = RowAt(s);
        sqlite3_reset(s);
        return found;
    }
    // Whole rows, as the engine's walk reads whole records (the indexes alone would cover the key).
    std::vector<TRow> DayRange(std::int32_t from, std::int32_t to) {
        sqlite3_stmt* s = Prepared(range_, "SELECT id, name, day, amount FROM t WHERE day BETWEEN ? AND ? ORDER BY day, rowid");
        sqlite3_bind_int(s, 1, from);
        sqlite3_bind_int(s, 2, to);
        return Rows(s);
    }
    std::vector<TRow> NameRange(const std::string& from, const std::string& to) {
        sqlite3_stmt* s = Prepared(nameRange_, "SELECT id, name, day, amount FROM t WHERE name BETWEEN ? AND ? ORDER BY name, rowid");
        sqlite3_bind_text(s, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, to.c_str(), -1, SQLITE_TRANSIENT);
        return Rows(s);
    }
    // All rows in the order of the engine's index of that name.
    std::vector<TRow> WholeIndex(const std::string& index) {
        const char* sql = index == "ByDay"    ? "SELECT id, name, day, amount FROM t ORDER BY day, rowid"
                          : index == "ByName" ? "SELECT id, name, day, amount FROM t ORDER BY name, rowid"
                                              : "SELECT id, name, day, amount FROM t ORDER BY id";
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Die(std::string("prepare: ") + sql);
        std::vector<TRow> rows = Rows(s);
        sqlite3_finalize(s);
        return rows;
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
    static TRow RowAt(sqlite3_stmt* s) {
        TRow row;
        row.Id = sqlite3_column_int(s, 0);
        row.Name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        row.Day = sqlite3_column_int(s, 2);
        row.Amount = sqlite3_column_double(s, 3);
        return row;
    }
    // The rows the statement gives, reset afterwards.
    static std::vector<TRow> Rows(sqlite3_stmt* s) {
        std::vector<TRow> rows;
        while (sqlite3_step(s) == SQLITE_ROW) rows.push_back(RowAt(s));
        sqlite3_reset(s);
        return rows;
    }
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
    sqlite3_stmt *insert_ = nullptr, *lookup_ = nullptr, *range_ = nullptr, *nameRange_ = nullptr, *update_ = nullptr,
                 *writeMemo_ = nullptr, *readMemo_ = nullptr;
};

// ---- the workload ----

// Every row does enough work to take a good part of a second on both stores, so that a scheduler
// hiccup does not decide its ratio: more distinct keys rather than the same keys again, so the
// caches play the part they play for someone browsing a journal. Where a row repeats work (the
// 1,000 hot keys, the opens), both stores repeat it alike. The row's label says how much it does.
struct TWorkload {
    std::int32_t Records = 100000;
    std::vector<std::int32_t> Lookups;                                  // keys, some missing
    std::vector<std::int32_t> HotLookups;                               // 1,000 keys, each asked kHotRounds times
    std::vector<std::pair<std::int32_t, std::int32_t>> Ranges;          // day spans
    std::vector<std::pair<std::string, std::string>> NameRanges;        // name spans
    std::vector<std::int32_t> Updates;                                  // keys of existing rows
    std::vector<std::int32_t> SmallMemos, LargeMemos;                   // distinct keys, two sets apart
    std::vector<std::int32_t> MediumMemos;                              // distinct keys, apart from both
    std::vector<std::int32_t> MediumOrder;                              // MediumMemos shuffled: read order
    std::vector<std::int32_t> TransactionMemos;                         // every tenth of LargeMemos

    static constexpr int kHotRounds = 80;
    static constexpr int kSpans = 400;
    static constexpr int kOpens = 1000;

    explicit TWorkload(std::int32_t records) : Records(records) {
        std::mt19937 random(20261214);
        for (std::int32_t i = 0; i < std::max(records / 2, 1); ++i)
            Lookups.push_back(static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(2 * records + 2)));
        for (int i = 0; i < kSpans; ++i) {
            const std::int32_t from = 730000 + static_cast<std::int32_t>(random() % 3650);
            Ranges.push_back({from, from + static_cast<std::int32_t>(random() % 20)});
        }
        // "Name123" to "Name124": the names 123, 1230 to 1239 and 12300 to 12399 and 124.
        for (int i = 0; i < kSpans; ++i) {
            const std::uint32_t from = 1 + random() % 1000;
            NameRanges.push_back({"Name" + std::to_string(from), "Name" + std::to_string(from + 1)});
        }
        for (std::int32_t i = 0; i < std::max(records / 10, 1); ++i)
            Updates.push_back(2 * (1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(records))));
        // The memo rows take their keys from one shuffle of every key, so no key comes twice and
        // the small and large memos lie on different records.
        std::vector<std::int32_t> keys(static_cast<std::size_t>(records));
        for (std::int32_t i = 0; i < records; ++i) keys[static_cast<std::size_t>(i)] = 2 * (i + 1);
        std::shuffle(keys.begin(), keys.end(), random);
        const std::size_t small = std::max<std::size_t>(keys.size() / 4, 1);
        const std::size_t large = std::min<std::size_t>(keys.size() - std::min(small, keys.size()), 2000);
        SmallMemos.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(std::min(small, keys.size())));
        LargeMemos.assign(keys.begin() + static_cast<std::ptrdiff_t>(SmallMemos.size()),
                          keys.begin() + static_cast<std::ptrdiff_t>(SmallMemos.size() + large));
        const std::size_t taken = SmallMemos.size() + LargeMemos.size();
        const std::size_t medium = std::min<std::size_t>(keys.size() - taken, 10000);
        MediumMemos.assign(keys.begin() + static_cast<std::ptrdiff_t>(taken),
                           keys.begin() + static_cast<std::ptrdiff_t>(taken + medium));
        std::sort(SmallMemos.begin(), SmallMemos.end());
        std::sort(LargeMemos.begin(), LargeMemos.end());
        std::sort(MediumMemos.begin(), MediumMemos.end());
        // A phrase check reads the texts it needs wherever they lie: in no particular order.
        MediumOrder = MediumMemos;
        std::shuffle(MediumOrder.begin(), MediumOrder.end(), random);
        for (std::size_t k = 0; k < LargeMemos.size(); k += 10) TransactionMemos.push_back(LargeMemos[k]);
        // What a program browsing a few screens of a large journal asks, in a shuffled order.
        for (int round = 0; round < kHotRounds; ++round)
            for (std::int32_t k = 1; k <= std::min<std::int32_t>(records, 1000); ++k) HotLookups.push_back(2 * k);
        std::shuffle(HotLookups.begin(), HotLookups.end(), std::mt19937(20261215));
    }
};

// A count with a thousands separator ("25,000").
std::string Counted(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

constexpr std::size_t kSmallMemo = 100;
constexpr std::size_t kLargeMemo = 64 * 1024;
constexpr std::size_t kMediumMemo = 4 * 1024;

std::string RenamedOf(std::int32_t id) { return "Renamed" + std::to_string(id % 977); }
std::int32_t RedatedOf(std::int32_t id) { return 731000 + id % 900; }

// Counts the system calls this process enters, through the kernel's raw_syscalls:sys_enter
// tracepoint; Available() is false where the kernel refuses (no tracefs, paranoid settings).
class TSyscallCounter {
public:
    TSyscallCounter() {
        std::FILE* idFile = nullptr;
        for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                                 "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"})
            if ((idFile = std::fopen(path, "r")) != nullptr) break;
        if (idFile == nullptr) return;
        unsigned long long id = 0;
        const bool read = std::fscanf(idFile, "%llu", &id) == 1;
        std::fclose(idFile);
        if (!read) return;
        perf_event_attr attr{};
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.size = sizeof attr;
        attr.config = id;
        attr.exclude_kernel = 0;
        fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~TSyscallCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Available() const { return fd_ >= 0; }
    std::uint64_t Count() const {
        std::uint64_t value = 0;
        if (fd_ < 0 || ::read(fd_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return 0;
        return value;
    }

private:
    int fd_ = -1;
};

TSyscallCounter& Syscalls() {
    static TSyscallCounter counter;
    return counter;
}

// One timed piece of work: wall time, process CPU time and system calls (the counter's own read
// is one of them and is taken off).
struct TCost {
    double Wall = 0;
    double Cpu = 0;
    std::uint64_t Calls = 0;
};

double CpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TCost Measure(const std::function<void()>& work) {
    const std::uint64_t calls = Syscalls().Count();
    const double cpu = CpuNow();
    const auto start = Clock::now();
    work();
    TCost cost;
    cost.Wall = std::chrono::duration<double>(Clock::now() - start).count();
    cost.Cpu = CpuNow() - cpu;
    const std::uint64_t after = Syscalls().Count();
    cost.Calls = after > calls ? after - calls - 1 : 0;
    return cost;
}

// Which store each timed row runs first: the first row's order is chosen on the command line,
// and every row after it swaps it.
bool& EngineGoesFirst() {
    static bool first = true;
    return first;
}

// The costs of the same work on both stores, and which was timed first.
struct TPairCost {
    TCost Engine;
    TCost Sqlite;
    bool EngineFirst = true;
};

void Add(TCost& sum, const TCost& part) {
    sum.Wall += part.Wall;
    sum.Cpu += part.Cpu;
    sum.Calls += part.Calls;
}

// Times engineWork and sqliteWork, each done whole, in this row's order (the next row takes the
// other).
TPairCost MeasureBoth(const std::function<void()>& engineWork, const std::function<void()>& sqliteWork) {
    TPairCost cost;
    cost.EngineFirst = EngineGoesFirst();
    EngineGoesFirst() = !cost.EngineFirst;
    if (cost.EngineFirst) {
        cost.Engine = Measure(engineWork);
        cost.Sqlite = Measure(sqliteWork);
    } else {
        cost.Sqlite = Measure(sqliteWork);
        cost.Engine = Measure(engineWork);
    }
    return cost;
}

// A row's operations are timed in this many slices, the two stores taking turns slice by slice:
// a machine whose load changes during the row (other programs, the disk writing back) weighs on
// both stores alike, where timing one store's whole row and then the other's gave each whatever
// the load was during its part.
constexpr std::size_t kSlices = 16;

// Times operations 0 to count - 1 on both stores (engineOne and sqliteOne do operation k), in
// kSlices slices of consecutive operations: slice by slice, each store does the slice, the first
// store of each slice alternating from the row's turn on (the next row takes the other turn).
// Each store does every operation once, in order, as it would without the slices.
TPairCost MeasureSliced(std::size_t count, const std::function<void(std::size_t)>& engineOne,
                        const std::function<void(std::size_t)>& sqliteOne) {
    TPairCost cost;
    cost.EngineFirst = EngineGoesFirst();
    EngineGoesFirst() = !cost.EngineFirst;
    bool engineFirst = cost.EngineFirst;
    for (std::size_t slice = 0; slice < kSlices; ++slice) {
        const std::size_t from = count * slice / kSlices, to = count * (slice + 1) / kSlices;
        if (from == to) continue;
        auto engineSlice = [&] { for (std::size_t k = from; k < to; ++k) engineOne(k); };
        auto sqliteSlice = [&] { for (std::size_t k = from; k < to; ++k) sqliteOne(k); };
        if (engineFirst) {
            Add(cost.Engine, Measure(engineSlice));
            Add(cost.Sqlite, Measure(sqliteSlice));
        } else {
            Add(cost.Sqlite, Measure(sqliteSlice));
            Add(cost.Engine, Measure(engineSlice));
        }
        engineFirst = !engineFirst;
    }
    return cost;
}

// The goal of every row: the engine at most as slow as SQLite (wall time).
constexpr double kGoalRatio = 1.0;

// Rows reported, and how many of them met the goal.
struct TGoalTally {
    int Rows = 0;
    int Met = 0;
};
TGoalTally& Tally() {
    static TGoalTally tally;
    return tally;
}

// The journal's byte count at the last report.
std::uint64_t& JournalMark() {
    static std::uint64_t mark = 0;
    return mark;
}
// Leaves work done since the last report out of the next report's journal bytes.
void MarkJournal() { JournalMark() = engine::TRollbackJournal::BytesWritten(); }

// The engine's cost and SQLite's cost of the same work (operations: how many it did, for the
// system calls per operation), with the row's verdict on the goal.
void Report(const std::string& what, const TPairCost& cost, std::size_t operations, const std::string& traffic) {
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // The journal's bytes since the last report (or the last MarkJournal): only the engine's work
    // of this measurement runs in between.
    std::uint64_t& lastJournal = JournalMark();
    const std::uint64_t journal = engine::TRollbackJournal::BytesWritten();
    char journalText[64];
    std::snprintf(journalText, sizeof journalText, ", jnl %.0f B/op",
                  operations > 0 ? static_cast<double>(journal - lastJournal) / static_cast<double>(operations) : 0.0);
    lastJournal = journal;
    char calls[64] = "-";
    if (Syscalls().Available() && operations > 0)
        std::snprintf(calls, sizeof calls, "%.1f / %.1f",
                      static_cast<double>(cost.Engine.Calls) / static_cast<double>(operations),
                      static_cast<double>(cost.Sqlite.Calls) / static_cast<double>(operations));
    const double wall = ratio(cost.Engine.Wall, cost.Sqlite.Wall);
    const bool met = wall <= kGoalRatio;
    ++Tally().Rows;
    if (met) ++Tally().Met;
    std::printf("%-58s %9.3f s %9.3f s %6.2f %6.2f %13s %5s %-7s  %s\n", what.c_str(), cost.Engine.Wall, cost.Sqlite.Wall,
                wall, ratio(cost.Engine.Cpu, cost.Sqlite.Cpu), calls, cost.EngineFirst ? "e" : "s",
                met ? "met" : "NOT met", (traffic + journalText).c_str());
    std::fflush(stdout);
}

void PrintHeading() {
    std::printf("%-58s %11s %11s %6s %6s %13s %5s %-7s  %s\n", "measurement", "engine", "SQLite", "ratio", "cpu",
                "calls/op e/s", "first", "goal", "engine file traffic");
}

// The closing line: whether every row reported met the goal.
void PrintGoalSummary() {
    const TGoalTally& tally = Tally();
    std::printf("goal: every row at most %.1fx SQLite: %d of %d rows met, %s\n", kGoalRatio, tally.Met, tally.Rows,
                tally.Met == tally.Rows ? "met" : "NOT met");
}

// The process's peak resident memory as the kernel counts it ("VmHWM"), or "-".
std::string PeakResident() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return "-";
    char line[256];
    std::string peak = "-";
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned long kilobytes = 0;
        if (std::sscanf(line, "VmHWM: %lu kB", &kilobytes) == 1) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(kilobytes) / 1024.0);
            peak = text;
        }
    }
    std::fclose(status);
    return peak;
}

// Times records 1 to records inserted into both (open, empty) stores, each store in one
// transaction.
// The row is one shot: its commit, with the engine's forcing of its files to the disk, is timed
// apart and described in commitLine (printed beneath the row), so that a slow run shows whether
// the disk or the inserts took the time.
TPairCost InsertInOneTransaction(TEngineStore& engine, TSqliteStore& sqlite, std::int32_t records,
                                 std::string& commitLine) {
    double engineCommit = 0, sqliteCommit = 0;
    std::uint64_t engineSyncs = 0;
    const TPairCost cost = MeasureBoth(
        [&] {
            engine.StartTransaction();
            for (std::int32_t i = 1; i <= records; ++i) engine.Insert(RowOf(i), nullptr);
            const std::uint64_t syncs = platform::FileCounters().Flushes;
            const auto start = std::chrono::steady_clock::now();
            engine.Commit();
            engineCommit = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            engineSyncs = platform::FileCounters().Flushes - syncs;
        },
        [&] {
            sqlite.Begin();
            for (std::int32_t i = 1; i <= records; ++i) sqlite.Insert(RowOf(i), nullptr);
            const auto start = std::chrono::steady_clock::now();
            sqlite.Commit();
            sqliteCommit = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    char line[128];
    std::snprintf(line, sizeof line, "  of which the commit: engine %.3f s (%ju syncs), SQLite %.3f s\n", engineCommit,
                  static_cast<std::uintmax_t>(engineSyncs), sqliteCommit);
    commitLine = line;
    return cost;
}

// Only the row "insert, one transaction", for a profiler's run of that row alone.
int RunTransactionInsert(const std::string& folder, std::int32_t records) {
    TEngineStore engine(folder + "/one-transaction", "Journal");
    TSqliteStore sqlite(folder + "/one-transaction/journal.sqlite");
    engine.Create();
    sqlite.Create();
    engine.Open();
    sqlite.Open();
    PrintHeading();
    std::string commitLine;
    const TPairCost cost = InsertInOneTransaction(engine, sqlite, records, commitLine);
    Report("insert, one transaction", cost, static_cast<std::size_t>(records), engine.Traffic());
    std::fputs(commitLine.c_str(), stdout);
    return 0;
}

// The 4 KB memos, each store in one transaction (their writing is not measured).
void WriteMediumMemos(const TWorkload& w, TEngineStore& engine, TSqliteStore& sqlite) {
    engine.StartTransaction();
    for (std::int32_t id : w.MediumMemos) engine.WriteMemo(id, MemoOf(id, kMediumMemo));
    engine.Commit();
    sqlite.Begin();
    for (std::int32_t id : w.MediumMemos) sqlite.WriteMemo(id, MemoOf(id, kMediumMemo));
    sqlite.Commit();
}

// Reads every file of folder through once, so that the system's file cache holds them whole.
void ReadThrough(const std::string& folder) {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::FILE* file = std::fopen(entry.path().c_str(), "rb");
        if (file == nullptr) continue;
        while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
        }
        std::fclose(file);
    }
}

// Closes both stores and opens them again, each with its own caches empty and the system's file
// cache holding both stores' files; one lookup of a missing key on each side reads the schema and
// the root pages. Nothing of it is timed.
void ReopenBoth(const std::string& folder, TEngineStore& engine, TSqliteStore& sqlite) {
    engine.Close();
    sqlite.Close();
    ReadThrough(folder);
    engine.Open();
    sqlite.Open();
    TRow row;
    if (engine.Lookup(1, row) || sqlite.Lookup(1, row)) Die("an odd key was found");
    engine.MarkTraffic();
    MarkJournal();
}

// Reads the memos of ids, in their order, on both stores twice: the first read of each since the
// stores were opened, then a second pass. Answers the bytes read.
std::size_t ReadMemosTwice(TEngineStore& engine, TSqliteStore& sqlite, const std::vector<std::int32_t>& ids,
                           const std::string& what) {
    std::size_t bytes = 0;
    for (const char* pass : {"first after opening", "second pass"}) {
        const TPairCost cost = MeasureSliced(
            ids.size(), [&](std::size_t k) { bytes += engine.ReadMemo(ids[k]).size(); },
            [&](std::size_t k) { bytes += sqlite.ReadMemo(ids[k]).size(); });
        Report(what + ", " + pass + " (" + Counted(ids.size()) + " memos)", cost, ids.size(), engine.Traffic());
    }
    return bytes;
}

// Both stores made and opened, and filled with the whole run's records in one transaction each
// (the same records in the same order, so the same files, in a fraction of the time).
void CreateAndFillBoth(TEngineStore& engine, TSqliteStore& sqlite, std::int32_t records) {
    engine.Create();
    sqlite.Create();
    engine.Open();
    sqlite.Open();
    engine.StartTransaction();
    for (std::int32_t i = 1; i <= records; ++i) engine.Insert(RowOf(i), nullptr);
    engine.Commit();
    sqlite.Begin();
    for (std::int32_t i = 1; i <= records; ++i) sqlite.Insert(RowOf(i), nullptr);
    sqlite.Commit();
}

// Only the memo-read rows, for a profiler's run of those rows alone. The table is filled in one
// transaction instead of record by record (the same records in the same order, so the same files,
// in a fraction of the time); the memos are written as in the whole run. Each round opens both
// stores anew and reads every row asked for twice; the set-up is the same whichever rows are
// asked for.
int RunMemoReads(const std::string& folder, std::int32_t records, int rounds, bool small, bool medium, bool large) {
    const TWorkload w(records);
    const std::string tables = folder + "/memo-reads";
    TEngineStore engine(tables, "Journal");
    TSqliteStore sqlite(tables + "/journal.sqlite");
    CreateAndFillBoth(engine, sqlite, records);
    for (std::int32_t id : w.SmallMemos) engine.WriteMemo(id, MemoOf(id, kSmallMemo));
    for (std::int32_t id : w.SmallMemos) sqlite.WriteMemo(id, MemoOf(id, kSmallMemo));
    for (std::int32_t id : w.LargeMemos) engine.WriteMemo(id, MemoOf(id, kLargeMemo));
    for (std::int32_t id : w.LargeMemos) sqlite.WriteMemo(id, MemoOf(id, kLargeMemo));
    WriteMediumMemos(w, engine, sqlite);
    PrintHeading();
    std::size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        ReopenBoth(tables, engine, sqlite);
        if (small) bytes += ReadMemosTwice(engine, sqlite, w.SmallMemos, "memo read, 100 bytes");
        if (medium) bytes += ReadMemosTwice(engine, sqlite, w.MediumOrder, "memo read, 4 KB, random order");
        if (large) bytes += ReadMemosTwice(engine, sqlite, w.LargeMemos, "memo read, 64 KB");
    }
    std::printf("(%zu memo bytes read)\n", bytes);
    PrintGoalSummary();
    return 0;
}

// Only the row "memo write, 100 bytes", for a profiler's run of that row alone. The table is
// filled in one transaction (the same records in the same order as the whole run) and the
// indexed fields are updated as the whole run updates them before its memo writes, untimed; the
// row is then timed as in the whole run, --rounds N times on memos written anew.
int RunSmallMemoWrites(const std::string& folder, std::int32_t records, int rounds) {
    const TWorkload w(records);
    const std::string tables = folder + "/memo-writes";
    TEngineStore engine(tables, "Journal");
    TSqliteStore sqlite(tables + "/journal.sqlite");
    CreateAndFillBoth(engine, sqlite, records);
    for (std::int32_t id : w.Updates) engine.Update(id, RenamedOf(id), RedatedOf(id));
    for (std::int32_t id : w.Updates) sqlite.Update(id, RenamedOf(id), RedatedOf(id));
    PrintHeading();
    for (int round = 0; round < rounds; ++round) {
        engine.MarkTraffic();
        MarkJournal();
        const TPairCost cost = MeasureSliced(
            w.SmallMemos.size(),
            [&](std::size_t k) { engine.WriteMemo(w.SmallMemos[k], MemoOf(w.SmallMemos[k] + round, kSmallMemo)); },
            [&](std::size_t k) { sqlite.WriteMemo(w.SmallMemos[k], MemoOf(w.SmallMemos[k] + round, kSmallMemo)); });
        Report("memo write, 100 bytes (" + Counted(w.SmallMemos.size()) + " memos)", cost, w.SmallMemos.size(),
               engine.Traffic());
    }
    PrintGoalSummary();
    return 0;
}

int RunMeasurements(const std::string& folder, std::int32_t records) {
    const TWorkload w(records);
    std::printf("engine beside SQLite (WAL; synchronous NORMAL, FULL for the transactions), %d records; ratio = engine / SQLite;\n"
                "first: the store that started the row (e engine, s SQLite); goal: ratio at most %.1f\n",
                records, kGoalRatio);
    std::printf("heap: %s (both sides share the process, as the programs run)\n", platform::HeapInHugePages() ? "in huge pages" : "in 4 KB pages");
    PrintHeading();
    const auto count = static_cast<std::size_t>(records);
    // Each row is measured first and reported after, so that the engine's traffic is that of
    // the row's work.
    TPairCost cost;

    // Bulk insert, one record at a time: each post against one autocommitted statement.
    const std::string tables = folder + "/per-record";
    TEngineStore engineA(tables, "Journal");
    TSqliteStore sqliteA(tables + "/journal.sqlite");
    engineA.Create();
    sqliteA.Create();
    engineA.Open();
    sqliteA.Open();
    cost = MeasureSliced(
        count, [&](std::size_t k) { engineA.Insert(RowOf(static_cast<std::int32_t>(k) + 1), nullptr); },
        [&](std::size_t k) { sqliteA.Insert(RowOf(static_cast<std::int32_t>(k) + 1), nullptr); });
    Report("insert, one record at a time (" + Counted(count) + ")", cost, count, engineA.Traffic());

    // Bulk insert in one transaction of each store (tables already open).
    {
        TEngineStore engineB(folder + "/one-transaction", "Journal");
        TSqliteStore sqliteB(folder + "/one-transaction/journal.sqlite");
        engineB.Create();
        sqliteB.Create();
        engineB.Open();
        sqliteB.Open();
        std::string commitLine;
        cost = InsertInOneTransaction(engineB, sqliteB, records, commitLine);
        Report("insert, one transaction (" + Counted(count) + ")", cost, count, engineB.Traffic());
        std::fputs(commitLine.c_str(), stdout);
    }

    // Point lookups through the primary index.
    TRow row;
    engineA.MarkTraffic();
    cost = MeasureSliced(
        w.Lookups.size(), [&](std::size_t k) { engineA.Lookup(w.Lookups[k], row); },
        [&](std::size_t k) { sqliteA.Lookup(w.Lookups[k], row); });
    Report("point lookups by key (" + Counted(w.Lookups.size()) + " keys)", cost, w.Lookups.size(), engineA.Traffic());
    // Point lookups over a small part of the table: what a program browsing a few screens of a
    // large journal asks. After the first round the records and index pages are cached.
    cost = MeasureSliced(
        w.HotLookups.size(), [&](std::size_t k) { engineA.Lookup(w.HotLookups[k], row); },
        [&](std::size_t k) { sqliteA.Lookup(w.HotLookups[k], row); });
    Report("point lookups, 1,000 keys (" + Counted(w.HotLookups.size()) + ", each key " +
               std::to_string(TWorkload::kHotRounds) + " times)",
           cost, w.HotLookups.size(), engineA.Traffic());

    // Range scans over the date index and the name index.
    std::size_t rows = 0;
    cost = MeasureSliced(
        w.Ranges.size(), [&](std::size_t k) { rows += engineA.DayRange(w.Ranges[k].first, w.Ranges[k].second).size(); },
        [&](std::size_t k) { rows += sqliteA.DayRange(w.Ranges[k].first, w.Ranges[k].second).size(); });
    Report("range scans by date (" + Counted(w.Ranges.size()) + " spans)", cost, w.Ranges.size(), engineA.Traffic());
    cost = MeasureSliced(
        w.NameRanges.size(),
        [&](std::size_t k) { rows += engineA.NameRange(w.NameRanges[k].first, w.NameRanges[k].second).size(); },
        [&](std::size_t k) { rows += sqliteA.NameRange(w.NameRanges[k].first, w.NameRanges[k].second).size(); });
    Report("range scans by name (" + Counted(w.NameRanges.size()) + " spans)", cost, w.NameRanges.size(),
           engineA.Traffic());

    // Updates of two indexed fields, each on its own.
    engineA.Lookup(2, row);  // back on the primary index outside the timing
    engineA.MarkTraffic();
    cost = MeasureSliced(
        w.Updates.size(), [&](std::size_t k) { engineA.Update(w.Updates[k], RenamedOf(w.Updates[k]), RedatedOf(w.Updates[k])); },
        [&](std::size_t k) { sqliteA.Update(w.Updates[k], RenamedOf(w.Updates[k]), RedatedOf(w.Updates[k])); });
    Report("updates of indexed fields (" + Counted(w.Updates.size()) + ")", cost, w.Updates.size(), engineA.Traffic());

    // Memo writes, small and large; the 4 KB memos are written untimed, each store in one
    // transaction.
    cost = MeasureSliced(
        w.SmallMemos.size(), [&](std::size_t k) { engineA.WriteMemo(w.SmallMemos[k], MemoOf(w.SmallMemos[k], kSmallMemo)); },
        [&](std::size_t k) { sqliteA.WriteMemo(w.SmallMemos[k], MemoOf(w.SmallMemos[k], kSmallMemo)); });
    Report("memo write, 100 bytes (" + Counted(w.SmallMemos.size()) + " memos)", cost, w.SmallMemos.size(),
           engineA.Traffic());
    cost = MeasureSliced(
        w.LargeMemos.size(), [&](std::size_t k) { engineA.WriteMemo(w.LargeMemos[k], MemoOf(w.LargeMemos[k], kLargeMemo)); },
        [&](std::size_t k) { sqliteA.WriteMemo(w.LargeMemos[k], MemoOf(w.LargeMemos[k], kLargeMemo)); });
    Report("memo write, 64 KB (" + Counted(w.LargeMemos.size()) + " memos)", cost, w.LargeMemos.size(), engineA.Traffic());
    WriteMediumMemos(w, engineA, sqliteA);
    engineA.MarkTraffic();
    MarkJournal();
    cost = MeasureBoth(
        [&] {
            engineA.StartTransaction();
            for (std::int32_t id : w.TransactionMemos) engineA.WriteMemo(id, MemoOf(id + 1, kLargeMemo));
            engineA.Commit();
        },
        [&] {
            sqliteA.Begin();
            for (std::int32_t id : w.TransactionMemos) sqliteA.WriteMemo(id, MemoOf(id + 1, kLargeMemo));
            sqliteA.Commit();
        });
    Report("memo write, 64 KB, one transaction (" + Counted(w.TransactionMemos.size()) + " memos)", cost,
           w.TransactionMemos.size(), engineA.Traffic());

    // Memo reads, each row twice: every memo's first read since both stores were opened, then a
    // second pass (the 4 KB memos in a shuffled order, as a phrase check reads the texts it
    // verifies).
    ReopenBoth(tables, engineA, sqliteA);
    std::size_t bytes = ReadMemosTwice(engineA, sqliteA, w.SmallMemos, "memo read, 100 bytes");
    bytes += ReadMemosTwice(engineA, sqliteA, w.MediumOrder, "memo read, 4 KB, random order");
    bytes += ReadMemosTwice(engineA, sqliteA, w.LargeMemos, "memo read, 64 KB");

    // Opening the table (and closing it again).
    engineA.Close();
    sqliteA.Close();
    const int opens = TWorkload::kOpens;
    cost = MeasureSliced(
        static_cast<std::size_t>(opens),
        [&](std::size_t) {
            engineA.Open();
            engineA.Close();
        },
        [&](std::size_t) {
            sqliteA.Open();
            sqliteA.Lookup(2, row);  // SQLite reads its schema only on the first statement
            sqliteA.Close();
        });
    Report("open and close the table (" + Counted(static_cast<std::size_t>(opens)) + " times)", cost,
           static_cast<std::size_t>(opens), "");
    std::printf("(%zu rows ranged, %zu memo bytes read; peak resident memory of the process, both stores: %s)\n", rows,
                bytes, PeakResident().c_str());
    PrintGoalSummary();
    return 0;
}

// Both stores built alike (the first half of the records posted one by one, the second half in
// one transaction), then every lookup, range, whole index and memo compared.
int RunCheck(const std::string& folder, std::int32_t records) {
    const TWorkload w(records);
    TEngineStore engine(folder + "/check", "Journal");
    TSqliteStore sqlite(folder + "/check/journal.sqlite");
    engine.Create();
    sqlite.Create();
    engine.Open();
    sqlite.Open();
    auto insert = [&](std::int32_t i) {
        const std::string memo = MemoOf(2 * i, i % 5 == 0 ? 3000 : 40);
        const std::string* withMemo = i % 3 == 0 ? &memo : nullptr;
        engine.Insert(RowOf(i), withMemo);
        sqlite.Insert(RowOf(i), withMemo);
    };
    for (std::int32_t i = 1; i <= records / 2; ++i) insert(i);
    engine.StartTransaction();
    sqlite.Begin();
    for (std::int32_t i = records / 2 + 1; i <= records; ++i) insert(i);
    engine.Commit();
    sqlite.Commit();

    int differences = 0;
    auto differ = [&](const char* phase, const std::string& what, const std::vector<TRow>& inEngine,
                      const std::vector<TRow>& inSqlite) {
        if (inEngine == inSqlite || differences++ >= 10) return;
        std::printf("%s: %s differs:", phase, what.c_str());
        for (std::size_t k = 0; k < inEngine.size() && k < 20; ++k) std::printf(" %d", inEngine[k].Id);
        std::printf(" (%zu) / SQLite:", inEngine.size());
        for (std::size_t k = 0; k < inSqlite.size() && k < 20; ++k) std::printf(" %d", inSqlite[k].Id);
        std::printf(" (%zu)\n", inSqlite.size());
    };
    auto compare = [&](const char* phase) {
        for (std::int32_t id = -1; id <= 2 * records + 2; ++id) {
            TRow a, b;
            const bool inEngine = engine.Lookup(id, a);
            const bool inSqlite = sqlite.Lookup(id, b);
            if (inEngine != inSqlite || (inEngine && !(a == b))) {
                if (differences++ < 10) std::printf("%s: lookup of %d differs\n", phase, id);
            }
        }
        for (auto [from, to] : w.Ranges)
            differ(phase, "range " + std::to_string(from) + ".." + std::to_string(to), engine.DayRange(from, to),
                   sqlite.DayRange(from, to));
        for (const auto& [from, to] : w.NameRanges)
            differ(phase, "range " + from + ".." + to, engine.NameRange(from, to), sqlite.NameRange(from, to));
        // The same range twice in a row: the second walk starts at the range's first record too.
        const auto [day, lastDay] = w.Ranges.front();
        for (int twice = 0; twice < 2; ++twice)
            differ(phase, "repeated date range", engine.DayRange(day, lastDay), sqlite.DayRange(day, lastDay));
        const auto& [name, lastName] = w.NameRanges.front();
        for (int twice = 0; twice < 2; ++twice)
            differ(phase, "repeated name range", engine.NameRange(name, lastName), sqlite.NameRange(name, lastName));
        for (const char* index : {"", "ByName", "ByDay"})
            differ(phase, std::string("the whole index '") + index + "'", engine.WholeIndex(index), sqlite.WholeIndex(index));
        for (std::int32_t i = 1; i <= records; ++i)
            if (engine.ReadMemo(2 * i) != sqlite.ReadMemo(2 * i))
                if (differences++ < 10) std::printf("%s: memo of %d differs\n", phase, 2 * i);
    };
    compare("after inserts");
    for (std::int32_t id : w.Updates) {
        engine.Update(id, RenamedOf(id), RedatedOf(id));
        sqlite.Update(id, RenamedOf(id), RedatedOf(id));
    }
    for (std::int32_t id : w.SmallMemos) {
        engine.WriteMemo(id, MemoOf(id + 1, kSmallMemo));
        sqlite.WriteMemo(id, MemoOf(id + 1, kSmallMemo));
    }
    WriteMediumMemos(w, engine, sqlite);
    engine.StartTransaction();
    sqlite.Begin();
    for (std::int32_t id : w.LargeMemos) {
        engine.WriteMemo(id, MemoOf(id + 3, kLargeMemo / 8));
        sqlite.WriteMemo(id, MemoOf(id + 3, kLargeMemo / 8));
    }
    engine.Commit();
    sqlite.Commit();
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

namespace {

const char* const kUsage =
    "usage: bench_engine_vs_sqlite [--records N | --check N] [--transaction-insert |\n"
    "       --small-memo-writes | --memo-reads | --small-memo-reads | --medium-memo-reads |\n"
    "       --large-memo-reads] [--rounds N] [--sqlite-first] [--folder F]\n"
    "  --records N           records in the table (100,000)\n"
    "  --check N             build both stores with N records and compare every answer (exit 1 when\n"
    "                        they differ)\n"
    "  --transaction-insert  only the row \"insert, one transaction\"\n"
    "  --small-memo-writes   only the row \"memo write, 100 bytes\" (--rounds N: N times)\n"
    "  --memo-reads          only the memo-read rows; --small-, --medium- or --large-memo-reads only\n"
    "                        the 100-byte, the 4 KB or the 64 KB ones; --rounds N opens both stores\n"
    "                        anew and reads them N times\n"
    "  --sqlite-first        start the first row with SQLite (the order swaps from row to row)\n"
    "  --folder F            write under F and keep it (default: a new folder under TMPDIR, removed\n"
    "                        at the end)\n"
    "  --help                this text; nothing is run\n";

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    std::int32_t records = 100000;
    bool check = false;
    bool transactionInsert = false;
    bool smallMemoWrites = false;
    bool memoReads = false, smallMemoReads = true, mediumMemoReads = true, largeMemoReads = true;
    int rounds = 1;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--records" || arg == "--check") && i + 1 < argc) {
            records = std::max(1, std::atoi(argv[++i]));
            check = check || arg == "--check";
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--transaction-insert") {
            transactionInsert = true;
        } else if (arg == "--small-memo-writes") {
            smallMemoWrites = true;
        } else if (arg == "--memo-reads") {
            memoReads = true;
        } else if (arg == "--small-memo-reads" || arg == "--medium-memo-reads" || arg == "--large-memo-reads") {
            memoReads = true;
            smallMemoReads = arg == "--small-memo-reads";
            mediumMemoReads = arg == "--medium-memo-reads";
            largeMemoReads = arg == "--large-memo-reads";
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--sqlite-first") {
            EngineGoesFirst() = false;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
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
        rc = check ? RunCheck(folder, records)
             : transactionInsert ? RunTransactionInsert(folder, records)
             : smallMemoWrites   ? RunSmallMemoWrites(folder, records, rounds)
             : memoReads         ? RunMemoReads(folder, records, rounds, smallMemoReads, mediumMemoReads, largeMemoReads)
                                 : RunMeasurements(folder, records);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_vs_sqlite: %s\n", e.what());
        rc = 2;
    }
    engine::EndEngineSession();
    if (ownFolder) std::filesystem::remove_all(folder);
    return rc;
}
