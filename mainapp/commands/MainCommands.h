#pragma once
// TMainCommands: the main window's commands. It holds the one command table (every menu item's
// name with its handler, CommandTable.h) and the command groups that fill it, each reaching the
// window only through the small interface it declares; the window implements them all (IWindow)
// and keeps its widgets, its state and the wiring of its controls to the groups.

#include <memory>
#include <string>

#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/EntryCommands.h"
#include "mainapp/commands/PageCommands.h"

namespace journal {
class TPondLog;
}

namespace mainapp {

class TMainCommands {
public:
    // The main window as the command groups see it.
    class IWindow : public IEntryWindow, public IPageWindow {};

    // log receives the commands' action texts. REQUIRES: window and log outlive the commands.
    TMainCommands(IWindow& window, journal::TPondLog& log);
    ~TMainCommands();
    TMainCommands(const TMainCommands&) = delete;
    TMainCommands& operator=(const TMainCommands&) = delete;

    // Runs the menu command of that name (TCommandTable::Run).
    void Run(const std::string& name) const { table_.Run(name); }
    TCommandTable& Table() noexcept { return table_; }

    TEntryCommands& Entries() noexcept { return *entries_; }
    TPageCommands& Pages() noexcept { return *pages_; }

private:
    TCommandTable table_;
    std::unique_ptr<TEntryCommands> entries_;
    std::unique_ptr<TPageCommands> pages_;
};

}  // namespace mainapp
