// The entries and editing commands. Over a fake window: the New button's command, the styles on
// an editor's selection and the buttons that show them, Exit after its action text, and nothing
// at all without the journal. Over the real journal of a data-generator user, with fake entry
// dialogs: what each ending of the dialog leaves in the journal, that a failing dialog leaves no
// insert behind, and the page a new entry's dialog opens on. In the real window: the commands
// from their items and buttons, focus and the styles.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/tabs/TextureTabSet.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/JournalServices.h"
#include "journal/shared/Folders.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/EntryCommands.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/window/DravonaApp.h"
#include "mainapp/window/LayOutManager.h"
#include "mainapp/window/WindowLayout.h"
#include "platform/core/text/Paths.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"
#include "tests/mainapp/support/InProcessProgramTest.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

using mainapp::IEntryDialog;
using mainapp::TDravonaApp;
using mainapp::TEntryCommands;
using mainapp::TEntryKind;

// The window as the entry commands see it: the module the test gives, the page it sets, three
// real editors, and a record of the tabs shown, the style buttons and the close.
class TFakeEntryWindow : public mainapp::IEntryWindow {
public:
    // A null module stands for a closed journal. JournalOpen reports just that, while the
    // forwarding methods below use module_ without a check, so the commands must ask JournalOpen
    // before they call any of them.
    explicit TFakeEntryWindow(journal::TDreamModule* module = nullptr) : module_(module) {}
    bool JournalOpen() override { return module_ != nullptr; }
    // The module tells the two kinds apart by a flag that is true for the diary, so each
    // forwarding method turns the kind into that flag.
    bool HasEntries(TEntryKind kind) override { return module_->HasEntries(kind == TEntryKind::Diary); }
    bool EntryHasDate(TEntryKind kind) override { return module_->EntryHasDate(kind == TEntryKind::Diary); }
    std::int32_t EntryLanguageID(TEntryKind kind) override { return module_->EntryLanguageID(kind == TEntryKind::Diary); }
    // The real module does the insert and decides on posting or cancelling. What the tests see in
    // the tables is therefore its own behaviour, and the dialog behind confirm is the part that is
    // faked.
    bool AddEntry(TEntryKind kind, const std::function<bool()>& confirm) override {
        return module_->AddEntry(kind == TEntryKind::Diary, confirm);
    }
    void SaveAll() override { module_->SaveAll(); }
    void CancelAll() override { module_->CancelAll(); }
    void EditEntryRecord(TEntryKind kind) override {
        if (kind == TEntryKind::Dream)
            module_->EditDream();
        else
            module_->EditDiary();
    }
    void StoreEntryTitle(TEntryKind kind) override {
        if (kind == TEntryKind::Dream)
            module_->StoreDreamTitle();
        else
            module_->StoreDiaryTitle();
    }
    void HideCurrentDream() override { module_->HideCurrentDream(); }
    // Every test gives its own dialogs.
    std::unique_ptr<IEntryDialog> EntryDialog(TEntryKind) override { return nullptr; }
    journal::TTitleModule* TitleModule() override { return nullptr; }
    journal::TLocalFolder& LocalFolder() override { return folder_; }
    mainapp::TNotebookPage NotebookPage() override { return page; }
    // Records the call but leaves page as it was, so NotebookPage goes on answering what the test
    // set even after a switch was asked for.
    void ShowTab(int tab) override { seen.push_back("tab " + std::to_string(tab)); }
    // The kind's numeric value is the index into editors_, so every kind passed must lie between 0
    // and 2. A further editor kind needs a larger array.
    mainapp::editor::TDravRichText& Editor(mainapp::TEditorKind kind) override {
        return editors_[static_cast<int>(kind)];
    }
    // One letter per style that is on and a dash per style that is off, in the order bold, italic,
    // underline: bold with underline gives "buttons B-U".
    void ShowStyleButtons(bool bold, bool italic, bool underline) override {
        seen.push_back(std::string("buttons ") + (bold ? "B" : "-") + (italic ? "I" : "-") + (underline ? "U" : "-"));
    }
    void CloseMainWindow() override { seen.push_back("close"); }
    QWidget* DialogParent() override { return nullptr; }

    mainapp::TNotebookPage page = mainapp::TNotebookPage::DreamBrowser;
    // One list for everything, in order of arrival. Tests add their own lines to it ("dialog",
    // "log ..."), so a single comparison proves both what happened and in which order.
    std::vector<std::string> seen;

private:
    // Borrowed from the window that runs the journal: the fake does not delete it, so that window
    // must outlive the fake.
    journal::TDreamModule* module_;
    journal::TLocalFolder folder_;
    // Real Qt widgets, so a QApplication has to exist before a fake window is built, even in the
    // tests that open no window.
    mainapp::editor::TDravRichText editors_[3];
};

// A dialog whose modal run is a function of the test: it edits the record and answers OK
// (true) or Cancel (false), or throws.
class TFakeDialog : public IEntryDialog {
public:
    explicit TFakeDialog(std::function<bool()> run) : run_(std::move(run)) {}
    void Prepare() override { prepared = true; }
    // An exception from run_ passes straight through to the commands, which is how a dialog that
    // breaks down is played.
    bool RunModal() override { return run_(); }
    bool prepared = false;

private:
    std::function<bool()> run_;
};

// Gives each test a fresh user with two dreams and one diary entry. The tests compare against
// these counts and titles, so a change to the entries here has to be carried into their
// expectations.
class EntryCommandsTest : public mainapptest::TInProcessProgramTest {
protected:
    EntryCommandsTest() : TInProcessProgramTest("dravona-entry") {}
    void SetUp() override {
        MakeUser("@DREAM 2025-03-01 07:00\ntitle: Harbour walk\n\nA walk along the harbour.\n\n"
                 "@DREAM 2025-03-02 07:00\ntitle: Tower\n\nA tall tower.\n\n"
                 "@DIARY 2025-03-02 21:00\ntitle: Quiet day\n\nNothing much.\n\n");
    }

    // Walks the table with its own cursor and leaves it past the last row, so the position held
    // before the call is lost.
    static std::vector<std::string> Titles(engine::TStrataTable& table) {
        std::vector<std::string> titles;
        for (table.First(); !table.Eof(); table.Next()) titles.push_back(table.FieldByName("Title")->AsString());
        return titles;
    }

    // The entry-text row of the entry (chapter -10 title of a dream, -20 of a diary entry).
    static std::string TitleRow(TDravonaApp& window, std::int32_t id, std::int32_t chapter) {
        engine::TStrataTable& texts = window.DreamModule()->TextTable();
        if (!texts.FindKey({platform::Variant(id), platform::Variant(chapter)})) return "<none>";
        return texts.FieldByName("Description")->AsString();
    }

};

// A fake per command: every dialog the commands make runs run.
TEntryCommands::TDialogMaker Fakes(std::function<bool()> run, int* made = nullptr) {
    // Both run and the pointer made are copied into the maker, so the counter and whatever run
    // captures by reference must live as long as the commands do. The count goes up when a dialog
    // is made, whether or not it is run.
    return [run, made](TEntryKind) -> std::unique_ptr<IEntryDialog> {
        if (made != nullptr) ++*made;
        return std::make_unique<TFakeDialog>(run);
    };
}

// The commands over the fake window, their dialogs made by maker.
TEntryCommands Over(TFakeEntryWindow& window, TEntryCommands::TDialogMaker maker) {
    // The commands come back by value but go on acting on window, which must therefore outlive
    // them.
    TEntryCommands commands(window);
    commands.EntryDialogs = std::move(maker);
    return commands;
}

TEST(EntryCommandsOverAFakeWindow, TheNewButtonFollowsThePage) {
    using mainapp::TNotebookPage;
    // Symbols is listed beside the dream browser because it has no entry kind of its own: of these
    // three pages, just the diary page leads to a journal entry.
    const std::pair<TNotebookPage, std::string> cases[] = {{TNotebookPage::DreamBrowser, "NewDream1"},
                                                           {TNotebookPage::Symbols, "NewDream1"},
                                                           {TNotebookPage::Diary, "NewJournalEntry1"}};
    TFakeEntryWindow window;
    TEntryCommands commands(window);
    for (const auto& [page, command] : cases) {
        // The page changes under the same commands object, so the answer has to be worked out from
        // the window at each call and not kept from an earlier one.
        window.page = page;
        EXPECT_EQ(commands.NewButtonCommand(), command);
    }
}

TEST(EntryCommandsOverAFakeWindow, WithoutTheJournalNothingRuns) {
    TFakeEntryWindow window;
    int made = 0;
    // The fake would answer OK, so a command that wrongly got as far as its dialog would go on to
    // use the null module as well as raise the count.
    TEntryCommands commands = Over(window, Fakes([] { return true; }, &made));
    mainapp::editor::TDravRichText& description = window.Editor(mainapp::TEditorKind::Description);
    // Writable, filled and fully selected: Format has something it could change, which gives the
    // comparison with before its meaning.
    description.setReadOnly(false);
    description.setPlainText("A walk along the harbour.");
    description.selectAll();
    const std::string before = description.SaveFragment();
    EXPECT_FALSE(commands.NewEntry(TEntryKind::Dream));
    EXPECT_FALSE(commands.EditEntry(TEntryKind::Diary));
    commands.HideDream();
    commands.Backup();
    commands.SpellCheck();
    commands.Format(2, std::nullopt);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(window.seen, std::vector<std::string>{});
    EXPECT_EQ(description.SaveFragment(), before);
}

TEST(EntryCommandsOverAFakeWindow, StylesFollowTheSelectionAndTheButtonsShowThem) {
    std::vector<std::string> messages;
    // The presenter is shared by the whole process and this one writes to a local vector, so the
    // previous one has to be put back before the test ends. Answering mrOk lets the caller go on
    // without a message box.
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        messages.push_back(r.Text);
        return static_cast<int>(platform::ui::mrOk);
    });
    TFakeEntryWindow window;
    TEntryCommands commands(window);
    mainapp::editor::TDravRichText& editor = window.Editor(mainapp::TEditorKind::Analysis);
    // FormatText leaves a read-only editor alone, as the end of this test shows, so the editor
    // must be writable for the styles to take hold.
    editor.setReadOnly(false);
    editor.setPlainText("Harbour walk");
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::Start);
    // KeepAnchor leaves the anchor at the start while the cursor moves, which selects "Harbour"
    // and not " walk". The bold tags are then expected around that word alone.
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    commands.FormatText(&editor, 2, std::nullopt);  // an item toggles: bold
    EXPECT_NE(editor.SaveFragment().find("<B>Harbour</B>"), std::string::npos) << editor.SaveFragment();
    commands.FormatText(&editor, 2, std::nullopt);  // and back
    EXPECT_EQ(editor.SaveFragment().find("<B>"), std::string::npos) << editor.SaveFragment();
    commands.FormatText(&editor, 3, true);          // a button gives its state: italic
    // A given state is set, not toggled: a second true keeps italic on, where a second call with
    // nullopt would have turned it off.
    commands.FormatText(&editor, 3, true);          // still italic
    commands.FormatText(&editor, 4, std::nullopt);
    commands.FormatText(&editor, 1, std::nullopt);  // Normal takes all away
    // Six calls, six reports: the repeated italic reports its buttons again although nothing
    // changed, underline joins italic as "-IU", and style 1 clears both at once.
    EXPECT_EQ(window.seen, (std::vector<std::string>{"buttons B--", "buttons ---", "buttons -I-", "buttons -I-",
                                                     "buttons -IU", "buttons ---"}));
    const std::string plain = editor.SaveFragment();
    // The text is plain at this point, so a bold that got through would show up as a difference
    // from the saved fragment.
    editor.setReadOnly(true);
    commands.FormatText(&editor, 2, std::nullopt);
    EXPECT_EQ(editor.SaveFragment(), plain);
    QLabel label;
    commands.FormatText(&label, 2, std::nullopt);
    platform::ui::SetMessagePresenter(previous);
    // Exactly one message, the one for the label: the refusal on the read-only editor before it
    // was silent.
    EXPECT_EQ(messages, std::vector<std::string>{mainapp::SUnexpectedFormatComponent});
    // Pins the wording itself, since the check above would still pass if the constant were
    // changed.
    EXPECT_EQ(std::string(mainapp::SUnexpectedFormatComponent), "Unexpected component in FormatText");
}

TEST(EntryCommandsOverAFakeWindow, ExitClosesTheWindowAfterItsActionText) {
    TFakeEntryWindow window;
    TEntryCommands commands(window);
    // The log callback writes to the same list as the fake window, so the order of the action text
    // and the close can be compared.
    mainapp::TCommandTable table([&](const std::string& text) { window.seen.push_back("log " + text); });
    commands.AddTo(table);
    table.Run("Exit1");
    table.Run("Backup1");  // no journal: nothing to store
    // Backup1 leaves no line at all, so without a journal its action text is not logged either.
    EXPECT_EQ(window.seen, (std::vector<std::string>{"log Exit Dravona", "close"}));
}

TEST_F(EntryCommandsTest, NewDreamPostsOnlyWhatTheDialogConfirmed) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    journal::TDreamModule& module = *window.DreamModule();
    engine::TStrataTable& dreams = module.DreamTable();
    const auto before = Titles(dreams);
    ASSERT_EQ(before.size(), 2u);

    struct TCase {
        const char* name;
        bool ok;
        bool clearDate;
        bool added;
    };
    const TCase cases[] = {
        {"cancel", false, false, false},
        {"ok without a date", true, true, false},
        {"ok", true, false, true},
    };
    // The cases share one table and run in order, so the count is taken anew for each: 2 stays 2
    // after the cancel, 2 stays 2 without a date, and 2 becomes 3 after the plain OK.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = Titles(dreams).size();
        TFakeEntryWindow fake(&module);
        TEntryCommands commands = Over(fake, Fakes([&] {
            // The dialog runs while the new record is still an open insert, so the fields it sets
            // belong to that record and can still be thrown away.
            EXPECT_EQ(dreams.State(), platform::dsInsert);
            dreams.FieldByName("Title")->SetAsString(std::string("New ") + c.name);
            // An OK is not enough by itself: with the date cleared, NewEntry is expected to return
            // false and to drop the record as a cancel does.
            if (c.clearDate) dreams.FieldByName("Date")->Clear();
            return c.ok;
        }));
        EXPECT_EQ(commands.NewEntry(TEntryKind::Dream), c.added);
        // Holds for all three endings: an insert left open here could be posted by a later save.
        EXPECT_EQ(dreams.State(), platform::dsBrowse);
        EXPECT_EQ(Titles(dreams).size(), count + (c.added ? 1 : 0));
        if (c.added) {
            // The grid stands on the new dream, and its title is in the entry texts.
            EXPECT_EQ(dreams.FieldByName("Title")->AsString(), "New ok");
            const std::int32_t id = dreams.FieldByName("JournalID")->AsInteger();
            EXPECT_EQ(TitleRow(window, id, -10), "New ok");
        }
    }
    // The entry without a date is turned down without a message too.
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(EntryCommandsTest, AFailingDialogLeavesNoInsertAndTheJournalUnchanged) {
    {
        // The inner block destroys this window before the second one opens the same journal, so
        // the second reads what was really stored.
        TDravonaApp window;
        ASSERT_TRUE(window.Startup());
        journal::TDreamModule& module = *window.DreamModule();
        for (TEntryKind kind : {TEntryKind::Dream, TEntryKind::Diary}) {
            TFakeEntryWindow fake(&module);
            // The return type must be written out: the body has no return statement, so it would
            // be deduced as void and would not fit a function that returns bool.
            TEntryCommands commands = Over(fake, Fakes([&]() -> bool {
                (kind == TEntryKind::Dream ? module.DreamTable() : module.DiaryTable())
                    .FieldByName("Title")
                    ->SetAsString("Never stored");
                // Thrown after the title was set, so a half-filled record is open when the
                // exception leaves the dialog.
                throw std::runtime_error("The dialog broke down.");
            }));
            // NewEntry catches the exception itself: the caller gets false and the user gets the
            // exception's text, once for each kind, as the message check after the loop shows.
            EXPECT_FALSE(commands.NewEntry(kind));
            EXPECT_EQ(module.DreamTable().State(), platform::dsBrowse);
            EXPECT_EQ(module.DiaryTable().State(), platform::dsBrowse);
        }
        EXPECT_EQ(messages_, (std::vector<std::string>{"The dialog broke down.", "The dialog broke down."}));
        // The close saves everything: nothing half-entered may be posted by it.
        window.close();
    }
    TDravonaApp again;
    ASSERT_TRUE(again.Startup());
    EXPECT_EQ(Titles(again.DreamModule()->DreamTable()), (std::vector<std::string>{"Harbour walk", "Tower"}));
    EXPECT_EQ(Titles(again.DreamModule()->DiaryTable()), std::vector<std::string>{"Quiet day"});
}

TEST_F(EntryCommandsTest, NewJournalEntryStoresItsTitleRow) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    journal::TDreamModule& module = *window.DreamModule();
    TFakeEntryWindow fake(&module);
    TEntryCommands commands = Over(fake, Fakes([&] {
        module.DiaryTable().FieldByName("Title")->SetAsString("Busy day");
        return true;
    }));
    EXPECT_TRUE(commands.NewEntry(TEntryKind::Diary));
    EXPECT_EQ(Titles(module.DiaryTable()).size(), 2u);
    // Titles has moved the cursor, and the new entry is expected at the end of the table.
    module.DiaryTable().Last();
    const std::int32_t id = module.DiaryTable().FieldByName("JournalID")->AsInteger();
    EXPECT_EQ(TitleRow(window, id, -20), "Busy day");
    // A diary title belongs under chapter -20 alone. A row under -10 would mean it had been stored
    // as a dream's title.
    EXPECT_EQ(TitleRow(window, id, -10), "<none>");
}

TEST_F(EntryCommandsTest, EditDreamChangesTheTitleRowOnOkOnly) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    journal::TDreamModule& module = *window.DreamModule();
    engine::TStrataTable& dreams = module.DreamTable();
    dreams.First();
    const std::int32_t id = dreams.FieldByName("JournalID")->AsInteger();
    // Builds a dialog maker that types title and ends with ok. The table is captured by reference
    // and title as a bare pointer, which is enough for the string literals passed here.
    const auto editTitle = [&](const char* title, bool ok) {
        return Fakes([&dreams, title, ok] {
            // Unlike a new entry, whose dialog finds the table already inserting, this dialog puts
            // the current record into edit state itself.
            dreams.Edit();
            dreams.FieldByName("Title")->SetAsString(title);
            return ok;
        });
    };
    TFakeEntryWindow fake(&module);
    EXPECT_FALSE(Over(fake, editTitle("Not this", false)).EditEntry(TEntryKind::Dream));
    EXPECT_EQ(dreams.State(), platform::dsBrowse);
    // The cancelled edit had already written "Not this" into the record's buffer, so the old title
    // proves that the change was undone.
    EXPECT_EQ(dreams.FieldByName("Title")->AsString(), "Harbour walk");

    EXPECT_TRUE(Over(fake, editTitle("Harbour at night", true)).EditEntry(TEntryKind::Dream));
    EXPECT_EQ(dreams.State(), platform::dsBrowse);
    // Looked up by the id read before the edits: the title must reach the entry-text row as well
    // as the dream's own record.
    EXPECT_EQ(TitleRow(window, id, -10), "Harbour at night");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(EntryCommandsTest, ANewEntryShowsItsPageBeforeItsDialog) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    using mainapp::TNotebookPage;
    struct TCase {
        TNotebookPage page;
        TEntryKind kind;
        std::vector<std::string> seen;
    };
    // A switch is expected just when the page does not suit the kind: a dream from Symbols or
    // Diary asks for tab 0, a diary entry from the dream browser asks for tab 3, and no tab is
    // asked for otherwise.
    const TCase cases[] = {
        {TNotebookPage::DreamBrowser, TEntryKind::Dream, {"dialog"}},
        {TNotebookPage::Symbols, TEntryKind::Dream, {"tab 0", "dialog"}},
        {TNotebookPage::Diary, TEntryKind::Dream, {"tab 0", "dialog"}},
        {TNotebookPage::Diary, TEntryKind::Diary, {"dialog"}},
        {TNotebookPage::DreamBrowser, TEntryKind::Diary, {"tab 3", "dialog"}},
    };
    for (const TCase& c : cases) {
        TFakeEntryWindow fake(window.DreamModule());
        fake.page = c.page;
        // The comma expression records the dialog and then answers Cancel, so no case adds an
        // entry to the journal that the next one uses.
        Over(fake, Fakes([&] { return fake.seen.push_back("dialog"), false; })).NewEntry(c.kind);
        EXPECT_EQ(fake.seen, c.seen);
    }
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(EntryCommandsTest, TheWindowsCommandsFollowThePageAndHide) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    journal::TDreamModule& module = *window.DreamModule();
    auto* tabs = window.findChild<controls::TTextureTabSet*>("MainTabSet");
    auto* notebook = window.findChild<QStackedWidget*>("MainNotebook");
    std::vector<std::string> seen;
    window.Commands().Entries().EntryDialogs = [&](TEntryKind kind) -> std::unique_ptr<IEntryDialog> {
        // kind is copied because it is a parameter of the maker and is gone by the time the dialog
        // runs. The rest are locals of the test and can be taken by reference.
        return std::make_unique<TFakeDialog>([&, kind] {
            // The page and the tab set are on the entry's page before the dialog shows.
            seen.push_back((kind == TEntryKind::Dream ? "dream " : "diary ") + std::to_string(notebook->currentIndex()) +
                           " " + std::to_string(tabs->TabIndex()));
            return false;
        });
    };
    // Tab numbers and notebook pages differ: the diary is tab 3 but page 2, hence "diary 2 3" in
    // the expected list.
    tabs->SetTabIndex(3);
    window.findChild<QToolButton*>("NewBtn")->click();   // the diary page: New Journal Entry
    window.Action("NewDream1")->trigger();                // to the dream page
    window.findChild<QToolButton*>("NewBtn")->click();   // now New Dream
    window.Action("EditJournalEntry2")->trigger();
    // The last item shows that editing does not switch pages: Edit Journal Entry runs the diary
    // dialog while page 0 and tab 0 stay in front, where a new entry would have moved to its own
    // page first.
    EXPECT_EQ(seen, (std::vector<std::string>{"diary 2 3", "dream 0 0", "dream 0 0", "diary 0 0"}));
    EXPECT_EQ(Titles(module.DreamTable()).size(), 2u);

    // Hide marks the current dream hidden.
    module.DreamTable().First();
    const std::int32_t id = module.DreamTable().FieldByName("JournalID")->AsInteger();
    window.Action("Hide1")->trigger();
    // The row is found again by its id instead of relying on where the table stands after Hide.
    ASSERT_TRUE(module.DreamTable().Locate("JournalID", platform::Variant(id), {}));
    EXPECT_EQ(module.DreamTable().FieldByName("Hidden")->AsInteger(), 1);
    // No tool button takes the focus from the editor it acts on.
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->objectName().endsWith("Btn") && button->parentWidget()->objectName() != "AnalysisPanel" &&
            button->parentWidget()->objectName() != "DescriptionPanel" &&
            button->parentWidget()->objectName() != "SearchPanel") {
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->objectName().toStdString();
        }
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

// The window shown and active, so that focus moves as a user's clicks move it.
void ShowActive(TDravonaApp& window) {
    window.show();
    window.activateWindow();
    // Activation comes from the window system in its own time. Until it arrives, setFocus gives a
    // widget no real focus, and the tests that depend on focus would read the wrong state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

void Focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    // Lets the events that follow the focus change be handled before the test reads the result.
    QApplication::processEvents();
}

TEST_F(EntryCommandsTest, FocusSwitchesTheClipboardAndStyleCommands) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ShowActive(window);
    // One digit per action in the order of the list, 1 for enabled. substr(3) is therefore Select
    // All and Bold, and substr(0, 4) is everything but Bold.
    const auto state = [&] {
        std::string s;
        for (const char* name : {"Cut1", "Paste1", "Copy1", "SelectAll1", "Bold1"}) s += window.Action(name)->isEnabled() ? '1' : '0';
        return s;
    };
    auto* editor = window.findChild<mainapp::editor::TDravRichText*>("DBMemo1a");
    Focus(editor);
    EXPECT_EQ(state().substr(3), "11");
    Focus(window.findChild<QWidget*>("DreamList"));
    // The list is no editor, so all five go off, and they must come back when the editor gets the
    // focus again.
    EXPECT_EQ(state(), "00000");
    Focus(editor);
    EXPECT_EQ(state().substr(3), "11");
    // Edit Dream follows the page, from the menu's opening and from its key alike.
    int made = 0;
    window.Commands().Entries().EntryDialogs = Fakes([] { return false; }, &made);
    window.findChild<controls::TTextureTabSet*>("MainTabSet")->SetTabIndex(3);
    window.Action("EditDream1")->trigger();
    // On the diary tab the trigger must not reach the dialog, even though no menu was opened to
    // update the action first.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(window.Action("EditDream1")->isEnabled());
    window.findChild<controls::TTextureTabSet*>("MainTabSet")->SetTabIndex(0);
    // Plays the opening of the Edit menu. A disabled QAction ignores trigger, so the item has to
    // be enabled again before the next line can reach the dialog.
    window.Commands().Pages().Edit1Click();
    window.Action("EditDream1")->trigger();
    EXPECT_EQ(made, 1);
    // The Symbol page's viewer copies but never cuts.
    window.findChild<controls::TTextureTabSet*>("MainTabSet")->SetTabIndex(2);
    Focus(window.findChild<QWidget*>("DreamViewer"));
    // Cut and Paste off, Copy and Select All on.
    EXPECT_EQ(state().substr(0, 4), "0011");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(EntryCommandsTest, StylesActOnTheFocusedEditorsSelection) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ShowActive(window);
    auto* editor = window.findChild<mainapp::editor::TDravRichText*>("DBMemo1a");
    // FormatText skips read-only editors, so without this check a read-only memo would look like a
    // failure of the styles.
    ASSERT_FALSE(editor->isReadOnly());
    Focus(editor);
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    const std::string word = cursor.selectedText().toStdString();
    // With an empty word, the search for "<B>" plus the word would accept bold text anywhere.
    ASSERT_FALSE(word.empty());
    editor->setTextCursor(cursor);
    auto* bold = window.findChild<QToolButton*>("BoldBtn");

    window.Action("Bold1")->trigger();  // Ctrl+B on plain text: bold
    EXPECT_NE(editor->SaveFragment().find("<B>" + word), std::string::npos) << editor->SaveFragment();
    EXPECT_TRUE(bold->isChecked());
    window.Action("Bold1")->trigger();  // again: plain
    EXPECT_EQ(editor->SaveFragment().find("<B>"), std::string::npos) << editor->SaveFragment();
    EXPECT_FALSE(bold->isChecked());
    // The click first flips the button from unchecked to checked and then passes that state on, so
    // the text turns bold because the button is on and not by a toggle of the text.
    bold->click();                      // the button gives its state
    EXPECT_NE(editor->SaveFragment().find("<B>"), std::string::npos);
    window.Action("Italic1")->trigger();
    window.Action("Underline1")->trigger();
    EXPECT_TRUE(editor->currentCharFormat().fontItalic());
    EXPECT_TRUE(editor->currentCharFormat().fontUnderline());
    window.Action("Normal1")->trigger();  // Normal takes all three away
    EXPECT_FALSE(editor->currentCharFormat().fontItalic());
    EXPECT_FALSE(editor->currentCharFormat().fontUnderline());
    // Compared as "lighter than bold", so the test does not depend on the exact weight of the
    // editor's plain font.
    EXPECT_LT(editor->currentCharFormat().fontWeight(), QFont::Bold);

    // The Symbol tab has no editor: nothing changes.
    const std::string before = editor->SaveFragment();
    window.findChild<controls::TTextureTabSet*>("MainTabSet")->SetTabIndex(2);
    window.Action("Bold1")->trigger();
    EXPECT_EQ(editor->SaveFragment(), before);
    // Checked before the direct call below: through the action, a page without an editor is passed
    // over silently, while FormatText handed a list reports it.
    EXPECT_EQ(messages_, std::vector<std::string>{});
    window.Commands().Entries().FormatText(window.findChild<QWidget*>("DreamList"), 2, std::nullopt);
    EXPECT_EQ(messages_, std::vector<std::string>{"Unexpected component in FormatText"});
}

TEST_F(EntryCommandsTest, FlippingTheListsTwiceRestoresBothWidths) {
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ShowActive(window);
    auto* splitter = window.findChild<QSplitter*>("DreamEntering");
    auto* lists = window.findChild<QWidget*>("DescriptionListsPanel");
    // The first flip has to hide the lists, so they must be showing at the start.
    ASSERT_FALSE(lists->isHidden());
    const QList<int> before = splitter->sizes();
    // The keeper is given the width the lists have now, so the second flip has the same width to
    // return to as the one measured in before.
    window.Layout().Keeper().ScalesListWidth = before[1];
    window.FlipDescriptionLists();
    EXPECT_TRUE(lists->isHidden());
    // The splitter shares out the space anew while events are handled, so its sizes are read after
    // that.
    QApplication::processEvents();
    // Hiding the lists also removes the handle beside them, so the text pane gains both: widths of
    // 400 and 200 with a handle of 5 would give 605.
    EXPECT_EQ(splitter->sizes()[0], before[0] + before[1] + splitter->handleWidth());
    window.FlipDescriptionLists();
    EXPECT_FALSE(lists->isHidden());
    QApplication::processEvents();
    // Both panes must match to the pixel, so a flip that lost or gained the handle's width would
    // show here.
    EXPECT_EQ(splitter->sizes(), before);
}

}  // namespace
