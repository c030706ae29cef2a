/*
 * Assigns Qt-based functions to the shared TUiHooks object, so code such as ShowWriteFailure can
 * show dialogs without calling them itself; a hook set earlier is replaced.
 */
#include "journal/dialogs/InstallUiHooks.h"

#include <QApplication>
#include <QCursor>

#include "journal/shared/UiHooks.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace journal {

void InstallUiHooks() {
    using namespace platform::ui;
    TUiHooks& hooks = UiHooks();
    hooks.ShowMessage = [](const std::string& text, bool isError) {
        MessageDlg(text, isError ? TMsgDlgType::mtError : TMsgDlgType::mtInformation, mbOK);
    };
    hooks.AskYesNo = [](const std::string& text) {
        // Only Yes gives true; closing the box another way counts as No.
        return MessageDlg(text, TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
    };
    hooks.InputQuery = [](const std::string& caption, const std::string& prompt, std::string& value) {
        return platform::ui::InputQuery(caption, prompt, value);
    };
    hooks.SetBusyCursor = [](bool busy) {
        // Override cursors stack in Qt: each call with true needs its own call with false.
        if (busy) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else QApplication::restoreOverrideCursor();
    };
}

}  // namespace journal
