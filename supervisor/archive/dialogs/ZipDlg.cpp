/*
 * Connects the zip window to the backup task, with its save dialog as the chooser and itself as
 * the display.
 */
#include "supervisor/archive/dialogs/ZipDlg.h"

#include <QFileDialog>

#include "platform/ui/QtText.h"
#include "supervisor/archive/dialogs/FileDialogs.h"
#include "supervisor/archive/dialogs/ZipTasks.h"

namespace supervisor {

TZipDlg::TZipDlg(QWidget* parent) : TArchiveProgressDlg("Zip Progress", kBackupWorkText, parent) {
    setObjectName("ZipDlg");
    // The dialog is a child of this window, which deletes it.
    SaveDialog1 = MakeArchiveDialog(this, QFileDialog::AcceptSave);
}

bool TZipDlg::Backup(const std::string& userFolder, const std::string& iniFile) {
    return BackupUser(userFolder, iniFile, ChooserOf(SaveDialog1), this, parentWidget());
}

}  // namespace supervisor
