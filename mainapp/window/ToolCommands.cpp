/*
 * Carries out the window's dictionary, scale, option and help commands. AddToolCommands enters
 * them in the command table; most run through a TToolCommands made for that one call, which
 * returns quietly if a module it tests for is absent, prepares a dialog from the user's folders
 * and ini file, and hands it to Show. The dialog on the screen and the slots for on-demand dialogs
 * are shared by the whole program, through ToolDialog and ToolWindows. Fonts, languages and colors
 * are saved once their dialog is accepted, and then applied to the running window.
 */
#include "mainapp/window/ToolCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTextCursor>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/Utilities.h"
#include "journal/dialogs/AuthorDlg.h"
#include "journal/dialogs/ChartForm.h"
#include "journal/dialogs/DictBrowseDlg.h"
#include "journal/dialogs/HallOverviewDlg.h"
#include "journal/dialogs/HallWizard.h"
#include "journal/dialogs/WordEditDlg.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/languages/LanguageDlg.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/OnDemand.h"
#include "mainapp/dialogs/ColoringDlg.h"
#include "mainapp/dialogs/FontDlg.h"
#include "mainapp/dialogs/SmallDialogs.h"
#include "mainapp/dialogs/VersionInfo.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/NavMediator.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/FileSystem.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/instance/ComLineParser.h"
#include "platform/ui/MessageDialogs.h"
#include "search/SearchMediators.h"

namespace mainapp {

const char* const SNoSymbolShowing =
    "There is no symbol showing in the symbol page yet.\r\nGo to the symbol page and click on one of the underlined "
    "words. A description should appear in the bottom window. This description can be edited by using this menu "
    "item.";
const char* const SLeafshowNotStarted = "Could not start the Leafshow program.";
// The %s takes the full path of the page that was looked for.
const char* const STextPageMissing = "The textfile %s for the Release Notes is missing.";
const char* const SAboutPageMissing = "The textfile %s for the aboutbox is missing.";

namespace {

// Not owned; nullptr while no tool dialog shows.
QDialog* gToolDialog = nullptr;

// The window being shown, for as long as it shows.
class TShownDialog {
public:
    explicit TShownDialog(QDialog& dialog) { gToolDialog = &dialog; }
    // Runs however the show ends, also by an exception, so the pointer does not outlast the
    // dialog.
    ~TShownDialog() { gToolDialog = nullptr; }
    // A copy's destructor would clear the pointer while the dialog still shows.
    TShownDialog(const TShownDialog&) = delete;
    TShownDialog& operator=(const TShownDialog&) = delete;
};

// One slot for each kind of dialog; the handlers pass theirs to TOnDemand.
TToolWindows gToolWindows;

// The first folder of PATH that holds Program as an executable file; empty when none does.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        // Without a further colon, colon is npos and substr takes all that is left.
        // "/usr/bin::/opt" gives "/usr/bin", an empty entry and "/opt"; the empty one, which a
        // shell takes for the current folder, is passed over.
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty()) {
            const std::string candidate = platform::IncludeTrailingPathDelimiter(folder) + program;
            // X_OK asks whether this user may execute the file, so a non-executable file of that
            // name does not end the search.
            if (platform::FileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        // Tested after the folder was tried, so that the last one, with no colon behind it, is
        // searched too.
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

void Inform(const std::string& text, QWidget* parent) {
    platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK, parent);
}

}  // namespace

QDialog* ToolDialog() { return gToolDialog; }

TToolWindows& ToolWindows() { return gToolWindows; }

// Gives the program and its arguments, program first. A line in the configuration file wins and is
// taken without a look at PATH; otherwise the first known settings program on PATH is chosen.
// Empty means there is nothing to run.
std::vector<std::string> RegionalSettingsCommand(const std::string& configFile) {
    std::vector<std::string> argv;
    platform::TIniFile config(configFile);
    const std::string line = config.ReadString("Programs", "RegionalSettings", "");
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::string param;
        // NextParam fills param and returns the position from which the next call goes on.
        pos = TComLineParser::NextParam(line, pos, param);
        // An empty parameter ends the reading, and whatever follows it on the line is ignored.
        if (param.empty()) break;
        argv.push_back(param);
    }
    if (!argv.empty()) return argv;
    // In order of preference: with both installed, the first is taken. FindOnPath serves only as a
    // test; the command keeps the bare program name.
    const std::vector<std::string> known[] = {{"gnome-control-center", "region"}, {"systemsettings", "kcm_regionandlang"}};
    for (const std::vector<std::string>& candidate : known)
        if (!FindOnPath(candidate[0]).empty()) return candidate;
    return {};
}

std::string LeafshowFile(const std::string& programFolder) {
    return platform::IncludeTrailingPathDelimiter(programFolder) + "Leafshow";
}

// The handlers, with the window's parts at hand.
class TToolCommands {
public:
    // Holds nothing but the window, so a new one for each command costs little and no state passes
    // from one command to the next.
    explicit TToolCommands(TDravonaApp& app) : app_(app) {}

    // Returns the dialog's result, which the option commands compare with QDialog::Accepted. A
    // ShowToolDialog set on the window takes the place of exec and must return such a result too.
    // ToolDialog() names the dialog until this returns.
    int Show(QDialog& dialog) {
        TShownDialog shown(dialog);
        return app_.ShowToolDialog ? app_.ShowToolDialog(dialog) : dialog.exec();
    }
    // Asked for at each use, because the path hangs on the user folder that start-up sets once the
    // user is known.
    std::string IniFile() const { return app_.modules_.LocalFolder->MainIniFile(); }

    // ---- Symbol ----
    void BrowseDictionary1Click() {
        // RestoreState makes the TitleModule; until then the command does nothing.
        if (!app_.modules_.TitleModule) return;
        journal::TDictBrowseModule module(*app_.modules_.TitleModule);
        OpenDictionary(module);
        // The window holds the module: it goes first.
        TOnDemand<journal::TDictBrowseDlg> dialogWindow(ToolWindows().DictBrowseDlg, module, *app_.modules_.TitleModule,
                                                        IniFile(), &app_);
        journal::TDictBrowseDlg& dialog = *dialogWindow;
        dialog.TitleComboChange();
        Show(dialog);
    }

    // Mode 0 adds a new word and ignores the word given, 1 adds that word, 2 edits it; another
    // mode opens the tables and changes nothing. The tables, the language and the word dialogs are
    // set up before the switch, since the module's work on a word builds on them.
    void OpenDictionaryWord(int mode, const std::string& word) {
        if (!app_.modules_.TitleModule) return;
        journal::TDictBrowseModule module(*app_.modules_.TitleModule);
        OpenDictionary(module);
        module.SetLanguage(app_.CurrentLanguageID());
        // A function set on the window supplies its own dialogs instead of the journal's.
        if (app_.InstallDictionaryWordDialogs)
            app_.InstallDictionaryWordDialogs(module);
        else
            journal::InstallWordDialogs(module, app_.modules_.LocalFolder->RootFolder(), &app_);
        switch (mode) {
            case 0: module.AddNewWord(); break;
            case 1: module.AddWord(word); break;
            case 2:
                module.EditWord(word);
                // Shows the symbol page anew after the edit. It takes the page's current word,
                // which need not be the word just edited.
                if (app_.modules_.SymbolModule) app_.modules_.SymbolModule->ShowSymbol(app_.modules_.SymbolModule->CurrentWord());
                break;
            default: break;
        }
    }

    void EditEntry1Click() {
        // No symbol module and no word on the page count as the same case, and both lead to the
        // message.
        const std::string word = app_.modules_.SymbolModule ? app_.modules_.SymbolModule->CurrentWord() : std::string();
        if (word.empty())
            Inform(SNoSymbolShowing, &app_);
        else
            app_.OpenDictionaryWord(2, word);
    }

    void DictionaryManagement1Click() {
        if (!app_.modules_.TitleModule) return;
        TOnDemand<journal::TAuthorDlg> dialogWindow(ToolWindows().AuthorDlg, *app_.modules_.TitleModule,
                                                    app_.modules_.LocalFolder->Dictionary(), app_.modules_.GlobalFolder->Codes(),
                                                    IniFile(), app_.modules_.GlobalFolder->MyDocuments(), &app_);
        journal::TAuthorDlg& dialog = *dialogWindow;
        dialog.Prepare();
        Show(dialog);
    }

    // ---- Scale ----
    void Wizard(journal::THallWizard* wizard, int mode = 2) {
        // The commands pass the pointer as it stands in modules_, which is null until RestoreState
        // has made the wizard.
        if (wizard == nullptr) return;
        // A wizard lives on in modules_ between uses, unlike the on-demand dialogs, so mode and
        // contents are set anew before each show.
        wizard->SetMode(mode);
        wizard->Reset();
        Show(*wizard);
    }

    void ScalesDlgClick(int kind) {
        // The kind comes from the menu action's data, where toInt gives 0 for anything that is no
        // number; the range check turns that away. RestoreState makes the wizards after the
        // DreamModule, and drops that module if its tables fail to open.
        if (kind < 1 || kind > 3 || !app_.modules_.DreamModule) return;
        TOnDemand<journal::TScalesDlg> dialogWindow(ToolWindows().ScalesDlg, &app_);
        journal::TScalesDlg& dialog = *dialogWindow;
        // The dialog gets plain pointers; the wizards stay the property of modules_.
        dialog.SetWizards(app_.modules_.CharacterWizard.get(), app_.modules_.EmotionWizard.get(), app_.modules_.ObjectWizard.get());
        dialog.OpenTables(app_.modules_.LocalFolder->Hall());
        dialog.ShowOverview(kind);
        Show(dialog);
    }

    void Interactions1Click() {
        if (!app_.modules_.DreamModule) return;
        TOnDemand<journal::TInteractionDlg> dialogWindow(ToolWindows().InteractionDlg, &app_);
        journal::TInteractionDlg& dialog = *dialogWindow;
        // As with the scales, the wizard is handed over and the tables are opened before the
        // dialog shows.
        dialog.SetWizard(app_.modules_.SocialWizard.get());
        dialog.OpenTables(app_.modules_.LocalFolder->Hall());
        Show(dialog);
    }

    void Charts1Click() {
        if (!app_.modules_.DreamModule) return;
        // A pending edit holds its record lock, and the chart's count locks the whole table.
        app_.modules_.DreamModule->SaveAll();
        TOnDemand<journal::TChartForm> formWindow(ToolWindows().ChartForm, &app_);
        journal::TChartForm& form = *formWindow;
        form.ShowCharts(IniFile(), app_.modules_.LocalFolder->Journal(), app_.modules_.LocalFolder->Hall(), app_.modules_.GlobalFolder->Codes(),
                        app_.modules_.DreamModule->YearFilter());
        Show(form);
    }

    void RebuildHallIndex1Click() {
        if (!app_.modules_.DreamModule) return;
        TOnDemand<journal::TRebuildHallDlg> dialogWindow(ToolWindows().RebuildHallDlg, &app_);
        journal::TRebuildHallDlg& dialog = *dialogWindow;
        dialog.OpenTables(app_.modules_.LocalFolder->Hall());
        Show(dialog);
    }

    // ---- Options ----
    void Fonts1Click() {
        for (editor::TDravRichText* editor : {app_.form_.DBMemo1a, app_.form_.DBMemo2a}) {
            // textCursor() returns a copy, so clearing its selection changes nothing in the editor
            // until it is set back. The cursor keeps its position.
            QTextCursor cursor = editor->textCursor();
            cursor.clearSelection();
            editor->setTextCursor(cursor);
        }
        TOnDemand<TFontDlg> dialogWindow(ToolWindows().FontDlg, &app_);
        TFontDlg& dialog = *dialogWindow;
        dialog.SetIniFile(IniFile());
        // Any result but Accepted leaves both the file and the window's fonts as they were.
        if (Show(dialog) != QDialog::Accepted) return;
        dialog.WriteFonts();
        // The call start-up uses to set the fonts; it comes after WriteFonts so that the new
        // choice is what it finds.
        app_.RestoreFonts();
    }

    void Language1Click() {
        // Whatever the dialog did, the spell-check item follows the installed languages.
        struct TAfter {
            TDravonaApp& app;
            // Runs on each way out, cancel included. As after is declared before dialogWindow, it
            // is destroyed later, so the item is updated once the dialog window is done with.
            ~TAfter() { app.UpdateSpellCheckItem(); }
        } after{app_};
        TOnDemand<languages::TLanguageDlg> dialogWindow(ToolWindows().LanguageDlg, &app_);
        languages::TLanguageDlg& dialog = *dialogWindow;
        dialog.LoadShortlist(app_.modules_.GlobalFolder->Codes(), IniFile());
        if (Show(dialog) != QDialog::Accepted) return;
        // Saved first, because ReadLanguage below reads the same ini file again.
        dialog.SaveShortlist(IniFile());
        if (app_.modules_.TitleModule) app_.modules_.TitleModule->InstallWordLists();
        if (app_.modules_.DreamModule) app_.modules_.DreamModule->ReadLanguage(IniFile());
    }

    void Coloring1Click() {
        TOnDemand<TColoringDlg> dialogWindow(ToolWindows().ColoringDlg, &app_);
        TColoringDlg& dialog = *dialogWindow;
        dialog.LoadColors(IniFile());
        if (Show(dialog) != QDialog::Accepted) return;
        dialog.SaveColors(IniFile());
        // Turns the color name typed in a field into the color value SetColors takes.
        const auto color = [](const QLineEdit* field) {
            return static_cast<platform::TColor>(journal::ColorNameToColor(field->text().toStdString()));
        };
        // Applies the choice to the running window at once, from the fields of the dialog, which
        // still exists here.
        app_.SetColors(color(dialog.PanelEdit()), color(dialog.EditorEdit()));
    }

    void International1Click() {
        // The desktop's regional settings; nothing to run or a failed start says nothing.
        const std::vector<std::string> argv = RegionalSettingsCommand(app_.modules_.GlobalFolder->ProgramFolder() + "Dravona.cfg");
        if (argv.empty()) return;
        // The test above makes argv[0] and begin() + 1 valid. {"gnome-control-center", "region"}
        // starts the first with "region" as its one argument.
        platform::Spawn(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
    }

    void RebuildSearchIndex1Click() {
        // The rebuild works on both sides, so it needs the index and the search mediator.
        if (!app_.modules_.IndexMediator || !app_.modules_.SearchMediator) return;
        // The search side opens again also after a failed rebuild; the error shows after that.
        search::RebuildSearchIndex(*app_.modules_.IndexMediator, *app_.modules_.SearchMediator, app_.modules_.LocalFolder->Journal(),
                                   app_.modules_.LocalFolder->Labels(), app_.modules_.LocalFolder->TextIndex(),
                                   app_.form_.DBMemo1a->NavMediator().DetailID());
    }

    // ---- Help ----
    void HelpIndex1Click() {
        // A result of 32 or less means the start failed, the convention of the Windows
        // ShellExecute call.
        if (journal::ShellExec(LeafshowFile(app_.modules_.GlobalFolder->ProgramFolder()), "", "") <= 32)
            Inform(SLeafshowNotStarted, &app_);
    }

    // Start-up runs this too, through the Demos1 command, when the tour is to show at startup.
    void Demos1Click() {
        TOnDemand<TTourDlg> dialogWindow(ToolWindows().TourDlg, &app_);
        TTourDlg& dialog = *dialogWindow;
        dialog.CheckBox1()->setChecked(app_.showTourAtStartup_);
        dialog.SetDemoFolder(app_.modules_.GlobalFolder->Demo());
        Show(dialog);
        // The start-up setting changes only in the file: this run keeps the value it started with.
        const bool checked = dialog.CheckBox1()->isChecked();
        // Written however the dialog was closed, but only if the box differs from the value this
        // run started with: started with true and unticked, it writes false.
        if (checked != app_.showTourAtStartup_) platform::TIniFile(IniFile()).WriteBool("Startup", "Demo", checked);
    }

    // With a manual folder of "/opt/app/Manual", About.html becomes
    // "/opt/app/Manual/Help/About.html".
    std::string HelpPage(const char* name) const {
        return platform::IncludeTrailingPathDelimiter(app_.modules_.GlobalFolder->Manual()) + "Help/" + name;
    }

    void ShowTextPage(const std::string& fileName) {
        // Checked before the dialog is made, so a missing page brings a message and no empty
        // window.
        if (!platform::FileExists(fileName)) {
            Inform(platform::Format(STextPageMissing, {fileName}), &app_);
            return;
        }
        TOnDemand<TVersionDlg> dialogWindow(ToolWindows().VersionDlg, &app_);
        TVersionDlg& dialog = *dialogWindow;
        dialog.LoadPage(fileName);
        Show(dialog);
    }

    void About1Click() {
        const std::string fileName = HelpPage("About.html");
        if (!platform::FileExists(fileName)) {
            Inform(platform::Format(SAboutPageMissing, {fileName}), &app_);
            return;
        }
        TOnDemand<TAboutBox> boxWindow(ToolWindows().AboutBox, &app_);
        TAboutBox& box = *boxWindow;
        std::string version, comments, distribution;
        // Fills the three strings by reference; the box shows them along with the text of the
        // page.
        ReadVersionInfo(version, comments, distribution);
        box.SetVersionInfo(version, comments, distribution);
        box.LoadPage(fileName);
        Show(box);
    }

private:
    // The dictionary tables for the user's dictionaries and the system's symbols, in the
    // default language, with the word grid's source live.
    void OpenDictionary(journal::TDictBrowseModule& module) {
        // REQUIRES the TitleModule, which both callers test before they come here. The source is
        // enabled only after the tables are open.
        module.OpenTables(app_.modules_.LocalFolder->Dictionary(), app_.modules_.GlobalFolder->Symbols(),
                          app_.modules_.TitleModule->DefaultLanguage());
        module.WordSource().SetEnabled(true);
    }

    TDravonaApp& app_;
};

void TDravonaApp::AddToolCommands(TCommandTable& table) {
    // Wraps a handler without arguments for the table. The inner lambda copies the member pointer
    // and the window's address, so it outlives this function, but it must not run after the window
    // is gone.
    const auto tool = [this](void (TToolCommands::*command)()) {
        return [this, command] {
            TToolCommands commands(*this);
            (commands.*command)();
        };
    };
    table.Add("BrowseDictionary1", tool(&TToolCommands::BrowseDictionary1Click));
    table.Add("AddNewEntry1", [this] { OpenDictionaryWord(0, ""); });
    table.Add("EditEntry1", tool(&TToolCommands::EditEntry1Click));
    table.Add("DictionaryManagement1", tool(&TToolCommands::DictionaryManagement1Click));
    // The wizard is fetched from modules_ when the command runs, not when it is added, so one made
    // later is found.
    table.Add("CharacterWizard1", [this] { TToolCommands(*this).Wizard(modules_.CharacterWizard.get()); });
    table.Add("EmotionWizard1", [this] { TToolCommands(*this).Wizard(modules_.EmotionWizard.get()); });
    table.Add("LocationWizard1", [this] { TToolCommands(*this).Wizard(modules_.ObjectWizard.get()); });
    table.Add("InteractionsWizard1", [this] { TToolCommands(*this).Wizard(modules_.SocialWizard.get()); });
    // The three entries share one handler and differ by the number in their action's data.
    // Capturing name copies only a pointer, which stays valid because it points to a string
    // literal.
    for (const char* name : {"Character1", "Emotion1", "Location1"})
        table.Add(name, [this, name] { TToolCommands(*this).ScalesDlgClick(Action(name)->data().toInt()); });
    table.Add("Interactions1", tool(&TToolCommands::Interactions1Click));
    table.Add("Charts1", tool(&TToolCommands::Charts1Click));
    table.Add("RebuildHallIndex1", tool(&TToolCommands::RebuildHallIndex1Click));
    table.Add("Fonts1", tool(&TToolCommands::Fonts1Click));
    table.Add("Language1", tool(&TToolCommands::Language1Click));
    table.Add("Coloring1", tool(&TToolCommands::Coloring1Click));
    table.Add("International1", tool(&TToolCommands::International1Click));
    table.Add("RebuildSearchIndex1", tool(&TToolCommands::RebuildSearchIndex1Click));
    table.Add("HelpIndex1", tool(&TToolCommands::HelpIndex1Click));
    table.Add("Demos1", tool(&TToolCommands::Demos1Click));
    // The folder is asked for when the command runs, so the page follows the manual folder in
    // force then.
    table.Add("WhatIsNew1", [this] { ShowTextPage(TToolCommands(*this).HelpPage("Whatsnew.html")); });
    table.Add("ReleaseNotes1", [this] { ShowTextPage(TToolCommands(*this).HelpPage("Version.html")); });
    table.Add("About1", tool(&TToolCommands::About1Click));
}

// The way in for the window's other code; EditEntry1Click goes through it as well.
void TDravonaApp::OpenDictionaryWord(int mode, const std::string& word) { TToolCommands(*this).OpenDictionaryWord(mode, word); }

// The language for work on a word: that of the current dream record if the table is open and has
// one, else the DreamModule's current language. Without a DreamModule it is the dictionary's
// default language, and without a TitleModule either, 1.
std::int32_t TDravonaApp::CurrentLanguageID() {
    if (!modules_.DreamModule) return modules_.TitleModule ? modules_.TitleModule->DefaultLanguage() : 1;
    engine::TStrataTable& dreams = modules_.DreamModule->DreamTable();
    // Active is tested first, so that a closed table is not asked for its records or fields.
    if (dreams.Active() && !dreams.IsEmpty()) return dreams.FieldByName("LanguageID")->AsInteger();
    return modules_.DreamModule->CurrentLanguage();
}

void TDravonaApp::ShowTextPage(const std::string& fileName) { TToolCommands(*this).ShowTextPage(fileName); }

}  // namespace mainapp
