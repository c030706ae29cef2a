#pragma once
// TRebuildHallDlg: the rebuild of the register's kind flags as a form, created, opened on the
// user's Hall folder, shown modally and freed. Go runs the rebuild with its progress shown; the
// window cannot be closed while it runs.

#include <QDialog>

#include <string>

#include "journal/analysis/HallRebuild.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace journal {

class TRebuildHallDlg : public QDialog {
public:
    explicit TRebuildHallDlg(QWidget* parent = nullptr);

    void OpenTables(const std::string& hallFolder) { rebuild_.OpenTables(hallFolder); }
    // Runs the rebuild; Close and the close box do nothing meanwhile. A failure shows the error.
    void GoClick();

    QPushButton* GoBtn() const noexcept { return goBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }
    QProgressBar* ProgressBar1() const noexcept { return progressBar_; }
    bool Running() const noexcept { return running_; }

    void reject() override;
    void done(int result) override;

private:
    THallRebuild rebuild_;
    QLabel* label_;
    QPushButton* goBtn_;
    QPushButton* closeBtn_;
    QProgressBar* progressBar_;
    bool running_ = false;
};

}  // namespace journal
