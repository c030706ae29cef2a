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
#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tests/mainapp/support/XClipboard.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

using mainapptest::ReadFile;

class GuiDravonaProgram : public mainapptest::TDravonaProgramTest {
protected:
    GuiDravonaProgram() : TDravonaProgramTest("dravona-gui") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        StartDisplay();
    }

    // Clicks into a message window (there is no window manager to give it the focus) and presses
    // Enter once it has the keyboard.
    void Answer(const std::string& window) const { Key(window, "Return", 5, 5); }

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

// The message names the engine's error and the repair. A message box's text takes the focus on a
// click and copies with Ctrl+A and Ctrl+C, as a user copies it; the test pastes it from the
// screen's clipboard.
TEST_F(GuiDravonaProgram, ADamagedJournalNamesTheErrorAndTheRepairShutsDownAndWritesNothing) {
    std::ofstream(folder_.path + "Dreamers/Demo/Journal/Journal.DAT", std::ios::binary | std::ios::trunc) << "damaged";
    const std::string before = ReadFile(Ini());
    auto dravona = Start();
    // The message comes in its own window; Enter answers it.
    const std::string message = server_->FindWindow("^Dravona$", true);
    ASSERT_NE(message, "");
    Key(message, "ctrl+a ctrl+c", 100, 20);
    const std::string copied = mainapptest::ClipboardTextHolding(server_->Display(), "Supervisor");
    EXPECT_NE(copied.find("Strata Engine Error # 9217 Error reading from data file " + folder_.path +
                          "Dreamers/Demo/Journal/Journal.DAT"),
              std::string::npos)
        << copied;
    EXPECT_NE(copied.find("Dravona can not open the journal because this table is damaged. Please run Repair in "
                          "Supervisor and start Dravona again."),
              std::string::npos)
        << copied;
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
    QDir().mkpath(QString::fromStdString(artifacts));
    server_->Screen().save(QString::fromStdString(artifacts + "/damaged-journal.png"));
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
    EXPECT_EQ(WaitForNotice(100), "");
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
        x_->ClickIn(query, 40, 45);
        x_->Type(text);
        x_->Keys("Return");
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
    Key(query, "Escape", 40, 45);
    int rc = dravona->Wait(3000);
    for (int i = 0; i < 5 && rc == -1000; ++i) {
        const std::string next = server_->FindWindow("^Dravona$", true, 2000);
        if (!next.empty()) Answer(next);
        rc = dravona->Wait(3000);
    }
    EXPECT_NE(rc, -1000);
    EXPECT_EQ(ReadFile(Ini()), before);
    EXPECT_EQ(WaitForNotice(100), "");
}

}  // namespace
