#pragma once
// The main window's dictionary, analysis, settings and help commands (the Symbol, Scale, Options
// and Help menus). Each command creates the window or module it needs, prepares it, shows it
// modally and frees it; while it lives, it is the program's tool window (ToolDialog), and it is
// freed and forgotten also when its preparation fails. The handlers are TDravonaApp's; this
// header holds the parts of them that decide without a window.

#include <string>
#include <vector>

class QDialog;

namespace mainapp {

// The tool window a command shows now; nullptr between commands.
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
