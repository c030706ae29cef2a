/*
 * Runs a user's backup behind a progress window: the constructor makes the save dialog once, and
 * Backup hands it to BackupUser as the chooser of the archive.
 */
#include "supervisor/ZipDlg.h"

#include <QFileDialog>

#include "platform/ui/QtText.h"
#include "supervisor/FileDialogs.h"
#include "supervisor/ZipTasks.h"

namespace supervisor {

TZipDlg::TZipDlg(QWidget* parent) : TArchiveProgressDlg("Zip Progress", kBackupWorkText, parent) {
    setObjectName("ZipDlg");
    SaveDialog1 = MakeArchiveDialog(this, QFileDialog::AcceptSave);
}

bool TZipDlg::Backup(const std::string& userFolder, const std::string& iniFile) {
    return BackupUser(userFolder, iniFile, ChooserOf(SaveDialog1), this);
}

}  // namespace supervisor
