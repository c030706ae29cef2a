#pragma once
// The main window's dictionary, analysis, settings and help commands (the Symbol, Scale, Options
// and Help menus). Each command creates the window or module it needs, prepares it, shows it
// modally and frees it; while it lives, its global reference (ToolWindows) names it, and the
// reference is cleared and the window freed also when its preparation fails (TOnDemand). The
// handlers are TDravonaApp's; this header holds the parts of them that decide without a window.

#include <string>
#include <vector>

class QDialog;

namespace journal {
class TAuthorDlg;
class TChartForm;
class TDictBrowseDlg;
class TInteractionDlg;
class TRebuildHallDlg;
class TScalesDlg;
}  // namespace journal
namespace languages {
class TLanguageDlg;
}

namespace mainapp {

class TAboutBox;
class TColoringDlg;
class TFontDlg;
class TTourDlg;
class TVersionDlg;

// The global references of the commands' windows: each names its window while a command has
// it, and is null otherwise.
struct TToolWindows {
    journal::TDictBrowseDlg* DictBrowseDlg = nullptr;
    journal::TAuthorDlg* AuthorDlg = nullptr;
    journal::TScalesDlg* ScalesDlg = nullptr;
    journal::TInteractionDlg* InteractionDlg = nullptr;
    journal::TChartForm* ChartForm = nullptr;
    journal::TRebuildHallDlg* RebuildHallDlg = nullptr;
    TFontDlg* FontDlg = nullptr;
    languages::TLanguageDlg* LanguageDlg = nullptr;
    TColoringDlg* ColoringDlg = nullptr;
    TTourDlg* TourDlg = nullptr;
    TVersionDlg* VersionDlg = nullptr;
    TAboutBox* AboutBox = nullptr;
};
TToolWindows& ToolWindows();

// The window a command shows modally now; nullptr while none shows.
QDialog* ToolDialog();

// The program that shows the desktop's regional settings, as an argument vector (program
// first): ConfigFile's [Programs] "RegionalSettings" split into arguments as a command line is
// (blanks, double quotes), else the first of "gnome-control-center region" and
// "systemsettings kcm_regionandlang" whose program is on PATH; empty when there is none.
std::vector<std::string> RegionalSettingsCommand(const std::string& configFile);

// The manual viewer in ProgramFolder: "Leafshow", found regardless of letter case.
std::string LeafshowFile(const std::string& programFolder);

// The messages of the help commands, with the file name in %s where there is one.
extern const char* const SNoSymbolShowing;
extern const char* const SLeafshowNotStarted;   // "Could not start the Leafshow program."
extern const char* const STextPageMissing;      // "The textfile %s for the Release Notes is missing."
extern const char* const SAboutPageMissing;     // "The textfile %s for the aboutbox is missing."

}  // namespace mainapp
