#include "mainapp/commands/ToolWindows.h"

#include <QDialog>

namespace mainapp {

int TToolWindows::Show(QDialog& dialog) {
    // The window is named for as long as it shows, also when its loop raises.
    struct TShown {
        QDialog*& shown;
        ~TShown() { shown = nullptr; }
    } named{shown_};
    shown_ = &dialog;
    return Runner ? Runner(dialog) : dialog.exec();
}

}  // namespace mainapp
