/*
 * Asks for file names with Qt's own dialogs. AskSaveFileName and AskOpenFileName set a dialog up
 * through Prepared, add what differs between saving and opening, and run it through Chosen, which
 * turns a cancel into an empty string. A save also records the folder of its file, where
 * SaveDialogFolder looks first the next time; opening a file neither reads nor changes that
 * folder.
 */
#include "platform/ui/dialogs/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform::ui {

namespace {

// The folder of the file last chosen in a save dialog of this run; empty before the first.
QString& LastSaveFolder() {
    static QString folder;
    return folder;
}

QFileDialog& Prepared(QFileDialog& dialog, const QString& caption, const std::string& filter) {
    // Qt wants this option set before the dialog's other properties, so it comes first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(caption);
    dialog.setNameFilters(NameFilters(filter));
    return dialog;
}

QString Chosen(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    QStringList filters;
    // Steps over pairs of description and patterns; a last description without patterns is left
    // out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << (pattern.trimmed() == "*.*" ? QStringLiteral("*") : pattern.trimmed());
        // "Images (*.bmp)" paired with "*.bmp;*.jpg" becomes "Images (*.bmp *.jpg)". A description
        // that is nothing but parentheses is kept whole, because its "(" stands at position 0.
        QString description = parts[i].trimmed();
        // The patterns the description shows are those of the pair, as Qt reads them.
        if (description.endsWith(')') && description.lastIndexOf('(') > 0)
            description = description.left(description.lastIndexOf('(')).trimmed();
        filters << description + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

QString SaveDialogFolder() {
    // The remembered folder may have been removed or unmounted since, so it is checked again at
    // each call before the documents folder is tried.
    if (const QString last = LastSaveFolder(); !last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QDir::cleanPath(documents);
    return QDir::homePath();
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const std::string& filter, const QString& defaultSuffix,
                        const QString& proposedName) {
    QFileDialog dialog(parent);
    Prepared(dialog, caption, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    dialog.setDirectory(SaveDialogFolder());
    if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
    const QString file = Chosen(dialog);
    // Only a chosen file moves the remembered folder; a cancel leaves it as it was.
    if (!file.isEmpty()) LastSaveFolder() = QFileInfo(file).absolutePath();
    return file;
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const std::string& filter, const QString& folder) {
    QFileDialog dialog(parent);
    Prepared(dialog, caption, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An empty folder leaves the starting place to QFileDialog.
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    return Chosen(dialog);
}

}  // namespace platform::ui
