/*
 * Runs the settings dialogs, the desktop's regional settings, the index rebuild and the switch to
 * advanced mode. The dialog commands share one order: hand over the ini file, show, stop unless
 * accepted, save, then let the window take the new values. Saving has to come before applying,
 * because the window reads fonts and journal language back from that file. The regional settings
 * go another way: RegionalSettingsCommand works out an argument vector, and International1Click
 * starts it or explains why nothing opened.
 */
#include "mainapp/commands/tools/SettingsCommands.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTextCursor>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "journal/ColorNames.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/languages/LanguageDlg.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/OnDemand.h"
#include "mainapp/dialogs/ColoringDlg.h"
#include "mainapp/dialogs/FontDlg.h"
#include "mainapp/editor/DravNavMediator.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/process/Process.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/instance/ComLineParser.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/program/TestDriverLink.h"
#include "search/DravIndexMed.h"
#include "search/DravSearchMed.h"
#include "search/RebuildSearchIndex.h"

namespace mainapp {

namespace {

// The first folder of PATH that holds Program as an executable file; empty when none does.
std::string FindOnPath(const std::string& program) {
    // Gives the full name of the program, folder included. An unset PATH finds nothing.
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    // Takes one folder per round. "/usr/bin::/bin" gives "/usr/bin", then an empty entry that is
    // skipped, then "/bin", where no colon is left and the search ends.
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty()) {
            const std::string candidate = platform::IncludeTrailingPathDelimiter(folder) + program;
            if (platform::FileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<std::string> RegionalSettingsCommand(const std::string& configFile) {
    std::vector<std::string> argv;
    platform::TIniFile config(configFile);
    // A missing key reads as an empty line, so the loop is passed over and the known programs get
    // their turn.
    const std::string line = config.ReadString("Programs", "RegionalSettings", "");
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::string param;
        pos = platform::instance::TComLineParser::NextParam(line, pos, param);
        // An empty parameter ends the split, so argv never holds an empty string.
        if (param.empty()) break;
        argv.push_back(param);
    }
    // A configured program wins without a look at PATH; whether it starts shows in
    // International1Click.
    if (!argv.empty()) return argv;
    const std::vector<std::string> known[] = {{"gnome-control-center", "region"}, {"systemsettings", "kcm_regionandlang"}};
    // The vector goes back with the bare program name, not with the path that was found.
    for (const std::vector<std::string>& candidate : known)
        if (!FindOnPath(candidate[0]).empty()) return candidate;
    return {};
}

void TSettingsCommands::AddTo(TCommandTable& table) {
    table.Add("Fonts1", [this] { Fonts1Click(); });
    table.Add("Language1", [this] { Language1Click(); });
    table.Add("Coloring1", [this] { Coloring1Click(); });
    table.Add("International1", [this] { International1Click(); });
    table.Add("RebuildSearchIndex1", [this] { RebuildSearchIndex1Click(); });
    table.Add("AdvancedMode1", [this] { AdvancedMode1Click(); });
    // The check mark is the setting; Qt has already toggled it.
    table.Add("ConfirmSymbolDropping1", [] {});
}

void TSettingsCommands::Fonts1Click() {
    for (TEditorKind kind : {TEditorKind::Description, TEditorKind::Analysis}) {
        editor::TDravRichText& editor = window_.Editor(kind);
        QTextCursor cursor = editor.textCursor();
        // textCursor returns a copy, so the editor keeps its selection until the cursor is set
        // back. The caret stays where it was.
        cursor.clearSelection();
        editor.setTextCursor(cursor);
    }
    TOnDemand<TFontDlg> dialogWindow(windows_.FontDlg, window_.DialogParent());
    TFontDlg& dialog = *dialogWindow;
    dialog.SetIniFile(window_.LocalFolder().MainIniFile());
    if (windows_.Show(dialog) != QDialog::Accepted) return;
    // RestoreFonts reads what WriteFonts has put in the file, so the two cannot change places.
    dialog.WriteFonts();
    window_.RestoreFonts();
}

// The guard stands ahead of the dialog holder and is therefore destroyed after it, also on the
// early return.
void TSettingsCommands::Language1Click() {
    // Whatever the dialog did, the spell-check item follows the installed languages.
    platform::TScopeExit after{[this] { window_.UpdateSpellCheckItem(); }};
    const std::string iniFile = window_.LocalFolder().MainIniFile();
    TOnDemand<journal::languages::TLanguageDlg> dialogWindow(windows_.LanguageDlg, window_.DialogParent());
    journal::languages::TLanguageDlg& dialog = *dialogWindow;
    dialog.LoadShortlist(window_.GlobalFolder().Codes(), iniFile);
    if (windows_.Show(dialog) != QDialog::Accepted) return;
    // ReadJournalLanguage reads this same file further down and needs the new shortlist in it.
    // Without a title module the word lists are left out and the rest still runs.
    dialog.SaveShortlist(iniFile);
    if (journal::TTitleModule* titles = window_.TitleModule()) titles->InstallWordLists();
    window_.ReadJournalLanguage(iniFile);
}

void TSettingsCommands::Coloring1Click() {
    const std::string iniFile = window_.LocalFolder().MainIniFile();
    TOnDemand<TColoringDlg> dialogWindow(windows_.ColoringDlg, window_.DialogParent());
    TColoringDlg& dialog = *dialogWindow;
    dialog.LoadColors(iniFile);
    if (windows_.Show(dialog) != QDialog::Accepted) return;
    dialog.SaveColors(iniFile);
    const auto color = [](const QLineEdit* field) {
        return static_cast<platform::TColor>(journal::ColorNameToColor(field->text().toStdString()));
    };
    // The colours come straight from the dialog's fields, not back from the file; the panel colour
    // goes first.
    window_.SetColors(color(dialog.PanelEdit()), color(dialog.EditorEdit()));
}

void TSettingsCommands::International1Click() {
    // The name is appended as it stands, so the folder has to end in a path delimiter.
    const std::string configFile = window_.GlobalFolder().ProgramFolder() + "Dravona.cfg";
    const std::vector<std::string> argv = RegionalSettingsCommand(configFile);
    // The test for an empty vector guards argv[0]. {"gnome-control-center", "region"} becomes that
    // program with the one argument "region". A configured program that fails to start leads to
    // the message, not to the known programs.
    if (!argv.empty() && platform::Spawn(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end())).Started) return;
    // Silence would leave the user waiting for a window that never comes.
    platform::ui::MessageDlg(platform::Format(SNoRegionalSettings, {configFile}), platform::ui::TMsgDlgType::mtInformation,
                             platform::ui::mbOK, window_.DialogParent());
}

void TSettingsCommands::RebuildSearchIndex1Click() {
    search::TDravIndexMed* index = window_.IndexMediator();
    search::TDravSearchMed* search = window_.SearchMediator();
    // The rebuild works on both mediators, so one of them alone is not enough.
    if (index == nullptr || search == nullptr) return;
    // The search side opens again also after a failed rebuild; the error shows after that.
    journal::TLocalFolder& local = window_.LocalFolder();
    search::RebuildSearchIndex(*index, *search, local.Journal(), local.Labels(), local.TextIndex(),
                               window_.Editor(TEditorKind::Description).NavMediator().DetailID());
    // An exception from the rebuild passes this line by, so the mark stands for a rebuild that
    // returned normally.
    platform::ui::TTestDriverLink::Mark("rebuilt");
}

void TSettingsCommands::AdvancedMode1Click() {
    // Called from the menu, Qt toggled the check already; from the restore it has not.
    const bool advanced = window_.Action("AdvancedMode1")->isChecked();
    // The check mark is read and not flipped, so a second call changes nothing more. The actions
    // are used without a null test: these names have to exist in the menu.
    for (const char* name : {"Label1", "LabelCategories1", "LabelValues1"}) window_.Action(name)->setVisible(advanced);
    window_.SetDreamListPopup(advanced);
    // Comes last, so that the Context menu follows the items' new visibility.
    window_.ContextUpdate();
}

}  // namespace mainapp
