#pragma once
// The "&Context" menu's switcher: per tab page, pairs of a side panel and the menu item that adds
// something to it. A pair's item is enabled only while its page is the current one and its panel
// is visible; the Context menu itself (Context1) is enabled only while the current page offers
// its commands, i.e. every pair's item is visible and enabled.
//
// Plain classes over two small interfaces, so the rules are tested without widgets: a panel is
// anything with its own visible flag (IContextControl), a menu item is the journal's IMenuItem.
// Neither is owned.
//
// The main window owns its switcher and hands it to those who switch pages or panels.
// ContextSwitchPage, ContextControlChanged and ContextUpdate act on the switcher they are given,
// and only while it is active: before SetUpMenuContexts and after a start-up that stopped early
// they do nothing.

#include <memory>
#include <string>
#include <vector>

#include "journal/JournalServices.h"

namespace mainapp {

using journal::IMenuItem;

// A side panel as the switcher sees it: its own visible flag (hidden or not), which is not the
// same as being on the screen: a panel on a notebook page that is not shown still counts.
class IContextControl {
public:
    virtual ~IContextControl() = default;
    virtual bool Visible() const = 0;
};

struct TContextPair {
    IContextControl* Control = nullptr;  // not owned
    IMenuItem* MenuItem = nullptr;       // not owned
};

// One tab page: its pairs in the order added.
class TPage {
public:
    TPage(int index, std::string name, bool active);

    void AddPair(IContextControl* control, IMenuItem* menuItem);
    // The last-added pair of that control gets Enabled := Active and the control visible; true
    // when the page holds the control.
    bool UpdatePair(const IContextControl* control);
    // Active := value; every pair's item (last to first) gets Enabled := value and its control
    // visible.
    void SetActive(bool value);
    // Active, at least one pair, and every pair's item visible and enabled.
    bool IsAvailable() const;

    int Index() const noexcept { return index_; }
    const std::string& Name() const noexcept { return name_; }
    bool Active() const noexcept { return active_; }
    const std::vector<TContextPair>& Pairs() const noexcept { return pairs_; }

private:
    std::vector<TContextPair> pairs_;
    int index_;
    std::string name_;  // kept, not shown
    bool active_;
};

class TContextCenter {
public:
    TContextCenter() = default;
    TContextCenter(const TContextCenter&) = delete;
    TContextCenter& operator=(const TContextCenter&) = delete;

    void SetMainMenuItem(IMenuItem* item) noexcept { mainMenuItem_ = item; }
    IMenuItem* MainMenuItem() const noexcept { return mainMenuItem_; }
    // A new page appended; the switcher owns it.
    TPage& AddPage(int index, const std::string& name, bool active);
    // REQUIRES (value true): a main menu item was set, else EDravonaError "MainMenuItem not set in
    // TContextCenter.SetActive". Switching on updates the main menu item; switching off changes
    // no item.
    void SetActive(bool value);
    bool Active() const noexcept { return active_; }
    // The main menu item is enabled exactly when some page is available.
    void UpdateMainMenuItem();
    // Walks the pages last to first: the page of fromIndex is deactivated, else the page of
    // toIndex activated (equal indexes therefore deactivate that page); then the main item.
    void SwitchPage(int fromIndex, int toIndex);
    // The first page (last to first) holding the control updates its pair; then the main item.
    void ControlChanged(const IContextControl* control);

    int PageCount() const noexcept { return static_cast<int>(pages_.size()); }
    TPage& Pages(int i) { return *pages_.at(static_cast<std::size_t>(i)); }

private:
    bool active_ = false;
    std::vector<std::unique_ptr<TPage>> pages_;
    IMenuItem* mainMenuItem_ = nullptr;  // not owned: the main window's Context1
};

// Each does nothing unless the switcher is active.
void ContextSwitchPage(TContextCenter& center, int fromIndex, int toIndex);
void ContextControlChanged(TContextCenter& center, const IContextControl* control);
void ContextUpdate(TContextCenter& center);

// The main window's parts the pages are built from.
struct TMenuContextParts {
    IMenuItem* Context1 = nullptr;
    IMenuItem* Label1 = nullptr;
    IMenuItem* AnalysisField1 = nullptr;
    IMenuItem* DiaryField1 = nullptr;
    IContextControl* DescriptionListsPanel = nullptr;
    IContextControl* NotesListPanel = nullptr;
    IContextControl* DiaryPanel = nullptr;
};

// Builds the four pages (Dream active; Analysis, Symbol without a pair, Journal), disables the
// three items, activates the switcher and switches to the Dream page.
void SetUpMenuContexts(TContextCenter& center, const TMenuContextParts& parts);

}  // namespace mainapp
