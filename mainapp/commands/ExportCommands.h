#pragma once
// TExportCommands: the main window's export and print (Quick Preview and Print of the File
// menu): the entries chosen in the grid of the page shown (the diary's on the Journal page, else
// the dreams') in the quick preview, or printed at once on the current printer without showing
// it. Every pending edit is stored first: unsaved text would be missing, and a pending edit's
// record lock would fail the export's table lock. The window comes through IExportWindow; without
// the journal data module nothing happens.

#include <cstdint>
#include <vector>

#include "mainapp/commands/WindowParts.h"

class QWidget;

namespace journal {
class TLocalFolder;
class TSymbolModule;
}  // namespace journal

namespace mainapp {

class TCommandTable;

// What the export and print need of the main window.
class IExportWindow {
public:
    virtual ~IExportWindow() = default;
    // True while the journal data module is open.
    virtual bool JournalOpen() = 0;
    // Stores every pending edit of the journal.
    virtual void SaveAll() = 0;
    // The symbol pages, which explain a dream's symbols in the export; nullptr before the restore.
    virtual journal::TSymbolModule* SymbolModule() = 0;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    virtual TNotebookPage NotebookPage() = 0;
    // The JournalIDs of the entries chosen in the diary grid (diary) or the dream grid.
    virtual std::vector<std::int32_t> SelectedEntries(bool diary) = 0;
    virtual QWidget* DialogParent() = 0;
};

class TExportCommands {
public:
    explicit TExportCommands(IExportWindow& window) : window_(window) {}

    // Adds Quick Preview and Print.
    void AddTo(TCommandTable& table);
    // The quick preview of the chosen entries, or their print without showing it (print true).
    void Export1Click(bool print);

private:
    IExportWindow& window_;
};

}  // namespace mainapp
