// The layout keeper in the real main window, offscreen: the splitters after the first show, as
// the user's file stored them, as a resize shares the room, and as a maximised window has them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

#include <functional>
#include <string>

#include "journal/shared/Folders.h"
#include "mainapp/window/DravonaApp.h"
#include "mainapp/window/LayOutManager.h"
#include "mainapp/window/WindowLayout.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TDravonaApp;

QSplitter* SplitterOf(const TDravonaApp& window, const char* handle) {
    return window.findChild<QSplitterHandle*>(handle)->splitter();
}

// The room of the two panes of a splitter, without its handle.
int Room(const TDravonaApp& window, const char* handle) {
    const QList<int> sizes = SplitterOf(window, handle)->sizes();
    return sizes[0] + sizes[1];
}

// Shows the window and waits for the layout's first restore; whether it came.
bool ShowRestored(TDravonaApp& window) {
    QEventLoop restored;
    window.Layout().OnLayoutRestored = [&restored] { restored.quit(); };
    QTimer::singleShot(30000, &restored, &QEventLoop::quit);  // a safety net only
    window.show();
    restored.exec();
    window.Layout().OnLayoutRestored = nullptr;
    return window.Layout().LayoutRestored();
}

// Handles the window's events until the dream list's height satisfies wanted; false when it
// never does within a generous bound.
bool WaitForDreamList(const TDravonaApp& window, const std::function<bool(int)>& wanted) {
    for (int i = 0; i < 100; ++i) {
        if (wanted(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0])) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return false;
}

// The stored layout the fixture's user left.
const char* const kStoredLayout =
    "[Normal Layout]\r\n"
    "HorzDescriptionSplitter=100\r\n"
    "ScalesListWidth=180\r\n"
    "AnalysisSplitter=140\r\n"
    "ExercisesSplitter=90\r\n"
    "DictionarySplitter=200\r\n"
    "HorzDiarySplitter=110\r\n"
    "VertDiarySplitter=160\r\n";

TEST(GuiLayoutRestore, AfterTheFirstShowEverySplitterStandsAtItsStoredValue) {
    testsupport::TTempFolder folder("dravona-layout-window");
    folder.Write("Dravona.ini", kStoredLayout);
    TDravonaApp window;
    window.LocalFolder().SetRootFolder(folder.path);
    window.resize(700, 500);
    ASSERT_TRUE(ShowRestored(window));
    EXPECT_EQ(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], 100);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 180);
    EXPECT_EQ(SplitterOf(window, "AnalysisSplitter")->sizes()[0], 140);
    EXPECT_EQ(SplitterOf(window, "TocSplitter")->sizes()[0], 90);
    EXPECT_EQ(SplitterOf(window, "DictSplitter")->sizes()[0], 200);
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 110);
    EXPECT_EQ(SplitterOf(window, "DiaryTocSplitter")->sizes()[0], 160);
    // The pages not shown keep them when they show.
    for (int page : {1, 2, 0}) {
        window.findChild<QStackedWidget*>("MainNotebook")->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }
    window.findChild<QStackedWidget*>("DreamNotebook")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(SplitterOf(window, "TocSplitter")->sizes()[0], 90);
    EXPECT_EQ(SplitterOf(window, "DictSplitter")->sizes()[0], 200);
    EXPECT_EQ(SplitterOf(window, "DiaryTocSplitter")->sizes()[0], 160);
    // Saved as it stands, the file is the same.
    folder.Write("Dravona.ini", "");
    window.Layout().SaveLayout();
    EXPECT_EQ(folder.Read("Dravona.ini"), kStoredLayout);
    // A taller window gives the lists above the editors (the dream list, the diary list) their
    // share of its room, in the proportion they had, and the layout keeper remembers the dream
    // list's new height; the side panes keep their size, and so do the exercises below the table
    // of contents, which takes the rest.
    const int exercises = SplitterOf(window, "TocSplitter")->sizes()[1];
    const int dreamRoom = Room(window, "HorzDescriptionSplitter");
    const int diaryRoom = Room(window, "DaySplitter");
    window.resize(800, 560);
    ASSERT_TRUE(WaitForDreamList(window, [](int height) { return height != 100; }));
    EXPECT_EQ(Room(window, "HorzDescriptionSplitter"), dreamRoom + 60);  // the window's 60 pixels
    EXPECT_NEAR(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], 100.0 * (dreamRoom + 60) / dreamRoom, 0.5);
    EXPECT_NEAR(SplitterOf(window, "DaySplitter")->sizes()[0], 110.0 * Room(window, "DaySplitter") / diaryRoom, 0.5);
    EXPECT_GT(SplitterOf(window, "DaySplitter")->sizes()[0], 110);
    EXPECT_EQ(window.Layout().Keeper().LastHorzDescSplitt(), SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0]);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 180);
    EXPECT_EQ(SplitterOf(window, "AnalysisSplitter")->sizes()[0], 140);
    EXPECT_EQ(SplitterOf(window, "TocSplitter")->sizes()[1], exercises);
    EXPECT_GT(SplitterOf(window, "TocSplitter")->sizes()[0], 90);
    // Back at its size, the lists are as they were, and so is what a close writes.
    window.resize(700, 500);
    ASSERT_TRUE(WaitForDreamList(window, [](int height) { return height == 100; }));
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 110);
    folder.Write("Dravona.ini", "");
    window.Layout().SaveLayout();
    EXPECT_EQ(folder.Read("Dravona.ini"), kStoredLayout);
}

// A new user's window opened taller than the designed one: the lists have their designed height
// at the designed window's height, and the window's further height is shared as a resize shares
// it.
TEST(GuiLayoutRestore, ANewUsersTallerWindowSharesTheRoomBeyondTheDesignedHeight) {
    struct TOpened {
        int DreamList, DreamRoom, DiaryList, DiaryRoom, Remembered, Exercises;
    };
    const auto open = [](int height) {
        testsupport::TTempFolder folder("dravona-layout-tall");
        folder.Write("Dravona.ini", "");
        TDravonaApp window;
        window.LocalFolder().SetRootFolder(folder.path);
        window.resize(567, height);
        EXPECT_TRUE(ShowRestored(window));
        window.findChild<QStackedWidget*>("DreamNotebook")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        return TOpened{SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], Room(window, "HorzDescriptionSplitter"),
                       SplitterOf(window, "DaySplitter")->sizes()[0], Room(window, "DaySplitter"),
                       window.Layout().Keeper().LastHorzDescSplitt(), SplitterOf(window, "TocSplitter")->sizes()[1]};
    };
    const TOpened designed = open(441);
    const TOpened taller = open(741);
    EXPECT_EQ(designed.DreamList, 140);
    EXPECT_EQ(designed.DiaryList, 140);
    EXPECT_EQ(taller.DreamRoom, designed.DreamRoom + 300);
    EXPECT_EQ(taller.DiaryRoom, designed.DiaryRoom + 300);
    EXPECT_NEAR(taller.DreamList, 140.0 * taller.DreamRoom / designed.DreamRoom, 0.5);
    EXPECT_NEAR(taller.DiaryList, 140.0 * taller.DiaryRoom / designed.DiaryRoom, 0.5);
    EXPECT_EQ(taller.Remembered, taller.DreamList);
    // The exercises below the analysis's table of contents keep at least their designed room.
    EXPECT_GE(taller.Exercises, designed.Exercises);
}

// A new user's file has no layout: at the window's designed size the table of contents shows
// several chapters above the exercises, and the dream viewer keeps most of the page above the
// dictionary viewer; the restore takes these over and writes them back as they stand.
TEST(GuiLayoutRestore, ANewUsersSmallWindowLeavesTheClientPanesTheirRoom) {
    testsupport::TTempFolder folder("dravona-layout-new");
    folder.Write("Dravona.ini", "");
    TDravonaApp window;
    window.LocalFolder().SetRootFolder(folder.path);
    window.resize(567, 441);
    ASSERT_TRUE(ShowRestored(window));
    window.findChild<QStackedWidget*>("DreamNotebook")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QList<int> toc = SplitterOf(window, "TocSplitter")->sizes();
    EXPECT_GE(toc[0], 100) << "table of contents " << toc[0] << ", exercises " << toc[1];
    EXPECT_GE(toc[1], 60);
    window.findChild<QStackedWidget*>("MainNotebook")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QList<int> viewers = SplitterOf(window, "DictSplitter")->sizes();
    EXPECT_GT(viewers[0], viewers[1]) << "dream viewer " << viewers[0] << ", dictionary viewer " << viewers[1];
    window.Layout().SaveLayout();
    EXPECT_NE(folder.Read("Dravona.ini").find("ExercisesSplitter=" + std::to_string(toc[0]) + "\r\n"), std::string::npos);
}

TEST(GuiLayoutRestore, MovingASplitterIsRememberedAndACloseBeforeTheRestoreWritesNothing) {
    testsupport::TTempFolder folder("dravona-layout-window");
    folder.Write("Dravona.ini", kStoredLayout);
    {
        TDravonaApp window;
        window.LocalFolder().SetRootFolder(folder.path);
        window.close();
        window.Layout().SaveLayout();
    }
    EXPECT_EQ(folder.Read("Dravona.ini"), kStoredLayout);

    TDravonaApp window;
    window.LocalFolder().SetRootFolder(folder.path);
    window.resize(700, 500);
    ASSERT_TRUE(ShowRestored(window));
    // A move that a user's drag makes: the splitter reports it.
    QSplitter* horz = SplitterOf(window, "HorzDescriptionSplitter");
    horz->setSizes({160, horz->sizes()[1] - 60});
    emit horz->splitterMoved(160, 1);
    EXPECT_EQ(window.Layout().Keeper().LastHorzDescSplitt(), 160);
    QSplitter* vert = SplitterOf(window, "VertDescriptionSplitter");
    const int total = vert->sizes()[0] + vert->sizes()[1];
    vert->setSizes({total - 200, 200});
    emit vert->splitterMoved(total - 200, 1);
    EXPECT_EQ(window.Layout().Keeper().ScalesListWidth, 200);
    // Too close to the left edge: not remembered.
    vert->setSizes({20, total - 20});
    emit vert->splitterMoved(20, 1);
    EXPECT_EQ(window.Layout().Keeper().ScalesListWidth, 200);
    window.Layout().SaveLayout();
    const std::string saved = folder.Read("Dravona.ini");
    EXPECT_NE(saved.find("HorzDescriptionSplitter=160\r\nScalesListWidth=200\r\n"), std::string::npos) << saved;
}


// A window that shows maximised restores "Maximized Layout" once the maximised size arrives;
// back to normal it saves that section and applies "Normal Layout".
TEST(GuiLayoutRestore, AMaximisedWindowRestoresItsOwnSectionAndSwitchesBack) {
    testsupport::TTempFolder folder("dravona-layout-window");
    const std::string maximised =
        "[Maximized Layout]\r\nHorzDescriptionSplitter=210\r\nScalesListWidth=260\r\nAnalysisSplitter=190\r\n"
        "ExercisesSplitter=150\r\nDictionarySplitter=300\r\nHorzDiarySplitter=220\r\nVertDiarySplitter=230\r\n";
    folder.Write("Dravona.ini", std::string(kStoredLayout) + "\r\n" + maximised);
    TDravonaApp window;
    window.LocalFolder().SetRootFolder(folder.path);
    window.resize(640, 480);
    window.setWindowState(Qt::WindowMaximized);
    window.Layout().RememberWindowState();
    ASSERT_EQ(window.Layout().Keeper().SectionName(), "Maximized Layout");
    ASSERT_TRUE(ShowRestored(window));
    EXPECT_EQ(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], 210);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 260);
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 220);

    window.showNormal();
    for (int i = 0; i < 50 && window.Layout().Keeper().WindowState() != mainapp::TLayoutWindowState::Normal; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_EQ(window.Layout().Keeper().SectionName(), "Normal Layout");
    EXPECT_EQ(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], 100);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 180);
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 110);
    EXPECT_EQ(folder.Read("Dravona.ini"), std::string(kStoredLayout) + "\r\n" + maximised);
}


}  // namespace
