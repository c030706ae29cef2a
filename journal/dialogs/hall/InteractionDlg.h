#pragma once
// TInteractionDlg: the overview of the social interactions as a form, created, opened on the
// user's Hall folder, shown modally and freed. New runs the social wizard; the list is a
// read-only view grid whose Coding column the form draws from the register's coding rows
// (OverviewParts.h).

#include <QDialog>

#include <memory>
#include <set>
#include <string>

#include "journal/analysis/HallOverview.h"

class QPushButton;

namespace controls {
class TViewGridPanel;
}
namespace platform {
class TDataSource;
}  // namespace platform

namespace journal {

class TSocialWizard;

class TInteractionDlg : public QDialog {
public:
    explicit TInteractionDlg(QWidget* parent = nullptr);
    ~TInteractionDlg() override;

    // New runs this wizard for a new interaction (null: nothing); Edit stays disabled.
    void SetWizard(TSocialWizard* wizard) noexcept { socialWizard_ = wizard; }
    // A guest's overview: only the names given, and New disabled. REQUIRES: before OpenTables.
    void ShowGuestView(std::set<std::int32_t> names);
    void OpenTables(const std::string& hallFolder);
    void NewClick();

    TInteractionOverview& Overview() noexcept { return overview_; }
    controls::TViewGridPanel* Grid() const noexcept { return grid_; }

private:
    TInteractionOverview overview_;
    std::unique_ptr<platform::TDataSource> listSource_;
    controls::TViewGridPanel* grid_;
    QPushButton* newBtn_;
    QPushButton* editBtn_;
    QPushButton* okBtn_;
    TSocialWizard* socialWizard_ = nullptr;
};

}  // namespace journal
