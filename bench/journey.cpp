// links: datagen journal_shared engine platform_core Qt6::Network Qt6::Gui GTest::gtest SQLite::SQLite3
// The main program on a journal of years, driven as a user drives it: a user generated with N
// dreams over ten years (dravona-datagen user ... --generate N) and forced to the disk before
// anything is measured, the real program on a private 1280 x 1024 screen, every key and click
// through X (xdotool), every figure read from the marks the program makes on its test-driver link
// (platform/ui/program/TestDriverLink.h) on the steady clock, which this process reads alike. Prints,
// asserting nothing about speed:
//   - the first start (the word index is built then) and warm starts to the painted window:
//     median and maximum, per mark ("journal open", "index", "shown"), from the process start;
//   - 50 Down moves in the list: to the editor showing the next dream, and to the side views,
//     which the journal refreshes a designed 300 ms after the first change;
//   - the refreshes a burst of 10 Down moves gives (one is the design);
//   - the Symbol page: its build per dream;
//   - searches of real words as a user types them: "the" (in nearly every dream), "of the", a rare
//     word (in one to three dreams), a common word (in 2 to 6 % of the dreams), a prefix
//     ("word*"), a boolean ("the and not of"), a phrase of the first dream, a personal theme
//     ("theme:") and a lucid rating ("lucid:3"), each from the program's start of the search to
//     its end, with the status line it leaves, and its time part by part: saving pending edits,
//     opening and locking the tables, the word index, gathering the entries found, reading which
//     of their marks in the journal change, writing those (one transaction forced to the disk),
//     and the list, and for the rounds each part's median; "the" follows the rare word and the common word follows it, so
//     that their marks replace nearly all marks of the search before;
//   - the program's peak resident memory;
//   - the machine's load average at the start and at the end.
// Beside each word search stands SQLite FTS5 on the same dream texts (the words as our parser
// finds them, in an in-memory table with its unicode61 tokenizer, accents kept): the median of
// five runs of the same query collecting the distinct entries, and the ratio of the program's
// whole search to it (the program's figure also marks, filters and repaints its list). The
// number of dreams the program reports found is checked against FTS5's: a wrong answer is named
// "WRONG" and the exit code is 1.
// Each figure stands beside its goal, "met" or "NOT met": a start under 0.8 s at 10,000 entries,
// the first start (the word index built) under 2.5 s per 10,000 dreams, a switch under 50 ms, a
// rare word under 15 ms up to 10,000 dreams, and every word search, the first and the slowest of
// the rounds, under 50 ms up to 10,000 dreams and under 400 ms at 100,000 (in between in
// proportion). A figure that cannot be measured (the program did not answer) is named "not
// measured" and the exit code is 1; the exit code is 0 when every figure printed.
//
//   bench_journey [--dreams N] [--seed S] [--warm-starts K] [--search-rounds R] [--folder F]
//   bench_journey --help
//
// --search-rounds R repeats the word searches R times after the first pass (in its order, with
// the searches they follow) and prints their median and maximum.
//
// Everything the run writes goes below F, by default the folder TMPDIR names (else /tmp): the
// journal and the program folder in a folder of the run's own, removed at its end, and the
// screens in F/dravona-journey-bench-screens/, kept. (The private X server keeps its lock and
// socket where every X server does.)

#include <sqlite3.h>

#include <QCoreApplication>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/db/Field.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriverSocket.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kDownMoves = 50;
constexpr int kBursts = 5;
constexpr int kBurstKeys = 10;
constexpr int kSymbolPageMoves = 10;
constexpr double kStartGoalMs = 800;
constexpr double kSwitchGoalMs = 50;
// Up to 10,000 dreams.
constexpr double kRareWordGoalMs = 15;
// Every word search: up to 10,000 dreams, and at 100,000 (in between in proportion, beyond in
// proportion to the dreams).
constexpr double kSearchGoalMs = 50;
constexpr double kLargeSearchGoalMs = 400;
// Per 10,000 dreams (at least this): the first start with the index build.
constexpr double kFirstStartGoalMs = 2500;
constexpr double kSideViewDelayMs = 300;

double SearchGoalMs(int dreams) {
    if (dreams <= 10000) return kSearchGoalMs;
    if (dreams <= 100000) return kSearchGoalMs + (kLargeSearchGoalMs - kSearchGoalMs) * (dreams - 10000) / 90000.0;
    return kLargeSearchGoalMs * dreams / 100000.0;
}

// The number of dreams a search's status text reports ("Found no dreams ...", "Found one dream
// ...", "Found 12 dreams ..."); -1 for another text.
int FoundInStatus(const std::string& status) {
    const std::size_t at = status.find("Found ");
    if (at == std::string::npos) return -1;
    const std::string rest = status.substr(at + 6);
    if (rest.rfind("no dreams", 0) == 0) return 0;
    if (rest.rfind("one dream", 0) == 0) return 1;
    return std::isdigit(static_cast<unsigned char>(rest[0])) ? std::atoi(rest.c_str()) : -1;
}

// The run's own folder below BASE, removed with everything in it when the run ends; empty when
// it could not be made.
class TRunFolder {
public:
    explicit TRunFolder(const std::string& base) {
        std::string pattern = base + "dravona journey bench XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
    }
    ~TRunFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TRunFolder(const TRunFolder&) = delete;
    TRunFolder& operator=(const TRunFolder&) = delete;
    std::string path;  // ends with "/"
};

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

struct TMark {
    long long ms = 0;
    long long count = 0;
};
using TMarks = std::map<std::string, TMark>;

// The link's "marks" answer: "marks" then per mark "<name> <ms> <count>" (the name may hold blanks).
TMarks ParseMarks(const std::string& answer) {
    TMarks marks;
    std::istringstream fields(answer);
    std::string field;
    std::getline(fields, field, '\t');
    while (std::getline(fields, field, '\t')) {
        const std::size_t countAt = field.rfind(' ');
        if (countAt == std::string::npos || countAt == 0) continue;
        const std::size_t msAt = field.rfind(' ', countAt - 1);
        if (msAt == std::string::npos) continue;
        TMark mark;
        mark.ms = std::atoll(field.substr(msAt + 1, countAt - msAt - 1).c_str());
        mark.count = std::atoll(field.substr(countAt + 1).c_str());
        marks[field.substr(0, msAt)] = mark;
    }
    return marks;
}

// Median and maximum of a list of milliseconds.
struct TSpread {
    double median = -1, maximum = -1;
    bool Measured() const { return median >= 0; }
};
TSpread Spread(std::vector<double> values) {
    TSpread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.median = values[values.size() / 2];
    spread.maximum = values.back();
    return spread;
}

class TJourneyBench {
public:
    // BASE: the folder everything goes below (ends with "/").
    TJourneyBench(int dreams, std::uint32_t seed, const std::string& base)
        : folder_(base), screens_(base + "dravona-journey-bench-screens/"), dreams_(dreams), seed_(seed) {}
    ~TJourneyBench() { sqlite3_close(fts_); }
    TJourneyBench(const TJourneyBench&) = delete;
    TJourneyBench& operator=(const TJourneyBench&) = delete;

    int Run(int warmStarts, int searchRounds) {
        if (!testsupport::XToolsInstalled()) {
            std::fprintf(stderr, "no Xvfb or xdotool (scripts/setup installs them)\n");
            return 2;
        }
        if (folder_.path.empty()) {
            std::fprintf(stderr, "no folder could be made in %s\n", screens_.c_str());
            return 2;
        }
        if (!MakeUser()) return 2;
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb", kScreenWidth, kScreenHeight, 24);
        if (server_->Display().empty()) {
            std::fprintf(stderr, "the private X server did not start\n");
            return 2;
        }
        x_ = std::make_unique<testsupport::TXDriver>(*server_, screens_);
        if (!driverSocket_.Listen(Runtime() + "TestDriver")) {
            std::fprintf(stderr, "cannot listen on %sTestDriver\n", Runtime().c_str());
            return 2;
        }
        std::printf("journal: %d dreams and %d diary entries over ten years (seed %u), %s\n", dreams_, dreams_ / 10,
                    seed_, user_.c_str());
        std::printf("  generated in %.1f s; the screens go to %s\n", generateSeconds_, screens_.c_str());
        std::printf("  the machine's load average (1, 5, 15 minutes) at the start: %s\n", LoadAverage().c_str());
        std::fflush(stdout);

        Starts(warmStarts);
        if (!failed_ && Launch(nullptr)) {
            // After a failed wait the program is ended: the figures after it are not measured.
            for (void (TJourneyBench::*phase)() :
                 {&TJourneyBench::Moves, &TJourneyBench::Bursts, &TJourneyBench::SymbolPage})
                if (!failed_) (this->*phase)();
            if (!failed_) Searches(searchRounds);
            if (!failed_) PeakMemory();
            if (!failed_) Quit();
        }
        if (failed_) Missing("the rest of the run, after the failure above");
        x_->EndAll();
        std::printf("the machine's load average at the end: %s\n", LoadAverage().c_str());
        if (!wrong_.empty()) {
            std::printf("WRONG answers:");
            for (const std::string& what : wrong_) std::printf(" [%s]", what.c_str());
            std::printf("\n");
        }
        if (!missing_.empty()) {
            std::printf("not measured:");
            for (const std::string& what : missing_) std::printf(" [%s]", what.c_str());
            std::printf("\n");
            return 1;
        }
        std::printf("every figure printed\n");
        return wrong_.empty() ? 0 : 1;
    }

private:
    std::string Program() const { return folder_.path + "program/"; }
    std::string Temporary() const { return folder_.path + "tmp/"; }
    std::string Home() const { return folder_.path + "home/"; }
    std::string Runtime() const { return folder_.path + "run/"; }

    void Missing(const std::string& what) {
        missing_.push_back(what);
        std::printf("  %s: not measured\n", what.c_str());
        std::fflush(stdout);
    }

    // The program folder as it ships, with one user of the generated journal who has seen the
    // start-up tour; the words the searches ask for, read from the texts.
    bool MakeUser() {
        const std::string dist = datagen::BuildDistFolder();
        std::system(("cp -r '" + dist + "/.' '" + Program() + "' && rm -rf '" + Program() + "Dreamers'").c_str());
        for (const std::string& f :
             {Program() + "Dreamers", Home(), Home() + ".config", Runtime(), Temporary(), folder_.path + "private"})
            ::mkdir(f.c_str(), 0700);
        ::mkdir(screens_.c_str(), 0700);
        // The engine's temporary tables of this process go to the run's folder too.
        engine::StartEngineSession();
        engine::SetPrivateDirectory(folder_.path + "private");
        datagen::TNewUserOptions options;
        options.Dist = Program();
        options.TourSeen = true;
        options.GenerateDreams = dreams_;
        options.Seed = seed_;
        const Clock::time_point start = Clock::now();
        try {
            user_ = datagen::CreateUser(Program() + "Dreamers/", "Robin", options);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the user could not be made: %s\n", e.what());
            return false;
        }
        generateSeconds_ = std::chrono::duration<double>(Clock::now() - start).count();
        ForceToDisk(user_);
        ChooseQueries();
        return true;
    }

    // The system's load averages over 1, 5 and 15 minutes: every figure of a run depends on what
    // else the machine does meanwhile.
    static std::string LoadAverage() {
        std::ifstream file("/proc/loadavg");
        std::string one, five, fifteen;
        if (!(file >> one >> five >> fifteen)) return "unknown";
        return one + " " + five + " " + fifteen;
    }

    // Every file below FOLDER forced to the disk. A user's journal has long been on the disk when
    // the user searches: left in the system's cache, what the generator wrote went to the disk
    // with the first forced commit of the run, which then took a second at 10,000 dreams.
    static void ForceToDisk(const std::string& folder) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (!entry.is_regular_file(error)) continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ::fsync(fd);
            ::close(fd);
        }
    }

    // The words the searches ask for, read from the texts: "the" and "of the" as they stand, a
    // word of one to three entries, a word of about 4 % of the dreams and a prefix of it, and two
    // words that stand together in the first dream; only plain letters, so that they type alike
    // on any keyboard map.
    void ChooseQueries() {
        std::map<std::string, int> entriesWith;
        std::vector<std::string> firstText;
        std::set<int> dreams;
        {
            auto journal = std::make_unique<engine::TStrataTable>();
            journal->SetDatabaseName(user_ + "Journal");
            journal->SetTableName("Journal.DAT");
            journal->SetReadOnly(true);
            journal->Open();
            for (journal->First(); !journal->Eof(); journal->Next())
                if (journal->FieldByName("JournalType")->AsInteger() == 1)
                    dreams.insert(journal->FieldByName("JournalID")->AsInteger());
            journal->Close();
        }
        sqlite3_open(":memory:", &fts_);
        sqlite3_exec(fts_,
                     "CREATE VIRTUAL TABLE texts USING fts5(words, id UNINDEXED, tokenize='unicode61 remove_diacritics 0');"
                     "BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(fts_, "INSERT INTO texts VALUES (?, ?)", -1, &insert, nullptr);
        {
            auto texts = std::make_unique<engine::TStrataTable>();
            texts->SetDatabaseName(user_ + "Journal");
            texts->SetTableName("TextField.DAT");
            texts->SetReadOnly(true);
            texts->Open();
            std::map<int, std::set<std::string>> wordsOf;  // per dream, its texts' words
            for (texts->First(); !texts->Eof(); texts->Next()) {
                const int id = texts->FieldByName("JournalID")->AsInteger();
                if (!dreams.count(id)) continue;
                const std::vector<std::string> words = journal::HTMLWords(texts->FieldByName("Description")->AsString());
                std::string joined;
                for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + platform::Win1252ToUtf8(w);
                sqlite3_bind_text(insert, 1, joined.c_str(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 2, id);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                for (const std::string& w : words) wordsOf[id].insert(platform::AnsiLowerCase(w));
                if (texts->FieldByName("ChapterID")->AsInteger() >= 0 && firstText.empty()) firstText = words;
            }
            texts->Close();
            for (const auto& [id, words] : wordsOf)
                for (const std::string& w : words) ++entriesWith[w];
        }
        sqlite3_finalize(insert);
        sqlite3_exec(fts_, "COMMIT", nullptr, nullptr, nullptr);
        const auto plain = [](const std::string& w) {
            return w.size() >= 3 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
                   w != "and" && w != "not" && w != "like" && w != "near";
        };
        const auto share = [&](int entries) { return 100.0 * entries / static_cast<double>(std::max<std::size_t>(1, dreams.size())); };
        theShare_ = share(entriesWith["the"]);
        std::vector<std::pair<int, std::string>> byCount;
        for (const auto& [w, n] : entriesWith)
            if (plain(w)) byCount.push_back({n, w});
        std::sort(byCount.rbegin(), byCount.rend());
        for (auto it = byCount.rbegin(); it != byCount.rend(); ++it)
            if (it->first >= 1 && it->first <= 3) {
                rare_ = it->second;
                rareEntries_ = it->first;
                break;
            }
        // A large journal may hold no word that rare: its rarest word then.
        if (rare_.empty() && !byCount.empty()) {
            rare_ = byCount.back().second;
            rareEntries_ = byCount.back().first;
        }
        // The common word: the one nearest 4 % of the dreams, between 2 and 6 %.
        double nearest = 1e9;
        for (const auto& [n, w] : byCount) {
            if (share(n) >= 2 && share(n) <= 6 && std::abs(share(n) - 4) < nearest) {
                nearest = std::abs(share(n) - 4);
                middle_ = w;
                middleShare_ = share(n);
            }
        }
        if (!middle_.empty()) prefix_ = middle_.substr(0, std::max<std::size_t>(3, middle_.size() - 2)) + "*";
        for (std::size_t i = 0; i + 1 < firstText.size(); ++i) {
            const std::string a = platform::AnsiLowerCase(firstText[i]), b = platform::AnsiLowerCase(firstText[i + 1]);
            if (plain(a) && plain(b)) {
                phrase_ = a + " " + b;
                break;
            }
        }
    }

    // FTS5's median of five runs of MATCH, collecting the distinct entries; the entries found go
    // to FOUND. Negative when the query fails.
    double Fts5Query(const std::string& match, int& found) {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            sqlite3_stmt* query = nullptr;
            const Clock::time_point start = Clock::now();
            if (sqlite3_prepare_v2(fts_, "SELECT DISTINCT id FROM texts WHERE texts MATCH ?", -1, &query, nullptr) != SQLITE_OK)
                return -1;
            sqlite3_bind_text(query, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
            found = 0;
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(query)) == SQLITE_ROW) ++found;
            sqlite3_finalize(query);
            if (rc != SQLITE_DONE) return -1;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return Spread(times).median;
    }

    std::string Ask(const std::string& question) { return testsupport::TDriverSocket::Ask(link_, question); }
    TMarks Marks() { return ParseMarks(Ask("marks")); }
    // The status line: its left panel, and its right one (where a search reports) after " | ".
    std::string StatusText() {
        std::string status = Ask("status");
        if (status.rfind("status\t", 0) == 0) status = status.substr(7);
        const std::size_t tab = status.find('\t');
        if (tab == std::string::npos) return status;
        return status.substr(0, tab) + " | " + status.substr(tab + 1);
    }

    // Waits until the marks satisfy READY (asked again every 20 ms); the marks then, or none.
    bool WaitMarks(const std::string& what, const std::function<bool(const TMarks&)>& ready, TMarks& marks,
                   int timeoutMs = 60000) {
        const auto result = x_->WaitFor(what, [&] {
            marks = Marks();
            return ready(marks);
        }, timeoutMs);
        if (!result) {
            std::printf("  %s\n", result.message());
            failed_ = true;
        }
        return static_cast<bool>(result);
    }

    // The screen position of the middle of the widget at PATH; false when it does not show.
    bool Middle(const std::string& path, int& x, int& y, int* width = nullptr, int* height = nullptr) {
        std::istringstream fields(Ask("widget " + path));
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, '\t')) parts.push_back(field);
        if (parts.size() < 4 || parts[3] != "1") return false;
        std::istringstream rect(parts[2]);
        int left = 0, top = 0, w = 0, h = 0;
        if (!(rect >> left >> top >> w >> h)) return false;
        x = left + w / 2;
        y = top + h / 2;
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return true;
    }

    // Starts the program and waits for its window (the link's first line); the start's marks
    // relative to the process start go to PERMARK when given.
    bool Launch(std::map<std::string, double>* perMark) {
        link_ = nullptr;
        const long long started = NowMs();
        dravona_ = std::make_unique<testsupport::TChildProcess>(
            Program() + "Dravona", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"HOME", Home()},
                                               {"XDG_CONFIG_HOME", Home() + ".config"},
                                               {"XDG_RUNTIME_DIR", Runtime()},
                                               {"TMPDIR", Temporary()}});
        x_->Watch(dravona_->Pid());
        // The main program's link: its first line is its window's id.
        testsupport::TProgramLink* link = driverSocket_.Next(
            [](const std::string& first) { return !first.empty() && first[0] >= '0' && first[0] <= '9'; }, window_,
            600000);
        if (link == nullptr) {
            std::printf("  %s\n", x_->Fail("timed out after 600000 ms waiting for the main window's notice").message());
            failed_ = true;
            return false;
        }
        link_ = link->Socket();
        if (perMark != nullptr)
            for (const auto& [name, mark] : Marks()) (*perMark)[name] = static_cast<double>(mark.ms - started);
        // No window manager gives the window the keys: a click on its list does.
        int x = 0, y = 0;
        if (Middle("DravonaApp/DreamGrid", x, y)) x_->Click(x, y);
        else x_->Xdotool("mousemove --window " + window_ + " 200 250 click 1");
        return true;
    }

    void Quit() {
        x_->Keys("ctrl+q");
        const int rc = dravona_->Wait(120000);
        link_ = nullptr;
        if (rc != 0) {
            std::printf("  the main program ended with %d after Ctrl+Q\n", rc);
            failed_ = true;
        }
    }

    void PrintSpread(const std::string& what, const TSpread& s, const std::string& goal = {}) {
        if (!s.Measured()) return Missing(what);
        std::printf("  %-34s median %7.1f ms  max %7.1f ms%s\n", what.c_str(), s.median, s.maximum, goal.c_str());
    }
    static std::string Goal(double median, double goalMs, const char* text) {
        char line[160];
        std::snprintf(line, sizeof line, "   goal %s %.0f ms: %s", text, goalMs, median < goalMs ? "met" : "NOT met");
        return line;
    }

    // The first start (with the index build) and K warm starts, each ended with Ctrl+Q.
    void Starts(int warmStarts) {
        std::printf("start-up (from the process start, per mark; goal: the window under %.0f ms at 10,000 entries)\n",
                    kStartGoalMs);
        std::map<std::string, double> first;
        if (!Launch(&first)) return;
        if (!first.count("shown")) {
            Missing("first start");
        } else {
            const double goal = kFirstStartGoalMs * std::max(1.0, dreams_ / 10000.0);
            std::printf("  first start, window shown       %8.1f ms (word index built in %.1f ms)%s\n", first["shown"],
                        first.count("index") && first.count("index start") ? first["index"] - first["index start"]
                                                                            : -1.0,
                        Goal(first["shown"], goal, "under").c_str());
            x_->SaveScreen("01-first-start.png");
            Quit();
        }
        std::map<std::string, std::vector<double>> warm;
        for (int i = 0; i < warmStarts && !failed_; ++i) {
            std::map<std::string, double> marks;
            if (!Launch(&marks)) break;
            for (const auto& [name, ms] : marks)
                if (name == "journal open" || name == "index" || name == "shown") warm[name].push_back(ms);
            Quit();
        }
        for (const char* name : {"journal open", "index", "shown"}) {
            const TSpread s = Spread(warm[name]);
            PrintSpread(std::string("warm start to \"") + name + "\"", s,
                        std::string(name) == "shown" ? Goal(s.median, kStartGoalMs, "under") : "");
        }
    }

    // 50 single Down moves, each waited for: to the editor, then to the side views' refresh.
    void Moves() {
        std::printf("moving through the list (%d Down moves; side views designed %.0f ms after the change)\n",
                    kDownMoves, kSideViewDelayMs);
        // The key's way through xdotool counts in every move: its own cost, for reading them.
        std::vector<double> keyCost;
        for (int i = 0; i < 5; ++i) {
            const long long t0 = NowMs();
            x_->Xdotool("getmouselocation");
            keyCost.push_back(static_cast<double>(NowMs() - t0));
        }
        // The whole journal ("All" ends the list of years), from its first dream.
        TMarks marks = Marks();
        int x = 0, y = 0;
        if (!Middle("DravonaApp/YearsBox", x, y) || !Middle("DravonaApp/DreamGrid", x, y)) {
            failed_ = true;
            return Missing("the list of years and the list of dreams");
        }
        // A click on the list of years, End to its last row "All" and a click on that row.
        int width = 0, height = 0;
        Middle("DravonaApp/YearsBox", x, y, &width, &height);
        x_->Click(x, y);
        x_->Keys("End");
        x_->Click(x, y + height / 2 - 12);
        Middle("DravonaApp/DreamGrid", x, y);
        x_->Click(x, y);
        x_->Keys("Home");
        const long long settled = marks["side views"].count;
        if (!WaitMarks("the first dream of the whole journal", [&](const TMarks& m) {
                return m.count("side views") && m.at("side views").count > settled &&
                       m.at("side views").count == m.at("side views due").count;
            }, marks))
            return;
        std::printf("  the list: %s\n", StatusText().c_str());
        std::vector<double> toEditor, toSideViews;
        for (int i = 0; i < kDownMoves; ++i) {
            const long long editors = marks["editor"].count, views = marks["side views"].count;
            const long long t0 = NowMs();
            x_->Keys("Down");
            if (!WaitMarks("the editor and the side views after Down " + std::to_string(i + 1), [&](const TMarks& m) {
                    return m.count("editor") && m.at("editor").count > editors && m.count("side views") &&
                           m.at("side views").count > views && m.at("side views").count == m.at("side views due").count;
                }, marks)) {
                break;
            }
            toEditor.push_back(static_cast<double>(marks["editor"].ms - t0));
            toSideViews.push_back(static_cast<double>(marks["side views"].ms - t0));
        }
        const TSpread editor = Spread(toEditor);
        PrintSpread("Down to the editor (switch)", editor, Goal(editor.median, kSwitchGoalMs, "under"));
        PrintSpread("Down to the side views", Spread(toSideViews));
        std::printf("  (each includes the key's way through xdotool, about %.0f ms)\n", Spread(keyCost).median);
        x_->SaveScreen("02-moves.png");
    }

    // Bursts of 10 Down moves sent at once: the side views' refreshes each gives.
    void Bursts() {
        std::string keys;
        for (int i = 0; i < kBurstKeys; ++i) keys += " Down";
        std::vector<double> refreshes;
        TMarks marks = Marks();
        for (int b = 0; b < kBursts; ++b) {
            const long long editors = marks["editor"].count, views = marks["side views"].count;
            x_->Xdotool("key --delay 12" + keys);
            // Done when every Down reached the editor and every refresh due has run.
            if (!WaitMarks("a burst of Down moves to settle", [&](const TMarks& m) {
                    return m.count("editor") && m.at("editor").count >= editors + kBurstKeys &&
                           m.count("side views") && m.at("side views").count > views &&
                           m.at("side views").count == m.at("side views due").count;
                }, marks))
                break;
            refreshes.push_back(static_cast<double>(marks["side views"].count - views));
        }
        if (refreshes.size() < static_cast<std::size_t>(kBursts)) return Missing("refreshes per burst of 10");
        std::printf("  refreshes per burst of %d Down moves:", kBurstKeys);
        for (double r : refreshes) std::printf(" %.0f", r);
        std::printf("   (design: 1)\n");
    }

    // The Symbol page shown for 10 dreams in turn: on the Dream page a click on the list and a
    // Down move, then the Symbol tab; the page's build, and the click to the page built.
    void SymbolPage() {
        std::printf("the Symbol page (the dream shown, from the Dream page)\n");
        std::vector<double> builds, toPage;
        TMarks marks = Marks();
        for (int i = 0; i < kSymbolPageMoves; ++i) {
            int x = 0, y = 0;
            if (!ShowPage("Dream") || !Middle("DravonaApp/DreamGrid", x, y)) {
                failed_ = true;
                return Missing("the Dream page's list");
            }
            const long long views = marks["side views"].count;
            x_->Click(x, y);
            x_->Keys("Down");
            if (!WaitMarks("the side views after a Down move", [&](const TMarks& m) {
                    return m.at("side views").count > views && m.at("side views").count == m.at("side views due").count;
                }, marks))
                return;
            const long long pages = marks.count("symbol page") ? marks["symbol page"].count : 0;
            const long long t0 = NowMs();
            ShowPage("Symbol");
            if (!WaitMarks("the Symbol page", [&](const TMarks& m) {
                    return m.count("symbol page") && m.at("symbol page").count > pages;
                }, marks))
                return;
            builds.push_back(static_cast<double>(marks["symbol page"].ms - marks["symbol page start"].ms));
            toPage.push_back(static_cast<double>(marks["symbol page"].ms - t0));
        }
        x_->SaveScreen("03-symbol-page.png");
        PrintSpread("Symbol page build", Spread(builds));
        PrintSpread("Symbol tab click to the page built", Spread(toPage));
        if (!ShowPage("Dream")) Missing("back to the Dream page");
    }

    // Clicks the page tab CAPTION ("Dream", "Symbol") where the program says it is.
    bool ShowPage(const std::string& caption) {
        std::istringstream fields(Ask("tabs"));
        std::string field;
        while (std::getline(fields, field, '\t')) {
            std::istringstream tab(field);
            std::string name;
            int left = 0, top = 0, width = 0, height = 0;
            if (tab >> name >> left >> top >> width >> height && name == caption) {
                x_->Click(left + width / 2, top + height / 2);
                return true;
            }
        }
        return false;
    }

    // The parts of a search, from the marks the program makes as each ends: saving pending edits,
    // opening and locking the tables, the word index's search, gathering the entries its texts
    // belong to, reading which marks change, writing them to the journal (one transaction, forced
    // to the disk), and showing the list. A part whose mark this search did not make (a search by
    // theme or rating has no word index) is left out.
    using TParts = std::vector<std::pair<std::string, double>>;
    static TParts Parts(const TMarks& before, const TMarks& after) {
        static const char* const kParts[][2] = {
            {"search saved", "save"},          {"search opened", "tables"},         {"search searched", "word index"},
            {"search gathered", "entries"},    {"search marks read", "marks read"}, {"search marked", "marks written"},
            {"search end", "list"}};
        const auto made = [&](const char* name) {
            const auto now = after.find(name);
            if (now == after.end()) return false;
            const auto then = before.find(name);
            return then == before.end() || now->second.count > then->second.count;
        };
        TParts parts;
        long long from = after.at("search start").ms;
        for (const auto& [mark, what] : kParts) {
            if (!made(mark)) continue;
            parts.emplace_back(what, static_cast<double>(after.at(mark).ms - from));
            from = after.at(mark).ms;
        }
        return parts;
    }
    static std::string PartsText(const TParts& parts) {
        std::string text;
        for (const auto& [what, ms] : parts) {
            char part[64];
            std::snprintf(part, sizeof part, "%s%s %.0f", text.empty() ? "" : ", ", what.c_str(), ms);
            text += part;
        }
        return text + " ms";
    }

    // What one search gave: the program's time (-1: not measured), its parts and the dreams its
    // status text reports found.
    struct TSearchRun {
        double ms = -1;
        TParts parts;
        std::string status;
        int found = -1;
    };

    // One search typed into the search box and sent with Return; from the program's start of
    // the search to its end.
    TSearchRun RunSearch(const std::string& what, const std::string& query) {
        TSearchRun run;
        int x = 0, y = 0;
        if (query.empty() || !Middle("DravonaApp/SearchEdit", x, y)) {
            Missing(what);
            return run;
        }
        x_->Click(x, y);
        x_->Keys("ctrl+a BackSpace");
        x_->Type(query);
        const TMarks before = Marks();
        TMarks marks = before;
        const long long ends = before.count("search end") ? before.at("search end").count : 0;
        x_->Keys("Return");
        if (!WaitMarks("the search " + query, [&](const TMarks& m) {
                return m.count("search end") && m.at("search end").count > ends;
            }, marks)) {
            Missing(what);
            return run;
        }
        run.ms = static_cast<double>(marks["search end"].ms - marks["search start"].ms);
        run.parts = Parts(before, marks);
        run.status = StatusText();
        run.found = FoundInStatus(run.status);
        return run;
    }

    // A word search of the first pass: its time, parts and status line; beside it FTS5's time
    // for FTS5QUERY and its count of dreams, which must be the program's (else the answer is
    // WRONG). Returns the program's time, or -1.
    double Search(const std::string& label, const std::string& query, const std::string& fts5Query) {
        const TSearchRun run = RunSearch(label, query);
        if (run.ms < 0) return -1;
        std::printf("  %-40s %8.1f ms  (%s)\n      %s\n", (label + " " + query).c_str(), run.ms,
                    PartsText(run.parts).c_str(), run.status.c_str());
        if (fts5Query.empty()) return run.ms;
        int found = 0;
        const double ftsMs = Fts5Query(fts5Query, found);
        if (ftsMs < 0) {
            Missing("FTS5 beside " + label);
            return run.ms;
        }
        std::printf("      SQLite FTS5 %s: %.2f ms, %d dreams; the program / FTS5 = %.1f; %s\n", fts5Query.c_str(), ftsMs,
                    found, run.ms / std::max(ftsMs, 0.01), run.found == found ? "the same dreams counted" : "WRONG count");
        if (run.found != found) wrong_.push_back(label + " " + query);
        return run.ms;
    }

    // The word searches: label, query as typed, FTS5's query.
    struct TQuery {
        std::string label, query, fts5;
        bool rare = false;
    };
    std::vector<TQuery> WordQueries() const {
        char the[64], middle[64], rare[64];
        std::snprintf(the, sizeof the, "\"the\" (%.0f %%)", theShare_);
        std::snprintf(middle, sizeof middle, "common word (%.1f %%)", middleShare_);
        std::snprintf(rare, sizeof rare, "rare word (%d entries)", rareEntries_);
        // The rare word first, then "the" and the common word, so that their marks replace nearly
        // all marks of the search before.
        return {{rare, rare_, rare_, true},
                {the, "the", "the"},
                {middle, middle_, middle_},
                {"\"of the\"", "\"of the\"", "\"of the\""},
                {"prefix", prefix_, prefix_},
                {"boolean", "the and not of", "the NOT of"},
                {"phrase", "\"" + phrase_ + "\"", "\"" + phrase_ + "\""}};
    }

    // Each word search's time beside its goal: the first pass and the slowest of ROUNDS more (in
    // the order of the first pass, each after the search it follows there, so that it replaces
    // the same marks).
    void SearchRounds(const std::vector<TQuery>& queries, const std::vector<double>& first, int rounds) {
        std::printf("the word searches' goals (%d rounds after the first pass; goal for each: under %.0f ms, a rare word "
                    "under %.0f ms up to 10,000 dreams)\n",
                    rounds, SearchGoalMs(dreams_), kRareWordGoalMs);
        std::vector<std::vector<double>> times(queries.size());
        // Per search, per part (in the order first met) its times in the rounds.
        std::vector<std::vector<std::pair<std::string, std::vector<double>>>> partTimes(queries.size());
        // The first pass ended with the theme and rating searches: the last word search runs once
        // more, unmeasured, so that the first round's first search replaces its marks as every
        // later round's does (after "lucid:3" it cleared a third of the journal's marks).
        if (rounds > 0 && !queries.empty()) RunSearch(queries.back().label, queries.back().query);
        for (int r = 0; r < rounds && !failed_; ++r)
            for (std::size_t q = 0; q < queries.size() && !failed_; ++q) {
                const TSearchRun run = RunSearch(queries[q].label, queries[q].query);
                if (run.ms < 0) continue;
                times[q].push_back(run.ms);
                for (const auto& [what, ms] : run.parts) {
                    auto& known = partTimes[q];
                    auto at = std::find_if(known.begin(), known.end(), [&](const auto& p) { return p.first == what; });
                    if (at == known.end()) at = known.insert(known.end(), {what, {}});
                    at->second.push_back(ms);
                }
            }
        if (failed_) return;
        for (std::size_t q = 0; q < queries.size(); ++q) {
            if (first[q] < 0) continue;
            double goal = SearchGoalMs(dreams_);
            if (queries[q].rare && dreams_ <= 10000) goal = std::min(goal, kRareWordGoalMs);
            const TSpread s = Spread(times[q]);
            const double slowest = std::max(first[q], s.Measured() ? s.maximum : first[q]);
            std::printf("  %-40s first %7.1f ms", (queries[q].label + " " + queries[q].query).c_str(), first[q]);
            if (s.Measured()) std::printf("  rounds: median %7.1f ms, max %7.1f ms", s.median, s.maximum);
            std::printf("   goal under %.0f ms: %s\n", goal, slowest < goal ? "met" : "NOT met");
            if (partTimes[q].empty()) continue;
            TParts medians;
            for (const auto& [what, values] : partTimes[q]) medians.emplace_back(what, Spread(values).median);
            std::printf("      the rounds' parts, each its median: %s\n", PartsText(medians).c_str());
        }
    }

    void Searches(int rounds) {
        std::printf("searches on the Dream page (the program's start of the search to its end, and its parts)\n");
        const std::vector<TQuery> queries = WordQueries();
        std::vector<double> first;
        for (const TQuery& q : queries) first.push_back(Search(q.label, q.query, q.fts5));
        for (const auto& [label, query] : {std::pair<const char*, const char*>{"theme", "theme:Flying"}, {"lucid", "lucid:3"}}) {
            const TSearchRun run = RunSearch(label, query);
            if (run.ms >= 0)
                std::printf("  %-40s %8.1f ms  (%s)\n      %s\n", (std::string(label) + " " + query).c_str(), run.ms,
                            PartsText(run.parts).c_str(), run.status.c_str());
        }
        x_->SaveScreen("04-searches.png");
        if (!failed_) SearchRounds(queries, first, rounds);
    }

    void PeakMemory() {
        std::ifstream status("/proc/" + std::to_string(dravona_->Pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) {
                const std::size_t value = line.find_first_not_of(" \t", 6);
                std::printf("peak resident memory of the main program: %s\n", line.substr(value).c_str());
                return;
            }
        Missing("peak resident memory");
    }

    TRunFolder folder_;
    std::string screens_;  // where the screens go, kept after the run
    int dreams_;
    std::uint32_t seed_;
    std::string user_;
    double generateSeconds_ = 0;
    std::string rare_, phrase_, middle_, prefix_;
    int rareEntries_ = 0;
    double theShare_ = 0, middleShare_ = 0;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    testsupport::TDriverSocket driverSocket_;  // the programs' links
    QLocalSocket* link_ = nullptr;             // the running main program's, among them
    std::unique_ptr<testsupport::TChildProcess> dravona_;
    std::string window_;
    std::vector<std::string> missing_;
    std::vector<std::string> wrong_;  // searches whose count of dreams is not FTS5's
    sqlite3* fts_ = nullptr;  // the dream texts in FTS5, in memory
    bool failed_ = false;  // a wait failed and the program was ended
};

}  // namespace

namespace {

constexpr const char* kUsage =
    "usage: bench_journey [--dreams N] [--seed S] [--warm-starts K] [--search-rounds R] [--folder F]\n"
    "       bench_journey --help\n"
    "Drives the main program on a generated journal of N dreams (10000) from seed S (1): K warm starts (5),\n"
    "moves through the list, the Symbol page, and word searches beside SQLite FTS5, repeated R more times (0).\n"
    "Writes only below F (default: TMPDIR, else /tmp); the screens stay in F/dravona-journey-bench-screens/.\n";

}  // namespace

int main(int argc, char** argv) {
    int dreams = 10000, warmStarts = 5, searchRounds = 0;
    std::uint32_t seed = 1;
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--dreams") dreams = std::atoi(value);
        else if (arg == "--seed") seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        else if (arg == "--warm-starts") warmStarts = std::atoi(value);
        else if (arg == "--search-rounds") searchRounds = std::atoi(value);
        else if (arg == "--folder") folder = value;
        else {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (dreams < 1 || warmStarts < 1 || searchRounds < 0 || folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (folder.back() != '/') folder += '/';
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    TJourneyBench bench(dreams, seed, folder);
    return bench.Run(warmStarts, searchRounds);
}
