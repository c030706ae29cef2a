#include "mainapp/commands/ToolWindows.h"

#include <QDialog>

#include "platform/core/ScopeExit.h"

namespace mainapp {

int TToolWindows::Show(QDialog& dialog) {
    // The window is named for as long as it shows, also when its loop raises.
    shown_ = &dialog;
    platform::TScopeExit named{[this] { shown_ = nullptr; }};
    return Runner ? Runner(dialog) : dialog.exec();
}

}  // namespace mainapp
