// Dravona as a user meets it: the real program in a real window on a private X server, on a copy
// of the program folder with a user made by the data generator.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuiDravonaProgram : public ::testing::Test {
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
        // The program tells the test driver when its window shows.
        driver_ = std::make_unique<QLocalServer>();
        ASSERT_TRUE(driver_->listen(QString::fromStdString(folder_.path + "run/TestDriver")));
    }

    std::string Ini() const { return folder_.path + "Dreamers/Demo/Dravona.ini"; }

    std::unique_ptr<testsupport::TChildProcess> Start() {
        return std::make_unique<testsupport::TChildProcess>(
            folder_.path + "Dravona", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"}});
    }

    // The window id the program sent once its window showed; empty when none came.
    std::string WaitForNotice(int timeoutMs = 60000) {
        if (!driver_->waitForNewConnection(timeoutMs)) return {};
        QLocalSocket* socket = driver_->nextPendingConnection();
        while (!socket->canReadLine() && socket->waitForReadyRead(timeoutMs)) {
        }
        const std::string line = socket->readLine().trimmed().toStdString();
        delete socket;
        return line;
    }

    void Key(const std::string& window, const std::string& keys) const {
        std::system(("DISPLAY=" + server_->Display() + " xdotool mousemove --window " + window +
                     " 200 250 click 1 key " + keys).c_str());
    }

    // Clicks into a message window (there is no window manager to give it the focus) and presses
    // Enter.
    void Answer(const std::string& window) const {
        std::system(("DISPLAY=" + server_->Display() + " xdotool mousemove --window " + window +
                     " 5 5 click 1 key Return").c_str());
    }

    testsupport::TTempFolder folder_{"dravona-gui"};
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<QLocalServer> driver_;
};

TEST_F(GuiDravonaProgram, ShowsTheDemoJournalSavesAtExitAndRestoresAtTheNextStart) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    EXPECT_NE(server_->FindWindow("^Dravona$", true), "");
    // The first start built the word index.
    EXPECT_EQ(::access((folder_.path + "Dreamers/Demo/Text index/Textfield_index.DAT").c_str(), F_OK), 0);
    const QImage screen = server_->Screen();
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
    QDir().mkpath(QString::fromStdString(artifacts));
    screen.save(QString::fromStdString(artifacts + "/main-window.png"));

    // A second start hands over and ends; one window stays.
    auto second = Start();
    EXPECT_EQ(second->Wait(10000), 0);

    Key(window, "ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
    const std::string saved = ReadFile(Ini());
    EXPECT_NE(saved.find("WindowState=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Confirm symbol drop=1"), std::string::npos) << saved;

    // The next start puts the window where the file says and restores advanced mode.
    std::ofstream(Ini(), std::ios::app) << "[General Layout]\r\nLeft=40\r\nTop=30\r\n";
    {
        std::string text = ReadFile(Ini());
        const auto at = text.find("Advanced=0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 10, "Advanced=1");
        std::ofstream(Ini(), std::ios::binary | std::ios::trunc) << text;
    }
    auto again = Start();
    const std::string window2 = WaitForNotice();
    ASSERT_NE(window2, "");
    Key(window2, "ctrl+q");
    ASSERT_EQ(again->Wait(20000), 0);
    const std::string after = ReadFile(Ini());
    EXPECT_NE(after.find("Advanced=1"), std::string::npos) << after;
}

TEST_F(GuiDravonaProgram, ADamagedJournalShutsDownAndWritesNothing) {
    std::ofstream(folder_.path + "Dreamers/Demo/Journal/Journal.DAT", std::ios::binary | std::ios::trunc) << "damaged";
    const std::string before = ReadFile(Ini());
    auto dravona = Start();
    // The message comes in its own window; Enter answers it.
    const std::string message = server_->FindWindow("^Dravona$", true);
    ASSERT_NE(message, "");
    Answer(message);
    int rc = dravona->Wait(5000);
    // Every message the failed open shows is answered the same way.
    for (int i = 0; i < 5 && rc == -1000; ++i) {
        const std::string next = server_->FindWindow("^Dravona$", true, 2000);
        if (!next.empty()) Answer(next);
        rc = dravona->Wait(3000);
    }
    EXPECT_NE(rc, -1000);
    EXPECT_EQ(ReadFile(Ini()), before);
    EXPECT_FALSE(driver_->waitForNewConnection(100));
}

// A user whose journal tables are scrambled, with a guest password record.
class GuiDravonaProtected : public GuiDravonaProgram {
protected:
    void SetUp() override {
        GuiDravonaProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        datagen::ProtectJournal(folder_.path + "Dreamers/Demo/", "table word");
        datagen::WriteGuestPassword(Ini(), "guest", "table word");
    }

    // Types text into the password query once it shows, then presses Enter.
    void TypePassword(const std::string& text) const {
        const std::string query = server_->FindWindow("^Database password$", true);
        ASSERT_NE(query, "");
        std::system(("DISPLAY=" + server_->Display() + " xdotool mousemove --window " + query +
                     " 40 45 click 1 type --delay 20 '" + text + "'").c_str());
        std::system(("DISPLAY=" + server_->Display() + " xdotool key Return").c_str());
    }
};

TEST_F(GuiDravonaProtected, TheGuestPasswordOpensTheJournal) {
    auto dravona = Start();
    TypePassword("guest");
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(20000), 0);
}

TEST_F(GuiDravonaProtected, CancelShutsDownAndWritesNothing) {
    const std::string before = ReadFile(Ini());
    auto dravona = Start();
    const std::string query = server_->FindWindow("^Database password$", true);
    ASSERT_NE(query, "");
    std::system(("DISPLAY=" + server_->Display() + " xdotool mousemove --window " + query +
                 " 40 45 click 1 key Escape").c_str());
    int rc = dravona->Wait(3000);
    for (int i = 0; i < 5 && rc == -1000; ++i) {
        const std::string next = server_->FindWindow("^Dravona$", true, 2000);
        if (!next.empty()) Answer(next);
        rc = dravona->Wait(3000);
    }
    EXPECT_NE(rc, -1000);
    EXPECT_EQ(ReadFile(Ini()), before);
    EXPECT_FALSE(driver_->waitForNewConnection(100));
}

}  // namespace
