#pragma once
// "Zip Progress": backs the selected user's folder up into a zip archive the user names in a
// save dialog (BackupUser decides; this window shows the work).

#include <string>

#include "supervisor/archive/dialogs/ArchiveProgressDlg.h"

class QFileDialog;

namespace supervisor {

class TZipDlg : public TArchiveProgressDlg {
public:
    explicit TZipDlg(QWidget* parent = nullptr);

    // userFolder without a trailing "/"; iniFile is the user's ini file. True when written.
    bool Backup(const std::string& userFolder, const std::string& iniFile);

    QFileDialog* SaveDialog1;
};

}  // namespace supervisor
