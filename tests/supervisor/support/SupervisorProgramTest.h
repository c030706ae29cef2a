// The real Supervisor program under test: a copy of the program folder as it ships (no users, no
// users folder in the configuration), a private X server, and the program's link to the test,
// with the notices it tells there (supervisor/window/TestDriver.h).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DriverSocket.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace supervisortest {

using testsupport::ReadFile;

class TSupervisorProgramTest : public ::testing::Test {
protected:
    explicit TSupervisorProgramTest(const char* folderName) : folder_(folderName) {}

    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        // A copy of the program folder as it ships: no users, no users folder in the configuration.
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        std::system(("rm -rf '" + folder_.path + "Dreamers'").c_str());
        std::system(("cp '" + std::string(DRAVONA_SOURCE_DIR) + "/data/Dravona.cfg' '" + folder_.path + "Dravona.cfg'").c_str());
        ::mkdir((folder_.path + "run").c_str(), 0700);
        ::mkdir((folder_.path + "backups").c_str(), 0700);
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_,
                                                     std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/supervisor");
        ASSERT_TRUE(driver_.Listen(folder_.path + "run/TestDriver"));
    }

    // Starts the program with args; extra adds to (or replaces) its environment.
    std::unique_ptr<testsupport::TChildProcess> Start(const std::vector<std::string>& args,
                                                      const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> env{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"}};
        for (const auto& [key, value] : extra) env[key] = value;
        return std::make_unique<testsupport::TChildProcess>(folder_.path + "Supervisor", args, env);
    }
    // PROGRAM's link, waited for up to a minute when it has not connected yet; null when it does
    // not.
    testsupport::TProgramLink* Link(const testsupport::TChildProcess& program) {
        testsupport::TProgramLink*& link = links_[program.Pid()];
        if (link == nullptr) {
            const std::string named = "Supervisor " + std::to_string(program.Pid());
            std::string first;
            link = driver_.Next([&](const std::string& line) { return line == named; }, first, 60000);
        }
        return link;
    }
    // PROGRAM's answer to QUESTION on its link.
    std::string Ask(const testsupport::TChildProcess& program, const std::string& question) {
        testsupport::TProgramLink* link = Link(program);
        return link == nullptr ? "" : link->Ask(question);
    }
    // The program's first notice starting with PREFIX that no earlier call took, waited for up
    // to LIMITMS; "" when none comes. Notices passed over stay for later calls, so a notice is
    // found whichever came first.
    std::string Told(testsupport::TChildProcess& program, const std::string& prefix, int limitMs = 60000) {
        testsupport::TProgramLink* link = Link(program);
        return link == nullptr ? "" : link->Told(prefix, limitMs);
    }
    // A visible window titled exactly TITLE other than NOT (the main window shares the message
    // boxes' title); "" when none shows within a minute.
    std::string FindWindow(const std::string& title, const std::string& notWindow = {}) const {
        return server_->FindOtherWindow("^" + title + "$", notWindow, 60000);
    }
    // There is no window manager to give a new window the focus: a click into its corner does.
    // Returns once the program says the window takes the keys (it may have said so already).
    void MakeActive(testsupport::TChildProcess& program, const std::string& window, const std::string& title) {
        testsupport::TProgramLink* link = Link(program);
        ASSERT_NE(link, nullptr);
        const std::string last = link->Latest("active ");
        const std::string active = "active " + title + " #" + window;
        x_->ClickIn(window, 4, 4);
        if (last != active) {
            ASSERT_EQ(Told(program, active), active);
        }
    }
    // Clicks the middle of the visible widget of that object name, where the program says it is.
    void Click(testsupport::TChildProcess& program, const std::string& name) {
        const std::string at = Ask(program, "at " + name);
        std::istringstream where(at.substr(at.find('\t') + 1));
        int x = 0, y = 0;
        ASSERT_TRUE(where >> x >> y) << at;
        x_->Click(x, y);
    }
    // Returns once the widget of that object name shows (asking the program where it is), false
    // when it does not within a minute.
    bool WaitShown(testsupport::TChildProcess& program, const std::string& name) {
        return testsupport::WaitUntil(
            [&] {
                const std::string at = Ask(program, "at " + name);
                return !at.empty() && at != "at\tnone";
            },
            60000, 0);
    }
    void Keys(const std::string& keys) const { x_->Keys(keys); }
    void Type(const std::string& text) const { x_->Type(text); }
    // Answers the message box that the program announced with Enter.
    void AnswerMessage(testsupport::TChildProcess& program, const std::string& mainWindow = {}) {
        const std::string box = FindWindow("Supervisor", mainWindow);
        ASSERT_NE(box, "");
        MakeActive(program, box, "Supervisor");
        Keys("Return");
    }
    // Saves the screen once the program has painted every window.
    void Screenshot(testsupport::TChildProcess& program, const std::string& name) {
        ASSERT_EQ(Ask(program, "painted"), "painted");
        ASSERT_FALSE(x_->SaveScreen(name).isNull());
    }
    // Repairs the selected user's tables as a user does: the Repair window from the main window
    // MAIN, its Repair button; message gets the closing message the program announced, and the
    // screen with it is saved under SCREENSHOT. Then the message is answered, the Repair window
    // closed and the program ended with Alt+X.
    void RepairAndExit(testsupport::TChildProcess& program, const std::string& main, const std::string& screenshot,
                       std::string& message) {
        MakeActive(program, main, "Supervisor");
        Keys("alt+p");
        ASSERT_NE(Told(program, "shown Repair Database"), "");
        const std::string repair = FindWindow("Repair Database");
        ASSERT_NE(repair, "");
        MakeActive(program, repair, "Repair Database");
        Keys("alt+r");
        message = Told(program, "message ", 120000);
        Screenshot(program, screenshot);
        AnswerMessage(program, main);
        MakeActive(program, repair, "Repair Database");
        Keys("Escape");
        ASSERT_NE(Told(program, "hidden Repair Database"), "");
        MakeActive(program, main, "Supervisor");
        Keys("alt+x");
        EXPECT_EQ(program.Wait(30000), 0);
    }
    // Types PATH into the file dialog TITLE once it shows and takes the keys (over a name the
    // dialog proposes), and accepts it with Enter. With SCREENSHOT, the dialog as it showed is
    // saved under that name first.
    void ChooseFile(testsupport::TChildProcess& program, const std::string& title, const std::string& path,
                    const std::string& screenshot = {}) {
        ASSERT_NE(Told(program, "shown " + title), "");
        const std::string dialog = FindWindow(title);
        ASSERT_NE(dialog, "");
        MakeActive(program, dialog, title);
        if (!screenshot.empty()) Screenshot(program, screenshot);
        Keys("ctrl+a");
        testsupport::TProgramLink* link = Link(program);
        ASSERT_NE(link, nullptr);
        std::string held;
        ASSERT_TRUE(testsupport::TypeInto(*link, *x_, "QFileDialog/fileNameEdit", path, held))
            << "the file name field holds \"" << held << "\"";
        Keys("Return");
        // The name field's completion list may take the first Enter for itself.
        if (Told(program, "hidden " + title, 15000).empty()) {
            Keys("Return");
            ASSERT_NE(Told(program, "hidden " + title), "");
        }
    }

    testsupport::TTempFolder folder_;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;
    testsupport::TDriverSocket driver_;  // the programs' links
    std::map<pid_t, testsupport::TProgramLink*> links_;  // each program's, by its process, once it came
};

}  // namespace supervisortest
