// The road a new user takes through the suite, driven on a private 1280 x 1024 screen without a
// window manager: a copy of the program folder without users in a folder whose path holds a
// blank, with HOME, the configuration and the runtime folder inside it; the main program's
// test-driver socket, which becomes the link the test reads the program through
// (platform/ui/program/TestDriverLink.h), the companion programs' links too; and the action log's
// listener named in "Dravona.cfg". The reminder's minute lasts 1.5 s. The administration
// program tells its notices (supervisor/window/TestDriver.h) on its link.
#pragma once

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support/KeyMap.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriverSocket.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace e2etest {

using testsupport::ReadFile;

using testsupport::Fields;

class TJourney : public ::testing::Test {
public:
    // LINK's answer to QUESTION.
    static std::string Ask(QLocalSocket* link, const std::string& question) {
        return testsupport::TDriverSocket::Ask(link, question);
    }
    // Where the widget at PATH shows on the screen, as LINK answers; false when it does not show.
    static bool WidgetRect(QLocalSocket* link, const std::string& path, int& x, int& y, int& width, int& height) {
        const std::vector<std::string> fields = Fields(Ask(link, "widget " + path));
        if (fields.size() < 4 || fields[3] != "1") return false;
        std::istringstream rect(fields[2]);
        return static_cast<bool>(rect >> x >> y >> width >> height);
    }

protected:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;

    TJourney() : folder_("dravona journey") {}

    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        ASSERT_NE(folder_.path.find(' '), std::string::npos);
        // The program folder as it ships: no users, no users folder in the configuration; the
        // action log goes to the test.
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + Program() + "'").c_str());
        std::system(("rm -rf '" + Program() + "Dreamers'").c_str());
        const std::string config = ReadFile(std::string(DRAVONA_SOURCE_DIR) + "/data/Dravona.cfg");
        std::ofstream(Program() + "Dravona.cfg", std::ios::binary)
            << config << "\n[Diagnostics]\nLogServer=" << Runtime() << "PondLog\n";
        for (const std::string& folder : {Home(), Home() + ".config/", Runtime()}) ::mkdir(folder.c_str(), 0700);
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb", kScreenWidth, kScreenHeight, 24);
        ASSERT_FALSE(server_->Display().empty());
        ASSERT_TRUE(MapExtraLetters(server_->Display())) << "no unused keys for the letters the journey types";
        x_ = std::make_unique<testsupport::TXDriver>(*server_, std::string(DRAVONA_DIST_DIR) +
                                                                  "/../test-artifacts/journey");
        ASSERT_TRUE(driverSocket_.Listen(Runtime() + "TestDriver"));
        ASSERT_TRUE(logSocket_.listen(QString::fromStdString(Runtime() + "PondLog")));
        started_ = std::chrono::steady_clock::now();
    }
    void TearDown() override {
        if (x_) x_->EndAll();
    }

    std::string Program() const { return folder_.path + "program/"; }
    std::string Home() const { return folder_.path + "home/"; }
    std::string Runtime() const { return folder_.path + "run/"; }
    std::string Users() const { return Program() + "Dreamers/"; }

    // Starts NAME from the program folder with the journey's environment; the driver ends it (and
    // what it starts) when a wait fails.
    testsupport::TChildProcess& Start(const std::string& name, const std::vector<std::string>& args = {}) {
        programs_.push_back(std::make_unique<testsupport::TChildProcess>(
            Program() + name, args,
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"HOME", Home()},
                                               {"XDG_CONFIG_HOME", Home() + ".config"},
                                               {"XDG_RUNTIME_DIR", Runtime()},
                                               {"TESSALY_TEST_MINUTE_MS", "1500"}}));
        x_->Watch(programs_.back()->Pid());
        return *programs_.back();
    }

    // Marks the start of step NN: prints the time since the journey began.
    void Step(int number, const std::string& name) {
        step_ = number;
        steps_.push_back(number);
        stepName_ = name;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
        std::printf("[ journey  ] step %02d %s at %.1f s\n", number, name.c_str(), ms.count() / 1000.0);
        std::fflush(stdout);
    }
    // Saves the step's screen as NN-name.png (SUFFIX added to the name); it must show something.
    void Screenshot(const std::string& suffix = {}) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", step_);
        const QImage screen = x_->SaveScreen(std::string(number) + "-" + stepName_ + suffix + ".png");
        EXPECT_FALSE(testsupport::TXDriver::IsBlank(screen)) << "the screen of step " << number << " is blank";
    }

    // Waits for the notice starting with PREFIX; a message box the program announces instead
    // fails the step with its text.
    ::testing::AssertionResult Expect(testsupport::TProgramLink& program, const std::string& prefix,
                                      std::string* line = nullptr, int limitMs = 60000) {
        const bool message = prefix.starts_with("message ");
        const std::string told = program.Take(
            [&](const std::string& notice) {
                return notice.starts_with(prefix) || (!message && notice.starts_with("message "));
            },
            limitMs);
        if (told.empty()) return x_->Fail("timed out after " + std::to_string(limitMs) + " ms waiting for \"" + prefix + "\"");
        if (!told.starts_with(prefix)) return x_->Fail("an unexpected message box: " + told.substr(8));
        if (line != nullptr) *line = told;
        return ::testing::AssertionSuccess();
    }
    // There is no window manager to give a new window the focus: a click into its corner does.
    // Returns once the program says the window takes the keys (it may have said so already).
    ::testing::AssertionResult MakeActive(testsupport::TProgramLink& program, const std::string& window,
                                          const std::string& title) {
        const std::string last = program.Latest("active ");
        const std::string active = "active " + title + " #" + window;
        x_->ClickIn(window, 4, 4);
        if (last == active) return ::testing::AssertionSuccess();
        return Expect(program, active);
    }
    // Clicks the middle of the administration program's visible widget of that object name, where
    // its link says it is.
    ::testing::AssertionResult ClickAt(testsupport::TProgramLink& program, const std::string& name) {
        const std::string at = program.Ask("at " + name);
        std::istringstream where(at.substr(at.find('\t') + 1));
        int x = 0, y = 0;
        if (!(where >> x >> y)) return x_->Fail("\"" + name + "\" does not show: " + at);
        x_->Click(x, y);
        return ::testing::AssertionSuccess();
    }
    // A visible window titled exactly TITLE other than NOTWINDOW, waited for.
    ::testing::AssertionResult WaitWindow(const std::string& title, std::string& window, const std::string& notWindow = {}) {
        return x_->WaitFor("a window titled \"" + title + "\"", [&] {
            window = x_->VisibleWindow("^" + title + "$", notWindow);
            return !window.empty();
        });
    }

    // The next connection to the test-driver socket whose first line IS, not taken before,
    // waited for up to TIMEOUTMS; null (the step failed) when none comes. The main program's
    // first line is its window id, a companion's its name and process id; connections that
    // come while another is awaited are kept for a later call.
    // A link that reads nothing when none came (the step failed).
    testsupport::TProgramLink& NextLink(const std::string& what, const std::function<bool(const std::string&)>& is,
                                        std::string& first, int timeoutMs) {
        testsupport::TProgramLink* link = driverSocket_.Next(is, first, timeoutMs);
        if (link != nullptr) return *link;
        x_->Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what);
        return noLink_;
    }
    // Waits for the main program's notice that its window shows, and keeps the connection as the
    // link to it; the window id is its first line.
    ::testing::AssertionResult WaitMainWindow(std::string& window, int timeoutMs = 120000) {
        link_ = NextLink(
                    "the main window's notice",
                    [](const std::string& first) { return !first.empty() && first[0] >= '0' && first[0] <= '9'; },
                    window, timeoutMs)
                    .Socket();
        if (link_ == nullptr) return ::testing::AssertionFailure() << "no main window";
        return ::testing::AssertionSuccess();
    }
    // The link of the companion PROGRAM ("Leafshow", "Tessaly", "Supervisor") that connects next;
    // its process id in PID. A link that reads nothing when none came (the step failed).
    testsupport::TProgramLink& CompanionLink(const std::string& program, int& pid, int timeoutMs = 60000) {
        testsupport::TProgramLink* link = driverSocket_.Companion(program, pid, timeoutMs);
        if (link != nullptr) return *link;
        x_->Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + program + "'s link");
        return noLink_;
    }
    QLocalSocket* WaitCompanion(const std::string& program, int& pid, int timeoutMs = 60000) {
        return CompanionLink(program, pid, timeoutMs).Socket();
    }
    // The main program's answer to QUESTION; "" when the link is gone or silent for ten seconds.
    std::string Ask(const std::string& question) { return Ask(link_, question); }
    // Clicks the middle of the widget at PATH of the program behind LINK.
    ::testing::AssertionResult ClickWidget(QLocalSocket* link, const std::string& path) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!WidgetRect(link, path, x, y, width, height)) return x_->Fail("\"" + path + "\" does not show");
        x_->Click(x + width / 2, y + height / 2);
        return ::testing::AssertionSuccess();
    }

    // The action log's lines so far, from every run that connected, in the order the runs
    // started; waits up to TIMEOUTMS for the runs that ended to be read to their end.
    std::vector<std::string> LogLines(int timeoutMs = 10000) {
        while (logSocket_.hasPendingConnections() || logSocket_.waitForNewConnection(0)) {
            QLocalSocket* socket = logSocket_.nextPendingConnection();
            if (socket == nullptr) break;
            socket->setParent(nullptr);
            logs_.emplace_back(socket);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (auto& socket : logs_) {
            for (;;) {
                logText_[socket.get()] += socket->readAll().toStdString();
                if (socket->state() != QLocalSocket::ConnectedState) break;
                const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now())
                                                      .count());
                if (left <= 0 || !socket->waitForReadyRead(std::min(left, 200))) break;
            }
        }
        std::vector<std::string> lines;
        for (auto& socket : logs_) {
            std::istringstream text(logText_[socket.get()]);
            for (std::string line; std::getline(text, line);) lines.push_back(line);
        }
        return lines;
    }

    testsupport::TTempFolder folder_;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    testsupport::TDriverSocket driverSocket_;  // the links of the programs, the main program's and the companions'
    QLocalServer logSocket_;
    QLocalSocket* link_ = nullptr;  // the main program's, among them
    std::vector<std::unique_ptr<QLocalSocket>> logs_;  // the action log's runs, in order
    std::map<const QLocalSocket*, std::string> logText_;
    std::vector<int> steps_;  // the steps taken, in order
    std::vector<std::unique_ptr<testsupport::TChildProcess>> programs_;
    testsupport::TProgramLink noLink_{nullptr};  // what a wait for a link that never came gives
    std::chrono::steady_clock::time_point started_;
    int step_ = 0;
    std::string stepName_;
};

}  // namespace e2etest
