// Leafshow as a user meets it: the real program in a real window on a private X server, with the
// manuals of the program folder.
#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>

#include "ManualFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

namespace {

class GuiLeafshowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
        // A copy of the program folder, so the test's settings never touch the build's.
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        std::filesystem::remove(folder_.path + "Leafshow.ini");
        ::mkdir((folder_.path + "run").c_str(), 0700);
        // The desktop bus library keeps a buffer until the process ends; leak checking in
        // sanitizer builds is about the suite's own code.
        folder_.Write("leaks.supp", "leak:libdbus-1.so\n");
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
    }

    std::unique_ptr<testsupport::TChildProcess> Start() {
        return std::make_unique<testsupport::TChildProcess>(
            folder_.path + "Leafshow", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"},
                                               {"LSAN_OPTIONS", "suppressions=" + folder_.path + "leaks.supp"}});
    }
    std::string Xdotool(const std::string& arguments) const {
        return testsupport::CommandOutput("DISPLAY=" + server_->Display() + " xdotool " + arguments + " 2>/dev/null");
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    TManualFolder folder_;
    std::unique_ptr<testsupport::TXServer> server_;
};

TEST_F(GuiLeafshowProgram, ShowsTheManualsAndRestoresItsPlaceAfterCtrlQ) {
    std::string geometry;
    {
        auto viewer = Start();
        const std::string window = server_->FindWindow("^Leafshow - Dravona Suite Manuals$", true);
        ASSERT_NE(window, "");
        Pause(500);
        Xdotool("windowfocus --sync " + window);
        // The tree has the focus: the last manual, opened, and its second page.
        for (const char* key : {"End", "Right", "Down", "Down"}) {
            Xdotool("key --window " + window + " " + key);
            Pause(200);
        }
        // Into the page and along its first link, which leads to the manual's first page: the tree
        // follows.
        for (const char* key : {"Tab", "Tab", "Return"}) {
            Xdotool("key --window " + window + " " + key);
            Pause(300);
        }
        Pause(400);
        const QImage screen = server_->Screen();
        ASSERT_FALSE(screen.isNull());
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/viewer";
        QDir().mkpath(QString::fromStdString(artifacts));
        screen.save(QString::fromStdString(artifacts + "/leafshow.png"));
        geometry = Xdotool("getwindowgeometry " + window);
        Xdotool("key --window " + window + " ctrl+q");
        EXPECT_EQ(viewer->Wait(10000), 0);
    }
    const std::string ini = folder_.Read("Leafshow.ini");
    EXPECT_NE(ini.find("[Main]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Font size=10"), std::string::npos) << ini;

    auto again = Start();
    const std::string window = server_->FindWindow("^Leafshow - Dravona Suite Manuals$", true);
    ASSERT_NE(window, "");
    Pause(500);
    EXPECT_EQ(Xdotool("getwindowgeometry " + window).substr(geometry.find('\n')),
              geometry.substr(geometry.find('\n')));
    again->Kill(SIGTERM);
    again->Wait();
}

}  // namespace
