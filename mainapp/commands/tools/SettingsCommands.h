#pragma once
// TSettingsCommands: the main window's settings (the Options menu): the fonts, the languages,
// the colours, the desktop's regional settings, the rebuild of the word index, advanced mode and
// the confirmation of a symbol drop. The fonts, languages and colours dialogs write the user's
// Dravona.ini only after OK, and the window takes what they wrote. The window comes through
// ISettingsWindow.

#include <string>
#include <vector>

#include "mainapp/commands/ToolWindows.h"
#include "mainapp/commands/WindowParts.h"
#include "platform/core/Color.h"

class QAction;
class QWidget;

namespace journal {
class TGlobalFolder;
class TLocalFolder;
class TTitleModule;
}  // namespace journal
namespace search {
class TDravIndexMed;
class TDravSearchMed;
}  // namespace search

namespace mainapp {

namespace editor {
class TDravRichText;
}
class TCommandTable;

// What the settings need of the main window.
class ISettingsWindow {
public:
    virtual ~ISettingsWindow() = default;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    virtual journal::TGlobalFolder& GlobalFolder() = 0;
    // The modules and mediators of the state restore; each nullptr before it.
    virtual journal::TTitleModule* TitleModule() = 0;
    virtual search::TDravIndexMed* IndexMediator() = 0;
    virtual search::TDravSearchMed* SearchMediator() = 0;
    // The journal reads the entries' language from the user's iniFile again; nothing while the
    // journal is not open.
    virtual void ReadJournalLanguage(const std::string& iniFile) = 0;
    virtual editor::TDravRichText& Editor(TEditorKind kind) = 0;
    // The menu item of that name; nullptr when there is none.
    virtual QAction* Action(const std::string& name) const = 0;
    // The analysis list's popup: the advanced one (labels, anchors, categories) or the simple one.
    virtual void SetDreamListPopup(bool advanced) = 0;
    // The Context menu follows its items again (the window's switcher's ContextUpdate).
    virtual void ContextUpdate() = 0;
    // Applies the four font pairs of the user's [Fonts] to the window.
    virtual void RestoreFonts() = 0;
    // The panel colour and the editor colour to the window's panels and description.
    virtual void SetColors(platform::TColor panelColor, platform::TColor editorColor) = 0;
    // The spell-check item shows exactly while English is an installed language.
    virtual void UpdateSpellCheckItem() = 0;
    virtual QWidget* DialogParent() = 0;
};

// The program that shows the desktop's regional settings, as an argument vector (program
// first): ConfigFile's [Programs] "RegionalSettings" split into arguments as a command line is
// (blanks, double quotes), else the first of "gnome-control-center region" and
// "systemsettings kcm_regionandlang" whose program is on PATH; empty when there is none.
std::vector<std::string> RegionalSettingsCommand(const std::string& configFile);

// The message when no program could be opened for the regional settings: the full name of
// "Dravona.cfg", whose setting names one, in %s.
inline constexpr const char* SNoRegionalSettings =
    "Could not open the regional settings: no program could be opened for them.\r\n"
    "The program is named in %s, section [Programs], key \"RegionalSettings\".";

class TSettingsCommands {
public:
    // windows shows the commands' windows and names them (it lives as long as the commands).
    TSettingsCommands(ISettingsWindow& window, TToolWindows& windows) : window_(window), windows_(windows) {}

    // Adds the commands of the Options menu (its chapter and label items are the label commands').
    void AddTo(TCommandTable& table);

    // The fonts dialog, the editors' selections cleared first; after OK written and applied.
    void Fonts1Click();
    // The languages dialog; after OK the shortlist written and the word lists and the entries'
    // language read again. Whatever the dialog did, the spell-check item follows.
    void Language1Click();
    // The colours dialog; after OK written, and the panel and editor colours applied.
    void Coloring1Click();
    // The desktop's regional settings; nothing to run, or a program that does not start, shows
    // SNoRegionalSettings.
    void International1Click();
    // The word index built again; the search side opens again also after a failed rebuild, and
    // the error shows after that.
    void RebuildSearchIndex1Click();
    // The label items and the analysis list's popup follow the item's check mark.
    void AdvancedMode1Click();

private:
    ISettingsWindow& window_;
    TToolWindows& windows_;
};

}  // namespace mainapp
