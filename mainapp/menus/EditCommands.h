#pragma once
// The routines that enable the clipboard and formatting commands when the focus moves: the
// tool-bar buttons and the Edit and Format menu items. Buttons and items keep separate enabled
// states (the dream page disables only CutBtn), so every command of the set is addressed alone.
//
// Each routine takes the command set it switches: the main window's own, which the window hands
// to whatever needs it.

#include <optional>

namespace mainapp {

enum class TEditCommand {
    CutBtn, Cut1, CopyBtn, Copy1, PasteBtn, Paste1, SelectAll1,
    NormalBtn, BoldBtn, ItalicBtn, UnderlineBtn, Normal1, Bold1, Italic1, Underline1,
};

// The buttons and actions the routines switch, and the one question they ask of the journal.
class IEditCommands {
public:
    virtual ~IEditCommands() = default;
    virtual void SetEnabled(TEditCommand command, bool enabled) = 0;
    virtual bool Enabled(TEditCommand command) const = 0;
    // Whether the journal data module's dream table is empty; nullopt when the module does not
    // exist.
    virtual std::optional<bool> DreamTableEmpty() const = 0;
};

// PasteBtn, Paste1, CutBtn and Cut1 get enable.
void EnablePasteAndCut(IEditCommands& commands, bool enable);
// Only with the journal module: CopyBtn, Copy1 and SelectAll1 get enable, but stay off while the
// dream table is empty.
void EnableCopy(IEditCommands& commands, bool enable);
// The four style buttons and Normal1, Bold1, Italic1, Underline1 get enable.
void EnableFormatting(IEditCommands& commands, bool enable);
// Only with the journal module: cut/paste, copy and formatting on exactly when there are dreams.
void EnableForEditor(IEditCommands& commands);
// CutBtn, Cut1, CopyBtn, Copy1 get cutAndCopy; PasteBtn and Paste1 get paste.
void EnableClipboard(IEditCommands& commands, bool cutAndCopy, bool paste);

}  // namespace mainapp
