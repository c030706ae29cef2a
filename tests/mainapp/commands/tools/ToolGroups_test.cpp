// The dictionary, analysis, settings and help commands, each over a fake of its window interface
// and a recording runner of their windows: what shows and what is written before and after OK,
// and that nothing opens without the modules the state restore makes. (In the real window after
// a real start-up: ToolCommands_test.cpp.)
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextCursor>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/ToolWindows.h"
#include "mainapp/commands/tools/AnalysisCommands.h"
#include "mainapp/commands/tools/DictionaryCommands.h"
#include "mainapp/commands/tools/HelpCommands.h"
#include "mainapp/commands/tools/SettingsCommands.h"
#include "mainapp/dialogs/AboutBox.h"
#include "mainapp/dialogs/ColoringDlg.h"
#include "mainapp/dialogs/FontDlg.h"
#include "mainapp/dialogs/TourDlg.h"
#include "mainapp/dialogs/VersionDlg.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/support/TempFolder.h"

namespace {

// The window of all four groups, over a program folder and a user's folder of the test's own,
// without any module of the state restore; every call the groups make on it is recorded.
class TFakeToolWindow : public mainapp::IDictionaryWindow,
                        public mainapp::IAnalysisWindow,
                        public mainapp::ISettingsWindow,
                        public mainapp::IHelpWindow {
public:
    // The folder must end in a slash, since "User/" is appended to it directly. It is set before
    // ReadSearchPaths, and SetUp has written Dravona.cfg by then, so the ManualFolder given there
    // is in place when the help commands ask for their pages.
    explicit TFakeToolWindow(const std::string& programFolder) {
        platform::SetProgramFolder(programFolder);
        global_.ReadSearchPaths();
        local_.SetRootFolder(programFolder + "User/");
        // Only these four names have an action here; Action gives null for others. They are made
        // checkable because a QAction that is not checkable never reports itself as checked, and
        // the advanced mode test ticks one of them.
        for (const char* name : {"AdvancedMode1", "Label1", "LabelCategories1", "LabelValues1"}) {
            actions_[name] = std::make_unique<QAction>();
            actions_[name]->setCheckable(true);
        }
    }
    // The program folder is a setting of the whole process and would outlive this window, so a
    // later test would start with the path of this test's folder.
    ~TFakeToolWindow() override { platform::SetProgramFolder(""); }

    // The settings and help tests run over the same null modules and closed journal, so their
    // windows have to open in this state, while those of the dictionary and analysis groups must
    // not.
    journal::TTitleModule* TitleModule() override { return nullptr; }
    journal::TSymbolModule* SymbolModule() override { return nullptr; }
    bool JournalOpen() override { return false; }
    bool HiddenExcluded() override { return false; }
    bool HasDreams() override { return false; }
    std::int32_t DreamLanguage() override { return 0; }
    std::int32_t JournalLanguage() override { return 0; }
    void SaveAll() override {}
    std::int32_t YearFilter() override { return 0; }
    mainapp::TCodingWizards Wizards() override { return {}; }
    search::TDravIndexMed* IndexMediator() override { return nullptr; }
    search::TDravSearchMed* SearchMediator() override { return nullptr; }
    void ReadJournalLanguage(const std::string&) override {}
    journal::TLocalFolder& LocalFolder() override { return local_; }
    journal::TGlobalFolder& GlobalFolder() override { return global_; }
    // The kind is used directly as an index into three editors, so its value has to stay within 0
    // to 2. The same object comes back for the same kind, which lets a test select text and then
    // see what a command did to that selection.
    mainapp::editor::TDravRichText& Editor(mainapp::TEditorKind kind) override {
        return editors_[static_cast<int>(kind)];
    }
    // Looks the name up with find, so an unknown name neither adds an entry nor fails.
    QAction* Action(const std::string& name) const override {
        const auto it = actions_.find(name);
        return it == actions_.end() ? nullptr : it->second.get();
    }
    void SetDreamListPopup(bool advanced) override { seen.push_back(advanced ? "advanced popup" : "simple popup"); }
    void ContextUpdate() override { seen.push_back("context update"); }
    void RestoreFonts() override { seen.push_back("fonts"); }
    void SetColors(platform::TColor panel, platform::TColor editor) override {
        seen.push_back("colors " + std::to_string(panel) + " " + std::to_string(editor));
    }
    void UpdateSpellCheckItem() override { seen.push_back("spell check item"); }
    bool ShowTourAtStartup() override { return tourAtStartup; }
    QWidget* DialogParent() override { return nullptr; }

    // Filled in call order by the popup, context, font, colour and spell check methods; the other
    // methods leave no trace here. Tests compare the whole list, so an extra or repeated call
    // fails as well as a missing one.
    std::vector<std::string> seen;
    // Read anew at each call of ShowTourAtStartup, so a test can change it between two clicks.
    bool tourAtStartup = false;

private:
    journal::TGlobalFolder global_;
    journal::TLocalFolder local_;
    mainapp::editor::TDravRichText editors_[3];
    std::map<std::string, std::unique_ptr<QAction>> actions_;
};

// The kind of a tool window, by its class.
std::string Kind(QDialog& dialog) {
    if (dynamic_cast<mainapp::TFontDlg*>(&dialog)) return "fonts";
    if (dynamic_cast<mainapp::TColoringDlg*>(&dialog)) return "colours";
    // What Is New and Release Notes both open this class, so the help test expects this word
    // twice.
    if (dynamic_cast<mainapp::TVersionDlg*>(&dialog)) return "text page";
    if (dynamic_cast<mainapp::TAboutBox*>(&dialog)) return "about";
    if (dynamic_cast<mainapp::TTourDlg*>(&dialog)) return "tour";
    // No test expects this word, so a window of another class fails the comparison of shown_.
    return "other";
}

// SetUp writes the two settings files before a test makes its window, whose constructor reads the
// search paths. Messages and tool windows then go to lambdas instead of the screen, so no test
// waits for a user; what they were given ends up in messages_ and shown_.
class ToolGroups : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Write("User/Dravona.ini", "[Startup]\r\nDemo=0\r\n");
        folder_.Write("Dravona.cfg", "[SearchPath]\r\nManualFolder=" + folder_.path + "Manual\r\n");
        // Every message is answered with OK. The lambda holds this fixture, so the presenter that
        // was there before is kept and put back in TearDown; otherwise a later message would reach
        // a destroyed object.
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            messages_.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
        // Takes the place of running the window modally. The class is noted before the answer is
        // asked for, and without an answer_ the result is Rejected, the same as Cancel.
        windows_.Runner = [this](QDialog& dialog) {
            shown_.push_back(Kind(dialog));
            // While a window runs, ToolDialog has to name that very window; the tests check
            // afterwards that the pointers to the closed ones are null again.
            EXPECT_EQ(windows_.ToolDialog(), &dialog);
            return answer_ ? answer_(dialog) : static_cast<int>(QDialog::Rejected);
        };
    }
    void TearDown() override { platform::ui::SetMessagePresenter(previous_); }
    std::string Ini() const { return folder_.path + "User/Dravona.ini"; }
    // The raw text of the file, so a comparison also notices a rewrite that changes only the
    // layout or the order of keys.
    std::string IniText() const { return folder_.Read("User/Dravona.ini"); }

    testsupport::TTempFolder folder_{"dravona-tool-groups"};
    std::vector<std::string> messages_;
    std::vector<std::string> shown_;
    // Plays the user: it may read and change the open window, and its result stands for the button
    // pressed. Fields have to be set inside the call, because the window is gone once the command
    // returns.
    std::function<int(QDialog&)> answer_;
    mainapp::TToolWindows windows_;

private:
    platform::ui::MessagePresenter previous_;
};

TEST_F(ToolGroups, WithoutTheRestoresModulesNoWindowOpens) {
    TFakeToolWindow window(folder_.path);
    mainapp::TDictionaryCommands dictionary(window, windows_);
    mainapp::TAnalysisCommands analysis(window, windows_);
    mainapp::TSettingsCommands settings(window, windows_);
    mainapp::TCommandTable table([](const std::string&) {});
    dictionary.AddTo(table);
    analysis.AddTo(table);
    settings.AddTo(table);
    // These commands must give up silently: a message counts as a failure here just as a window
    // does.
    for (const char* item : {"BrowseDictionary1", "AddNewEntry1", "DictionaryManagement1", "CharacterWizard1",
                             "EmotionWizard1", "LocationWizard1", "InteractionsWizard1", "Character1", "Emotion1",
                             "Location1", "Interactions1", "Charts1", "RebuildHallIndex1", "RebuildSearchIndex1"})
        table.Run(item);
    for (int kind : {0, 4}) analysis.ScalesDlgClick(kind);
    EXPECT_EQ(shown_, std::vector<std::string>{});
    EXPECT_EQ(messages_, std::vector<std::string>{});
    // Both language methods of the fake return 0, so this 1 is not simply their answer passed on.
    EXPECT_EQ(dictionary.CurrentLanguageID(), 1);
    // Edit Showing Entry needs a symbol on the Symbol page.
    table.Run("EditEntry1");
    // Unlike the commands above, this one tells the user why it does nothing. The list was empty
    // before, so it is the only message.
    EXPECT_EQ(messages_, std::vector<std::string>{mainapp::SNoSymbolShowing});
    EXPECT_EQ(shown_, std::vector<std::string>{});
}

TEST_F(ToolGroups, FontsAndColoursAreWrittenAndAppliedAfterOkOnly) {
    TFakeToolWindow window(folder_.path);
    mainapp::TSettingsCommands settings(window, windows_);
    mainapp::editor::TDravRichText& description = window.Editor(mainapp::TEditorKind::Description);
    description.setPlainText("A walk along the harbour.");
    // Gives the commands a selection to clear; without it the check below would pass whatever they
    // did.
    description.selectAll();
    const std::string before = IniText();
    settings.Fonts1Click();  // Cancel
    settings.Coloring1Click();
    // Checked after both cancelled windows, so it shows that the selection goes even without OK,
    // though not which of the two commands cleared it.
    EXPECT_FALSE(description.textCursor().hasSelection()) << "the selections are cleared first";
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(window.seen, std::vector<std::string>{});

    // One answer serves both windows and picks its part by class. The 17 is set after ReadFonts,
    // so nothing that call fills in can replace it.
    answer_ = [](QDialog& dialog) {
        if (auto* fonts = dynamic_cast<mainapp::TFontDlg*>(&dialog)) {
            fonts->ReadFonts();
            fonts->Spin(mainapp::TFontDlg::Editor)->setValue(17);
        } else if (auto* colors = dynamic_cast<mainapp::TColoringDlg*>(&dialog)) {
            // One colour is given by name and one as a hexadecimal number, so both spellings are
            // tried. The icon bar's colour is not passed to SetColors, which takes just the panel
            // and the editor.
            colors->PanelEdit()->setText("clYellow");
            colors->EditorEdit()->setText("$0000FF00");
            colors->IconbarEdit()->setText("clRed");
        }
        return static_cast<int>(QDialog::Accepted);
    };
    settings.Fonts1Click();
    settings.Coloring1Click();
    EXPECT_EQ(shown_, (std::vector<std::string>{"fonts", "colours", "fonts", "colours"}));
    // Colours are stored as blue, green, red: clYellow is $0000FFFF, which is 65535, and $0000FF00
    // is 65280. The cancelled round added nothing, so each call appears once.
    EXPECT_EQ(window.seen, (std::vector<std::string>{"fonts", "colors 65535 65280"}));
    // Opened afresh, so the values come from the file on disk. The default of 0 differs from the
    // 17 expected, so a key that was never written fails.
    platform::TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Fonts", "EditorSize", 0), 17);
    EXPECT_EQ(ini.ReadString("Colors", "Panel", ""), "clYellow");
    EXPECT_EQ(windows_.FontDlg, nullptr);
    EXPECT_EQ(windows_.ColoringDlg, nullptr);
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ToolGroups, AdvancedModeFollowsItsCheckMark) {
    TFakeToolWindow window(folder_.path);
    mainapp::TSettingsCommands settings(window, windows_);
    // The mark is set before the click is called, as Qt toggles a checkable action before it
    // reports the trigger. Actions start out visible, so only the second round, with false, proves
    // that the command changes them.
    for (bool advanced : {true, false}) {
        window.Action("AdvancedMode1")->setChecked(advanced);
        settings.AdvancedMode1Click();
        for (const char* name : {"Label1", "LabelCategories1", "LabelValues1"})
            EXPECT_EQ(window.Action(name)->isVisible(), advanced) << name;
    }
    // In each round the popup is set before the context update.
    EXPECT_EQ(window.seen, (std::vector<std::string>{"advanced popup", "context update", "simple popup", "context update"}));
}

TEST_F(ToolGroups, MissingHelpPagesAreNamedAndThePresentOnesShow) {
    TFakeToolWindow window(folder_.path);
    mainapp::THelpCommands help(window, windows_);
    mainapp::TCommandTable table([](const std::string&) {});
    help.AddTo(table);
    const std::string pages = folder_.path + "Manual/Help/";
    // No page has been written yet, so each command names the full path it looked for and opens
    // nothing.
    for (const char* item : {"WhatIsNew1", "ReleaseNotes1", "About1"}) table.Run(item);
    EXPECT_EQ(messages_, (std::vector<std::string>{"The textfile " + pages + "Whatsnew.html for the Release Notes is missing.",
                                                   "The textfile " + pages + "Version.html for the Release Notes is missing.",
                                                   "The textfile " + pages + "About.html for the aboutbox is missing."}));
    EXPECT_EQ(shown_, std::vector<std::string>{});
    messages_.clear();
    for (const char* page : {"Whatsnew.html", "Version.html", "About.html"})
        folder_.Write(std::string("Manual/Help/") + page, "<HTML><BODY>Notes</BODY></HTML>");
    // The same command objects run again, so the pages have to be looked for at each click and not
    // once when the commands are made.
    for (const char* item : {"WhatIsNew1", "ReleaseNotes1", "About1"}) table.Run(item);
    EXPECT_EQ(shown_, (std::vector<std::string>{"text page", "text page", "about"}));
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_EQ(windows_.VersionDlg, nullptr);
    EXPECT_EQ(windows_.AboutBox, nullptr);
}

TEST_F(ToolGroups, TheTourShowsTheStartUpSettingAndWritesOnlyAChange) {
    folder_.Write("Demo/Tour.txt", "");
    TFakeToolWindow window(folder_.path);
    mainapp::THelpCommands help(window, windows_);
    std::vector<bool> boxes;
    bool toggle = false;
    // Refers to locals of this test, which is sound because the windows run only within its body.
    // The cast to a reference throws if another window opens, so a wrong class cannot pass
    // unnoticed.
    answer_ = [&](QDialog& dialog) {
        auto& tour = dynamic_cast<mainapp::TTourDlg&>(dialog);
        // Noted before the toggle, so boxes holds the state each window opened with.
        boxes.push_back(tour.CheckBox1()->isChecked());
        if (toggle) tour.CheckBox1()->setChecked(!tour.CheckBox1()->isChecked());
        // Rejected even after a toggle: a changed box is written without any OK, unlike the fonts
        // and colours.
        return static_cast<int>(QDialog::Rejected);
    };
    // In the first round the file has Demo=0; the second click ticks the box and turns it on. The
    // second round therefore starts from a file that already agrees with atStartup true, and its
    // second click turns Demo off again.
    for (bool atStartup : {false, true}) {
        SCOPED_TRACE(atStartup);
        window.tourAtStartup = atStartup;
        toggle = false;
        // Taken anew in each round, because the round before has changed the file.
        const std::string before = IniText();
        help.Demos1Click();
        EXPECT_EQ(IniText(), before) << "an unchanged box writes nothing";
        toggle = true;
        help.Demos1Click();
        // The default is the opposite of the value expected, so a missing key fails instead of
        // passing by chance.
        EXPECT_EQ(platform::TIniFile(Ini()).ReadBool("Startup", "Demo", atStartup), !atStartup);
    }
    EXPECT_EQ(boxes, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

}  // namespace
