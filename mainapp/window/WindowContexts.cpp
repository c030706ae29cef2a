#include "mainapp/window/WindowContexts.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

#include "mainapp/menus/MainMenus.h"

namespace mainapp {

// A panel is visible while it is not hidden, whether or not its notebook page shows.
class TWindowContexts::TWidgetPanel : public IContextControl {
public:
    explicit TWidgetPanel(QWidget* widget) : widget_(widget) {}
    bool Visible() const override { return widget_ && !widget_->isHidden(); }
    const QWidget* Widget() const noexcept { return widget_; }

private:
    QPointer<QWidget> widget_;
};

// A menu action as the switcher sees it: its own visible and enabled state. It has no sub-items
// of its own to offer; the journal's menus are filled through the window's menu adapter.
class TWindowContexts::TActionItem : public journal::IMenuItem {
public:
    explicit TActionItem(QAction* action) : action_(action) {}
    std::string Name() const override { return action_ ? action_->objectName().toStdString() : std::string(); }
    std::string Caption() const override { return action_ ? action_->text().toStdString() : std::string(); }
    bool IsSeparator() const override { return action_ && action_->isSeparator(); }
    std::int32_t Tag() const override { return action_ ? action_->data().toInt() : 0; }
    journal::TMenuClick Click() const override { return journal::TMenuClick::None; }
    bool Visible() const override { return action_ && action_->isVisible(); }
    void SetVisible(bool visible) override {
        if (action_) action_->setVisible(visible);
    }
    bool Enabled() const override { return action_ && action_->isEnabled(); }
    void SetEnabled(bool enabled) override {
        if (action_) action_->setEnabled(enabled);
    }
    int Count() const override { return 0; }
    IMenuItem* Items(int) override { return nullptr; }
    IMenuItem* InsertItem(int, const std::string&, std::int32_t, journal::TMenuClick) override { return nullptr; }
    IMenuItem* InsertSeparator(int) override { return nullptr; }
    void FreeItem(int) override {}

private:
    QPointer<QAction> action_;
};

TWindowContexts::TWindowContexts(const QWidget& window, const TMainMenus& menus) {
    for (const char* name : {"DescriptionListsPanel", "NotesListPanel", "DiaryPanel"})
        panels_.push_back(std::make_unique<TWidgetPanel>(window.findChild<QWidget*>(name)));
    for (const char* name : {"Context1", "Label1", "AnalysisField1", "DiaryField1"})
        items_.push_back(std::make_unique<TActionItem>(menus.Action(name)));
}

TWindowContexts::~TWindowContexts() = default;

void TWindowContexts::SetUpMenuContexts() {
    TMenuContextParts parts;
    parts.Context1 = items_[0].get();
    parts.Label1 = items_[1].get();
    parts.AnalysisField1 = items_[2].get();
    parts.DiaryField1 = items_[3].get();
    parts.DescriptionListsPanel = panels_[0].get();
    parts.NotesListPanel = panels_[1].get();
    parts.DiaryPanel = panels_[2].get();
    mainapp::SetUpMenuContexts(center_, parts);
}

void TWindowContexts::SwitchPage(int fromIndex, int toIndex) { mainapp::ContextSwitchPage(center_, fromIndex, toIndex); }

const IContextControl* TWindowContexts::Panel(const QWidget* widget) const {
    for (const auto& panel : panels_)
        if (panel->Widget() == widget) return panel.get();
    return nullptr;
}

void TWindowContexts::PanelChanged(const QWidget* widget) {
    if (const IContextControl* panel = Panel(widget)) ContextControlChanged(center_, panel);
}

void TWindowContexts::ContextUpdate() { mainapp::ContextUpdate(center_); }

}  // namespace mainapp
