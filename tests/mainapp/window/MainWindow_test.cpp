// The main window without a user: its menus against the table, the command convention, the
// shortcuts of the hidden format menu, and the pages behind the tab strip.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QListWidget>
#include <QStackedWidget>
#include <QTextEdit>

#include <cmath>
#include <string>
#include <vector>

#include "controls/lists/DreamList.h"
#include "journal/PondLog.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/tools/DictionaryCommands.h"
#include "mainapp/dialogs/VersionInfo.h"
#include "mainapp/menus/MenuTable.h"
#include "mainapp/startup/AppState.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/Color.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TDravonaApp;

// The main menu as written down for the program: name, caption, shortcut.
struct TExpected {
    // The key given to window.Action.
    const char* name;
    // Compared with its ampersand, since QAction::text keeps the mnemonic mark.
    const char* caption;
    // Written as QKeySequence::toString gives it; empty for an item without a shortcut.
    const char* shortcut;
};

// Startup is not called here, so the states checked are those the window has as soon as it is
// constructed.
TEST(MainWindow, MenusFollowTheTable) {
    TDravonaApp window;
    const TExpected expected[] = {
        {"NewDream1", "&New Dream...", "Ctrl+N"},   {"Export1", "&Quick Preview...", "F6"},
        {"Print1", "&Print", "Ctrl+P"},             {"Exit1", "E&xit", "Ctrl+Q"},
        {"EditDream1", "&Edit Dream...", "Ctrl+E"}, {"SpellCheck1", "&Spell Check", "F7"},
        {"Bold1", "&Bold", "Ctrl+B"},               {"Italic1", "&Italic", "Ctrl+I"},
        {"Underline1", "&Underline", "Ctrl+U"},     {"Cut1", "Cu&t", "Ctrl+X"},
        {"SelectAll1", "Select &All", "Ctrl+A"},    {"BrowseDictionary1", "&Browse Dictionary...", "F4"},
        {"Charts1", "&Charts...", "F8"},            {"About1", "&About...", ""},
        {"International1", "&International / Date Format...", ""},
    };
    for (const TExpected& e : expected) {
        SCOPED_TRACE(e.name);
        QAction* action = window.Action(e.name);
        // Ends the test at a missing item, because the next lines dereference the pointer.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), e.caption);
        EXPECT_EQ(action->shortcut().toString().toStdString(), e.shortcut);
    }
    // Hidden items must still exist under their names: AdvancedMode1 shows Label1 and
    // LabelCategories1 later, and UpdateSpellCheckItem shows SpellCheck1. SpellCheck1 stands in
    // both lists, as it has its caption and shortcut even while hidden.
    for (const char* hidden : {"Users1", "Backup1", "SpellCheck1", "Format1", "Label1", "LabelCategories1",
                               "LabelValues1", "Password1", "HelperApplications1", "UserName1", "Coloring1",
                               "RebuildHallIndex1", "Tools1", "Page1", "Homepage1", "ReleaseNotes1"}) {
        SCOPED_TRACE(hidden);
        ASSERT_NE(window.Action(hidden), nullptr);
        EXPECT_FALSE(window.Action(hidden)->isVisible());
    }
    EXPECT_FALSE(window.Action("ImportDravona101")->isEnabled());
    EXPECT_TRUE(window.Action("ConfirmSymbolDropping1")->isChecked());
    EXPECT_FALSE(window.Action("AdvancedMode1")->isChecked());
    EXPECT_EQ(window.windowTitle().toStdString(), "Dravona");
    // Every named item of the table exists under its name.
    for (const mainapp::TMenuEntry& e : mainapp::MenuTable())
        if (*e.Name != '\0') {
            // Entries with an empty name are passed over, as there is nothing to look them up by.
            EXPECT_NE(window.Action(e.Name), nullptr) << e.Name;
        }
}

TEST(MainWindow, ALaterCommandLogsThenInforms) {
    TDravonaApp window;
    std::vector<std::string> messages;
    std::string actionWhenShown;
    // The presenter stands in for the dialog, so nothing waits for a click: it answers mrOk at
    // once. It also notes the last logged action at the moment of the message, which is what
    // proves the order of logging and showing.
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        messages.push_back(r.Text);
        actionWhenShown = window.PondLog().LastAction();
        return static_cast<int>(platform::ui::mrOk);
    });
    // Every menu command works by now: one that answers with a message shows the order.
    window.Action("EditEntry1")->trigger();  // no symbol showing
    // This item is hidden in the menu, but trigger runs its command all the same.
    window.Action("Password1")->trigger();  // logs only
    // The presenter refers to this test's local variables, so the previous one has to be back
    // before they go out of scope.
    platform::ui::SetMessagePresenter(previous);
    EXPECT_EQ(messages, (std::vector<std::string>{mainapp::SNoSymbolShowing}));
    // "Edit symbol" was already in the log when the message came up. The second command then
    // replaced it as the last action without adding a message.
    EXPECT_EQ(actionWhenShown, "Edit symbol");
    EXPECT_EQ(window.PondLog().LastAction(), "Set password");
}

// Every item of the menus that is a command (not a submenu or a separator, and not one the table
// marks as doing nothing) has its handler in the window's command table.
TEST(MainWindow, EveryMenuCommandHasItsHandler) {
    TDravonaApp window;
    int commands = 0;
    for (const mainapp::TMenuEntry& e : mainapp::MenuTable()) {
        // Separators are known by the caption "-", submenus by their flag; neither runs a command.
        if (*e.Name == '\0' || e.Submenu || std::string(e.Caption) == "-") continue;
        // Checked in both directions: a command without a handler fails, and so does a handler for
        // an entry marked as doing nothing.
        EXPECT_EQ(window.Commands().Table().Has(e.Name), !e.DoesNothing) << e.Name;
        ++commands;
    }
    // Keeps the loop from passing on an empty or shortened table. The count includes the entries
    // marked as doing nothing, so adding or removing any command entry means changing this number.
    EXPECT_EQ(commands, 77);
}

TEST(MainWindow, FormatShortcutsLiveWithTheirMenuHidden) {
    TDravonaApp window;
    EXPECT_FALSE(window.Action("Format1")->isVisible());
    // Qt does not fire the shortcut of an action that sits only in a hidden menu. The action is
    // therefore added to the window as well, and must itself stay visible for Ctrl+B to work.
    EXPECT_TRUE(window.actions().contains(window.Action("Bold1")));
    EXPECT_TRUE(window.Action("Bold1")->isVisible());
    EXPECT_EQ(window.Action("Bold1")->data().toInt(), 2);
}

TEST(MainWindow, AdvancedModeShowsTheLabelMenus) {
    TDravonaApp window;
    // The item starts unchecked, so this trigger switches the mode on and the second one below
    // switches it off again, which must undo both the menus and the popup.
    window.Action("AdvancedMode1")->trigger();
    EXPECT_TRUE(window.Action("Label1")->isVisible());
    EXPECT_TRUE(window.Action("LabelCategories1")->isVisible());
    // The list carries its popup's name as text in a Qt property, so the choice can be checked
    // without opening a menu.
    EXPECT_EQ(window.findChild<QWidget*>("DreamList")->property("PopupMenu").toString().toStdString(),
              "AdvancedDreamListPopup");
    window.Action("AdvancedMode1")->trigger();
    EXPECT_FALSE(window.Action("Label1")->isVisible());
    EXPECT_EQ(window.findChild<QWidget*>("DreamList")->property("PopupMenu").toString().toStdString(),
              "SimpleDreamListPopup");
}

TEST(MainWindow, NamedComponentsExist) {
    TDravonaApp window;
    // These are object names, which findChild matches exactly; renaming a control breaks the
    // lookups by name in the other tests too. Looking for a plain QWidget leaves the control's
    // class unchecked.
    for (const char* name : {"Toolbar", "SearchEdit", "MainTabSet", "MainNotebook", "DreamNotebook", "DreamGrid",
                             "DiaryGrid", "DBMemo1a", "DBMemo2a", "DBMemo3", "DreamList", "DreamToc", "DiaryToc",
                             "MethodBox", "DreamViewer", "MorveViewer", "HelpPanel", "ScalesPanel", "YearsBox"}) {
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    }
    // Other tests choose pages of these notebooks by index, so the number of pages matters as well
    // as their names.
    EXPECT_EQ(window.findChild<QStackedWidget*>("MainNotebook")->count(), 3);
    EXPECT_EQ(window.findChild<QStackedWidget*>("DreamNotebook")->count(), 3);
}

TEST(MainWindow, SpellCheckOnlyWithEnglishInCapitals) {
    struct TCase {
        const char* languages;
        bool shown;
    };
    // The search for ENGLISH heeds case and finds it at any place in the list: second after DUTCH
    // counts, "English" does not.
    const TCase cases[] = {{"ENGLISH,1;", true}, {"DUTCH,2;ENGLISH,1;", true}, {"English,1;", false}, {"DUTCH,2;", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.languages);
        testsupport::TTempFolder folder("dravona-spell");
        // DefaultLanguage is the same in each case, so the installed languages alone make the
        // difference.
        folder.Write("Dravona.ini", std::string("[Language]\r\nDefaultLanguage=1\r\nInstalledLanguages=") + c.languages + "\r\n");
        TDravonaApp window;
        // The root folder decides which ini file is read, so it has to be set before the item is
        // updated.
        window.LocalFolder().SetRootFolder(folder.path);
        window.UpdateSpellCheckItem();
        EXPECT_EQ(window.Action("SpellCheck1")->isVisible(), c.shown);
        EXPECT_EQ(window.Action("SpellCheck1")->isEnabled(), c.shown);
    }
}

TEST(MainWindow, FontsComeFromTheIniWithTheWindowsFontForWhatIsMissing) {
    testsupport::TTempFolder folder("dravona-fonts");
    // The gaps are deliberate: a size that is no number, a size of 0, a grid with a size but no
    // font name, and no entry at all for the diary grid.
    folder.Write("Dravona.ini",
                 "[Fonts]\r\nEditorFont=DejaVu Serif\r\nEditorSize=14\r\nListSize=abc\r\nViewerFont=DejaVu Sans\r\n"
                 "ViewerSize=0\r\nDreamGridSize=11\r\n");
    TDravonaApp window;
    window.LocalFolder().SetRootFolder(folder.path);
    window.RestoreFonts();
    // QFontInfo gives the font really in use after matching, where QFont may hold just the one
    // asked for.
    const QFontInfo own(window.font());
    for (const char* name : {"DBMemo1a", "DBMemo2a", "DBMemo3"}) {
        SCOPED_TRACE(name);
        auto* editor = window.findChild<QTextEdit*>(name);
        EXPECT_EQ(editor->font().family().toStdString(), "DejaVu Serif");
        EXPECT_EQ(editor->font().pointSize(), 14);
        // A text document has a default font of its own, which lays out the text, so the widget's
        // font alone would not prove the size.
        EXPECT_EQ(editor->document()->defaultFont().pointSize(), 14);
    }
    EXPECT_EQ(window.findChild<QWidget*>("DreamGrid")->font().pointSize(), 11);
    EXPECT_EQ(window.findChild<QWidget*>("DiaryGrid")->font().family(), own.family());
    // An unreadable size keeps the window's own.
    EXPECT_EQ(window.findChild<QWidget*>("DreamList")->font().pointSize(), own.pointSize());
    EXPECT_EQ(window.findChild<QListWidget*>("MethodBox")->font().pointSize(), own.pointSize());
    auto* viewer = window.findChild<platform::ui::THTMLView*>("DreamViewer");
    EXPECT_EQ(viewer->DefaultFontName(), "DejaVu Sans");
    // Name and size fall back separately: the viewer takes its name from the file, but its size of
    // 0 is refused in favour of the window's.
    EXPECT_EQ(viewer->DefaultFontSize(), own.pointSize());
}

// The analysis chapters' titles keep the window's own title font, Arial italic at the window's
// size: the list font chosen in the settings sizes the member lines only, and the titles are not
// enlarged on top of it, so a title row is the scaled title height plus 4, not a tall bar.
TEST(MainWindow, AnalysisChapterTitlesAreArialItalicAtTheWindowsSize) {
    testsupport::TTempFolder folder("dravona-title-rows");
    folder.Write("Dravona.ini", "[Fonts]\r\nListFont=DejaVu Sans\r\nListSize=10\r\n");
    TDravonaApp window;
    window.LocalFolder().SetRootFolder(folder.path);
    window.RestoreFonts();
    auto* list = window.findChild<controls::TDreamList*>("DreamList");
    ASSERT_NE(list, nullptr);
    // A chapter without lines still takes a title row, and SetChapterLines brings in a chapter not
    // added before. That makes three rows: "Characters:", "Own emotions:" and "brother".
    list->AddChapter("Characters:");
    platform::TStringList lines;
    lines.Add("brother");
    list->SetChapterLines("Own emotions:", lines);
    list->RebuildItems();
    ASSERT_EQ(list->ItemCount(), 3);

    const QFont& title = list->TitleFont();
    EXPECT_EQ(title.family().toStdString(), "Arial");
    EXPECT_TRUE(title.italic());
    EXPECT_EQ(title.pointSizeF(), QFontInfo(window.font()).pointSizeF());
    // Points become whole pixels first, and the row factor is applied to the rounded value. At 96
    // dpi, for example, 10 points are 13.33, so 13 pixels, and a line row is 4 + 17 = 21, from 1.3
    // * 13 = 16.9.
    const auto pixels = [](double points) { return static_cast<int>(std::nearbyint(points * platform::ui::ScreenDpi() / 72.0)); };
    const int titleRow = 4 + static_cast<int>(std::nearbyint(1.6 * pixels(title.pointSizeF())));
    const int lineRow = 4 + static_cast<int>(std::nearbyint(1.3 * pixels(10)));
    EXPECT_EQ(list->ItemHeight(0), titleRow);
    EXPECT_EQ(list->ItemHeight(1), titleRow);
    EXPECT_EQ(list->ItemHeight(2), lineRow);
    EXPECT_EQ(list->font().pointSize(), 10);
}

TEST(MainWindow, FontSettingsTakeDefaultsForMissingOrBadValues) {
    testsupport::TTempFolder folder("dravona-fonts");
    // A negative size, an empty name and an absent entry each give way to the defaults passed in,
    // "Sans" and 9, while the blanks around 12 do no harm.
    folder.Write("Dravona.ini", "[Fonts]\r\nEditorSize=-3\r\nDreamGridFont=\r\nListFont=Courier\r\nListSize= 12 \r\n");
    const mainapp::TFontSettings s = mainapp::ReadFontSettings(folder.path + "Dravona.ini", "Sans", 9);
    EXPECT_EQ(s.Editor.Name, "Sans");
    EXPECT_EQ(s.Editor.Size, 9);
    EXPECT_EQ(s.DreamGrid.Name, "Sans");
    EXPECT_EQ(s.List.Name, "Courier");
    EXPECT_EQ(s.List.Size, 12);
    EXPECT_EQ(s.Viewer.Size, 9);
}

TEST(MainWindow, ColorsGoToThePanelsAndTheDescriptionEditor) {
    TDravonaApp window;
    // The first colour goes to the panels, the second to the description editor and the dream
    // list.
    window.SetColors(platform::clYellow, platform::clAqua);
    for (const char* name : {"Toolbar", "HorzDescriptionSplitter", "DescriptionPanel", "VertDescriptionSplitter",
                             "DescriptionListsPanel", "StatusPanel"}) {
        SCOPED_TRACE(name);
        auto* panel = window.findChild<QWidget*>(name);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(255, 255, 0));
        // Without this flag a plain child widget does not paint its palette's Window colour, and
        // the panel would look unchanged.
        EXPECT_TRUE(panel->autoFillBackground());
    }
    // Text and list controls paint their background from the Base role, not from Window.
    EXPECT_EQ(window.findChild<QWidget*>("DBMemo1a")->palette().color(QPalette::Base), QColor(0, 255, 255));
    EXPECT_EQ(window.findChild<QWidget*>("DreamList")->palette().color(QPalette::Base), QColor(0, 255, 255));
    // The analysis and diary editors keep theirs.
    EXPECT_NE(window.findChild<QWidget*>("DBMemo2a")->palette().color(QPalette::Base), QColor(0, 255, 255));
}

TEST(MainWindow, VersionInformationComesFromTheBuild) {
    // The "x" makes the version and comments checks fail if the call leaves those strings
    // untouched.
    std::string version = "x", comments = "x", distribution = "x";
    mainapp::ReadVersionInfo(version, comments, distribution);
    // Spelled out here, so a new version number in the build needs the same change in this line.
    EXPECT_EQ(version, "3.1.0.0");
    EXPECT_EQ(comments, "Dravona, the dream journal");
    EXPECT_FALSE(distribution.empty());
    EXPECT_NE(distribution, "?");
}

TEST(MainWindow, TheEditorsTakeTheRoomBelowTheirCaptions) {
    TDravonaApp window;
    window.resize(567, 441);
    window.show();
    for (auto [caption, editor] : {std::pair{"DescriptionPanel", "DBMemo1a"}, {"AnalysisPanel", "DBMemo2a"}}) {
        SCOPED_TRACE(caption);
        // The editor's grandparent is the notebook page that holds it; setCurrentWidget needs the
        // page itself.
        window.findChild<QStackedWidget*>("DreamNotebook")
            ->setCurrentWidget(window.findChild<QWidget*>(editor)->parentWidget()->parentWidget());
        // Layouts settle through posted events, so heights read before this could be those of the
        // earlier page.
        QCoreApplication::processEvents();
        const int captionHeight = window.findChild<QWidget*>(caption)->height();
        // A caption no taller than its size hint leaves the spare height to the editor.
        EXPECT_LE(captionHeight, window.findChild<QWidget*>(caption)->sizeHint().height());
        EXPECT_GT(window.findChild<QWidget*>(editor)->height(), 2 * captionHeight);
    }
}

}  // namespace
