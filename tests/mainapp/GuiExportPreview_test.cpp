// The quick preview in the real program on a private X server: F6 on the demo journal shows
// "Dravona - Quick Preview" with the current dream, Save As writes the typed name as a web page,
// and closing the preview keeps its options in Dravona.ini.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuiExportPreview : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        std::system(("rm -rf '" + folder_.path + "Dreamers'").c_str());
        ::mkdir((folder_.path + "Dreamers").c_str(), 0700);
        datagen::TNewUserOptions options;
        options.EntriesFile = std::string(DRAVONA_SOURCE_DIR) + "/data/demo/entries.txt";
        options.Dist = folder_.path;
        datagen::CreateUser(folder_.path + "Dreamers/", "Demo", options);
        ::mkdir((folder_.path + "run").c_str(), 0700);
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        driver_ = std::make_unique<QLocalServer>();
        ASSERT_TRUE(driver_->listen(QString::fromStdString(folder_.path + "run/TestDriver")));
    }

    std::unique_ptr<testsupport::TChildProcess> Start() {
        return std::make_unique<testsupport::TChildProcess>(
            folder_.path + "Dravona", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"}});
    }
    std::string WaitForNotice(int timeoutMs = 60000) {
        if (!driver_->waitForNewConnection(timeoutMs)) return {};
        QLocalSocket* socket = driver_->nextPendingConnection();
        while (!socket->canReadLine() && socket->waitForReadyRead(timeoutMs)) {
        }
        const std::string line = socket->readLine().trimmed().toStdString();
        delete socket;
        return line;
    }
    void Xdo(const std::string& args) const {
        std::system(("DISPLAY=" + server_->Display() + " xdotool " + args).c_str());
    }
    // Clicks into the window (there is no window manager to give it the focus) and presses keys.
    void Key(const std::string& window, const std::string& keys, int x = 200, int y = 250) const {
        Xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1 key " + keys);
    }
    // Waits until the file exists (the program writes it in its own time).
    static bool WaitForFile(const std::string& name, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (::access(name.c_str(), F_OK) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    testsupport::TTempFolder folder_{"dravona-export"};
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<QLocalServer> driver_;
};

TEST_F(GuiExportPreview, F6ShowsThePreviewSaveAsWritesThePageAndClosingKeepsTheOptions) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    Key(window, "F6");
    const std::string preview = server_->FindWindow("^Dravona - Quick Preview$", true, 60000);
    ASSERT_NE(preview, "");
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/export";
    QDir().mkpath(QString::fromStdString(artifacts));
    const QImage screen = server_->ScreenWhen([](const QImage& image) { return !image.isNull(); });
    screen.save(QString::fromStdString(artifacts + "/quick-preview.png"));

    // Save As with a typed name: ".html" is added.
    Key(preview, "ctrl+s", 300, 300);
    const std::string save = server_->FindWindow("^Save As$", true, 60000);
    ASSERT_NE(save, "");
    const std::string target = folder_.path + "mydreams";
    // The dialog's file name field has the focus once the dialog has it.
    Xdo("windowfocus --sync " + save);
    Xdo("key --window " + save + " ctrl+a");
    Xdo("type --delay 20 '" + target + "'");
    Xdo("key Return");
    ASSERT_TRUE(WaitForFile(target + ".html", 60000));
    const std::string page = ReadFile(target + ".html");
    EXPECT_EQ(page.rfind("<H2>", 0), 0u) << page.substr(0, 200);
    EXPECT_EQ(page.find('\0'), std::string::npos);

    // E&xit closes the preview, which keeps its options; the main window goes on.
    Key(preview, "ctrl+q", 300, 300);
    const std::string ini = folder_.path + "Dreamers/Demo/Dravona.ini";
    for (int i = 0; i < 1200 && ReadFile(ini).find("[Preview]") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(ReadFile(ini).find("[Preview]"), std::string::npos);
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

}  // namespace
