#pragma once
// TPageCommands: the main window's pages and focus. The tab strip's switch between the Dream,
// Analysis, Symbol and Journal tabs (the notebooks, the menu contexts, the dream page's
// description and the status texts); the rule of the File and Edit menus as they open (Insert
// Picture and Insert Sound only where the description can take them, Edit Dream only on the
// dream browser page), which a shortcut meets too, so the key does what the menu shows; the editing commands as the focus moves between editors,
// viewers, the search box and the lists; and the year filter of the dream list.
//
// The window comes through IPageWindow, and so does its set of editing commands
// (mainapp/menus/EditCommands.h). Without the journal data module the tab switch, the focus and
// the year filter change nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mainapp/commands/WindowParts.h"

class QAction;
class QWidget;

namespace mainapp {

class IEditCommands;
class TCommandTable;

// Where the focus went, as the editing commands see it.
enum class TFocusArea {
    Other,      // none of those below: the commands keep their states
    Editor,     // one of the three journal editors
    Viewer,     // the dream page or the dictionary viewer
    SearchBox,  // the tool bar's search box
    List,       // a grid, a list, a table of contents, the years box or the tab strip
};

// What the pages and focus need of the main window.
class IPageWindow {
public:
    virtual ~IPageWindow() = default;
    // True while the journal data module is open. Each journal operation below REQUIRES it.
    virtual bool JournalOpen() = 0;
    // Whether the dream page (the Symbol tab) shows, so the journal shows each dream there.
    virtual void SetDescriptionPageActive(bool active) = 0;
    // The description editor's chapter stores its pending text.
    virtual void SaveDescriptionChapter() = 0;
    // The dream page shows the current dream again.
    virtual void ShowDreamDescription() = 0;
    // The status panels show the dreams' texts (dreams) or the diary's.
    virtual void ShowStatusTexts(bool dreams) = 0;
    // The dream list shows the dreams of year only; 0 shows every year.
    virtual void SetYearFilter(std::int32_t year) = 0;
    // The tool-bar buttons and menu items of the clipboard and format commands.
    virtual IEditCommands& EditCommands() = 0;
    virtual TNotebookPage NotebookPage() = 0;
    // The notebook pages of tab (0 Dream, 1 Analysis, 2 Symbol, 3 Journal) shown.
    virtual void ShowTabPage(int tab) = 0;
    // The menu item of that name; nullptr when there is none.
    virtual QAction* Action(const std::string& name) const = 0;
    // The area of the window that holds widget (or its nearest parent that is one).
    virtual TFocusArea FocusArea(QWidget* widget) = 0;
    // True when the search box holds selected text.
    virtual bool SearchBoxHasSelection() = 0;
    // The line chosen in the years box ("2024", "All"); nothing when none is.
    virtual std::optional<std::string> SelectedYear() = 0;
};

class TPageCommands {
public:
    explicit TPageCommands(IPageWindow& window);

    // The menu-context switch of a page change: the window's switcher (ContextSwitchPage of
    // mainapp/menus/ContextCenter.h) while the window's contexts live; unset, nothing switches.
    std::function<void(int oldTab, int newTab)> ContextSwitchPage;
    // Whether the description can take a picture or a sound now (the media commands' rule); unset,
    // Insert Picture and Insert Sound follow the page alone.
    std::function<bool()> DescriptionTakesMedia;

    // Makes CommandAllowed the command table's rule.
    void AddTo(TCommandTable& table);

    // The tab strip switched from oldTab to newTab (0 Dream, 1 Analysis, 2 Symbol, 3 Journal).
    void MainTabSetTabSwitch(int oldTab, int newTab);
    // The File and Edit menus' rule as they open: Insert Picture and Insert Sound are enabled on
    // the dream browser page only, and there only where they can act (DescriptionTakesMedia);
    // Edit Dream on the dream browser page only.
    void File1Click();
    void Edit1Click();
    // Insert Picture, Insert Sound and Edit Dream run their menu's rule first and run only when it
    // left them enabled; every other command may run.
    bool CommandAllowed(const std::string& name);
    // The focus went to widget: an editor turns the clipboard and style commands on while there
    // are dreams, a viewer leaves copy on, the search box follows its selection and the
    // clipboard, a list switches them off.
    void FocusChanged(QWidget* widget);
    // The search box's text or selection changed while it has the focus.
    void SearchEditChange();
    // The years box: a year chosen filters the dream list to it, "All" takes the filter away.
    void YearsBoxClick();

private:
    IPageWindow& window_;
};

}  // namespace mainapp
