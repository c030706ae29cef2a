#include "mainapp/commands/PageCommands.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include "journal/DreamModule.h"
#include "journal/SerialDBControl.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/menus/EditEnabling.h"
#include "mainapp/menus/MenuContext.h"

namespace mainapp {

TPageCommands::TPageCommands(IPageWindow& window) : window_(window) {
    ContextSwitchPage = [](int oldTab, int newTab) { mainapp::ContextSwitchPage(oldTab, newTab); };
}

void TPageCommands::AddTo(TCommandTable& table) {
    table.Allowed = [this](const std::string& name) { return CommandAllowed(name); };
}

void TPageCommands::MainTabSetTabSwitch(int oldTab, int newTab) {
    journal::TDreamModule* module = window_.DreamModule();
    if (module == nullptr) return;
    if (ContextSwitchPage) ContextSwitchPage(oldTab, newTab);
    module->SetDescriptionPageActive(false);
    window_.ShowTabPage(newTab);
    if (newTab == 2) {
        QCoreApplication::processEvents();
        module->DreamSerial().SaveCurrentItem();
        module->SetDescriptionPageActive(true);
        module->ShowDreamDescription();
    }
    if (newTab == 3)
        module->ShowStatusTexts(false);
    else if (oldTab == 3)
        module->ShowStatusTexts(true);
}

void TPageCommands::File1Click() {
    // Enabled only where they act: a greyed item tells the user to put the cursor into the
    // description first.
    const bool media = window_.NotebookPage() == TNotebookPage::DreamBrowser &&
                       (!DescriptionTakesMedia || DescriptionTakesMedia());
    window_.Action("InsertPicture1")->setEnabled(media);
    window_.Action("InsertSound1")->setEnabled(media);
}

void TPageCommands::Edit1Click() {
    window_.Action("EditDream1")->setEnabled(window_.NotebookPage() == TNotebookPage::DreamBrowser);
}

bool TPageCommands::CommandAllowed(const std::string& name) {
    // A shortcut reaches an item without its menu opening: the menu's rule runs first, so the
    // key does what the menu shows.
    if (name == "InsertPicture1" || name == "InsertSound1")
        File1Click();
    else if (name == "EditDream1")
        Edit1Click();
    else
        return true;
    return window_.Action(name)->isEnabled();
}

void TPageCommands::FocusChanged(QWidget* widget) {
    // Without the journal the window shows nothing to edit: the commands keep their states.
    if (window_.DreamModule() == nullptr) return;
    switch (window_.FocusArea(widget)) {
        case TFocusArea::Editor:
            EnableForEditor();
            break;
        case TFocusArea::Viewer:
            EnablePasteAndCut(false);
            EnableCopy(true);
            break;
        case TFocusArea::SearchBox:
            SearchEditChange();
            break;
        case TFocusArea::List:
            EnablePasteAndCut(false);
            EnableCopy(false);
            EnableFormatting(false);
            break;
        case TFocusArea::Other:
            break;
    }
}

void TPageCommands::SearchEditChange() {
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    EnableClipboard(window_.SearchBoxHasSelection(), clip != nullptr && clip->hasText());
}

void TPageCommands::YearsBoxClick() {
    journal::TDreamModule* module = window_.DreamModule();
    if (module == nullptr) return;
    const std::optional<std::string> text = window_.SelectedYear();
    if (!text) return;
    const bool digits = !text->empty() && text->find_first_not_of("0123456789") == std::string::npos;
    module->SetYearFilter(digits ? std::stoi(*text) : 0);
}

}  // namespace mainapp
