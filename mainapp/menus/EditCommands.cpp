/*
 * Switches groups of edit commands on or off through IEditCommands, which holds all the state.
 * Copying and the editor routine first ask about the dream table; the others apply their arguments
 * directly.
 */
#include "mainapp/menus/EditCommands.h"

#include <initializer_list>

namespace mainapp {

namespace {

using Command = TEditCommand;

void Set(IEditCommands& commands, std::initializer_list<TEditCommand> which, bool enable) {
    for (TEditCommand c : which) commands.SetEnabled(c, enable);
}

}  // namespace

void EnablePasteAndCut(IEditCommands& commands, bool enable) {
    Set(commands, {Command::PasteBtn, Command::Paste1, Command::CutBtn, Command::Cut1}, enable);
}

void EnableCopy(IEditCommands& commands, bool enable) {
    const std::optional<bool> empty = commands.DreamTableEmpty();
    // An unknown table leaves the states as they are, whereas an empty one switches the commands
    // off.
    if (!empty) return;
    Set(commands, {Command::CopyBtn, Command::Copy1, Command::SelectAll1}, enable && !*empty);
}

void EnableFormatting(IEditCommands& commands, bool enable) {
    Set(commands, {Command::NormalBtn, Command::BoldBtn, Command::ItalicBtn, Command::UnderlineBtn,
                   Command::Normal1, Command::Bold1, Command::Italic1, Command::Underline1},
        enable);
}

// With dreams present all three groups go on; with an empty table all go off, SelectAll1 included.
void EnableForEditor(IEditCommands& commands) {
    const std::optional<bool> empty = commands.DreamTableEmpty();
    if (!empty) return;
    EnablePasteAndCut(commands, !*empty);
    EnableCopy(commands, !*empty);
    EnableFormatting(commands, !*empty);
}

// SelectAll1 is not touched, so it keeps the state an earlier call gave it.
void EnableClipboard(IEditCommands& commands, bool cutAndCopy, bool paste) {
    Set(commands, {Command::CutBtn, Command::Cut1, Command::CopyBtn, Command::Copy1}, cutAndCopy);
    Set(commands, {Command::PasteBtn, Command::Paste1}, paste);
}

}  // namespace mainapp
