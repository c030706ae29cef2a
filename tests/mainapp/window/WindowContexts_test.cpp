// The menu contexts, the clipboard keys and the layout keeper in the real main window, offscreen:
// panels on notebook pages that are not shown, keys pressed into the focused control, and the
// splitters after the first show.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "journal/PondLog.h"
#include "journal/shared/Folders.h"
#include "mainapp/menus/EditEnabling.h"
#include "mainapp/menus/ContextCenter.h"
#include "mainapp/window/DravonaApp.h"
#include "mainapp/window/WindowContexts.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TDravonaApp;

// "LADC": Label1, AnalysisField1, DiaryField1, Context1 enabled (1) or not (0).
std::string States(const TDravonaApp& window) {
    std::string s;
    for (const char* name : {"Label1", "AnalysisField1", "DiaryField1", "Context1"})
        s += window.Action(name)->isEnabled() ? '1' : '0';
    return s;
}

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
    window.Contexts().OnLayoutRestored = [&restored] { restored.quit(); };
    QTimer::singleShot(30000, &restored, &QEventLoop::quit);  // a safety net only
    window.show();
    restored.exec();
    window.Contexts().OnLayoutRestored = nullptr;
    return window.Contexts().LayoutRestored();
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

TEST(MainWindowContexts, ContextMenuFollowsThePagesInTheRealWindow) {
    TDravonaApp window;
    window.resize(700, 500);
    window.show();
    // Before the set-up nothing changes. A hidden action reads as disabled (Label1 outside
    // advanced mode) and takes its own state when shown.
    window.Commands().Pages().ContextSwitchPage(0, 2);
    EXPECT_EQ(States(window), "0111");
    window.Contexts().SetUpMenuContexts();
    EXPECT_EQ(States(window), "0000");
    window.Action("AdvancedMode1")->trigger();
    EXPECT_EQ(States(window), "1001");
    window.Commands().Pages().ContextSwitchPage(0, 2);
    EXPECT_EQ(States(window), "0000");
    // NotesListPanel sits on a dream-notebook page that is not shown: it still counts as visible.
    ASSERT_FALSE(window.findChild<QWidget*>("NotesListPanel")->isVisible());
    window.Commands().Pages().ContextSwitchPage(2, 1);
    EXPECT_EQ(States(window), "0101");
    window.findChild<QWidget*>("NotesListPanel")->setVisible(false);
    window.Contexts().PanelChanged(window.findChild<QWidget*>("NotesListPanel"));
    EXPECT_EQ(States(window), "0000");
    ASSERT_FALSE(window.findChild<QWidget*>("DiaryPanel")->isVisible());
    window.Commands().Pages().ContextSwitchPage(1, 3);
    EXPECT_EQ(States(window), "0011");
    // A panel of an inactive page: its item is switched off.
    window.Action("Label1")->setEnabled(true);
    window.Contexts().PanelChanged(window.findChild<QWidget*>("DescriptionListsPanel"));
    EXPECT_EQ(States(window), "0011");
    window.Commands().Pages().ContextSwitchPage(3, 0);
    EXPECT_EQ(States(window), "1001");
    window.Action("AdvancedMode1")->trigger();
    EXPECT_EQ(States(window), "0000");
}

// The window shown and active, with the action log's last line reset before each key.
class GuiClipboardKeys : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(700, 500);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Puts TEXT into the control, focuses it, presses Ctrl+KEY; the action logged ("" for none).
    std::string Press(const char* name, Qt::Key key, const QString& text = "a dream of water") {
        QWidget* control = window.findChild<QWidget*>(name);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(text);
            edit->selectAll();
        } else if (auto* editor = qobject_cast<QTextEdit*>(control)) {
            editor->setPlainText(text);
            editor->selectAll();
        }
        control->setFocus();
        window.PondLog().LogAction("");
        QTest::keyClick(control, key, Qt::ControlModifier);
        return window.PondLog().LastAction();
    }
    // Shows the notebook pages that hold the control, as the tabs would.
    void ShowPageOf(const std::string& name) {
        window.findChild<QStackedWidget*>("MainNotebook")
            ->setCurrentIndex(name == "DBMemo3" ? 2 : name.find("Viewer") != std::string::npos ? 1 : 0);
        window.findChild<QStackedWidget*>("DreamNotebook")->setCurrentIndex(name == "DBMemo2a" ? 1 : 0);
    }
    TDravonaApp window;
};

TEST_F(GuiClipboardKeys, CtrlCInEveryTextControlRunsCopy) {
    for (const char* name : {"DBMemo1a", "DBMemo2a", "DBMemo3", "SearchEdit", "DreamViewer", "MorveViewer"}) {
        SCOPED_TRACE(name);
        ShowPageOf(name);
        QApplication::clipboard()->clear();
        EXPECT_EQ(Press(name, Qt::Key_C), "Copy");
        // The command reached the control with the focus.
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "a dream of water");
    }
}

TEST_F(GuiClipboardKeys, EveryClipboardKeyRunsItsCommandInEveryTextControl) {
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_X, "Cut"}, {Qt::Key_C, "Copy"}, {Qt::Key_V, "Paste"}, {Qt::Key_A, "Select all"}};
    for (const char* name : {"DBMemo1a", "DBMemo2a", "DBMemo3", "SearchEdit", "DreamViewer", "MorveViewer"})
        for (const auto& [key, action] : keys) {
            SCOPED_TRACE(std::string(name) + " " + action);
            ShowPageOf(name);
            EXPECT_EQ(Press(name, key), action);
        }
}

TEST_F(GuiClipboardKeys, CutPasteAndSelectAllInTheSearchBox) {
    auto* search = window.findChild<QLineEdit*>("SearchEdit");
    EXPECT_EQ(Press("SearchEdit", Qt::Key_X, "flying"), "Cut");
    EXPECT_EQ(search->text().toStdString(), "");
    window.PondLog().LogAction("");
    QTest::keyClick(search, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.PondLog().LastAction(), "Paste");
    EXPECT_EQ(search->text().toStdString(), "flying");
    search->deselect();
    window.PondLog().LogAction("");
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window.PondLog().LastAction(), "Select all");
    EXPECT_EQ(search->selectedText().toStdString(), "flying");
    // In a viewer Cut does nothing but log.
    window.findChild<QStackedWidget*>("MainNotebook")->setCurrentIndex(1);
    EXPECT_EQ(Press("DreamViewer", Qt::Key_X), "Cut");
    EXPECT_EQ(window.findChild<QTextEdit*>("DreamViewer")->toPlainText().toStdString(), "a dream of water");
}

TEST_F(GuiClipboardKeys, ADisabledCommandLeavesTheKeyToTheControl) {
    window.Action("Copy1")->setEnabled(false);
    QApplication::clipboard()->clear();
    EXPECT_EQ(Press("SearchEdit", Qt::Key_C, "by itself"), "");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "by itself");
    window.Action("SelectAll1")->setEnabled(false);
    auto* search = window.findChild<QLineEdit*>("SearchEdit");
    search->deselect();
    window.PondLog().LogAction("");
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window.PondLog().LastAction(), "");
    EXPECT_EQ(search->selectedText().toStdString(), "by itself");
}

TEST_F(GuiClipboardKeys, FormattingOffStopsCtrlBWithItsMenuHidden) {
    int bold = 0;
    QObject::connect(window.Action("Bold1"), &QAction::triggered, [&bold] { ++bold; });
    ASSERT_FALSE(window.Action("Format1")->isVisible());
    auto* editor = window.findChild<QWidget*>("DBMemo1a");
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bold, 1);
    mainapp::IEditCommands& commands = window.Contexts().Commands();
    mainapp::EnableFormatting(commands, false);
    EXPECT_FALSE(window.findChild<QWidget*>("BoldBtn")->isEnabled());
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bold, 1);
    mainapp::EnableFormatting(commands, true);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bold, 2);
    // Buttons and items apart: the clipboard routine leaves the style buttons alone.
    mainapp::EnableClipboard(commands, false, true);
    EXPECT_FALSE(window.findChild<QWidget*>("CutBtn")->isEnabled());
    EXPECT_FALSE(window.Action("Copy1")->isEnabled());
    EXPECT_TRUE(window.Action("Paste1")->isEnabled());
    EXPECT_TRUE(window.findChild<QWidget*>("BoldBtn")->isEnabled());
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
    window.Contexts().SaveLayout();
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
    EXPECT_EQ(window.Contexts().Keeper().LastHorzDescSplitt(), SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0]);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 180);
    EXPECT_EQ(SplitterOf(window, "AnalysisSplitter")->sizes()[0], 140);
    EXPECT_EQ(SplitterOf(window, "TocSplitter")->sizes()[1], exercises);
    EXPECT_GT(SplitterOf(window, "TocSplitter")->sizes()[0], 90);
    // Back at its size, the lists are as they were, and so is what a close writes.
    window.resize(700, 500);
    ASSERT_TRUE(WaitForDreamList(window, [](int height) { return height == 100; }));
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 110);
    folder.Write("Dravona.ini", "");
    window.Contexts().SaveLayout();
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
                       window.Contexts().Keeper().LastHorzDescSplitt(), SplitterOf(window, "TocSplitter")->sizes()[1]};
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
    window.Contexts().SaveLayout();
    EXPECT_NE(folder.Read("Dravona.ini").find("ExercisesSplitter=" + std::to_string(toc[0]) + "\r\n"), std::string::npos);
}

TEST(GuiLayoutRestore, MovingASplitterIsRememberedAndACloseBeforeTheRestoreWritesNothing) {
    testsupport::TTempFolder folder("dravona-layout-window");
    folder.Write("Dravona.ini", kStoredLayout);
    {
        TDravonaApp window;
        window.LocalFolder().SetRootFolder(folder.path);
        window.close();
        window.Contexts().SaveLayout();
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
    EXPECT_EQ(window.Contexts().Keeper().LastHorzDescSplitt(), 160);
    QSplitter* vert = SplitterOf(window, "VertDescriptionSplitter");
    const int total = vert->sizes()[0] + vert->sizes()[1];
    vert->setSizes({total - 200, 200});
    emit vert->splitterMoved(total - 200, 1);
    EXPECT_EQ(window.Contexts().Keeper().ScalesListWidth, 200);
    // Too close to the left edge: not remembered.
    vert->setSizes({20, total - 20});
    emit vert->splitterMoved(20, 1);
    EXPECT_EQ(window.Contexts().Keeper().ScalesListWidth, 200);
    window.Contexts().SaveLayout();
    const std::string saved = folder.Read("Dravona.ini");
    EXPECT_NE(saved.find("HorzDescriptionSplitter=160\r\nScalesListWidth=200\r\n"), std::string::npos) << saved;
}

}  // namespace

namespace {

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
    window.Contexts().RememberWindowState();
    ASSERT_EQ(window.Contexts().Keeper().SectionName(), "Maximized Layout");
    ASSERT_TRUE(ShowRestored(window));
    EXPECT_EQ(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], 210);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 260);
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 220);

    window.showNormal();
    for (int i = 0; i < 50 && window.Contexts().Keeper().WindowState() != mainapp::TLayoutWindowState::Normal; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_EQ(window.Contexts().Keeper().SectionName(), "Normal Layout");
    EXPECT_EQ(SplitterOf(window, "HorzDescriptionSplitter")->sizes()[0], 100);
    EXPECT_EQ(SplitterOf(window, "VertDescriptionSplitter")->sizes()[1], 180);
    EXPECT_EQ(SplitterOf(window, "DaySplitter")->sizes()[0], 110);
    EXPECT_EQ(folder.Read("Dravona.ini"), std::string(kStoredLayout) + "\r\n" + maximised);
}

}  // namespace
