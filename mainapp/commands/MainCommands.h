#pragma once
// TMainCommands: the main window's commands. It holds the one command table (every menu item's
// name with its handler, CommandTable.h) and the command groups that fill it, each reaching the
// window only through the small interface it declares; the window implements them all (IWindow)
// and keeps its widgets, its state and the wiring of its controls to the groups.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/EntryCommands.h"
#include "mainapp/commands/LabelCommands.h"
#include "mainapp/commands/PageCommands.h"

namespace journal {
class TPondLog;
}

namespace mainapp {

class TMainCommands {
public:
    // The main window as the command groups see it.
    class IWindow : public IEntryWindow, public IPageWindow, public ILabelWindow {};

    // log receives the commands' action texts. REQUIRES: window and log outlive the commands.
    TMainCommands(IWindow& window, journal::TPondLog& log);
    ~TMainCommands();
    TMainCommands(const TMainCommands&) = delete;
    TMainCommands& operator=(const TMainCommands&) = delete;

    // Runs the menu command of that name (TCommandTable::Run).
    void Run(const std::string& name) const { table_.Run(name); }
    TCommandTable& Table() noexcept { return table_; }

    // A click on a menu item the journal made (chapter and label-category items): the command
    // logs its action text, then does its work through OnJournalItem (at creation the label
    // commands' RunJournalItem; a test may put its own there).
    void JournalItemClick(journal::TMenuClick click, std::int32_t tag, const std::string& caption);
    std::function<void(journal::TMenuClick click, std::int32_t tag, const std::string& caption)> OnJournalItem;

    TEntryCommands& Entries() noexcept { return *entries_; }
    TPageCommands& Pages() noexcept { return *pages_; }
    TLabelCommands& Labels() noexcept { return *labels_; }

private:
    journal::TPondLog& log_;
    TCommandTable table_;
    std::unique_ptr<TEntryCommands> entries_;
    std::unique_ptr<TPageCommands> pages_;
    std::unique_ptr<TLabelCommands> labels_;
};

}  // namespace mainapp
