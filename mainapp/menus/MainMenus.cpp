/*
 * Builds the bar and the popups in one walk through MenuTable, filling two maps by name: menus_
 * for what can hold items, actions_ for the named items. Clicks on table items go to onCommand,
 * while items inserted later through tree_ report to onJournalItem. Publish hands wrappers from
 * that same tree to the journal.
 */
#include "mainapp/menus/MainMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "mainapp/menus/MenuItemTree.h"
#include "mainapp/menus/MenuTable.h"
#include "platform/ui/program/Application.h"

namespace mainapp {

TMainMenus::TMainMenus(QMainWindow& window, TCommandHandler onCommand, TJournalItemHandler onJournalItem)
    : tree_(std::make_unique<TMenuItemTree>(std::move(onJournalItem))) {
    // The null stands for the menu bar, which is no QMenu: rows with this parent go through
    // menuBar() instead, and Menu("MainMenu1") returns nullptr although the key exists.
    menus_["MainMenu1"] = nullptr;
    // Popups have no table row of their own, so they must be in menus_ before the loop looks up
    // parents; at() throws for an unknown one.
    for (const char* popup : {"MetaDreamMenu", "MetaJournalMenu", "AdvancedDreamListPopup", "SimpleDreamListPopup",
                              "DreamTocPopup", "DiaryTocPopUp"}) {
        auto* menu = new QMenu(&window);
        menu->setObjectName(popup);
        menus_[popup] = menu;
    }
    for (const TMenuEntry& e : MenuTable()) {
        const std::string parentName = e.Parent;
        QMenu* parent = menus_.at(parentName);
        const std::string name = e.Name;
        QAction* action = nullptr;
        if (e.Submenu) {
            QMenu* menu = parent == nullptr ? window.menuBar()->addMenu(e.Caption) : parent->addMenu(e.Caption);
            menu->setObjectName(e.Name);
            menus_[name] = menu;
            action = menu->menuAction();
        } else if (std::string(e.Caption) == "-") {
            action = parent->addSeparator();
        } else {
            action = parent->addAction(e.Caption);
            if (*e.Shortcut != '\0') action->setShortcut(QKeySequence(e.Shortcut));
            action->setCheckable(e.Checkable);
            action->setChecked(e.Checked);
            // Qt emits triggered when an item is activated, not on setChecked, so ticking an item
            // from code runs no command.
            QObject::connect(action, &QAction::triggered, &window,
                             platform::ui::Guarded([onCommand, name] { onCommand(name); }));
        }
        action->setData(e.Tag);
        if (!name.empty()) {
            action->setObjectName(e.Name);
            actions_[name] = action;
        }
        if (e.Hidden) action->setVisible(false);
        if (e.Disabled) action->setEnabled(false);
    }
    // A hidden menu's own items would lose their shortcuts: the window carries them.
    for (const char* name : {"Normal1", "Bold1", "Italic1", "Underline1"}) window.addAction(Action(name));
}

// Defined here because deleting tree_ needs the complete TMenuItemTree.
TMainMenus::~TMainMenus() = default;

QAction* TMainMenus::Action(const std::string& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* TMainMenus::Menu(const std::string& name) const {
    const auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

// The wrappers stay owned by tree_: the shared map gets plain pointers, usable only while tree_
// and the action live.
void TMainMenus::Publish() {
    std::map<std::string, journal::IMenuItem*>& published = journal::Services().Menus;
    for (const auto& [name, action] : actions_) published[name] = tree_->Wrap(action);
    // The popups have no item of their own: they are published as their menus.
    for (const auto& [name, menu] : menus_)
        if (menu != nullptr && actions_.find(name) == actions_.end()) published[name] = tree_->Wrap(menu);
}

}  // namespace mainapp
