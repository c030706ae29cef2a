#pragma once
// The file dialogs of the programs' forms.
//
// A filter is written as the forms give it: descriptions and their patterns in turn, separated
// by "|" ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"), where "*.*" means every file. Qt
// reads the patterns from the parentheses of each description, so NameFilters shows each
// description with its pair's patterns there, "*.*" as "*".
//
// A save dialog starts in the folder of the file last chosen in one during this run, else in
// the user's documents folder (the home folder when there is none): never in the folder the
// program happened to be started from.
//
// Names here are system paths (UTF-8 in a QString).

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

namespace platform::ui {

// Qt's name filters of a filter text, one per description.
QStringList NameFilters(const std::string& filter);

// The folder the next save dialog starts in (see above); ends without "/".
QString SaveDialogFolder();

// Asks for the name of a file to write: a save dialog titled caption with the filter's types (the
// first one chosen), starting in SaveDialogFolder() with proposedName (a bare name) filled in; a
// name typed without extension gets defaultSuffix (unless empty). Returns the chosen file, or ""
// when the dialog was cancelled. An existing file is not asked about: the caller does that.
QString AskSaveFileName(QWidget* parent, const QString& caption, const std::string& filter,
                        const QString& defaultSuffix = {}, const QString& proposedName = {});

// Asks for an existing file to read: an open dialog titled caption with the filter's types,
// starting in folder. Returns the chosen file, or "" when the dialog was cancelled.
QString AskOpenFileName(QWidget* parent, const QString& caption, const std::string& filter, const QString& folder);

}  // namespace platform::ui
