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
#include "mainapp/commands/ExportCommands.h"
#include "mainapp/commands/LabelCommands.h"
#include "mainapp/commands/PageCommands.h"
#include "mainapp/commands/SearchBox.h"
#include "mainapp/commands/ToolWindows.h"
#include "mainapp/commands/coding/CodingDrags.h"
#include "mainapp/commands/coding/MediaCommands.h"
#include "mainapp/commands/tools/AnalysisCommands.h"
#include "mainapp/commands/tools/DictionaryCommands.h"
#include "mainapp/commands/tools/HelpCommands.h"
#include "mainapp/commands/tools/SettingsCommands.h"

namespace journal {
class TDreamModule;
class TPondLog;
}  // namespace journal
namespace search {
class TDravSearchMed;
}

namespace mainapp {

class TMainCommands {
public:
    // The main window as the command groups see it.
    class IWindow : public IEntryWindow,
                    public IPageWindow,
                    public ILabelWindow,
                    public ISearchBoxView,
                    public IDictionaryWindow,
                    public IAnalysisWindow,
                    public ISettingsWindow,
                    public IHelpWindow,
                    public IMediaWindow,
                    public ICodingWindow,
                    public IExportWindow {};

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
    // The windows of the tool commands (dictionary, analysis, settings, help), and how they show
    // (their Runner).
    TToolWindows& ToolWindows() noexcept { return toolWindows_; }

    TEntryCommands& Entries() noexcept { return *entries_; }
    TPageCommands& Pages() noexcept { return *pages_; }
    TLabelCommands& Labels() noexcept { return *labels_; }
    // The search box; it works once ConnectSearchBox gave it the journal module and the search
    // mediator, and stops at DisconnectSearchBox (and before: the handlers then do nothing).
    TSearchBox& SearchBox() noexcept { return *searchBox_; }
    void ConnectSearchBox(journal::TDreamModule* module, search::TDravSearchMed* mediator);
    void DisconnectSearchBox();
    TDictionaryCommands& Dictionary() noexcept { return *dictionary_; }
    TAnalysisCommands& Analysis() noexcept { return *analysis_; }
    TSettingsCommands& Settings() noexcept { return *settings_; }
    THelpCommands& Help() noexcept { return *help_; }
    // Test hook: the media commands.
    TMediaCommands& Media() noexcept { return *media_; }
    TCodingDrags& Coding() noexcept { return *coding_; }
    // Test hook: the export commands.
    TExportCommands& Export() noexcept { return *export_; }

private:
    journal::TPondLog& log_;
    TCommandTable table_;
    TToolWindows toolWindows_;
    std::unique_ptr<TEntryCommands> entries_;
    std::unique_ptr<TPageCommands> pages_;
    std::unique_ptr<TLabelCommands> labels_;
    ISearchBoxView& searchView_;
    std::unique_ptr<ISearchJournal> searchJournal_;
    std::unique_ptr<ISearchEngine> searchEngine_;
    std::unique_ptr<TSearchBox> searchBox_;
    std::unique_ptr<TDictionaryCommands> dictionary_;
    std::unique_ptr<TAnalysisCommands> analysis_;
    std::unique_ptr<TSettingsCommands> settings_;
    std::unique_ptr<THelpCommands> help_;
    std::unique_ptr<TMediaCommands> media_;
    std::unique_ptr<TCodingDrags> coding_;
    std::unique_ptr<TExportCommands> export_;
};

}  // namespace mainapp
