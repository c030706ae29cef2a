/*
 * Gathers the journal's folders, the chosen entries and an optional symbol explainer into a
 * preview form, then prints from it unseen or shows it modally. Both menu items share one handler
 * and differ only in its flag.
 */
#include "mainapp/commands/ExportCommands.h"

#include <memory>

#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/dialogs/ExportPreviewForm.h"
#include "mainapp/export/SymbolModuleExplainer.h"
#include "platform/core/text/Paths.h"

namespace mainapp {

void TExportCommands::AddTo(TCommandTable& table) {
    table.Add("Export1", [this] { Export1Click(false); });
    table.Add("Print1", [this] { Export1Click(true); });
}

void TExportCommands::Export1Click(bool print) {
    if (!window_.JournalOpen()) return;
    // Unsaved text would be missing, and a pending edit's record lock would fail the export's
    // table lock.
    window_.SaveAll();
    const journal::TLocalFolder& local = window_.LocalFolder();
    TPreviewFolders folders;
    folders.Journal = local.Journal();
    folders.Labels = local.Labels();
    folders.Pictures = local.Pictures();
    folders.MainIniFile = local.MainIniFile();
    folders.AddressFile = local.AddressFile();
    // Declared before the preview, which gets only a raw pointer, so it outlives the form. It
    // stays null without a symbol module.
    std::unique_ptr<exporting::TSymbolModuleExplainer> explainer;
    if (journal::TSymbolModule* symbols = window_.SymbolModule())
        explainer = std::make_unique<exporting::TSymbolModuleExplainer>(*symbols);
    auto preview = std::make_unique<TExportPreviewForm>(folders, explainer.get(), window_.DialogParent());
    preview->Prepare(platform::ExtractFilePath(local.MainIniFile()) + "DocStyles.ini");
    const bool diary = window_.NotebookPage() == TNotebookPage::Diary;  // the Journal tab's page
    // Every page other than the diary exports the dream grid's choice.
    preview->SetEntries(window_.SelectedEntries(diary), !diary);
    if (print)
        preview->Print1Click();
    else
        preview->exec();
}

}  // namespace mainapp
