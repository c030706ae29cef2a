// links: search datagen journal_shared engine platform_db platform_core SQLite::SQLite3
// A search's marks swinging over a generated journal: a user made with N dreams (the data
// generator's journal), whose marks go from nearly every dream (a search for "the": all but every
// twentieth) to three dreams (a rare word) and back, starting without marks as a new journal
// does, as search::ReplaceMarks writes them under the journal's table lock, in one transaction
// forced to the disk. Each swing is timed whole and from the moment its marks were read (the
// writing: the records, the three indexes that hold the mark, the commit). Beside it stands SQLite
// on a table of the same rows with the same indexes, in its rollback-journal mode at synchronous
// FULL (as durable as the engine's commit): the same rows' SearchResult changed by one UPDATE
// each, by rowid, in one transaction. Prints the median and maximum of each side, the engine's
// processor time (all threads), the megabytes the engine hands the system to write per swing
// (journal, records, index pages) and the ratio of the writing to SQLite; asserts nothing about
// speed. The first swing each way (the indexes' leaves of marked entries made, the files' pages
// read and the memory of a big unit used for the first time in the process) is printed apart;
// the medians and maxima are those of the later rounds.
//
//   bench_search_marks [--dreams N] [--rounds R] [--folder F]
//   bench_search_marks --profile SECONDS   (swings again and again, for a profiler)
//   bench_search_marks --help
// The journal is made first and forced to the disk; the swings then run in a new process of this
// program (given --user, the user's folder), as the program's search runs in one that did not
// make the journal.

#include <sqlite3.h>
#include <fcntl.h>
#include <time.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "engine/dataset/TableLockGuard.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/db/Field.h"
#include "search/SearchMarks.h"
#include "tools/datagen/DataGen.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: bench_search_marks [--dreams N] [--rounds R] [--folder F] [--profile SECONDS]\n"
    "Swings a search's marks between nearly every dream and three dreams of a generated journal\n"
    "of N dreams (default 10000), R times each way (default 7), beside SQLite changing the same\n"
    "rows; prints the first swing each way apart, then medians and maxima in ms of the later rounds.\n"
    "--profile swings for SECONDS and prints nothing else.\n";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The bytes this process has handed to the system to write so far (/proc/self/io, wchar); 0
// where the system does not tell.
double WrittenBytes() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return 0;
    char name[32];
    unsigned long long value = 0;
    double written = 0;
    while (std::fscanf(io, "%31s %llu", name, &value) == 2)
        if (std::string(name) == "wchar:") written = static_cast<double>(value);
    std::fclose(io);
    return written;
}

// The processor time of the whole process (all its threads) in ms: less disturbed than the clock
// on a busy machine, blind to the waits for the disk.
double CpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// One journal entry as both stores hold it.
struct TRow {
    std::int32_t Id;
    double Date;
    std::string Time;
    std::int32_t Type;
    std::int32_t Hidden;
};

class TSqliteJournal {
public:
    explicit TSqliteJournal(const std::string& name) {
        if (sqlite3_open(name.c_str(), &db_) != SQLITE_OK) Die();
        Exec("PRAGMA journal_mode=DELETE");
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE journal(id INTEGER PRIMARY KEY, date REAL, time TEXT, type INTEGER, result INTEGER, "
             "hidden INTEGER)");
        Exec("CREATE INDEX byType ON journal(type, date, id)");
        Exec("CREATE INDEX byHidden ON journal(type, hidden, date)");
        Exec("CREATE INDEX byHiddenResult ON journal(type, hidden, result, date)");
        Exec("CREATE INDEX byResultDateTime ON journal(type, result, date, time)");
        Exec("CREATE INDEX byTypeResult ON journal(type, result)");
    }
    ~TSqliteJournal() { sqlite3_close(db_); }

    void Fill(const std::vector<TRow>& rows) {
        Exec("BEGIN");
        sqlite3_stmt* insert = Prepare("INSERT INTO journal VALUES(?, ?, ?, ?, 0, ?)");
        for (const TRow& row : rows) {
            sqlite3_bind_int(insert, 1, row.Id);
            sqlite3_bind_double(insert, 2, row.Date);
            sqlite3_bind_text(insert, 3, row.Time.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, row.Type);
            sqlite3_bind_int(insert, 5, row.Hidden);
            if (sqlite3_step(insert) != SQLITE_DONE) Die();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
    }

    // The marks of lose go, those of gain come: one transaction, one UPDATE per row.
    void Change(const std::vector<std::int32_t>& lose, const std::vector<std::int32_t>& gain) {
        Exec("BEGIN");
        sqlite3_stmt* update = Prepare("UPDATE journal SET result = ? WHERE id = ?");
        auto set = [&](const std::vector<std::int32_t>& ids, int value) {
            for (std::int32_t id : ids) {
                sqlite3_bind_int(update, 1, value);
                sqlite3_bind_int(update, 2, id);
                if (sqlite3_step(update) != SQLITE_DONE) Die();
                sqlite3_reset(update);
            }
        };
        set(lose, 0);
        set(gain, 1);
        sqlite3_finalize(update);
        Exec("COMMIT");
    }

private:
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die();
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Die();
        return statement;
    }
    [[noreturn]] void Die() {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
        std::exit(2);
    }
    sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    int dreams = 10000, rounds = 7;
    double profileSeconds = 0;
    std::string given, user;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--dreams" && i + 1 < argc) {
            dreams = std::max(40, std::atoi(argv[++i]));
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--folder" && i + 1 < argc) {
            given = argv[++i];
        } else if (arg == "--profile" && i + 1 < argc) {
            profileSeconds = std::atof(argv[++i]);
        } else if (arg == "--user" && i + 1 < argc) {
            user = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    bench::TScratchFolder folder("dravona-search-marks", given);
    std::filesystem::create_directories(folder.Slash() + "private");
    std::filesystem::create_directories(folder.Slash() + "users");
    engine::StartEngineSession();
    engine::SetPrivateDirectory(folder.Slash() + "private");
    if (user.empty()) {
        datagen::TNewUserOptions options;
        options.TourSeen = true;
        options.GenerateDreams = dreams;
        user = datagen::CreateUser(folder.Slash() + "users/", "Robin", options);
        // A user's journal has long been on the disk when the user searches: left in the system's
        // cache, what the generator wrote would go to the disk with the first forced swing.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
            if (!entry.is_regular_file()) continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ::fsync(fd);
            ::close(fd);
        }
        engine::EndEngineSession();
        // The swings run in a process of their own, as the program's search does: one that did not
        // make the journal, with none of its pages mapped or read yet and a heap of its own.
        std::vector<std::string> args = {argv[0], "--rounds", std::to_string(rounds), "--folder", folder.Path(),
                                         "--user", user};
        if (profileSeconds > 0) args.insert(args.end(), {"--profile", std::to_string(profileSeconds)});
        std::vector<char*> pointers;
        for (std::string& arg : args) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        std::fflush(stdout);
        pid_t child = 0;
        int status = 0;
        if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, pointers.data(), environ) != 0 ||
            ::waitpid(child, &status, 0) != child) {
            std::fprintf(stderr, "the swings could not be run\n");
            return 2;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    }

    std::vector<TRow> rows;
    std::vector<std::int32_t> many, few;
    {
        auto engineSession = std::make_unique<engine::TStrataEngine>();
        platform::TComponent owner(nullptr);
        auto* journal = new engine::TStrataTable(&owner);
        journal->SetDatabaseName(user + "Journal");
        journal->SetTableName("Journal.DAT");
        journal->SetIndexName("ndxJournalID");
        journal->Open();
        platform::TField* id = journal->FieldByName("JournalID");
        platform::TField* type = journal->FieldByName("JournalType");
        for (journal->First(); !journal->Eof(); journal->Next()) {
            rows.push_back({id->AsInteger(), journal->FieldByName("Date")->AsFloat(),
                            journal->FieldByName("Time")->AsString(), type->AsInteger(),
                            journal->FieldByName("Hidden")->AsInteger()});
            if (type->AsInteger() == 1 && rows.size() % 20 != 0) many.push_back(id->AsInteger());
        }
        // Three dreams a quarter, half and three quarters into the journal, marked by the many too.
        for (std::size_t quarter = 1; quarter <= 3; ++quarter) few.push_back(many[many.size() * quarter / 4]);

        // Starts, as a new journal does, without marks: the first swing gives the many theirs.
        std::vector<double> toMany, toFew, writeMany, writeFew, bytesMany, bytesFew, cpuMany, cpuFew;
        const Clock::time_point profileEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                 std::chrono::duration<double>(profileSeconds));
        for (int round = 0; profileSeconds > 0 ? Clock::now() < profileEnd : round < rounds; ++round) {
            for (const bool toMost : {true, false}) {
                journal->Refresh();
                engine::TTableLockGuard lock(*journal);
                Clock::time_point read;
                const double before = WrittenBytes();
                const double cpu = CpuMs();
                const Clock::time_point start = Clock::now();
                search::ReplaceMarks(*journal, 1, toMost ? many : few, true, {}, [&] { read = Clock::now(); });
                const Clock::time_point end = Clock::now();
                (toMost ? toMany : toFew).push_back(Ms(end - start));
                (toMost ? writeMany : writeFew).push_back(Ms(end - read));
                (toMost ? cpuMany : cpuFew).push_back(CpuMs() - cpu);
                (toMost ? bytesMany : bytesFew).push_back((WrittenBytes() - before) / 1e6);
            }
        }
        delete journal;
        if (profileSeconds > 0) {
            engine::EndEngineSession();
            return 0;
        }

        // SQLite on the same rows, swinging the same marks.
        TSqliteJournal sqlite(folder.Slash() + "journal.sqlite");
        sqlite.Fill(rows);
        std::vector<std::int32_t> manyOnly, fewOnly;
        std::set_difference(many.begin(), many.end(), few.begin(), few.end(), std::back_inserter(manyOnly));
        std::set_difference(few.begin(), few.end(), many.begin(), many.end(), std::back_inserter(fewOnly));
        std::vector<double> sqlMany, sqlFew;
        for (int round = 0; round < rounds; ++round) {
            Clock::time_point start = Clock::now();
            sqlite.Change(fewOnly, round == 0 ? many : manyOnly);
            sqlMany.push_back(Ms(Clock::now() - start));
            start = Clock::now();
            sqlite.Change(manyOnly, fewOnly);
            sqlFew.push_back(Ms(Clock::now() - start));
        }

        std::printf("journal of %zu entries, %zu marked by the many, %zu by the few; %d rounds\n", rows.size(),
                    many.size(), few.size(), rounds);
        std::printf("heap: %s (both sides share the process, as the programs run)\n", platform::HeapInHugePages() ? "in huge pages" : "in 4 KB pages");
        std::printf("%-14s %9s %9s %9s %9s %9s %10s %12s %9s\n", "swing", "whole med", "max", "write med", "max",
                    "cpu med", "MB written", "sqlite med", "ratio");
        auto line = [](const char* name, const std::vector<double>& whole, const std::vector<double>& write,
                       const std::vector<double>& cpu, const std::vector<double>& bytes, const std::vector<double>& sql) {
            std::printf("%-14s %9.2f %9.2f %9.2f %9.2f %9.2f %10.2f %12.2f %9.2f\n", name, Median(whole), Max(whole),
                        Median(write), Max(write), Median(cpu), Median(bytes), Median(sql),
                        Median(write) / std::max(1e-9, Median(sql)));
        };
        // The first round apart from the later ones.
        auto first = [](std::vector<double>& v) {
            std::vector<double> head{v.front()};
            v.erase(v.begin());
            return head;
        };
        const std::vector<double> firstSqlMany = first(sqlMany), firstSqlFew = first(sqlFew);
        line("first -> many", first(toMany), first(writeMany), first(cpuMany), first(bytesMany), firstSqlMany);
        line("first -> few", first(toFew), first(writeFew), first(cpuFew), first(bytesFew), firstSqlFew);
        line("few -> many", toMany, writeMany, cpuMany, bytesMany, sqlMany);
        line("many -> few", toFew, writeFew, cpuFew, bytesFew, sqlFew);
    }
    engine::EndEngineSession();
    return 0;
}
