// links: datagen journal_shared engine platform_core Qt6::Network Qt6::Gui GTest::gtest SQLite::SQLite3
// The main program on a journal of years, driven as a user drives it: a user generated with N
// dreams over ten years (dravona-datagen user ... --generate N), the real program on a private
// 1280 x 1024 screen, every key and click through X (xdotool), every figure read from the marks
// the program makes on its test-driver link (platform/ui/TestDriverLink.h) on the steady clock,
// which this process reads alike. Prints, asserting nothing about speed:
//   - the first start (the word index is built then) and warm starts to the painted window:
//     median and maximum, per mark ("journal open", "index", "shown"), from the process start;
//   - 50 Down moves in the list: to the editor showing the next dream, and to the side views,
//     which the journal refreshes a designed 300 ms after the first change;
//   - the refreshes a burst of 10 Down moves gives (one is the design);
//   - the Symbol page: its build per dream;
//   - searches: a rare word, the most common word (as "the" is in real texts), a common word (in 2
//     to 6 % of the dreams), two common words with "and", a phrase of the first dream, the most
//     common phrase of two different words (as "of the"), a personal theme ("theme:") and a lucid rating
//     ("lucid:3"), each from the program's start of the search to its end, with the status line
//     it leaves; the most common word follows the rare one and the common word follows it, so
//     that their marks replace nearly all marks of the search before;
//   - the program's peak resident memory.
// Beside the four word searches stands SQLite FTS5 on the same dream texts (the words as our
// parser finds them, in an in-memory table with its unicode61 tokenizer, accents kept): the
// median of five runs of the same query collecting the distinct entries, and the ratio of the
// program's whole search to it (the program's figure also filters and repaints its list).
// Each figure stands beside its goal: a start under 0.8 s at 10,000 entries, the first start
// (the word index built) under 2.5 s per 10,000 dreams, a switch under 50 ms, a rare word under
// 200 ms, the most common word, the common word and the common phrase under 100 ms per 10,000
// dreams. A figure that cannot be measured (the program did not answer)
// is named "not measured" and the exit code is 1; the exit code is 0 when every figure printed.
//
//   bench_journey [--dreams N] [--seed S] [--warm-starts K] [--search-rounds R]
//
// --search-rounds R repeats the searches with goals R times after the first pass (in its order,
// with the searches they follow) and prints their median and maximum.
//
// The screens of the run go to build/test-artifacts/journey-bench/.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/db/Field.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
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
constexpr double kRareWordGoalMs = 200;
// Per 10,000 dreams (at least these): the first start with the index build, and the searches
// of the most common word, a common word and the most common phrase.
constexpr double kFirstStartGoalMs = 2500;
constexpr double kCommonSearchGoalMs = 100;
constexpr double kSideViewDelayMs = 300;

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
    TJourneyBench(int dreams, std::uint32_t seed) : folder_("dravona journey bench "), dreams_(dreams), seed_(seed) {}
    ~TJourneyBench() { sqlite3_close(fts_); }
    TJourneyBench(const TJourneyBench&) = delete;
    TJourneyBench& operator=(const TJourneyBench&) = delete;

    int Run(int warmStarts, int searchRounds) {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0) {
            std::fprintf(stderr, "no Xvfb or xdotool (scripts/setup installs them)\n");
            return 2;
        }
        if (!MakeUser()) return 2;
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb", kScreenWidth, kScreenHeight, 24);
        if (server_->Display().empty()) {
            std::fprintf(stderr, "the private X server did not start\n");
            return 2;
        }
        x_ = std::make_unique<testsupport::TXDriver>(*server_, datagen::BuildDistFolder() + "/../test-artifacts/journey-bench");
        if (!driverSocket_.listen(QString::fromStdString(Runtime() + "TestDriver"))) {
            std::fprintf(stderr, "cannot listen on %sTestDriver\n", Runtime().c_str());
            return 2;
        }
        std::printf("journal: %d dreams and %d diary entries over ten years (seed %u), %s\n", dreams_, dreams_ / 10,
                    seed_, user_.c_str());
        std::printf("  generated in %.1f s\n", generateSeconds_);
        std::fflush(stdout);

        Starts(warmStarts);
        if (!failed_ && Launch(nullptr)) {
            // After a failed wait the program is ended: the figures after it are not measured.
            for (void (TJourneyBench::*phase)() : {&TJourneyBench::Moves, &TJourneyBench::Bursts,
                                                   &TJourneyBench::SymbolPage, &TJourneyBench::Searches,
                                                   &TJourneyBench::PeakMemory})
                if (!failed_) (this->*phase)();
            if (!failed_) SearchRounds(searchRounds);
            if (!failed_) Quit();
        }
        if (failed_) Missing("the rest of the run, after the failure above");
        x_->EndAll();
        if (!missing_.empty()) {
            std::printf("not measured:");
            for (const std::string& what : missing_) std::printf(" [%s]", what.c_str());
            std::printf("\n");
            return 1;
        }
        std::printf("every figure printed\n");
        return 0;
    }

private:
    std::string Program() const { return folder_.path + "program/"; }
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
        for (const std::string& f : {Program() + "Dreamers", Home(), Home() + ".config", Runtime()})
            ::mkdir(f.c_str(), 0700);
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
        ChooseQueries();
        return true;
    }

    // The most common word of the texts and the next, a word of one to three entries, and two
    // words that stand together in the first dream; only plain letters, so that they type alike
    // on any keyboard map.
    void ChooseQueries() {
        engine::StartEngineSession();
        std::map<std::string, int> entriesWith;
        std::map<std::string, int> pairs;  // two words standing together, and how often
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
                if (texts->FieldByName("ChapterID")->AsInteger() < 0) continue;
                if (firstText.empty()) firstText = words;
                std::set<std::string> seen;
                for (const std::string& w : words) seen.insert(platform::AnsiLowerCase(w));
                for (const std::string& w : seen) ++entriesWith[w];
                for (std::size_t i = 0; i + 1 < words.size(); ++i)
                    ++pairs[platform::AnsiLowerCase(words[i]) + " " + platform::AnsiLowerCase(words[i + 1])];
            }
            texts->Close();
        }
        sqlite3_finalize(insert);
        sqlite3_exec(fts_, "COMMIT", nullptr, nullptr, nullptr);
        const auto plain = [](const std::string& w) {
            return w.size() >= 3 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
                   w != "and" && w != "or" && w != "not" && w != "like" && w != "near";
        };
        std::vector<std::pair<int, std::string>> byCount;
        for (const auto& [w, n] : entriesWith)
            if (plain(w)) byCount.push_back({n, w});
        std::sort(byCount.rbegin(), byCount.rend());
        if (byCount.size() >= 2) {
            common_ = byCount[0].second;
            second_ = byCount[1].second;
        }
        if (!byCount.empty()) commonShare_ = 100.0 * byCount[0].first / static_cast<double>(dreams.size());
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
            const double share = 100.0 * n / static_cast<double>(dreams.size());
            if (share >= 2 && share <= 6 && std::abs(share - 4) < nearest) {
                nearest = std::abs(share - 4);
                middle_ = w;
                middleShare_ = share;
            }
        }
        int mostPairs = 0;
        for (const auto& [pair, n] : pairs) {
            const std::size_t blank = pair.find(' ');
            const std::string first = pair.substr(0, blank), second = pair.substr(blank + 1);
            if (n > mostPairs && first != second && plain(first) && plain(second)) {
                mostPairs = n;
                commonPhrase_ = pair;
            }
        }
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

    std::string Ask(const std::string& question) {
        if (!link_) return "";
        link_->write(QByteArray::fromStdString(question + "\n"));
        link_->flush();
        while (!link_->canReadLine())
            if (!link_->waitForReadyRead(10000)) return "";
        std::string answer = link_->readLine().toStdString();
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }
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
        link_.reset();
        const long long started = NowMs();
        dravona_ = std::make_unique<testsupport::TChildProcess>(
            Program() + "Dravona", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"HOME", Home()},
                                               {"XDG_CONFIG_HOME", Home() + ".config"},
                                               {"XDG_RUNTIME_DIR", Runtime()}});
        x_->Watch(dravona_->Pid());
        if (!driverSocket_.waitForNewConnection(600000)) {
            std::printf("  %s\n", x_->Fail("timed out after 600000 ms waiting for the main window's notice").message());
            failed_ = true;
            return false;
        }
        link_.reset(driverSocket_.nextPendingConnection());
        link_->setParent(nullptr);
        while (!link_->canReadLine())
            if (!link_->waitForReadyRead(60000)) {
                std::printf("  %s\n", x_->Fail("the main program sent no window id").message());
                failed_ = true;
                return false;
            }
        window_ = link_->readLine().trimmed().toStdString();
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
        link_.reset();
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

    // One search typed into the search box and sent with Return; from the program's start of
    // the search to its end.
    // Returns the program's time, or -1 when it was not measured; QUIET prints nothing.
    double Search(const std::string& label, const std::string& query, double goalMs = 0, const std::string& fts5 = {},
                  bool quiet = false) {
        int x = 0, y = 0;
        if (query.empty() || !Middle("DravonaApp/SearchEdit", x, y)) {
            Missing(label);
            return -1;
        }
        x_->Click(x, y);
        x_->Keys("ctrl+a BackSpace");
        x_->Type(query);
        TMarks marks = Marks();
        const long long ends = marks["search end"].count;
        x_->Keys("Return");
        if (!WaitMarks("the search " + query, [&](const TMarks& m) {
                return m.count("search end") && m.at("search end").count > ends;
            }, marks)) {
            Missing(label);
            return -1;
        }
        const double ms = static_cast<double>(marks["search end"].ms - marks["search start"].ms);
        if (quiet) return ms;
        const std::string status = StatusText();
        std::printf("  %-40s %8.1f ms%s\n      %s\n", (label + " " + query).c_str(), ms,
                    goalMs > 0 ? Goal(ms, goalMs, "under").c_str() : "", status.c_str());
        if (fts5.empty()) return ms;
        int found = 0;
        const double ftsMs = Fts5Query(fts5, found);
        if (ftsMs < 0) {
            Missing("FTS5 beside " + label);
            return ms;
        }
        std::printf("      SQLite FTS5 %s: %.2f ms, %d dreams; the program / FTS5 = %.1f\n", fts5.c_str(), ftsMs, found,
                    ms / std::max(ftsMs, 0.01));
        return ms;
    }

    // The searches with goals again, ROUNDS times in the order of the first pass (each after the
    // search it follows there, so that it replaces the same marks): one search swings with the
    // disk's syncs, their median less.
    void SearchRounds(int rounds) {
        if (rounds <= 0) return;
        std::printf("the searches with goals, %d rounds more (median and maximum)\n", rounds);
        const double goal = kCommonSearchGoalMs * std::max(1.0, dreams_ / 10000.0);
        std::vector<double> the, middle, phrase;
        const auto keep = [](std::vector<double>& times, double ms) {
            if (ms >= 0) times.push_back(ms);
        };
        for (int r = 0; r < rounds && !failed_; ++r) {
            Search("rare word", rare_, 0, {}, true);
            keep(the, Search("\"the\"", common_, 0, {}, true));
            keep(middle, Search("common word", middle_, 0, {}, true));
            Search("phrase", "\"" + phrase_ + "\"", 0, {}, true);
            keep(phrase, Search("common phrase", "\"" + commonPhrase_ + "\"", 0, {}, true));
        }
        if (failed_) return;
        for (const auto& [what, times] : {std::pair<const char*, std::vector<double>*>{"\"the\" (most common word)", &the},
                                          {"common word", &middle},
                                          {"common phrase", &phrase}}) {
            const TSpread s = Spread(*times);
            PrintSpread(what, s, Goal(s.maximum, goal, "(maximum) under"));
        }
    }

    void Searches() {
        std::printf("searches on the Dream page (the program's start of the search to its end)\n");
        const double commonGoal = kCommonSearchGoalMs * std::max(1.0, dreams_ / 10000.0);
        char share[64];
        Search("rare word (" + std::to_string(rareEntries_) + " entries)", rare_, kRareWordGoalMs, rare_);
        std::snprintf(share, sizeof share, "\"the\" (most common word, %.0f %%)", commonShare_);
        Search(share, common_, commonGoal, common_);
        std::snprintf(share, sizeof share, "common word (%.1f %%)", middleShare_);
        Search(share, middle_, commonGoal, middle_);
        Search("\"and\"", common_ + " and " + second_, 0, common_ + " AND " + second_);
        Search("phrase", "\"" + phrase_ + "\"", 0, "\"" + phrase_ + "\"");
        Search("common phrase", "\"" + commonPhrase_ + "\"", commonGoal, "\"" + commonPhrase_ + "\"");
        Search("theme", "theme:Flying");
        Search("lucid", "lucid:3");
        x_->SaveScreen("04-searches.png");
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

    testsupport::TTempFolder folder_;
    int dreams_;
    std::uint32_t seed_;
    std::string user_;
    double generateSeconds_ = 0;
    std::string common_, second_, rare_, phrase_, middle_, commonPhrase_;
    int rareEntries_ = 0;
    double commonShare_ = 0, middleShare_ = 0;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    QLocalServer driverSocket_;
    std::unique_ptr<QLocalSocket> link_;
    std::unique_ptr<testsupport::TChildProcess> dravona_;
    std::string window_;
    std::vector<std::string> missing_;
    sqlite3* fts_ = nullptr;  // the dream texts in FTS5, in memory
    bool failed_ = false;  // a wait failed and the program was ended
};

}  // namespace

int main(int argc, char** argv) {
    int dreams = 10000, warmStarts = 5, searchRounds = 0;
    std::uint32_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--dreams") dreams = std::atoi(argv[i + 1]);
        else if (arg == "--seed") seed = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (arg == "--warm-starts") warmStarts = std::atoi(argv[i + 1]);
        else if (arg == "--search-rounds") searchRounds = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bench_journey [--dreams N] [--seed S] [--warm-starts K] [--search-rounds R]\n");
            return 2;
        }
    }
    if (dreams < 1 || warmStarts < 1 || searchRounds < 0) {
        std::fprintf(stderr, "usage: bench_journey [--dreams N] [--seed S] [--warm-starts K] [--search-rounds R]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    TJourneyBench bench(dreams, seed);
    return bench.Run(warmStarts, searchRounds);
}
