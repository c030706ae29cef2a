/*
 * Turns button clicks into calls of the tasks interface, building the paths from the public folder
 * and selection fields, which the owner must set beforehand. Tests that fail end a click without
 * starting its task.
 */
#include "supervisor/window/Dispatch.h"

namespace supervisor {

std::string TTaskDispatch::GetJournalFolder() const { return DreamFolder + SelectedUser + "/Journal/"; }

bool TTaskDispatch::MainProgramClosed() {
    if (!tasks_.IsMainProgramRunning()) return true;
    tasks_.ShowMessage(kMainProgramRunningText);
    return false;
}

void TTaskDispatch::UserBtnClick() { tasks_.AddUser(false); }

void TTaskDispatch::ImportBtnClick() {
    if (SelectedUser.empty()) return;
    tasks_.Import(GetJournalFolder(), CodesFolder);
}

void TTaskDispatch::BackupBtnClick() {
    // The selection first: without a user there is nothing to test the main program for.
    if (SelectedUser.empty() || !MainProgramClosed()) return;
    const std::string userFolder = DreamFolder + SelectedUser;
    tasks_.Backup(userFolder, userFolder + "/" + kUserIniName);
}

void TTaskDispatch::RestoreBtnClick() {
    if (!MainProgramClosed()) return;
    // Restoring works without a selected user; the ini file name is then left empty instead of
    // being built from half a path.
    const std::string iniFile = SelectedUser.empty() ? std::string() : DreamFolder + SelectedUser + "/" + kUserIniName;
    tasks_.Restore(DreamFolder, SelectedUser, iniFile);
    tasks_.ReadConfig();  // a restored user may be new
}

void TTaskDispatch::RepairBtnClick() {
    if (SelectedUser.empty()) return;
    // The closing slash is needed, since the repair appends folder and file names directly; Backup
    // gets its folder without one.
    tasks_.Repair(DreamFolder + SelectedUser + "/");
}

}  // namespace supervisor
