#pragma once
// The archive file dialogs of backup and restore: Qt's own dialog (the same on every desktop, and
// a path can be typed into it), filtered on zip files.

#include <QFileDialog>

#include "supervisor/archive/dialogs/ZipTasks.h"

namespace supervisor {

// A save ("Save As", adds ".zip" to a bare name) or open ("Open") dialog for archives.
QFileDialog* MakeArchiveDialog(QWidget* parent, QFileDialog::AcceptMode mode);
// Runs dialog modally from the initial folder given (a save dialog without one starts where the
// suite's save dialogs start, platform::ui::SaveDialogFolder) with the proposed name filled in:
// the chosen file, "" when cancelled.
TFileChooser ChooserOf(QFileDialog* dialog);

}  // namespace supervisor
