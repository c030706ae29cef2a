#pragma once
// TTaskDispatch, the main window's tasks on the selected user apart from the window: which task
// needs a selected user, which is refused while the main program runs, and the folders each task
// is given. The flow runs one way: the window hands the dispatch the folders and the selection as
// they are at the click; the dispatch decides and hands each task what it needs through
// ISupervisorTasks (the program's task windows, TTaskWindows; a recording fake in tests), which
// asks the user its own questions. Nothing here calls back into the window: a click that may have
// changed the users says so in its result, and the window reads its list again.
//
// The file holds the class with the one interface it asks for and the folders it is handed, as
// the search box's header holds the interfaces it asks for.

#include <string>
#include <utility>

namespace supervisor {

inline constexpr const char* kMainProgramRunningText = "Dravona is running, please shut down first";
inline constexpr const char* kUserIniName = "Dravona.ini";

// What the dispatch asks for: the running test, a message, and the tasks themselves, each given
// the folders it works on.
class ISupervisorTasks {
public:
    virtual ~ISupervisorTasks() = default;
    // Whether the main program runs (may raise the running test's failure).
    virtual bool IsMainProgramRunning() = 0;
    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void Import(const std::string& journalFolder, const std::string& codesFolder) = 0;
    virtual void Backup(const std::string& userFolder, const std::string& iniFile) = 0;
    // userName and iniFile are empty when no user is selected.
    virtual void Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile) = 0;
    // templateArchive: the new user's template, from which damaged table headers are rebuilt.
    virtual void Repair(const std::string& userFolder, const std::string& templateArchive) = 0;
};

// The folders of the configuration and the selection, as the window holds them at a click.
struct TTaskFolders {
    std::string DreamFolder;     // the users folder, ending with "/"
    std::string CodesFolder;     // the language table's folder
    std::string TemplateFolder;  // the new user's template folder, ending with "/"
    std::string SelectedUser;    // "" when none is selected
};

class TTaskDispatch {
public:
    TTaskDispatch(ISupervisorTasks& tasks, TTaskFolders folders) : tasks_(tasks), folders_(std::move(folders)) {}

    // DreamFolder + user + "/Journal/".
    std::string GetJournalFolder() const;
    // False, after telling the user, while the main program runs.
    bool MainProgramClosed();

    void ImportBtnClick();
    void BackupBtnClick();
    // True when the restore ran, whatever its outcome: a restored user may be new, so the window
    // reads its user list again. False when the main program runs (after telling the user).
    bool RestoreBtnClick();
    void RepairBtnClick();

private:
    ISupervisorTasks& tasks_;
    TTaskFolders folders_;
};

}  // namespace supervisor
