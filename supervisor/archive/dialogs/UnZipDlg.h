#pragma once
// "Unzip Progress": restores a user's folder from an archive the user picks in an open dialog,
// and unpacks the new user's template (RestoreUserArchive and InstallTemplate decide; this
// window shows the work).

#include <string>

#include "supervisor/archive/dialogs/ArchiveProgressDlg.h"

class QFileDialog;

namespace supervisor {

class TUnZipDlg : public TArchiveProgressDlg {
public:
    explicit TUnZipDlg(QWidget* parent = nullptr);

    // userName and iniFile are "" when no user is selected. True when restored.
    bool Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile);
    // Unpacks templateFolder's "Template.zip" into userFolder; false after the message.
    bool InstallTemplate(const std::string& templateFolder, const std::string& userFolder);

    QFileDialog* OpenDialog1;
};

}  // namespace supervisor
