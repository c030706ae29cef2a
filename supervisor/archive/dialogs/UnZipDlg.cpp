/*
 * Connects the unzip window to the restore and template tasks, with its open dialog as the chooser
 * and itself as the display of the work.
 */
#include "supervisor/archive/dialogs/UnZipDlg.h"

#include <QFileDialog>

#include "supervisor/archive/dialogs/FileDialogs.h"
#include "supervisor/archive/dialogs/ZipTasks.h"
#include "supervisor/newuser/NewUser.h"

namespace supervisor {

TUnZipDlg::TUnZipDlg(QWidget* parent)
    : TArchiveProgressDlg("Unzip Progress", "Files are being restored from the archive.", parent) {
    setObjectName("UnZipDlg");
    OpenDialog1 = MakeArchiveDialog(this, QFileDialog::AcceptOpen);
}

bool TUnZipDlg::Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile) {
    // Messages go over the parent window, because this one is hidden once the work ends.
    return RestoreUserArchive(dreamFolder, userName, iniFile, ChooserOf(OpenDialog1), this, parentWidget());
}

bool TUnZipDlg::InstallTemplate(const std::string& templateFolder, const std::string& userFolder) {
    // Unqualified, the name would find this method instead of the free function.
    return supervisor::InstallTemplate(templateFolder, userFolder, this);
}

}  // namespace supervisor
