/*
 * Runs each task in a window that lives on the stack of its call, so the window is gone when the
 * call returns and the next click starts with a new one. The windows take Owner() as their parent,
 * and the running test looks at the guard anew each time.
 */
#include "supervisor/window/TaskWindows.h"

#include <QWidget>

#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/dialogs/UnZipDlg.h"
#include "supervisor/archive/dialogs/ZipDlg.h"
#include "supervisor/import/dialogs/WordWizApp.h"
#include "supervisor/repair/dialogs/RepairDlg.h"
#include "supervisor/window/FindDravona.h"

namespace supervisor {

// Asked at each use, since the main window's constructor may already need a message while it is
// still hidden.
QWidget* TTaskWindows::Owner() const { return mainWindow_.isVisible() ? &mainWindow_ : nullptr; }

bool TTaskWindows::IsMainProgramRunning() {
    TFindDravona find;
    return find.IsRunning();
}

void TTaskWindows::ShowMessage(const std::string& text) {
    platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtCustom, platform::ui::mbOK, Owner());
}

void TTaskWindows::Import(const std::string& journalFolder, const std::string& codesFolder) {
    TWordWizApp wizard(Owner());
    // A user whose tables cannot take dreams gets the error and no wizard.
    wizard.Prepare(journalFolder, codesFolder);
    if (RunImport)
        RunImport(wizard);
    else
        wizard.exec();
}

void TTaskWindows::Backup(const std::string& userFolder, const std::string& iniFile) {
    TZipDlg window(Owner());
    window.Backup(userFolder, iniFile);
}

void TTaskWindows::Restore(const std::string& dreamFolder, const std::string& userName, const std::string& iniFile) {
    TUnZipDlg window(Owner());
    window.Restore(dreamFolder, userName, iniFile);
}

void TTaskWindows::Repair(const std::string& userFolder, const std::string& templateArchive) {
    TRepairDlg window(Owner());
    // Both paths are set before the window is shown, because exec() returns only once the user has
    // closed it.
    window.SetUserFolder(userFolder);
    window.Repair().SetTemplateArchive(templateArchive);
    if (RunRepair)
        RunRepair(window);
    else
        window.exec();
}

}  // namespace supervisor
