/*
 * Turns groups of edit commands on or off, each button together with its menu item, so the two
 * cannot drift apart. EnableForEditor combines the other helpers according to whether the dream
 * table is empty, while EnableClipboard sets cut and copy apart from paste without asking the
 * table.
 */
#include "mainapp/menus/EditEnabling.h"

#include <initializer_list>

namespace mainapp {

namespace {

using C = TEditCommand;

void Set(IEditCommands& commands, std::initializer_list<TEditCommand> which, bool enable) {
    for (TEditCommand c : which) commands.SetEnabled(c, enable);
}

}  // namespace

void EnablePasteAndCut(IEditCommands& commands, bool enable) {
    Set(commands, {C::PasteBtn, C::Paste1, C::CutBtn, C::Cut1}, enable);
}

void EnableCopy(IEditCommands& commands, bool enable) {
    const std::optional<bool> empty = commands.DreamTableEmpty();
    // Without an answer about the table, the three commands keep their present state.
    if (!empty) return;
    Set(commands, {C::CopyBtn, C::Copy1, C::SelectAll1}, enable && !*empty);
}

void EnableFormatting(IEditCommands& commands, bool enable) {
    Set(commands, {C::NormalBtn, C::BoldBtn, C::ItalicBtn, C::UnderlineBtn, C::Normal1, C::Bold1, C::Italic1, C::Underline1},
        enable);
}

void EnableForEditor(IEditCommands& commands) {
    const std::optional<bool> empty = commands.DreamTableEmpty();
    if (!empty) return;
    EnablePasteAndCut(commands, !*empty);
    // EnableCopy asks the table again and combines both answers, so an empty table disables
    // copying either way.
    EnableCopy(commands, !*empty);
    EnableFormatting(commands, !*empty);
}

void EnableClipboard(IEditCommands& commands, bool cutAndCopy, bool paste) {
    Set(commands, {C::CutBtn, C::Cut1, C::CopyBtn, C::Copy1}, cutAndCopy);
    Set(commands, {C::PasteBtn, C::Paste1}, paste);
}

}  // namespace mainapp
