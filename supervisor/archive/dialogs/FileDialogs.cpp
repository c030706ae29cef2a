/*
 * Builds the zip file dialogs and wraps one as the chooser function that the backup and restore
 * tasks call. MakeArchiveDialog sets a dialog up once, and the callable from ChooserOf runs that
 * same dialog at each call. The callable holds only the pointer, so the dialog must outlive it.
 */
#include "supervisor/archive/dialogs/FileDialogs.h"

#include "platform/ui/dialogs/FileDialogs.h"
#include "platform/ui/QtText.h"

namespace supervisor {

QFileDialog* MakeArchiveDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setWindowTitle(mode == QFileDialog::AcceptSave ? "Save As" : "Open");
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters({"Zip files (*.zip)", "All files (*)"});
    if (mode == QFileDialog::AcceptSave) dialog->setDefaultSuffix("zip");
    return dialog;
}

TFileChooser ChooserOf(QFileDialog* dialog) {
    return [dialog](const std::string& initialFolder, const std::string& proposedName) -> std::string {
        if (!initialFolder.empty())
            dialog->setDirectory(platform::ui::ToQString(initialFolder));
        else if (dialog->acceptMode() == QFileDialog::AcceptSave)
            dialog->setDirectory(platform::ui::SaveDialogFolder());
        // The folder is set before the name, since a bare name is taken within the dialog's
        // current folder.
        if (!proposedName.empty()) dialog->selectFile(platform::ui::ToQString(proposedName));
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
        return platform::ui::FromQString(dialog->selectedFiles().first());
    };
}

}  // namespace supervisor
