#include "mainapp/commands/ToolWindows.h"

#include <QDialog>

namespace mainapp {

namespace {

QDialog* gToolDialog = nullptr;

// The window being shown, for as long as it shows.
class TShownDialog {
public:
    explicit TShownDialog(QDialog& dialog) { gToolDialog = &dialog; }
    ~TShownDialog() { gToolDialog = nullptr; }
    TShownDialog(const TShownDialog&) = delete;
    TShownDialog& operator=(const TShownDialog&) = delete;
};

TToolWindows gToolWindows;

}  // namespace

QDialog* ToolDialog() { return gToolDialog; }

TToolWindows& ToolWindows() { return gToolWindows; }

int ShowToolWindow(QDialog& dialog, const TToolDialogRunner& runner) {
    TShownDialog shown(dialog);
    return runner ? runner(dialog) : dialog.exec();
}

}  // namespace mainapp
