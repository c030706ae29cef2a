/*
 * Looks up the window's edit buttons and menu items by name once, at construction, and keeps them
 * in two maps keyed by command. Switching and querying then go through those maps alone, while the
 * journal is asked for afresh on each call.
 */
#include "mainapp/window/WindowEditCommands.h"

#include <QAction>
#include <QWidget>

#include <utility>

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "mainapp/menus/ClipboardKeyFilter.h"
#include "mainapp/menus/MainMenus.h"

namespace mainapp {

TWindowEditCommands::TWindowEditCommands(QWidget& window, const TMainMenus& menus,
                                         std::function<journal::TDreamModule*()> journal)
    : journal_(std::move(journal)) {
    const std::pair<TEditCommand, const char*> buttons[] = {
        {TEditCommand::CutBtn, "CutBtn"},       {TEditCommand::CopyBtn, "CopyBtn"},
        {TEditCommand::PasteBtn, "PasteBtn"},   {TEditCommand::NormalBtn, "NormalBtn"},
        {TEditCommand::BoldBtn, "BoldBtn"},     {TEditCommand::ItalicBtn, "ItalicBtn"},
        {TEditCommand::UnderlineBtn, "UnderlineBtn"}};
    // A name that finds nothing still gets an entry, holding null; the QPointer also turns null if
    // the widget is destroyed later, so both cases need the null tests below.
    for (const auto& [command, name] : buttons) buttons_[command] = window.findChild<QWidget*>(name);
    const std::pair<TEditCommand, const char*> actions[] = {
        {TEditCommand::Cut1, "Cut1"},     {TEditCommand::Copy1, "Copy1"},     {TEditCommand::Paste1, "Paste1"},
        {TEditCommand::SelectAll1, "SelectAll1"}, {TEditCommand::Normal1, "Normal1"}, {TEditCommand::Bold1, "Bold1"},
        {TEditCommand::Italic1, "Italic1"}, {TEditCommand::Underline1, "Underline1"}};
    for (const auto& [command, name] : actions) actions_[command] = menus.Action(name);

    auto* keys = new TClipboardKeyFilter(menus.Action("Cut1"), menus.Action("Copy1"), menus.Action("Paste1"),
                                         menus.Action("SelectAll1"), &window);
    for (const char* name : {"DBMemo1a", "DBMemo2a", "DBMemo3", "SearchEdit", "DreamViewer", "MorveViewer"})
        keys->Install(window.findChild<QWidget*>(name));
}

void TWindowEditCommands::SetEnabled(TEditCommand command, bool enabled) {
    if (auto b = buttons_.find(command); b != buttons_.end() && b->second) b->second->setEnabled(enabled);
    if (auto a = actions_.find(command); a != actions_.end() && a->second) a->second->setEnabled(enabled);
}

// A button's answer is Qt's effective state: after SetEnabled(CutBtn, true) this still returns
// false while a parent widget is disabled.
bool TWindowEditCommands::Enabled(TEditCommand command) const {
    if (auto b = buttons_.find(command); b != buttons_.end()) return b->second && b->second->isEnabled();
    if (auto a = actions_.find(command); a != actions_.end()) return a->second && a->second->isEnabled();
    return false;
}

// No value means the journal is not open, which callers must keep apart from false, an open table
// with records. The journal function must be callable, as an empty std::function throws here.
std::optional<bool> TWindowEditCommands::DreamTableEmpty() const {
    journal::TDreamModule* module = journal_();
    if (module == nullptr) return std::nullopt;
    return module->DreamTable().IsEmpty();
}

}  // namespace mainapp
