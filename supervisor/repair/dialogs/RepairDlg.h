#pragma once
// TRepairDlg "Repair Database": the repair of every table of one user. The main window hands it
// the user's folder and shows it modally; Repair runs repair::TUserRepair, showing the table in
// work and its progress. The form only shows and collects: the run, its order, its log and its
// failure handling are TUserRepair's.
//
// While a run is going on both buttons are disabled and the close box is refused. A run that
// repairs every table ends with the progress bar full and the closing message. A table that
// fails ends the run: the bar empties, its error is shown through the application's exception
// handler, the buttons come back and the closing message is not shown.

#include <QDialog>

#include <string>

#include "supervisor/repair/UserRepair.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace supervisor {

class TRepairDlg : public QDialog {
public:
    explicit TRepairDlg(QWidget* parent = nullptr);

    // Folder ends with "/" (see TUserRepair::SetUserFolder).
    void SetUserFolder(const std::string& folder) { repair_.SetUserFolder(folder); }
    void RepairBtnClick();
    // Escape and the close box: refused while the tables are being repaired.
    void reject() override;

    repair::TUserRepair& Repair() noexcept { return repair_; }
    // Test hook: true while a repair runs.
    bool Running() const noexcept { return running_; }
    QPushButton* RepairBtn() const noexcept { return repairBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }
    QLabel* StatusPanel() const noexcept { return statusPanel_; }
    QProgressBar* ProgressBar1() const noexcept { return progressBar1_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    repair::TUserRepair repair_;
    bool running_ = false;
    QPushButton* repairBtn_;
    QPushButton* closeBtn_;
    QLabel* statusPanel_;
    QProgressBar* progressBar1_;
};

}  // namespace supervisor
