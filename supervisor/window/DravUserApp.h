#pragma once
// "Supervisor", the administration program's main window: the users of the users folder and the
// tasks on the selected one (add a user, import, backup, restore, repair, exit). TTaskDispatch
// decides which task runs with which folders; this window lists the users and runs the tasks'
// windows. Started with "NEWUSER" the program never shows it and only runs AddUser(true).

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "supervisor/newuser/NewUser.h"
#include "supervisor/window/Dispatch.h"

class QListWidget;
class QProgressBar;
class QPushButton;

namespace supervisor {

class TRepairDlg;
class TWelcomeDlg;
class TWordWizApp;

class TDravUserApp : public QWidget, public ISupervisorTasks {
public:
    // Reads the configuration of the program folder and lists its users.
    explicit TDravUserApp(QWidget* parent = nullptr);

    // The users folder and the language table's folder from "Dravona.cfg" ([SearchPath]
    // DreamFolder and SystemFolder, defaults in the program folder), and the user list: the
    // users of that folder, sorted, the first selected. A restore that a kill ended before it was
    // done is completed or undone first.
    void ReadConfig() override;
    // The new-user wizard; first run: the users folder can be chosen and is recorded. True when
    // a user was installed. The configuration and the user list are read again afterwards.
    bool AddUser(bool firstRun) override;
    std::string GetJournalFolder() const;
    bool MainProgramClosed();

    void UserBtnClick();
    void ImportBtnClick();
    void BackupBtnClick();
    void RestoreBtnClick();
    void RepairBtnClick();
    void ExitBtnClick();

    const std::string& ConfigFile() const { return configFile_; }
    const std::string& DreamFolder() const { return dreamFolder_; }
    const std::string& CodesFolder() const { return codesFolder_; }
    // The selected user, "" when none is selected.
    std::string SelectedUser() const;

    // The names listed, in the list's order.
    std::vector<std::string> Users() const;
    // Called each time the user list was filled (a test driver's notice).
    std::function<void()> UsersListed;

    // Tests replace these: how the wizard, the repair window and the import wizard are shown
    // (modally by default) and how free space is measured.
    std::function<int(TWelcomeDlg&)> RunWizard;
    std::function<void(TRepairDlg&)> RunRepair;
    std::function<void(TWordWizApp&)> RunImport;
    TFreeSpaceQuery FreeSpace = DefaultFreeSpaceQuery();

    QPushButton* UserBtn;
    QPushButton* ImportBtn;
    QPushButton* BackupBtn;
    QPushButton* RestoreBtn;
    QPushButton* RepairBtn;
    QPushButton* ExitBtn;
    QListWidget* ListBox;
    QProgressBar* ProgressBar;

    // ISupervisorTasks: the tasks themselves.
    bool IsMainProgramRunning() override;
    void ShowMessage(const std::string& text) override;
    void Import(const std::string& journalFolder, const std::string& codesFolder) override;
    void Backup(const std::string& userFolder, const std::string& iniFile) override;
    void Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile) override;
    void Repair(const std::string& userFolder) override;

private:
    // The dispatch with the folders and the selection as they are now.
    TTaskDispatch& Dispatch();
    // The window that owns the tasks' windows: this one once shown, none on a first run.
    QWidget* Owner();

    std::string configFile_;
    std::string dreamFolder_;
    std::string codesFolder_;
    std::string templateFolder_;
    TTaskDispatch dispatch_{*this};
};

}  // namespace supervisor
