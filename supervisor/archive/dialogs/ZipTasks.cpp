/*
 * Runs a backup or a restore as a conversation with the user: choose a file, ask what must be
 * asked, do the work, tell the outcome. Both tasks start the chooser in the folder the ini file
 * remembers and return false without a message when it is cancelled. WriteBackup and RestoreUser
 * do the archive work, reporting through a TWorkScope to the display. The remembered folder is
 * written only after that work succeeded, so a failed run leaves it as it was.
 */
#include "supervisor/archive/dialogs/ZipTasks.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/CheckedArchive.h"
#include "supervisor/repair/TableCheck.h"

namespace supervisor {

namespace {

using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

// Replaces the marks %s and %d in order.
std::string Format(std::string text, const std::vector<std::string>& values) {
    // The search goes on after each inserted value, so a "%" in a user or file name is not taken
    // for a mark. A mark is any "%" with the character after it; values beyond the last mark are
    // dropped.
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find('%', at);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

// The folder of an archive file, ending with "/": a "\" separates folders, as the archive code
// takes it.
std::string ArchiveFolder(const std::string& file) {
    return platform::ExtractFilePath(platform::NormalizePathDelimiters(file));
}

// The last level of a folder's name.
std::string LastLevel(std::string folder) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // "/dreams/Anna/" has lost its last "/" by now and gives "Anna"; a name without separators is
    // returned whole.
    const auto slash = folder.find_last_of("/\\");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

std::string ProposedBackupName(const std::string& userName) {
    // Year, month and day in this order make the archives of one user sort by date. A second
    // backup on the same day is proposed the same name.
    return userName + " " + platform::FormatDateTime("yyyy-mm-dd", platform::Date()) + ".zip";
}

bool BackupUser(const std::string& userFolder, const std::string& iniFile, const TFileChooser& chooseSave,
                TWorkDisplay* display, QWidget* parent) {
    const std::string file = chooseSave(platform::TIniFile(iniFile).ReadString(kBackupSection, kBackupFolderKey, ""),
                                        ProposedBackupName(LastLevel(userFolder)));
    if (file.empty()) return false;
    TWorkScope work(display, kBackupWorkText);
    const TBackupResult result = WriteBackup(userFolder, file, work.Progress());
    // Ended before any message is shown, because the progress window is application-modal while it
    // works.
    work.End();
    if (!result.Ok) {
        MessageDlg(result.Error, TMsgDlgType::mtError, platform::ui::mbOK, parent);
        return false;
    }
    // Reached for an incomplete archive too, since that one was also written.
    platform::TIniFile(iniFile).WriteString(kBackupSection, kBackupFolderKey, ArchiveFolder(file));
    if (result.Complete()) {
        MessageDlg(Format(kBackupDoneText, {std::to_string(result.Files)}), TMsgDlgType::mtInformation, platform::ui::mbOK,
                   parent);
        return true;
    }
    // With 12 entries left out, shown is 10: ten names, one a line, then "(and 2 more)".
    std::string names;
    const int shown = std::min<int>(static_cast<int>(result.LeftOut.size()), kLeftOutNamesShown);
    for (int i = 0; i < shown; ++i) names += (i == 0 ? "" : "\r\n") + result.LeftOut[static_cast<std::size_t>(i)];
    if (static_cast<int>(result.LeftOut.size()) > shown)
        names += Format(kMoreLeftOutText, {std::to_string(result.LeftOut.size() - static_cast<std::size_t>(shown))});
    MessageDlg(Format(kBackupIncompleteText, {std::to_string(result.Files), names}),
               TMsgDlgType::mtWarning, platform::ui::mbOK, parent);
    return true;
}

bool RestoreUserArchive(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile,
                        const TFileChooser& chooseOpen, TWorkDisplay* display, QWidget* parent) {
    // An ini file that does not exist is neither read here nor written at the end.
    const bool useIni = !iniFile.empty() && platform::FileExists(iniFile);
    std::string initial;
    if (useIni) initial = platform::TIniFile(iniFile).ReadString(kBackupSection, kBackupFolderKey, "");
    const std::string file = chooseOpen(initial, {});
    if (file.empty()) return false;

    // Opened and checked once: the questions and the unpacking see the same archive.
    const TCheckedArchive archive(file, true);
    if (archive.Check().Verdict != TArchiveVerdict::Ok) {
        // Wrapped as an unzip result so that RestoreFailureText words both a refused archive and a
        // failed unpacking.
        TUnzipResult refused;
        refused.Outcome = TUnzipOutcome::Refused;
        refused.Check = archive.Check();
        const bool damaged = refused.Check.Verdict == TArchiveVerdict::Incomplete;
        MessageDlg(RestoreFailureText(refused), damaged ? TMsgDlgType::mtError : TMsgDlgType::mtInformation, platform::ui::mbOK,
                   parent);
        return false;
    }
    const std::string archiveUser = archive.Check().User;
    // Case is ignored, so "anna" and "ANNA" are the same user. With no user selected the question
    // about another user is skipped, but the one about replacing files is still asked.
    const bool same = platform::AnsiUpperCase(archiveUser) == platform::AnsiUpperCase(userName);
    if (!same && !userName.empty() &&
        MessageDlg(Format(kOtherUserText, {userName, archiveUser, archiveUser}), TMsgDlgType::mtConfirmation,
                   platform::ui::mbYes | platform::ui::mbNo, parent) != platform::ui::mrYes)
        return false;
    // Files of the user's own are replaced only when the user says so.
    const int replaced = FilesToReplace(archive.Check(), dreamFolder);
    // This question can follow the one above; refusing either returns before anything is unpacked.
    if (replaced > 0 &&
        MessageDlg(Format(kReplaceFilesText, {archiveUser, std::to_string(replaced), archiveUser}),
                   TMsgDlgType::mtConfirmation, platform::ui::mbYes | platform::ui::mbNo, parent) != platform::ui::mrYes)
        return false;

    TWorkScope work(display, Format(kRestoreWorkText, {archiveUser}));
    const TUnzipResult result = RestoreUser(archive, dreamFolder, work.Progress(), repair::CheckTableFile);
    work.End();
    if (result.Outcome != TUnzipOutcome::Done) {
        MessageDlg(RestoreFailureText(result), TMsgDlgType::mtError, platform::ui::mbOK, parent);
        return false;
    }
    MessageDlg(Format(kRestoreDoneText, {archiveUser, std::to_string(result.Files)}), TMsgDlgType::mtInformation,
               platform::ui::mbOK, parent);
    if (same && useIni) platform::TIniFile(iniFile).WriteString(kBackupSection, kBackupFolderKey, ArchiveFolder(file));
    return true;
}

}  // namespace supervisor
