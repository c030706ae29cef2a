#pragma once
// The main window's menus as one table: every item with its parent, caption, shortcut, state at
// creation and the text its command writes to the action log. The window builds its menus from
// this table, and the tests read it, so the two can never differ.

#include <string>
#include <vector>

namespace mainapp {

struct TMenuEntry {
    const char* Parent;    // the menu it sits in: "MainMenu1", a submenu's name or a popup's name
    const char* Name;      // component name; "-" with an empty name is a separator
    const char* Caption;   // as shown, "&" before the access key
    const char* Shortcut;  // Qt's portable text ("Ctrl+N"), empty for none
    bool Submenu;          // the item opens a submenu (its entries name it as Parent)
    bool Hidden;           // hidden at creation
    bool Disabled;         // disabled at creation
    bool Checkable;
    bool Checked;
    int Tag;
    const char* Action;    // the action text; nullptr: the command writes none
    bool DoesNothing;      // a command that does nothing but log (or not even that)
};

// Every item of the main menu and of the popup menus, parents before their children.
const std::vector<TMenuEntry>& MenuTable();

// The entry of that name; nullptr when none.
const TMenuEntry* FindMenuEntry(const std::string& name);

}  // namespace mainapp
