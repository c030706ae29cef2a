#pragma once
// TMainMenus: the main window's menu bar and popup menus, built from the menu table
// (MenuTable.h): every item under its component name, with its caption, shortcut, check mark,
// Tag and state at creation. A command item's trigger hands its name to the command handler (an
// error it raises shows in the standard message dialog); a click on an item the journal inserted
// (a chapter or label category) goes to the journal-item handler with its kind, Tag and caption.
//
// The menus and their actions are the window's (Qt children); the four format items are carried
// by the window as well, so that their shortcuts work while the Format menu is hidden.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "journal/JournalServices.h"

class QAction;
class QMainWindow;
class QMenu;

namespace mainapp {

class TMenuItemTree;

class TMainMenus {
public:
    using TCommandHandler = std::function<void(const std::string& name)>;
    using TJournalItemHandler = std::function<void(journal::TMenuClick click, std::int32_t tag, const std::string& caption)>;

    TMainMenus(QMainWindow& window, TCommandHandler onCommand, TJournalItemHandler onJournalItem);
    ~TMainMenus();
    TMainMenus(const TMainMenus&) = delete;
    TMainMenus& operator=(const TMainMenus&) = delete;

    // The item of that name (a submenu's item too); nullptr when there is none.
    QAction* Action(const std::string& name) const;
    // The submenu or popup menu of that name; nullptr when there is none.
    QMenu* Menu(const std::string& name) const;
    // The journal's view of the menus: every named item, and each popup as its menu, into
    // journal::Services().Menus.
    void Publish();

private:
    std::map<std::string, QAction*> actions_;
    std::map<std::string, QMenu*> menus_;  // "MainMenu1" names the menu bar (nullptr)
    std::unique_ptr<TMenuItemTree> tree_;
};

}  // namespace mainapp
