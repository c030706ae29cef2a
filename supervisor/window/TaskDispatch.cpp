/*
 * Decides, from the folders and the selection it was built with, whether a task may start, and
 * joins the paths it is given. Import and repair need a selected user, backup needs one and a
 * closed main program, and restore needs only the closed program.
 */
#include "supervisor/window/TaskDispatch.h"

#include "supervisor/newuser/NewUser.h"

namespace supervisor {

std::string TTaskDispatch::GetJournalFolder() const {
    return folders_.DreamFolder + folders_.SelectedUser + "/Journal/";
}

bool TTaskDispatch::MainProgramClosed() {
    if (!tasks_.IsMainProgramRunning()) return true;
    tasks_.ShowMessage(kMainProgramRunningText);
    return false;
}

void TTaskDispatch::ImportBtnClick() {
    if (folders_.SelectedUser.empty()) return;
    tasks_.Import(GetJournalFolder(), folders_.CodesFolder);
}

void TTaskDispatch::BackupBtnClick() {
    // The selection first: without a user there is nothing to test the main program for.
    if (folders_.SelectedUser.empty() || !MainProgramClosed()) return;
    const std::string userFolder = folders_.DreamFolder + folders_.SelectedUser;
    tasks_.Backup(userFolder, userFolder + "/" + kUserIniName);
}

bool TTaskDispatch::RestoreBtnClick() {
    if (!MainProgramClosed()) return false;
    const std::string& user = folders_.SelectedUser;
    // Without a selection the path stays empty instead of naming a file outside a user's folder;
    // with "/dreams/" and "Ann" it is "/dreams/Ann/Dravona.ini".
    const std::string iniFile = user.empty() ? std::string() : folders_.DreamFolder + user + "/" + kUserIniName;
    tasks_.Restore(folders_.DreamFolder, user, iniFile);
    return true;
}

void TTaskDispatch::RepairBtnClick() {
    if (folders_.SelectedUser.empty()) return;
    tasks_.Repair(folders_.DreamFolder + folders_.SelectedUser + "/", folders_.TemplateFolder + kTemplateArchiveName);
}

}  // namespace supervisor
