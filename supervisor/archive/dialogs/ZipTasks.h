#pragma once
// Backup and restore of the selected user as the main window runs them, apart from the progress
// windows: the file chooser is passed in (the windows pass their file dialogs, tests a fake),
// messages go through platform::ui::MessageDlg. The user's ini file remembers the archive's
// folder as [Backup] "Folder".
//
// A small family: the two tasks (BackupUser, RestoreUserArchive), the file chooser they are
// handed (TFileChooser), the archive name a backup proposes and the words they tell the user,
// kept together because "Zip Progress" and "Unzip Progress" run nothing else.

#include <functional>
#include <string>

#include "supervisor/archive/UserArchive.h"
#include "supervisor/archive/WorkDisplay.h"

class QWidget;

namespace supervisor {

inline constexpr const char* kBackupDoneText = "A backup archive containing %d files has been created.";
// A backup that left out what is no file, naming it (the first kLeftOutNamesShown, a line each).
inline constexpr const char* kBackupIncompleteText =
    "A backup archive containing %d files has been created, but it is not complete. Links, pipes and devices "
    "cannot be kept in an archive, and these were left out:\r\n%s";
inline constexpr int kLeftOutNamesShown = 10;
inline constexpr const char* kMoreLeftOutText = "\r\n(and %d more)";
inline constexpr const char* kRestoreDoneText = "The database for user %s has been restored.\r\n(%d files were copied.)";
inline constexpr const char* kOtherUserText =
    "You had selected to restore the files for user \"%s\", however you have selected the zip-file for user \"%s\". "
    "Continue restoring for user \"%s\"?";
inline constexpr const char* kReplaceFilesText =
    "The folder of user \"%s\" holds %d of the files in the archive. Restoring replaces them with the archive's "
    "copies; files that are not in the archive stay. Continue restoring for user \"%s\"?";
inline constexpr const char* kBackupSection = "Backup";
inline constexpr const char* kBackupFolderKey = "Folder";

// Answers the chosen file, or "" when the dialog was cancelled; initialFolder and proposedName (a
// bare file name to fill in) may be "".
using TFileChooser = std::function<std::string(const std::string& initialFolder, const std::string& proposedName)>;

// The archive name a backup of the user proposes: the user's name and the date, "Anna 2024-05-31.zip".
std::string ProposedBackupName(const std::string& userName);

// Backs userFolder (no trailing "/") up into the chosen archive, proposing ProposedBackupName.
// [Backup] "Folder" of iniFile is written once the archive is in place, never after a failure.
// True when the archive was written; one that left something out says so, naming it. display (when given) shows the work from the first file to
// the end, before the outcome is told. Messages are shown over parent.
bool BackupUser(const std::string& userFolder, const std::string& iniFile, const TFileChooser& chooseSave,
                TWorkDisplay* display = nullptr, QWidget* parent = nullptr);

// Restores the chosen archive into dreamFolder, opened and checked once: what is unpacked is the
// archive the questions were about. userName and iniFile are "" when no user is
// selected; an archive of another user is restored only after the user agrees, and so is one
// that replaces files the user's folder holds. Every table the archive brings is checked
// (repair::CheckTableFile) before any file is replaced. [Backup] "Folder" is written only for
// the selected user's own archive, after success. True when restored. display (when given)
// shows the unpacking, once the archive was checked and accepted. Messages and questions are
// shown over parent.
bool RestoreUserArchive(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile,
                        const TFileChooser& chooseOpen, TWorkDisplay* display = nullptr, QWidget* parent = nullptr);

}  // namespace supervisor
