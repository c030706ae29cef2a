#pragma once
// TWindowEditCommands: the main window's set of clipboard and format commands (IEditCommands of
// mainapp/menus/EditCommands.h): the tool-bar buttons CutBtn, CopyBtn, PasteBtn, NormalBtn,
// BoldBtn, ItalicBtn and UnderlineBtn and the menu items Cut1, Copy1, Paste1, SelectAll1,
// Normal1, Bold1, Italic1 and Underline1, each enabled on its own. It also holds the clipboard
// keys (mainapp/menus/ClipboardKeyFilter.h) of the three editors, the search box and both
// viewers, so that Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A run the items that this set enables.
//
// A button or item the window does not have reads as disabled and ignores a switch.

#include <QPointer>

#include <functional>
#include <map>
#include <optional>

#include "mainapp/menus/EditCommands.h"

class QAction;
class QWidget;

namespace journal {
class TDreamModule;
}

namespace mainapp {

class TClipboardKeyFilter;
class TMainMenus;

class TWindowEditCommands : public IEditCommands {
public:
    // Finds the buttons and watched controls among window's widgets and the items in menus;
    // journal answers the journal data module (nullptr while it is not open). REQUIRES: the
    // widgets and menus exist; the key filter lives as window's child.
    TWindowEditCommands(QWidget& window, const TMainMenus& menus, std::function<journal::TDreamModule*()> journal);

    void SetEnabled(TEditCommand command, bool enabled) override;
    bool Enabled(TEditCommand command) const override;
    std::optional<bool> DreamTableEmpty() const override;

private:
    std::map<TEditCommand, QPointer<QWidget>> buttons_;
    std::map<TEditCommand, QPointer<QAction>> actions_;
    std::function<journal::TDreamModule*()> journal_;
};

}  // namespace mainapp
