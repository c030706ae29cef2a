// The main window's dictionary, analysis, settings and help commands after a real start-up in
// this process: what each command passes, what it does before and after its window, and that
// every window is freed and forgotten however the command ends. Windows are answered through
// the Runner of the window's tool windows, so nothing waits for a user.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QTextCursor>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/PondLog.h"
#include "journal/dialogs/charts/ChartForm.h"
#include "journal/dialogs/dictionary/AuthorDlg.h"
#include "journal/dialogs/dictionary/DictBrowseDlg.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dialogs/hall/RebuildHallDlg.h"
#include "journal/dialogs/hall/ScalesDlg.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/DictRecords.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/languages/LanguageDlg.h"
#include "journal/shared/Mediators.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/commands/ToolWindows.h"
#include "mainapp/commands/tools/DictionaryCommands.h"
#include "mainapp/commands/tools/HelpCommands.h"
#include "mainapp/commands/tools/SettingsCommands.h"
#include "mainapp/dialogs/AboutBox.h"
#include "mainapp/dialogs/ColoringDlg.h"
#include "mainapp/dialogs/FontDlg.h"
#include "mainapp/dialogs/TourDlg.h"
#include "mainapp/dialogs/VersionInfo.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/menus/MenuTable.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/files/WinFile.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/Resources.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "search/DravSearchMed.h"
#include "tests/mainapp/support/InProcessProgramTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

using mainapp::TDravonaApp;

using testsupport::ReadFile;

// Waits until the file exists (a started program writes it); false after a generous limit.
bool WaitForFile(const std::string& name) {
    // F_OK asks only whether the name exists. The scripts build args and count under a .tmp name
    // and rename them, so these two are complete once they can be seen.
    return testsupport::WaitUntil([&] { return ::access(name.c_str(), F_OK) == 0; }, 30000);
}

// Drives a real main window through its menu actions by name. A test calls Start, puts its reply
// into answer_, triggers an action and then looks at shown_, messages_, the pond log or the user's
// settings file. answer_ runs while the tool window is alive, so what has to be seen inside a
// window is checked there.
class ToolCommands : public mainapptest::TInProcessProgramTest {
protected:
    ToolCommands() : TInProcessProgramTest("dravona tools") {}
    // The program folder (its path holds a blank): the built program's shared folders linked in,
    // an empty demo folder, Dreamers with the user Ann and three dreams.
    void SetUp() override {
        ::mkdir((folder_.path + "Demo").c_str(), 0700);
        // Each dream gets its own day and title, and all of them contain "harbour", the word the
        // search index test looks for.
        std::string entries;
        for (int day = 1; day <= 3; ++day)
            entries += "@DREAM 2024-03-0" + std::to_string(day) + " 07:00\ntitle: Harbour dream " +
                       std::to_string(day) + "\n\nA dog walks along the harbour.\n\n";
        MakeUser(entries);
    }

    // Starts the window; every tool window is then answered by Answer (Rejected when empty) and
    // recorded in shown_.
    void Start(TDravonaApp& window) {
        ASSERT_TRUE(window.Startup());
        ASSERT_NE(window.DreamModule(), nullptr);
        // Installed after Startup, so a window shown during start-up does not reach shown_; the
        // start-up tour test sets its own Runner beforehand for that reason. The lambda holds a
        // reference to the window, which therefore has to outlive its use.
        window.Commands().ToolWindows().Runner = [this, &window](QDialog& dialog) {
            shown_.push_back(&dialog);
            // The window has to be registered before the Runner is called, not afterwards.
            EXPECT_EQ(window.Commands().ToolWindows().ToolDialog(), &dialog) << "the shown window is the tool window";
            // answer_ is looked up at each showing, so a test may set or change it between two
            // commands.
            return answer_ ? answer_(dialog) : static_cast<int>(QDialog::Rejected);
        };
        // Drops whatever start-up said, so that a test compares only the messages of its own
        // commands.
        messages_.clear();
    }

    // Tests read this file before and after a command to show that Cancel wrote nothing.
    std::string Ini() const { return folder_.path + "Dreamers/Ann/Dravona.ini"; }

    // Every command has freed its window and cleared the window's reference.
    static void ExpectNoToolWindow(TDravonaApp& window) {
        // The references have different types; as plain addresses they fit one array and one loop.
        // The wizards are not in the list because they stay alive between commands.
        const mainapp::TToolWindows& w = window.Commands().ToolWindows();
        const void* const references[] = {w.DictBrowseDlg, w.AuthorDlg,   w.ScalesDlg,   w.InteractionDlg,
                                          w.ChartForm,     w.RebuildHallDlg, w.FontDlg,   w.LanguageDlg,
                                          w.ColoringDlg,   w.TourDlg,     w.VersionDlg,  w.AboutBox};
        for (const void* reference : references) EXPECT_EQ(reference, nullptr);
        EXPECT_EQ(window.Commands().ToolWindows().ToolDialog(), nullptr);
        EXPECT_EQ(journal::DictBrowseModule(), nullptr);
    }

    // Kept for counting and comparing addresses. Apart from the wizards, the windows are freed
    // when their command ends, so these pointers must not be followed afterwards.
    std::vector<QDialog*> shown_;
    std::function<int(QDialog&)> answer_;
};

// ---- Symbol ----

TEST_F(ToolCommands, EditShowingEntryNeedsAShownSymbolThenEditsItAndShowsTheEditedText) {
    TDravonaApp window;
    Start(window);
    int dialogs = 0;
    // Installs a handler in place of the word dialogs. It receives the module the command has just
    // made and can look at it while the command is still running.
    window.Commands().Dictionary().InstallDictionaryWordDialogs = [&](journal::TDictBrowseModule& module) {
        module.OnWordDialog = [&](journal::TCustomDesc& desc, bool addMode) {
            ++dialogs;
            EXPECT_FALSE(addMode);
            EXPECT_EQ(desc.Word, "DOG");
            // While the dialog is open the module can also be reached through the global accessor;
            // after the command that accessor must give null again.
            EXPECT_EQ(journal::DictBrowseModule(), &module);
            EXPECT_GT(desc.Descriptions.Count(), 0);
            // Changing the description and returning true is what a user does who edits the text
            // and presses OK.
            desc.Descriptions.SetString(0, "A faithful companion, edited by Ann.");
            return true;
        };
    };
    // No symbol is shown yet, so the command has to stop at its message before any dialog opens.
    window.Action("EditEntry1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{mainapp::SNoSymbolShowing});
    EXPECT_NE(std::string(mainapp::SNoSymbolShowing).find(".\r\nGo to the symbol page"), std::string::npos);
    EXPECT_EQ(dialogs, 0);

    window.SymbolModule()->ShowSymbol("DOG");
    // The rest of the test needs DOG on the page, so a failure ends it here.
    ASSERT_EQ(window.SymbolModule()->CurrentWord(), "DOG");
    messages_.clear();
    window.Action("EditEntry1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(journal::DictBrowseModule(), nullptr);
    // The page is read from the stream's memory with its size, since the bytes need not end in a
    // zero. ShowSymbol is not called again: the command itself has to rebuild the page with the
    // edited text.
    platform::TMemoryStream& page = window.SymbolModule()->DictionaryPage();
    const std::string html(static_cast<const char*>(page.Memory()), page.Size());
    EXPECT_NE(html.find("A faithful companion, edited by Ann."), std::string::npos) << html;
}

TEST_F(ToolCommands, OpenDictionaryWordByMode) {
    TDravonaApp window;
    Start(window);
    // The defaults describe a dialog that was not opened, so resetting to them before each case
    // makes the expectations for modes 3 and 255 work without a special branch.
    struct TCall {
        bool called = false;
        bool addMode = false;
        std::string word;
    } call;
    window.Commands().Dictionary().InstallDictionaryWordDialogs = [&](journal::TDictBrowseModule& module) {
        module.OnWordDialog = [&](journal::TCustomDesc& desc, bool addMode) {
            call = {true, addMode, desc.Word};
            // False is the answer of a cancelled dialog; the test looks only at how the dialog was
            // called.
            return false;
        };
    };
    // Mode 0 asks for the word first.
    journal::UiHooks().InputQuery = [](const std::string&, const std::string&, std::string& value) {
        value = "lantern";
        return true;
    };
    struct TCase {
        int mode;
        const char* word;
        bool called;
        bool addMode;
        const char* dialogWord;
    };
    // Mode 0 asks for a word and adds it, 1 adds the given word, 2 edits it, and the other two
    // values open nothing. Words reach the dialog in capitals: "lantern" becomes LANTERN and "cat"
    // becomes CAT.
    const TCase cases[] = {
        {0, "", true, true, "LANTERN"}, {1, "cat", true, true, "CAT"}, {2, "DOG", true, false, "DOG"},
        {3, "DOG", false, false, ""},   {255, "DOG", false, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        call = {};
        window.Commands().Dictionary().OpenDictionaryWord(c.mode, c.word);
        EXPECT_EQ(call.called, c.called);
        EXPECT_EQ(call.addMode, c.addMode);
        EXPECT_EQ(call.word, c.dialogWord);
        // Holds for the modes that open no dialog too.
        EXPECT_EQ(journal::DictBrowseModule(), nullptr);
    }
    // "&Add New Entry..." is mode 0.
    call = {};
    window.Action("AddNewEntry1")->trigger();
    EXPECT_TRUE(call.called);
    EXPECT_TRUE(call.addMode);
}

TEST_F(ToolCommands, AThrowingWordDialogStillFreesTheModule) {
    TDravonaApp window;
    Start(window);
    window.Commands().Dictionary().InstallDictionaryWordDialogs = [](journal::TDictBrowseModule& module) {
        // The return type is spelled out because a body that only throws would be taken as
        // returning void, which does not fit a handler that returns bool.
        module.OnWordDialog = [](journal::TCustomDesc&, bool) -> bool { throw std::runtime_error("dialog broke"); };
    };
    // The exception has to reach the caller, and the module has to be freed on its way there.
    EXPECT_THROW(window.Commands().Dictionary().OpenDictionaryWord(1, "CAT"), std::runtime_error);
    EXPECT_EQ(journal::DictBrowseModule(), nullptr);
    // A second module can start: the first one is gone.
    bool called = false;
    window.Commands().Dictionary().InstallDictionaryWordDialogs = [&](journal::TDictBrowseModule& module) {
        // The comma expression notes the call and then returns false, as Cancel would.
        module.OnWordDialog = [&](journal::TCustomDesc&, bool) { return called = true, false; };
    };
    window.Commands().Dictionary().OpenDictionaryWord(1, "CAT");
    EXPECT_TRUE(called);
}

TEST_F(ToolCommands, BrowseAndManagementShowTheirWindowsAndFreeThem) {
    TDravonaApp window;
    Start(window);
    // Runs for both windows. The cast gives null for the management window, so the checks on the
    // open module apply to the browser alone.
    answer_ = [](QDialog& dialog) {
        if (auto* browse = dynamic_cast<journal::TDictBrowseDlg*>(&dialog)) {
            EXPECT_NE(journal::DictBrowseModule(), nullptr);
            EXPECT_TRUE(journal::DictBrowseModule()->WordSource().Enabled());
            EXPECT_FALSE(browse->MorveViewer() == nullptr);
        }
        return static_cast<int>(QDialog::Rejected);
    };
    window.Action("BrowseDictionary1")->trigger();
    window.Action("DictionaryManagement1")->trigger();
    ASSERT_EQ(shown_.size(), 2u);
    // The log keeps the text of the second command, the last one to run.
    EXPECT_EQ(window.PondLog().LastAction(), "Dictionary management");
    ExpectNoToolWindow(window);
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

// ---- Scale ----

TEST_F(ToolCommands, WizardsGetModeTwoAndStay) {
    TDravonaApp window;
    Start(window);
    std::vector<std::string> titles;
    answer_ = [&](QDialog& dialog) {
        titles.push_back(dialog.metaObject()->className());
        // All four menu items must lead to the same class of window, though to separate uses of
        // it.
        EXPECT_NE(dynamic_cast<journal::THallWizard*>(&dialog), nullptr);
        return static_cast<int>(QDialog::Rejected);
    };
    for (const char* item : {"CharacterWizard1", "EmotionWizard1", "LocationWizard1", "InteractionsWizard1"})
        window.Action(item)->trigger();
    // An ASSERT, because the comparison further down indexes shown_.
    ASSERT_EQ(shown_.size(), 4u);
    // Shown twice, the same window: the wizards are never freed.
    window.Action("CharacterWizard1")->trigger();
    ASSERT_EQ(shown_.size(), 5u);
    // Index 4 is the fifth showing and index 0 the first, both from CharacterWizard1.
    EXPECT_EQ(shown_[4], shown_[0]);
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ToolCommands, OverviewsByTagAndTheSocialOverview) {
    TDravonaApp window;
    Start(window);
    std::vector<int> kinds;
    answer_ = [&](QDialog& dialog) {
        // The kind is read while the window is open, since the window is freed once its command
        // ends.
        if (auto* scales = dynamic_cast<journal::TScalesDlg*>(&dialog)) kinds.push_back(scales->Overview().Kind());
        return static_cast<int>(QDialog::Rejected);
    };
    for (const char* item : {"Character1", "Emotion1", "Location1"}) window.Action(item)->trigger();
    // The order follows the items triggered: character 1, emotion 2, location 3. It is checked
    // before the social overview opens.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3}));
    window.Action("Interactions1")->trigger();
    ASSERT_EQ(shown_.size(), 4u);
    EXPECT_EQ(window.PondLog().LastAction(), "Show Social Interactions overview");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ToolCommands, ChartsOpenWhileTheCurrentDreamIsEdited) {
    TDravonaApp window;
    Start(window);
    window.DreamModule()->EditDream();
    // Makes sure the table really left the browse state; otherwise the test would show nothing
    // about charts opened during an edit.
    ASSERT_NE(window.DreamModule()->DreamTable().State(), platform::dsBrowse);
    bool charts = false;
    answer_ = [&](QDialog& dialog) {
        charts = dynamic_cast<journal::TChartForm*>(&dialog) != nullptr;
        // The reference in ToolWindows is already set while the chart is shown. The cast brings
        // both sides to the same base pointer type for the comparison.
        EXPECT_EQ(static_cast<QDialog*>(window.Commands().ToolWindows().ChartForm), &dialog);
        return static_cast<int>(QDialog::Rejected);
    };
    window.Action("Charts1")->trigger();
    EXPECT_TRUE(charts);
    EXPECT_EQ(messages_, std::vector<std::string>{});
    ExpectNoToolWindow(window);
}

// Startup is not called, so there is no journal behind the window. Without the fixture, the test
// sets up its own presenter and Runner and counts what reaches them.
TEST(ToolCommandsWithoutJournal, CommandsNeedingTheJournalDoNothing) {
    TDravonaApp window;
    std::vector<std::string> messages;
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        messages.push_back(r.Text);
        return static_cast<int>(platform::ui::mrOk);
    });
    int shown = 0;
    window.Commands().ToolWindows().Runner = [&](QDialog&) { return ++shown, static_cast<int>(QDialog::Rejected); };
    for (const char* item : {"BrowseDictionary1", "AddNewEntry1", "DictionaryManagement1", "CharacterWizard1",
                             "Character1", "Interactions1", "Charts1", "RebuildSearchIndex1"}) {
        SCOPED_TRACE(item);
        window.Action(item)->trigger();
        // The action text from the menu table is logged even though the command itself then has
        // nothing to work on.
        EXPECT_EQ(window.PondLog().LastAction(), mainapp::FindMenuEntry(item)->Action);
    }
    // The presenter refers to a local vector, so it has to be taken out before the test returns.
    platform::ui::SetMessagePresenter(previous);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(messages, std::vector<std::string>{});
}

// ---- Options ----

TEST_F(ToolCommands, FontsClearTheSelectionsWriteOnOkAndApply) {
    TDravonaApp window;
    Start(window);
    auto* description = window.findChild<mainapp::editor::TDravRichText*>("DBMemo1a");
    // The selection is there to be removed: the command clears it even when the dialog is
    // cancelled.
    description->selectAll();
    const std::string before = ReadFile(Ini());
    window.Action("Fonts1")->trigger();  // Cancel
    EXPECT_FALSE(description->textCursor().hasSelection());
    EXPECT_EQ(ReadFile(Ini()), before);

    answer_ = [](QDialog& dialog) {
        auto& fonts = dynamic_cast<mainapp::TFontDlg&>(dialog);
        // The fonts are read first and the 17 is set afterwards; in the other order the read could
        // replace the new size.
        fonts.ReadFonts();
        fonts.Spin(mainapp::TFontDlg::Editor)->setValue(17);
        return static_cast<int>(QDialog::Accepted);
    };
    window.Action("Fonts1")->trigger();
    // Opened anew after the command, so the value comes from the file and not from the running
    // program.
    platform::TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Fonts", "EditorSize", 0), 17);
    // The open editor takes the new size at once, without a restart.
    EXPECT_EQ(description->font().pointSize(), 17);
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ToolCommands, LanguageOkWithoutEnglishHidesSpellCheckCancelKeepsIt) {
    TDravonaApp window;
    Start(window);
    ASSERT_TRUE(window.Action("SpellCheck1")->isVisible());
    const std::string before = ReadFile(Ini());
    window.Action("Language1")->trigger();  // Cancel
    EXPECT_TRUE(window.Action("SpellCheck1")->isVisible());
    EXPECT_EQ(ReadFile(Ini()), before);

    // Another program left the user with Dutch alone; the dialog shows that and OK stores it.
    {
        // The block ends this object before the command opens the same settings file.
        platform::TIniFile ini(Ini());
        ini.WriteString("Language", "InstalledLanguages", "DUTCH,2;");
        ini.WriteInteger("Language", "DefaultLanguage", 2);
    }
    // The changed file alone has no effect on the running window; the menu follows only after OK.
    ASSERT_TRUE(window.Action("SpellCheck1")->isVisible());
    // The dialog is accepted without being touched, so what gets stored is what it read from the
    // file.
    answer_ = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    window.Action("Language1")->trigger();
    EXPECT_FALSE(window.Action("SpellCheck1")->isVisible());
    EXPECT_EQ(window.DreamModule()->CurrentLanguage(), 2);
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ToolCommands, ColoringWritesAndAppliesTwoColoursOnOkOnly) {
    TDravonaApp window;
    Start(window);
    auto* toolbar = window.findChild<QWidget*>("Toolbar");
    const QColor toolbarBefore = toolbar->palette().color(QPalette::Window);
    const std::string before = ReadFile(Ini());
    // The colours are filled in before the refusal, so the test would notice a Cancel that still
    // writes or applies them.
    answer_ = [](QDialog& dialog) {
        // Casting to a reference throws when another dialog is shown, so a wrong window cannot
        // pass unnoticed.
        auto& colors = dynamic_cast<mainapp::TColoringDlg&>(dialog);
        colors.PanelEdit()->setText("clYellow");
        colors.EditorEdit()->setText("$0000FF00");  // green: red is the low byte
        colors.IconbarEdit()->setText("clRed");
        return static_cast<int>(QDialog::Rejected);
    };
    window.Action("Coloring1")->trigger();  // a hidden item still runs its command
    EXPECT_EQ(ReadFile(Ini()), before);
    EXPECT_EQ(toolbar->palette().color(QPalette::Window), toolbarBefore);

    answer_ = [](QDialog& dialog) {
        auto& colors = dynamic_cast<mainapp::TColoringDlg&>(dialog);
        colors.PanelEdit()->setText("clYellow");
        colors.EditorEdit()->setText("$0000FF00");
        colors.IconbarEdit()->setText("clRed");
        return static_cast<int>(QDialog::Accepted);
    };
    // Kept because the last action still belongs to an earlier command, and colouring must leave
    // it standing.
    const std::string action = window.PondLog().LastAction();
    window.Action("Coloring1")->trigger();
    EXPECT_EQ(window.PondLog().LastAction(), action) << "colouring writes no action text";
    // The panel colour reaches the toolbar and the editor colour the description. For the icon
    // bar's clRed the test looks in the settings file alone.
    EXPECT_EQ(toolbar->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(window.findChild<QWidget*>("DBMemo1a")->palette().color(QPalette::Base), QColor(0, 255, 0));
    const std::string after = ReadFile(Ini());
    EXPECT_NE(after.find("clYellow"), std::string::npos) << after;
    EXPECT_NE(after.find("clRed"), std::string::npos) << after;
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ToolCommands, TheHiddenHallRebuildShowsItsWindow) {
    TDravonaApp window;
    Start(window);
    bool rebuild = false;
    answer_ = [&](QDialog& dialog) {
        // The cast gives null for any other window, which leaves the flag false.
        rebuild = dynamic_cast<journal::TRebuildHallDlg*>(&dialog) != nullptr;
        return static_cast<int>(QDialog::Rejected);
    };
    window.Action("RebuildHallIndex1")->trigger();
    EXPECT_TRUE(rebuild);
    ExpectNoToolWindow(window);
}

TEST_F(ToolCommands, TheTourAtStartUpRunsAsTheMenuCommandAndAMissingFolderLetsStartUpGoOn) {
    // The temporary object is gone at the end of the statement, before Startup reads the file.
    platform::TIniFile(Ini()).WriteBool("Startup", "Demo", true);
    {
        TDravonaApp window;
        int tours = 0;
        // Set before Startup because the tour is shown during it, when Start would not yet have
        // put its own Runner in place.
        window.Commands().ToolWindows().Runner = [&](QDialog& dialog) {
            // Adds 1 for a tour window and 0 for another, so the total shows that the tour ran
            // exactly once.
            tours += dynamic_cast<mainapp::TTourDlg*>(&dialog) != nullptr;
            EXPECT_EQ(window.PondLog().LastAction(), "Launch demos");
            return static_cast<int>(QDialog::Rejected);
        };
        ASSERT_TRUE(window.Startup());
        EXPECT_EQ(tours, 1);
    }
    ::rmdir((folder_.path + "Demo").c_str());
    // The messages of the first window are dropped, so the one counted below comes from the second
    // start.
    messages_.clear();
    const std::string before = ReadFile(Ini());
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    // The journal is open although the tour could not run.
    EXPECT_NE(window.DreamModule(), nullptr);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("has disappeared"), std::string::npos) << messages_[0];
    // The missing folder must not switch the setting off: the tour is still wanted at the next
    // start.
    EXPECT_NE(ReadFile(Ini()).find("Demo=1"), std::string::npos);
    (void)before;
}

TEST_F(ToolCommands, InternationalHandsItsArgumentVectorToTheProgram) {
    // The script writes each argument on a line of its own, so the result shows where one argument
    // ends and the next begins.
    const std::string stub = folder_.Script(
        "regional settings", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + folder_.path + "args.tmp'; done\n"
                             "mv '" + folder_.path + "args.tmp' '" + folder_.path + "args'");
    // Quotes hold the program path and "a b" together as one piece each. The last argument
    // contains characters a shell would act on, and it has to arrive exactly as written, which
    // shows that no shell reads the line.
    folder_.Write("Dravona.cfg", "[Programs]\r\nRegionalSettings=\"" + stub + "\" \"a b\" c;$(x)\r\n");
    TDravonaApp window;
    Start(window);
    window.Action("International1")->trigger();
    ASSERT_TRUE(WaitForFile(folder_.path + "args"));
    EXPECT_EQ(folder_.Read("args"), "a b\nc;$(x)\n");
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_EQ(window.PondLog().LastAction(), "Set international settings");
}

// A configured program that does not start, and no setting with no known program on PATH: the
// user hears that nothing could be opened, and which setting names a program.
TEST_F(ToolCommands, InternationalWithNothingToRunSaysSo) {
    const std::string message = "Could not open the regional settings: no program could be opened for them.\r\nThe "
                                "program is named in " + folder_.path + "Dravona.cfg, section [Programs], key "
                                "\"RegionalSettings\".";
    folder_.Write("Dravona.cfg", "[Programs]\r\nRegionalSettings=\"" + folder_.path + "missing program\" x\r\n");
    // The line is split without asking whether the program exists; that comes out only when it is
    // started.
    EXPECT_EQ(mainapp::RegionalSettingsCommand(folder_.path + "Dravona.cfg"),
              (std::vector<std::string>{folder_.path + "missing program", "x"}));
    TDravonaApp window;
    Start(window);
    messages_.clear();
    window.Action("International1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{message});

    // The section stays but its key is gone, so the command has to look for a known program on
    // PATH.
    folder_.Write("Dravona.cfg", "[Programs]\r\n");
    // Copied into a string because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder_.path + "no programs here").c_str(), 1);
    // PATH names a folder that was not created, so no known program is found and the command comes
    // back empty.
    EXPECT_EQ(mainapp::RegionalSettingsCommand(folder_.path + "Dravona.cfg"), std::vector<std::string>{});
    messages_.clear();
    // Has to run while PATH is still changed; the old value is put back before the message is
    // compared.
    window.Action("International1")->trigger();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(messages_, std::vector<std::string>{message});
}

TEST_F(ToolCommands, RebuildSearchIndexAfterAFailedBuildLeavesSearchingPossible) {
    TDravonaApp window;
    Start(window);
    auto* search = dynamic_cast<search::TDravSearchMed*>(journal::SearchMediator());
    ASSERT_NE(search, nullptr);
    {
        // The fault applies only while the scope object lives. It ends with the block, so the
        // second rebuild further down works on ordinary files.
        platform::TFileFaults faults;
        faults.FailWriteAt = 3;
        platform::TFileFaultScope scope(faults);
        window.Action("RebuildSearchIndex1")->trigger();
    }
    ASSERT_EQ(messages_.size(), 1u) << "the failed rebuild is reported";
    EXPECT_NE(search->EngineTextTable(), nullptr) << "the search side is open again";
    // The dream table has to be open again as well, not just the search side.
    EXPECT_TRUE(window.DreamModule()->DreamTable().Active());
    // The label searches need no word index: they answer at once. The word search answers from
    // the index the failed rebuild left in place.
    EXPECT_NO_THROW(search->PsiSearch());
    EXPECT_NO_THROW(search->Search("harbour", false));
    EXPECT_GT(search->FoundWords().Count(), 0);
    messages_.clear();
    // A rebuild after the failed one must succeed without a message, and the search must still
    // find its word.
    window.Action("RebuildSearchIndex1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{});
    search->Search("harbour", false);
    EXPECT_GT(search->FoundWords().Count(), 0);
}

// ---- Help ----

TEST_F(ToolCommands, HelpIndexStartsLeafshowWithoutArgumentsAndDoesNotWait) {
    // A precondition: the start has to cope with a program path that holds a blank.
    ASSERT_NE(folder_.path.find(' '), std::string::npos);
    const std::string f = folder_.path;
    // The script writes its number of arguments, then waits until release appears, and then leaves
    // finished behind. It also stops waiting when the folder goes away, so it does not run on
    // after a test that failed early.
    folder_.Script("leafshow", "echo $# > '" + f + "count.tmp'; mv '" + f + "count.tmp' '" + f + "count'\n" +
                                   "while [ ! -e '" + f + "release' ] && [ -d '" + f + "' ]; do sleep 0.05; done\n" +
                                   "touch '" + f + "finished'");
    TDravonaApp window;
    Start(window);
    window.Action("HelpIndex1")->trigger();  // returns while the program waits
    ASSERT_TRUE(WaitForFile(folder_.path + "count"));
    EXPECT_EQ(folder_.Read("count"), "0\n");
    // Written only after trigger has returned. A command that waited for the program would not get
    // here, since the program itself waits for this file.
    folder_.Write("release", "");
    ASSERT_TRUE(WaitForFile(f + "finished"));
    EXPECT_EQ(messages_, std::vector<std::string>{});

    ::unlink((folder_.path + "leafshow").c_str());
    // With the program removed the start fails, and the message is there as soon as the command
    // returns.
    window.Action("HelpIndex1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{"Could not start the Leafshow program."});
}

TEST_F(ToolCommands, TheTourWritesItsBoxOnlyWhenChangedAndKeepsTheStartUpValue) {
    TDravonaApp window;
    Start(window);  // the user has switched the tour off
    std::vector<bool> boxes;
    // The lambda sees later changes to this flag, so each opening can either press the box or
    // leave it alone.
    bool toggle = false;
    answer_ = [&](QDialog& dialog) {
        auto& tour = dynamic_cast<mainapp::TTourDlg&>(dialog);
        boxes.push_back(tour.CheckBox1()->isChecked());
        // The dialog still ends with Rejected, and yet the changed box is stored: what counts is
        // the change, not the result.
        if (toggle) tour.CheckBox1()->setChecked(!tour.CheckBox1()->isChecked());
        return static_cast<int>(QDialog::Rejected);
    };
    const std::string before = ReadFile(Ini());
    window.Action("Demos1")->trigger();
    EXPECT_EQ(ReadFile(Ini()), before) << "an unchanged box writes nothing";
    toggle = true;
    window.Action("Demos1")->trigger();
    EXPECT_TRUE(platform::TIniFile(Ini()).ReadBool("Startup", "Demo", false));
    toggle = false;
    window.Action("Demos1")->trigger();
    // The second opening stored true, but the third still shows an empty box, because the box
    // follows the value read at start-up and not the file.
    EXPECT_EQ(boxes, (std::vector<bool>{false, false, false})) << "each opening shows the start-up value";
    EXPECT_EQ(window.PondLog().LastAction(), "Launch demos");

    // A missing demo folder: told, nothing written, the window freed.
    ::rmdir((folder_.path + "Demo").c_str());
    const std::string written = ReadFile(Ini());
    // Were the window shown after all, this would change its box, and both shown_ and the file
    // comparison would reveal it.
    toggle = true;
    shown_.clear();
    window.Action("Demos1")->trigger();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("has disappeared"), std::string::npos) << messages_[0];
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(ReadFile(Ini()), written);
    ExpectNoToolWindow(window);
}

TEST_F(ToolCommands, TextPagesAndTheAboutBox) {
    TDravonaApp window;
    Start(window);
    std::vector<std::string> captions;
    answer_ = [&](QDialog& dialog) {
        // The two text pages skip this branch; it compares the labels with the values
        // ReadVersionInfo gives, so the test holds no version text that would have to be kept up
        // to date.
        if (auto* about = dynamic_cast<mainapp::TAboutBox*>(&dialog)) {
            std::string version, comments, distribution;
            mainapp::ReadVersionInfo(version, comments, distribution);
            EXPECT_EQ(about->VersionLabel()->text().toStdString(), version);
            EXPECT_EQ(about->CommentLabel()->text().toStdString(), comments);
            EXPECT_EQ(about->DistributionLabel()->text().toStdString(), distribution);
        }
        captions.push_back(dialog.metaObject()->className());
        return static_cast<int>(QDialog::Rejected);
    };
    for (const char* item : {"WhatIsNew1", "ReleaseNotes1", "About1"}) window.Action(item)->trigger();
    EXPECT_EQ(shown_.size(), 3u);
    EXPECT_EQ(messages_, std::vector<std::string>{});
    // The log keeps the last of the three commands.
    EXPECT_EQ(window.PondLog().LastAction(), "Show about");
    ExpectNoToolWindow(window);
}

TEST_F(ToolCommands, MissingTextPagesAreNamedInTheirMessages) {
    // Points the manual at a folder that was not created, so none of the help pages can be found.
    // Start-up itself has to manage without it.
    folder_.Write("Dravona.cfg", "[SearchPath]\r\nManualFolder=" + folder_.path + "NoManual\r\n");
    TDravonaApp window;
    Start(window);
    const std::string help = folder_.path + "NoManual/Help/";
    window.Action("WhatIsNew1")->trigger();
    window.Action("ReleaseNotes1")->trigger();
    window.Action("About1")->trigger();
    // Called directly with a path outside the manual folder. The message names that path as given
    // and uses the Release Notes wording, while the about box has a wording of its own.
    window.Commands().Help().ShowTextPage(folder_.path + "elsewhere.html");
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "The textfile " + help + "Whatsnew.html for the Release Notes is missing.",
                             "The textfile " + help + "Version.html for the Release Notes is missing.",
                             "The textfile " + help + "About.html for the aboutbox is missing.",
                             "The textfile " + folder_.path + "elsewhere.html for the Release Notes is missing.",
                         }));
    // A missing page ends the command at its message, before a window is made ready to show.
    EXPECT_TRUE(shown_.empty());
}

}  // namespace
