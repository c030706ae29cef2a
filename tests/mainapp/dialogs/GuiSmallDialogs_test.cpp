// The small dialogs as a user meets them: the program tests/mainapp/programs/small_dialogs in a
// real window on a private X server, driven with xdotool. The mail goes to the capture server
// (tests/support/smtp_capture.py); screenshots go to test-artifacts/mainapp.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/SmtpCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

using TLines = std::vector<std::string>;

class GuiSmallDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_,
                                                     std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp");
    }
    void TearDown() override {
        program_.reset();
        x_.reset();
        server_.reset();
    }
    // Starts the program on one dialog and waits until its window shows.
    void Start(const std::string& kind, const std::string& title, std::map<std::string, std::string> env = {}) {
        env["DISPLAY"] = server_->Display();
        env["QT_QPA_PLATFORM"] = "xcb";
        program_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/small_dialogs",
            std::vector<std::string>{folder_.path + "user", kind}, env);
        ASSERT_EQ(program_->ReadLine(20000), "ready");
        window_ = server_->FindWindow(title, true);
        ASSERT_NE(window_, "");
        x_->Focus(window_);
    }
    // The screen position of a widget, tab or list line the program names.
    std::pair<int, int> Where(const std::string& name) {
        program_->WriteLine("where " + name);
        const std::string line = program_->ReadLine(10000);
        // "point NAME x y", where NAME may hold blanks.
        EXPECT_EQ(line.rfind("point " + name + " ", 0), 0u) << line;
        std::istringstream in(line.substr(std::min(line.size(), 7 + name.size())));
        int x = -1, y = -1;
        in >> x >> y;
        return {x, y};
    }
    void Click(const std::string& name) {
        const auto [x, y] = Where(name);
        x_->MoveTo(x, y);
        x_->ClickHere();
    }
    // The next line the program prints that starts with Prefix ("" at the timeout).
    std::string NextLine(const std::string& prefix) { return program_->ReadUntil(prefix, {}, 30000); }
    // The screen once the program has painted, saved as NAME.png among the test artifacts.
    QImage Screenshot(const std::string& name) {
        program_->WriteLine("paint");
        EXPECT_EQ(NextLine("painted"), "painted");
        return x_->SaveScreen(name + ".png");
    }

    testsupport::TTempFolder folder_{"guismall"};
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;  // keys, text and clicks on server_
    std::unique_ptr<testsupport::TChildProcess> program_;
    std::string window_;
};

TEST_F(GuiSmallDialogs, ANewUserMailsADreamWithAccentsIntact) {
    testsupport::TSmtpCapture capture;
    ASSERT_NE(capture.Port(), 0);
    // The sender was kept by an earlier session (a UTF-8 settings file); keys typed by xdotool
    // stay ASCII, as characters outside the keyboard map can be lost on a busy X server.
    folder_.Write("user/Dravona.ini", "[Email]\r\nFrom=Ana\xC3\xAFs <anais@example.org>\r\n");
    Start("mail", "^Mail A Dream$", {{"DRAVONA_TEST_SMTP_PORT", std::to_string(capture.Port())}});
    Screenshot("mail-to");
    Click("tab:Technical");
    Click("ServerEdit");
    x_->Type("127.0.0.1");
    Click("tab:Message");
    Click("SubjectEdit");
    x_->Keys("ctrl+a");
    x_->Type("Flying again");
    Click("SendBtn");
    EXPECT_EQ(NextLine("status "), "status Preparing");
    EXPECT_EQ(NextLine("status "), "status Sending");
    EXPECT_EQ(NextLine("status "), "status Closing");
    EXPECT_EQ(NextLine("status "), "status Closed");
    // Send has returned (Close works again) once the program says so.
    for (std::string answer; answer != "sending 0";) {
        program_->WriteLine("sending");
        answer = NextLine("sending ");
        ASSERT_FALSE(answer.empty());
    }
    Screenshot("mail-sent");
    const auto mails = capture.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].RcptTos, TLines{"dreams@example.org"});  // the preset, checked
    EXPECT_EQ(mails[0].Header("From"), TLines{"Anaïs <anais@example.org>"});
    EXPECT_EQ(mails[0].Header("Subject"), TLines{"Flying again"});
    EXPECT_EQ(mails[0].Body, "<P>Café au lait</P>\n");
    // Closing keeps the address list and the settings.
    Click("CloseBtn");
    EXPECT_EQ(program_->Wait(20000), 0);
    EXPECT_EQ(folder_.Read("user/Addres.txt"), "Dravona <dreams@example.org>\r\n");
    EXPECT_NE(folder_.Read("user/Dravona.ini").find("Server=127.0.0.1"), std::string::npos);
}

TEST_F(GuiSmallDialogs, AColourNameDraggedOntoTheEditorsField) {
    Start("colours", "^Colors Dialog$");
    const auto [fromX, fromY] = Where("item:clHighlight");
    const auto [toX, toY] = Where("EditorEdit");
    x_->MoveTo(fromX, fromY);
    x_->ClickHere();
    x_->Drag(fromX, fromY, toX, toY, 1);
    EXPECT_EQ(NextLine("field "), "field EditorEdit clHighlight");
    Screenshot("colours");
}

TEST_F(GuiSmallDialogs, ALabelValueAddedThroughTheInputBox) {
    Start("labels", "^Themes$");
    Click("NewBtn");
    ASSERT_NE(server_->FindWindow("^Add new label$", true), "");
    x_->Type("  Gliding ");
    x_->Keys("Return");
    EXPECT_EQ(NextLine("posted "), "posted Gliding");
    program_->WriteLine("report");
    TLines labels;
    for (std::string line = NextLine(""); line != "end" && !line.empty(); line = NextLine(""))
        if (line.rfind("label ", 0) == 0) labels.push_back(line.substr(6));
    EXPECT_EQ(labels, TLines{"Gliding"});
    Screenshot("labels");
}

// The version the build gives the program: the project's version in CMakeLists.txt, as a file
// version of four numbers.
std::string ProjectFileVersion() {
    std::ifstream in(std::string(DRAVONA_SOURCE_DIR) + "/CMakeLists.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(R"(project\(Dravona VERSION ([0-9]+)\.([0-9]+)\b)")))
        return "no project version";
    return found[1].str() + "." + found[2].str() + ".0.0";
}

TEST_F(GuiSmallDialogs, AboutBoxShowsTheVersion) {
    Start("about", "^About$");
    program_->WriteLine("text VersionLabel");
    EXPECT_EQ(NextLine("text VersionLabel"), "text VersionLabel hidden");  // another tab shows first
    Click("tab:Version information");
    Screenshot("about");
    program_->WriteLine("text VersionLabel");
    EXPECT_EQ(NextLine("text VersionLabel"), "text VersionLabel " + ProjectFileVersion());
}

}  // namespace
