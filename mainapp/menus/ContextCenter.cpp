/*
 * Keeps the Context menu in step with the current page and its side panels. A page or panel change
 * first sets the enabled state of the paired items; TContextCenter then reads those states back to
 * decide on the main item. That order matters, since the main item is derived from the items and
 * not from the panels.
 */
#include "mainapp/menus/ContextCenter.h"

#include "journal/shared/DravonaError.h"

namespace mainapp {

TPage::TPage(int index, std::string name, bool active) : index_(index), name_(std::move(name)), active_(active) {}

void TPage::AddPair(IContextControl* control, IMenuItem* menuItem) { pairs_.push_back({control, menuItem}); }

// A control added twice to a page has only its later pair updated. On an inactive page the item is
// switched off, yet the control still counts as found.
bool TPage::UpdatePair(const IContextControl* control) {
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if (it->Control == control) {
            it->MenuItem->SetEnabled(active_ && it->Control->Visible());
            return true;
        }
    return false;
}

void TPage::SetActive(bool value) {
    active_ = value;
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) it->MenuItem->SetEnabled(value && it->Control->Visible());
}

bool TPage::IsAvailable() const {
    // A page without pairs is never available, so the loop below cannot pass it by default.
    if (!active_ || pairs_.empty()) return false;
    for (const TContextPair& pair : pairs_)
        if (!pair.MenuItem->Visible() || !pair.MenuItem->Enabled()) return false;
    return true;
}

TPage& TContextCenter::AddPage(int index, const std::string& name, bool active) {
    // Pages are held by pointer, so the returned reference stays valid when the vector grows.
    pages_.push_back(std::make_unique<TPage>(index, name, active));
    return *pages_.back();
}

void TContextCenter::SetActive(bool value) {
    // Thrown before anything changes, so a refused call leaves the switcher as it was.
    if (value && mainMenuItem_ == nullptr)
        throw journal::EDravonaError("MainMenuItem not set in TContextCenter.SetActive");
    if (value) UpdateMainMenuItem();
    active_ = value;
}

void TContextCenter::UpdateMainMenuItem() {
    if (mainMenuItem_ == nullptr) return;
    bool available = false;
    for (const auto& page : pages_) available = available || page->IsAvailable();
    mainMenuItem_->SetEnabled(available);
}

// Only the page named by fromIndex is switched off; a wrong index leaves the old page active
// beside the new one. From 0 to 1, page 1 is activated before page 0 is deactivated.
void TContextCenter::SwitchPage(int fromIndex, int toIndex) {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
        if ((*it)->Index() == fromIndex)
            (*it)->SetActive(false);
        else if ((*it)->Index() == toIndex)
            (*it)->SetActive(true);
    }
    UpdateMainMenuItem();
}

void TContextCenter::ControlChanged(const IContextControl* control) {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it)
        if ((*it)->UpdatePair(control)) break;
    UpdateMainMenuItem();
}

void ContextSwitchPage(TContextCenter& center, int fromIndex, int toIndex) {
    if (center.Active()) center.SwitchPage(fromIndex, toIndex);
}

void ContextControlChanged(TContextCenter& center, const IContextControl* control) {
    if (center.Active()) center.ControlChanged(control);
}

void ContextUpdate(TContextCenter& center) {
    if (center.Active()) center.UpdateMainMenuItem();
}

void SetUpMenuContexts(TContextCenter& center, const TMenuContextParts& parts) {
    center.SetMainMenuItem(parts.Context1);
    center.AddPage(0, "Dream", true).AddPair(parts.DescriptionListsPanel, parts.Label1);
    parts.Label1->SetEnabled(false);
    center.AddPage(1, "Analysis", false).AddPair(parts.NotesListPanel, parts.AnalysisField1);
    parts.AnalysisField1->SetEnabled(false);
    center.AddPage(2, "Symbol", false);
    center.AddPage(3, "Journal", false).AddPair(parts.DiaryPanel, parts.DiaryField1);
    parts.DiaryField1->SetEnabled(false);
    center.SetActive(true);
    // Page 0 was created active, but its item was just disabled. The index -1 matches no page, so
    // this only activates page 0, which sets Label1 by its panel and then the main item.
    center.SwitchPage(-1, 0);
}

}  // namespace mainapp
