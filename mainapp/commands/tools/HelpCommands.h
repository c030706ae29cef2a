#pragma once
// THelpCommands: the main window's help (the Help menu): the manuals in Leafshow, the demo tour,
// What Is New, the release notes and the about box. Pages come from the Help folder of the
// manuals; a missing page is named in a message and no window opens. The window comes through
// IHelpWindow.

#include <string>

#include "mainapp/commands/ToolWindows.h"

class QWidget;

namespace journal {
class TGlobalFolder;
class TLocalFolder;
}  // namespace journal

namespace mainapp {

class TCommandTable;

// What the help needs of the main window.
class IHelpWindow {
public:
    virtual ~IHelpWindow() = default;
    virtual journal::TGlobalFolder& GlobalFolder() = 0;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    // Whether the tour shows at start-up, as this run started with it.
    virtual bool ShowTourAtStartup() = 0;
    virtual QWidget* DialogParent() = 0;
};

// The manual viewer in ProgramFolder: "Leafshow", found regardless of letter case.
std::string LeafshowFile(const std::string& programFolder);

// The messages of the help commands, with the file name in %s where there is one.
extern const char* const SLeafshowNotStarted;   // "Could not start the Leafshow program."
extern const char* const STextPageMissing;      // "The textfile %s for the Release Notes is missing."
extern const char* const SAboutPageMissing;     // "The textfile %s for the aboutbox is missing."

class THelpCommands {
public:
    // windows shows the commands' windows and names them (it lives as long as the commands).
    THelpCommands(IHelpWindow& window, TToolWindows& windows) : window_(window), windows_(windows) {}

    // Adds the commands of the Help menu.
    void AddTo(TCommandTable& table);

    // Starts Leafshow without arguments and does not wait for it.
    void HelpIndex1Click();
    // The tour, its box showing the start-up setting this run started with; a changed box is
    // written to the user's Dravona.ini ([Startup] Demo) and counts from the next run.
    void Demos1Click();
    // Shows fileName in the "Release Notes" window, or says that it is missing.
    void ShowTextPage(const std::string& fileName);
    void About1Click();

private:
    // A page of the manuals' Help folder.
    std::string HelpPage(const char* name);

    IHelpWindow& window_;
    TToolWindows& windows_;
};

}  // namespace mainapp
