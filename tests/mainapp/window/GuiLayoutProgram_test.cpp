// The layout keeper and the clipboard keys in the real program on a private X server: a stored
// layout comes back and is written back unchanged, a dragged splitter is kept over a restart, and
// Ctrl+C in the search box reaches the action log's listener.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/core/settings/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tools/datagen/DataGen.h"

namespace {

// The window stands at the screen's top left corner, 640 x 480 (no window manager moves it).
const char* const kWindow = "[General Layout]\r\nLeft=0\r\nTop=0\r\nWidth=640\r\nHeight=480\r\nWindowState=0\r\n";
const int kKeys[] = {0, 1, 2, 3, 4, 5, 6};
const char* const kLayoutKeys[] = {"HorzDescriptionSplitter", "ScalesListWidth", "AnalysisSplitter", "ExercisesSplitter",
                                   "DictionarySplitter", "HorzDiarySplitter", "VertDiarySplitter"};
const int kStored[] = {120, 170, 140, 90, 200, 110, 150};

class GuiLayoutProgram : public mainapptest::TDravonaProgramTest {
protected:
    GuiLayoutProgram() : TDravonaProgramTest("dravona-gui-layout") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        std::string layout = "[Normal Layout]\r\n";
        for (int k : kKeys) layout += std::string(kLayoutKeys[k]) + "=" + std::to_string(kStored[k]) + "\r\n";
        platform::TIniFile(Ini()).EraseSection("General Layout");
        std::ofstream(Ini(), std::ios::app) << kWindow << layout;
        // The action log's listener, named in the program folder's configuration.
        std::ofstream(folder_.path + "Dravona.cfg", std::ios::app) << "\r\n[Diagnostics]\r\nLogServer=" << folder_.path << "pond.sock\r\n";
        pond_ = std::make_unique<QLocalServer>();
        ASSERT_TRUE(pond_->listen(QString::fromStdString(folder_.path + "pond.sock")));
        StartDisplay();
    }

    int Stored(const char* key) {
        platform::TIniFile ini(Ini());
        return ini.ReadInteger("Normal Layout", key, -1);
    }

    // Clicks the status bar (which gives the window the keyboard) and presses Ctrl+Q.
    void Quit(const std::string& window) const { Key(window, "ctrl+q", 300, 470); }

    // The screen once the window is drawn (menu bar and status bar no longer black), kept under
    // the test artifacts.
    QImage Screenshot(const std::string& name) const {
        const QImage screen = server_->ScreenWhen([](const QImage& s) {
            return !s.isNull() && s.pixel(5, 5) != qRgb(0, 0, 0) && s.pixel(300, 40) != qRgb(0, 0, 0) &&
                   s.pixel(300, 470) != qRgb(0, 0, 0);
        });
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
        QDir().mkpath(QString::fromStdString(artifacts));
        screen.save(QString::fromStdString(artifacts + "/" + name));
        return screen;
    }

    // The row of the dream grid's lower frame in the window at the screen's top left: the first
    // dark row under white at x = 560, right of the grid's columns; -1 when none.
    static int GridBottom(const QImage& screen) {
        for (int y = 60; y < 400; ++y)
            if (screen.pixel(560, y - 1) == qRgb(255, 255, 255) && qGray(screen.pixel(560, y)) < 200) return y;
        return -1;
    }

    // The action lines a program that has ended sent to the listener (its connection, accepted
    // in the order the programs started).
    std::vector<std::string> ActionLines(int timeoutMs = 20000) {
        if (!pond_->hasPendingConnections() && !pond_->waitForNewConnection(timeoutMs)) return {};
        std::unique_ptr<QLocalSocket> socket(pond_->nextPendingConnection());
        std::string text;
        do {
            text += socket->readAll().toStdString();
        } while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(2000));
        text += socket->readAll().toStdString();
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Action: ", 0) == 0) lines.push_back(line);
        return lines;
    }

    // Whether the menu bar's "Context" is drawn in the enabled text colour: its darkest pixel.
    static bool ContextMenuEnabled(const QImage& screen) {
        int darkest = 255;
        for (int y = 2; y < 16; ++y)
            for (int x = 142; x < 190; ++x) darkest = std::min(darkest, qGray(screen.pixel(x, y)));
        return darkest < 100;
    }

    // The screen once the Context menu shows the state wanted.
    QImage ScreenWithContext(bool enabled) const {
        return server_->ScreenWhen([enabled](const QImage& s) { return !s.isNull() && ContextMenuEnabled(s) == enabled; });
    }

    std::unique_ptr<QLocalServer> pond_;
};

TEST_F(GuiLayoutProgram, StoredLayoutComesBackAndIsWrittenBack) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    Screenshot("layout-stored.png");
    Quit(window);
    ASSERT_EQ(dravona->Wait(20000), 0);
    for (int k : kKeys) EXPECT_EQ(Stored(kLayoutKeys[k]), kStored[k]) << kLayoutKeys[k];
}

}  // namespace

// A user whose file has no layout yet: the table of contents and the dream viewer get their
// room, and that is what the close writes.
TEST_F(GuiLayoutProgram, ANewUsersLayoutLeavesTheTableOfContentsItsRoom) {
    {
        platform::TIniFile ini(Ini());
        ini.EraseSection("Normal Layout");
    }
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    x_->ClickIn(window, 620, 130);  // the Analysis tab
    Screenshot("layout-new-user-analysis.png");
    Quit(window);
    ASSERT_EQ(dravona->Wait(20000), 0);
    EXPECT_GE(Stored("ExercisesSplitter"), 100);
    EXPECT_GE(Stored("DictionarySplitter"), 150);
}

TEST_F(GuiLayoutProgram, ADraggedSplitterIsKeptOverARestart) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    const int bottom = GridBottom(Screenshot("layout-before-drag.png"));
    ASSERT_GT(bottom, 0);
    // Grab the handle just under the grid's frame and pull it 40 pixels down.
    x_->MoveIn(window, 560, bottom + 3);
    x_->PressButton(1);
    x_->MoveIn(window, 560, bottom + 23);
    x_->MoveIn(window, 560, bottom + 43);
    x_->ReleaseButton(1);
    Quit(window);
    ASSERT_EQ(dravona->Wait(20000), 0);
    EXPECT_EQ(Stored("HorzDescriptionSplitter"), kStored[0] + 40);
    EXPECT_EQ(Stored("ScalesListWidth"), kStored[1]);
    EXPECT_EQ(ActionLines(), (std::vector<std::string>{"Action: Exit Dravona"}));

    auto again = Start();
    const std::string window2 = WaitForNotice();
    ASSERT_NE(window2, "");
    EXPECT_EQ(GridBottom(Screenshot("layout-after-restart.png")), bottom + 40);
    // Ctrl+A and Ctrl+C in the search box run Select All and Copy.
    x_->ClickIn(window2, 450, 31);
    x_->Type("flying");
    x_->Keys("ctrl+a ctrl+c");
    Quit(window2);
    ASSERT_EQ(again->Wait(20000), 0);
    EXPECT_EQ(ActionLines(), (std::vector<std::string>{"Action: Select all", "Action: Copy", "Action: Exit Dravona"}));
}

// A user's first start, without a window of their own yet: the window takes four fifths of the
// private screen's 600 pixels of height in the designed proportions, centred.
TEST_F(GuiLayoutProgram, AFirstStartUsesTheScreenInTheDesignedProportions) {
    platform::TIniFile(Ini()).EraseSection("General Layout");
    auto dravona = Start();
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    x_->SaveScreen("layout-first-start.png");
    EXPECT_EQ(Geometry(window), (std::array<int, 4>{91, 60, 617, 480}));
    Key(window, "ctrl+q", 300, 470);
    ASSERT_EQ(dravona->Wait(20000), 0);
    platform::TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("General Layout", "Width", -1), 617);
    EXPECT_EQ(ini.ReadInteger("General Layout", "Height", -1), 480);
}

// The window made taller by the user (as a window manager does when its frame is dragged): the
// dream list takes a share of the new height, not all of it, and the close writes the height it
// took.
TEST_F(GuiLayoutProgram, AWindowMadeTallerGivesTheDreamListItsShare) {
    auto dravona = Start();
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const int before = GridBottom(Screenshot("layout-before-taller.png"));
    ASSERT_GT(before, 0);
    x_->Place(window, 0, 0, 640, 580);
    const QImage taller =
        server_->ScreenWhen([before](const QImage& s) { return !s.isNull() && GridBottom(s) > before; });
    taller.save(QString::fromStdString(x_->Artifacts() + "layout-taller.png"));
    const int grown = GridBottom(taller) - before;
    EXPECT_GT(grown, 0);
    EXPECT_LT(grown, 100);
    Key(window, "ctrl+q", 300, 570);
    ASSERT_EQ(dravona->Wait(20000), 0);
    EXPECT_EQ(Stored("HorzDescriptionSplitter"), kStored[0] + grown);
    EXPECT_EQ(Stored("ScalesListWidth"), kStored[1]);
}

TEST_F(GuiLayoutProgram, TheContextMenuFollowsTheTabs) {
    {
        platform::TIniFile ini(Ini());
        ini.WriteBool("Startup", "Advanced", true);
    }
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    // The Dream page offers "Add Label" in advanced mode.
    EXPECT_TRUE(ContextMenuEnabled(ScreenWithContext(true)));
    // The Symbol tab has no context command, the Journal tab "Add Diary Field".
    x_->ClickIn(window, 620, 220);
    const QImage symbol = ScreenWithContext(false);
    symbol.save(QString::fromStdString(std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp/context-symbol.png"));
    EXPECT_FALSE(ContextMenuEnabled(symbol));
    x_->ClickIn(window, 620, 305);
    EXPECT_TRUE(ContextMenuEnabled(ScreenWithContext(true)));
    x_->ClickIn(window, 620, 220);
    EXPECT_FALSE(ContextMenuEnabled(ScreenWithContext(false)));
    Quit(window);
    EXPECT_EQ(dravona->Wait(20000), 0);
}
