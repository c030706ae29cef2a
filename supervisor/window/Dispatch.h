#pragma once
// The main window's tasks on the selected user, apart from the window: which task needs a
// selected user, which is refused while the main program runs, and the folders each is given.
// The window supplies the tasks themselves (dialogs, wizards, messages); tests supply fakes.

#include <string>

namespace supervisor {

inline constexpr const char* kMainProgramRunningText = "Dravona is running, please shut down first";
inline constexpr const char* kUserIniName = "Dravona.ini";

// What the dispatch asks of the window: the tasks themselves and the running test.
class ISupervisorTasks {
public:
    virtual ~ISupervisorTasks() = default;
    // Whether the main program runs (may raise the running test's failure).
    virtual bool IsMainProgramRunning() = 0;
    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AddUser(bool firstRun) = 0;
    virtual void Import(const std::string& journalFolder, const std::string& codesFolder) = 0;
    virtual void Backup(const std::string& userFolder, const std::string& iniFile) = 0;
    // userName and iniFile are empty when no user is selected.
    virtual void Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile) = 0;
    virtual void Repair(const std::string& userFolder) = 0;
    // Reads the folders and the user list again.
    virtual void ReadConfig() = 0;
};

class TTaskDispatch {
public:
    explicit TTaskDispatch(ISupervisorTasks& tasks) : tasks_(tasks) {}

    // The users folder (ending with "/"), the language table's folder, the selected user ("" when
    // none is selected).
    std::string DreamFolder;
    std::string CodesFolder;
    std::string SelectedUser;

    // DreamFolder + user + "/Journal/".
    std::string GetJournalFolder() const;
    // False, after telling the user, while the main program runs.
    bool MainProgramClosed();

    void UserBtnClick();
    void ImportBtnClick();
    void BackupBtnClick();
    void RestoreBtnClick();
    void RepairBtnClick();

private:
    ISupervisorTasks& tasks_;
};

}  // namespace supervisor
