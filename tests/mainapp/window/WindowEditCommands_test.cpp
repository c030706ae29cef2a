// The edit-command set and the clipboard keys in the real main window, offscreen: keys pressed
// into the focused control, and the buttons and items switched apart.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <string>

#include "journal/PondLog.h"
#include "mainapp/menus/EditCommands.h"
#include "mainapp/window/DravonaApp.h"

namespace {

using mainapp::TDravonaApp;

// The window shown and active, with the action log's last line reset before each key.
class GuiClipboardKeys : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp skips the test body, so no key is pressed in a window that
    // never became active. Shortcuts are matched only in the active window.
    void SetUp() override {
        window.resize(700, 500);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Puts TEXT into the control, focuses it, presses Ctrl+KEY; the action logged ("" for none).
    std::string Press(const char* name, Qt::Key key, const QString& text = "a dream of water") {
        // The name is the control's Qt object name and must exist in the window, since the control
        // is used below without a check.
        QWidget* control = window.findChild<QWidget*>(name);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // Selecting the whole text gives Cut and Copy something to take, and makes Paste
            // replace the text instead of adding to it.
            edit->setText(text);
            edit->selectAll();
        } else if (auto* editor = qobject_cast<QTextEdit*>(control)) {
            editor->setPlainText(text);
            editor->selectAll();
        }
        control->setFocus();
        // The reset comes after the text and focus are set and just before the key, so a non-empty
        // result can only come from this press.
        window.PondLog().LogAction("");
        QTest::keyClick(control, key, Qt::ControlModifier);
        return window.PondLog().LastAction();
    }
    // Shows the notebook pages that hold the control, as the tabs would.
    void ShowPageOf(const std::string& name) {
        // DBMemo3 gives page 2, the two viewers page 1, and DBMemo1a, DBMemo2a and SearchEdit page
        // 0. The page must be current first, because a control on a hidden page can't take the
        // keyboard focus.
        window.findChild<QStackedWidget*>("MainNotebook")
            ->setCurrentIndex(name == "DBMemo3" ? 2 : name.find("Viewer") != std::string::npos ? 1 : 0);
        window.findChild<QStackedWidget*>("DreamNotebook")->setCurrentIndex(name == "DBMemo2a" ? 1 : 0);
    }
    // Each test gets a new fixture and so a new window, and disabled actions don't carry over. The
    // clipboard belongs to the application and does carry over.
    TDravonaApp window;
};

TEST_F(GuiClipboardKeys, CtrlCInEveryTextControlRunsCopy) {
    for (const char* name : {"DBMemo1a", "DBMemo2a", "DBMemo3", "SearchEdit", "DreamViewer", "MorveViewer"}) {
        SCOPED_TRACE(name);
        ShowPageOf(name);
        // Every control gets the same text, so without clearing, the copy from the previous round
        // would satisfy the check below.
        QApplication::clipboard()->clear();
        EXPECT_EQ(Press(name, Qt::Key_C), "Copy");
        // The command reached the control with the focus.
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "a dream of water");
    }
}

TEST_F(GuiClipboardKeys, EveryClipboardKeyRunsItsCommandInEveryTextControl) {
    // Copy stands before Paste, so the clipboard already holds text when Ctrl+V is pressed.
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
    // From here the keys are sent directly, because Press would put its own text into the box and
    // hide what Paste did.
    window.PondLog().LogAction("");
    QTest::keyClick(search, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.PondLog().LastAction(), "Paste");
    EXPECT_EQ(search->text().toStdString(), "flying");
    // With nothing selected beforehand, the selection checked below must come from Ctrl+A.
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
    // A disabled action's shortcut doesn't match, so the key goes on to the line edit, which has
    // its own Ctrl+C. The copy then happens with nothing logged.
    window.Action("Copy1")->setEnabled(false);
    QApplication::clipboard()->clear();
    EXPECT_EQ(Press("SearchEdit", Qt::Key_C, "by itself"), "");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "by itself");
    window.Action("SelectAll1")->setEnabled(false);
    auto* search = window.findChild<QLineEdit*>("SearchEdit");
    // Press left the whole text selected, which would make the last check pass without the key.
    search->deselect();
    window.PondLog().LogAction("");
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window.PondLog().LastAction(), "");
    EXPECT_EQ(search->selectedText().toStdString(), "by itself");
}

TEST_F(GuiClipboardKeys, FormattingOffStopsCtrlBWithItsMenuHidden) {
    int bold = 0;
    QObject::connect(window.Action("Bold1"), &QAction::triggered, [&bold] { ++bold; });
    // The counts below are meant for a hidden menu, so the test stops here if Format1 is visible.
    ASSERT_FALSE(window.Action("Format1")->isVisible());
    auto* editor = window.findChild<QWidget*>("DBMemo1a");
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bold, 1);
    mainapp::IEditCommands& commands = window.EditCommands();
    mainapp::EnableFormatting(commands, false);
    EXPECT_FALSE(window.findChild<QWidget*>("BoldBtn")->isEnabled());
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    // The count stays at 1 because the disabled command ignored the second Ctrl+B; after enabling,
    // the third brings it to 2.
    EXPECT_EQ(bold, 1);
    mainapp::EnableFormatting(commands, true);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bold, 2);
    // Buttons and items apart: the clipboard routine leaves the style buttons alone.
    mainapp::EnableClipboard(commands, false, true);
    // The first flag, false, turns off cut and copy; the second, true, leaves paste on.
    EXPECT_FALSE(window.findChild<QWidget*>("CutBtn")->isEnabled());
    EXPECT_FALSE(window.Action("Copy1")->isEnabled());
    EXPECT_TRUE(window.Action("Paste1")->isEnabled());
    // This relies on formatting having been enabled again above.
    EXPECT_TRUE(window.findChild<QWidget*>("BoldBtn")->isEnabled());
}

}  // namespace
