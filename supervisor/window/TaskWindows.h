#pragma once
// TTaskWindows, the program's side of ISupervisorTasks: each task on a user runs in its own modal
// window (the import wizard "Word to Dravona", "Zip Progress", "Unzip Progress", the repair
// window), made when the task starts and gone when it ends; the running test asks for the main
// program's guard (TFindDravona); messages are message boxes. Each window asks the user its own
// questions (the archive to restore, whether to restore another user's archive, whether to replace
// the user's files), in its own order, over the main window once that is shown and over none
// before (the first run's wizard comes without it). Nothing here reaches back into the main window.

#include <functional>
#include <string>

#include "supervisor/window/TaskDispatch.h"

class QWidget;

namespace supervisor {

class TRepairDlg;
class TWordWizApp;

class TTaskWindows : public ISupervisorTasks {
public:
    // mainWindow owns the task windows while it is visible; it outlives this.
    explicit TTaskWindows(QWidget& mainWindow) : mainWindow_(mainWindow) {}

    bool IsMainProgramRunning() override;
    void ShowMessage(const std::string& text) override;
    void Import(const std::string& journalFolder, const std::string& codesFolder) override;
    void Backup(const std::string& userFolder, const std::string& iniFile) override;
    void Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile) override;
    void Repair(const std::string& userFolder, const std::string& templateArchive) override;

    // The window that owns the tasks' windows and messages: the main window once shown, none before.
    QWidget* Owner() const;

    // Tests replace these: how the repair window and the import wizard are shown (modally by default).
    std::function<void(TRepairDlg&)> RunRepair;
    std::function<void(TWordWizApp&)> RunImport;

private:
    QWidget& mainWindow_;
};

}  // namespace supervisor
