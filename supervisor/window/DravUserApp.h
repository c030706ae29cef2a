#pragma once
// "Supervisor", the administration program's main window: the users of the users folder and the
// tasks on the selected one (add a user, import, backup, restore, repair, exit). This window lists
// the users and runs the new-user wizard itself; for the other tasks a click hands the folders and
// the selection to TTaskDispatch, which decides which task runs with which folders and runs it in
// its window (TTaskWindows). Nothing comes back but the answer whether the user list must be read
// again. Started with "NEWUSER" the program never shows it and only runs AddUser(true).

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "supervisor/newuser/NewUser.h"
#include "supervisor/window/TaskWindows.h"

class QListWidget;
class QProgressBar;
class QPushButton;

namespace supervisor {

class TWelcomeDlg;

class TDravUserApp : public QWidget {
public:
    // Reads the configuration of the program folder and lists its users.
    explicit TDravUserApp(QWidget* parent = nullptr);

    // The users folder and the language table's folder from "Dravona.cfg" ([SearchPath]
    // DreamFolder and SystemFolder, defaults in the program folder), and the user list: the
    // users of that folder, sorted, the first selected. A restore that a kill ended before it was
    // done is completed or undone first.
    void ReadConfig();
    // The new-user wizard; first run: the users folder can be chosen and is recorded. True when
    // a user was installed. The configuration and the user list are read again afterwards.
    bool AddUser(bool firstRun);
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

    // Tests replace these: how the wizard is shown (modally by default) and how free space is
    // measured.
    std::function<int(TWelcomeDlg&)> RunWizard;
    TFreeSpaceQuery FreeSpace = DefaultFreeSpaceQuery();
    // The tasks' windows, owned by this window once it is shown (tests replace how some are shown).
    TTaskWindows TaskWindows{*this};

    QPushButton* UserBtn;
    QPushButton* ImportBtn;
    QPushButton* BackupBtn;
    QPushButton* RestoreBtn;
    QPushButton* RepairBtn;
    QPushButton* ExitBtn;
    QListWidget* ListBox;
    QProgressBar* ProgressBar;

private:
    // A dispatch on the folders and the selection as they are now.
    TTaskDispatch Dispatch();

    std::string configFile_;
    std::string dreamFolder_;
    std::string codesFolder_;
    std::string templateFolder_;
};

}  // namespace supervisor
