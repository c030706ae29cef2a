// links: journal datagen journal_shared engine platform_db platform_core SQLite::SQLite3
// The chart window's count beside SQLite: a journal of 10,000 dreams over ten years with 10
// coding rows each (100,000 Drm2Type.DAT rows over 400 registered names), counted by
// TChartModule as the window counts it (all dreams through the two detail links, whole-table
// locks included), and by SQLite as one join of the three tables with GROUP BY over the coding,
// whose groups are then mapped onto the same categories. Both answers must agree (exit 1 when
// not). Prints each side's best of five runs and their ratio; nothing about speed is asserted.
//
//   bench_chart_count [--dreams N] [--folder F]
//
// With --folder the tables stay in F, and a later run with the same F and N counts them again
// without filling them anew (for a profiler's run of the count alone).
//
// The engine's tables are made by the data generator as a new user's; SQLite has the same three
// tables with the same primary keys, in WAL mode with synchronous NORMAL.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/ChartModule.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "tools/datagen/DataGen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCodingsPerDream = 10;
constexpr int kNamesPerKind = 100;
constexpr int kFirstYear = 2015;
constexpr int kYears = 10;
constexpr int kRuns = 5;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "chart_count: %s\n", why.c_str());
    std::exit(2);
}

// One name's coding row.
struct TNameRow {
    int NameID, HallID, Group, Relation;
};
// One dream's coding row.
struct TCodingRow {
    int DreamID, TypeID, ValueID;
};

struct TWorkload {
    std::vector<TNameRow> Names;
    std::vector<int> DreamDays;  // per JournalID - 1: the dream's date as a day number
    std::vector<TCodingRow> Codings;
};

// Names of each kind with codes inside and outside the tables (animals, mythical, unknown codes)
// and dreams that draw their codings from them, the TypeID fitting the name's kind (3 being the
// witnessed emotions), from a fixed seed.
TWorkload MakeWorkload(int dreams) {
    std::mt19937 random(20261214);
    TWorkload w;
    const int objectCodes[] = {11, 12, 13, 14, 15, 20, 30, 40, 50, 60};
    int id = 0;
    for (int hall = 1; hall <= 4; ++hall) {
        for (int k = 0; k < kNamesPerKind; ++k) {
            ++id;
            switch (hall) {
                case 1: w.Names.push_back({id, 1, int(random() % 4), int(random() % 16)}); break;
                case 2: w.Names.push_back({id, 2, int(random() % 6), 0}); break;
                case 3: w.Names.push_back({id, 3, objectCodes[random() % 10], 0}); break;
                default: w.Names.push_back({id, 4, int(random() % 3), int(random() % 9)}); break;
            }
        }
    }
    const int first = static_cast<int>(platform::EncodeDate(kFirstYear, 1, 1));
    const int span = static_cast<int>(platform::EncodeDate(kFirstYear + kYears - 1, 12, 31)) - first + 1;
    for (int d = 1; d <= dreams; ++d) {
        w.DreamDays.push_back(first + static_cast<int>(std::int64_t(d - 1) * span / dreams));
        std::set<std::pair<int, int>> taken;
        while (static_cast<int>(taken.size()) < kCodingsPerDream) {
            const int type = 1 + static_cast<int>(random() % 5);
            const int hall = type == 1 ? 1 : type <= 3 ? 2 : type - 1;
            const int value = (hall - 1) * kNamesPerKind + 1 + static_cast<int>(random() % kNamesPerKind);
            if (taken.insert({type, value}).second) w.Codings.push_back({d, type, value});
        }
    }
    std::sort(w.Codings.begin(), w.Codings.end(), [](const TCodingRow& a, const TCodingRow& b) {
        return std::tie(a.DreamID, a.TypeID, a.ValueID) < std::tie(b.DreamID, b.TypeID, b.ValueID);
    });
    return w;
}

std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const char* name) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// The workload in a new user's tables under folder (one transaction per table).
void FillEngine(const std::string& user, const TWorkload& w) {
    datagen::MakeUserTables(user);
    {
        auto journal = OpenTable(user + "Journal/", "Journal.DAT");
        journal->Database()->StartTransaction();
        for (std::size_t i = 0; i < w.DreamDays.size(); ++i) {
            journal->Append();
            journal->FieldByName("Date")->SetAsDateTime(w.DreamDays[i]);
            journal->FieldByName("JournalType")->SetAsInteger(1);
            journal->FieldByName("Title")->SetAsString("Dream " + std::to_string(i + 1));
            journal->Post();
            if (journal->FieldByName("JournalID")->AsInteger() != static_cast<int>(i + 1)) Die("unexpected JournalID");
        }
        journal->Database()->Commit();
    }
    auto names = OpenTable(user + "Hall/", "Name2Type.DAT");
    names->Database()->StartTransaction();
    for (const TNameRow& n : w.Names) {
        names->Append();
        names->FieldByName("NameID")->SetAsInteger(n.NameID);
        names->FieldByName("HallID")->SetAsInteger(n.HallID);
        names->FieldByName("GroupOrAnimalID")->SetAsInteger(n.Group);
        names->FieldByName("RelationID")->SetAsInteger(n.Relation);
        names->Post();
    }
    names->Database()->Commit();
    auto codings = OpenTable(user + "Hall/", "Drm2Type.DAT");
    codings->Database()->StartTransaction();
    platform::TField* dream = codings->FieldByName("DreamID");
    platform::TField* type = codings->FieldByName("TypeID");
    platform::TField* value = codings->FieldByName("ValueID");
    for (const TCodingRow& c : w.Codings) {
        codings->Append();
        dream->SetAsInteger(c.DreamID);
        type->SetAsInteger(c.TypeID);
        value->SetAsInteger(c.ValueID);
        codings->Post();
    }
    codings->Database()->Commit();
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) Die(std::string("sqlite: ") + error);
}

sqlite3* FillSqlite(const std::string& file, const TWorkload& w) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) Die("sqlite open");
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    Exec(db,
         "CREATE TABLE Journal (JournalType INTEGER, Date INTEGER, JournalID INTEGER, Title TEXT,"
         " PRIMARY KEY (JournalType, Date, JournalID));"
         "CREATE UNIQUE INDEX ndxJournalID ON Journal (JournalID);"
         "CREATE TABLE Name2Type (NameID INTEGER, HallID INTEGER, GroupOrAnimalID INTEGER, RelationID INTEGER,"
         " GenderID INTEGER, PRIMARY KEY (NameID, HallID));"
         "CREATE TABLE Drm2Type (DreamID INTEGER, TypeID INTEGER, ValueID INTEGER,"
         " PRIMARY KEY (DreamID, TypeID, ValueID));");
    Exec(db, "BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Journal VALUES (1, ?, ?, ?)", -1, &s, nullptr);
    for (std::size_t i = 0; i < w.DreamDays.size(); ++i) {
        const std::string title = "Dream " + std::to_string(i + 1);
        sqlite3_bind_int(s, 1, w.DreamDays[i]);
        sqlite3_bind_int(s, 2, static_cast<int>(i + 1));
        sqlite3_bind_text(s, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) Die("sqlite insert");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "INSERT INTO Name2Type VALUES (?, ?, ?, ?, 0)", -1, &s, nullptr);
    for (const TNameRow& n : w.Names) {
        sqlite3_bind_int(s, 1, n.NameID);
        sqlite3_bind_int(s, 2, n.HallID);
        sqlite3_bind_int(s, 3, n.Group);
        sqlite3_bind_int(s, 4, n.Relation);
        if (sqlite3_step(s) != SQLITE_DONE) Die("sqlite insert");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "INSERT INTO Drm2Type VALUES (?, ?, ?)", -1, &s, nullptr);
    for (const TCodingRow& c : w.Codings) {
        sqlite3_bind_int(s, 1, c.DreamID);
        sqlite3_bind_int(s, 2, c.TypeID);
        sqlite3_bind_int(s, 3, c.ValueID);
        if (sqlite3_step(s) != SQLITE_DONE) Die("sqlite insert");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec(db, "COMMIT; ANALYZE;");
    return db;
}

// The user's row of the count tables from SQLite: one join, grouped by the coding.
journal::TChartCounts CountWithSqlite(sqlite3* db) {
    static const char* kQuery =
        "SELECT d.TypeID, n.HallID, n.GroupOrAnimalID, n.RelationID, COUNT(*)"
        " FROM Journal j JOIN Drm2Type d ON d.DreamID = j.JournalID JOIN Name2Type n ON n.NameID = d.ValueID"
        " WHERE j.JournalType = 1"
        " GROUP BY d.TypeID, n.HallID, n.GroupOrAnimalID, n.RelationID";
    journal::TChartCounts counts;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, kQuery, -1, &s, nullptr) != SQLITE_OK) Die("sqlite query");
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto place = journal::CountPlaceOf(sqlite3_column_int(s, 0), sqlite3_column_int(s, 1),
                                                 sqlite3_column_int(s, 2), sqlite3_column_int(s, 3));
        if (!place) continue;
        journal::TCountTable& table = counts.Table(place->Scale);
        table.SetValue(journal::kUserRow, place->Category,
                       table.Value(journal::kUserRow, place->Category) + sqlite3_column_int(s, 4));
    }
    sqlite3_finalize(s);
    counts.SumTotals(journal::kUserRow);
    return counts;
}

bool SameUserRow(const journal::TChartCounts& a, const journal::TChartCounts& b) {
    for (int s = 0; s < journal::kScaleCount; ++s) {
        const auto scale = static_cast<journal::TScale>(s);
        for (int c = 0; c < journal::CategoryCount(scale); ++c)
            if (a.Table(scale).Value(journal::kUserRow, c) != b.Table(scale).Value(journal::kUserRow, c)) return false;
    }
    return true;
}

double BestOf(const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, "usage: bench_chart_count [--dreams N] [--folder F]\n")) return 0;
    int dreams = 10000;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dreams" && i + 1 < argc) {
            dreams = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_chart_count [--dreams N] [--folder F]\n");
            return 2;
        }
    }
    bool ownFolder = false;
    if (folder.empty()) {
        folder = bench::NewTemporaryFolder("dravona-chart-count");
        ownFolder = true;
    }
    engine::StartEngineSession();
    int rc = 0;
    try {
        const std::string user = folder + "/User/";
        const std::string codes = datagen::BuildDistFolder() + "/Database/Codes/";
        const TWorkload w = MakeWorkload(dreams);
        std::printf("chart count: %d dreams, %zu coding rows, %zu name codings\n", dreams, w.Codings.size(),
                    w.Names.size());
        const auto fillStart = Clock::now();
        if (ownFolder || !std::filesystem::exists(user + "Hall/Drm2Type.DAT")) FillEngine(user, w);
        std::filesystem::remove(folder + "/charts.sqlite");
        std::filesystem::remove(folder + "/charts.sqlite-wal");
        std::filesystem::remove(folder + "/charts.sqlite-shm");
        sqlite3* db = FillSqlite(folder + "/charts.sqlite", w);
        std::printf("  tables filled in %.1f s\n", std::chrono::duration<double>(Clock::now() - fillStart).count());

        journal::TChartModule module;
        module.Prepare(user + "Journal/", user + "Hall/", codes, 0);
        const double opening = BestOf([&] {
            journal::TChartModule fresh;
            fresh.Prepare(user + "Journal/", user + "Hall/", codes, 0);
        });
        const double engineAll = BestOf([&] { module.SetPeriod(0); });
        journal::TChartCounts sqliteCounts;
        const double sqliteAll = BestOf([&] { sqliteCounts = CountWithSqlite(db); });
        sqlite3_close(db);
        if (!SameUserRow(module.Counts(), sqliteCounts)) {
            std::fprintf(stderr, "chart_count: the engine and SQLite count differently\n");
            rc = 1;
        }
        std::printf("  %-44s %10s %10s %8s\n", "", "engine", "SQLite", "ratio");
        std::printf("  %-44s %9.3fs %9.3fs %7.2fx\n", "count all dreams (best of 5)", engineAll, sqliteAll,
                    engineAll / sqliteAll);
        std::printf("  %-44s %9.3fs\n", "open the window's data (norms, span, last year)", opening);
        std::printf("  counts %s\n", rc == 0 ? "agree" : "DIFFER");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chart_count: %s\n", e.what());
        rc = 2;
    }
    if (ownFolder) std::filesystem::remove_all(folder);
    return rc;
}
