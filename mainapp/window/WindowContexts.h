#pragma once
// TWindowContexts: the main window's menu contexts. It holds the Qt adapters the switcher of
// mainapp/menus/ContextCenter.h works on (the Context menu's items Context1, Label1,
// AnalysisField1 and DiaryField1 as menu items, the panels DescriptionListsPanel, NotesListPanel
// and DiaryPanel as context controls) and the switcher itself.
//
// A panel is visible while it is not hidden, whether or not its notebook page shows. The window
// tells the contexts when a page or panel changed; they ask nothing of it.

#include <memory>
#include <vector>

#include "mainapp/menus/ContextCenter.h"

class QWidget;

namespace mainapp {

class TMainMenus;

class TWindowContexts {
public:
    // Adapts the three panels among window's widgets and the four items of menus. REQUIRES: both
    // exist and outlive this object.
    TWindowContexts(const QWidget& window, const TMainMenus& menus);
    ~TWindowContexts();
    TWindowContexts(const TWindowContexts&) = delete;
    TWindowContexts& operator=(const TWindowContexts&) = delete;

    // The start-up's menu contexts (four pages, the Dream page active).
    void SetUpMenuContexts();
    // ContextSwitchPage: the tab strip switched from fromIndex to toIndex.
    void SwitchPage(int fromIndex, int toIndex);
    // The panel adapter of a context panel (DescriptionListsPanel, NotesListPanel, DiaryPanel);
    // nullptr for any other widget.
    const IContextControl* Panel(const QWidget* widget) const;
    // ContextControlChanged for that panel.
    void PanelChanged(const QWidget* widget);
    // ContextUpdate: the Context menu follows its items again (after Advanced Mode showed or hid
    // them).
    void ContextUpdate();

private:
    class TActionItem;
    class TWidgetPanel;

    std::vector<std::unique_ptr<TWidgetPanel>> panels_;
    std::vector<std::unique_ptr<TActionItem>> items_;
    TContextCenter center_;
};

}  // namespace mainapp
