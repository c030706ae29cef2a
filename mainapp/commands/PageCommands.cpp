/*
 * Turns tab switches, opening menus, focus moves and years box choices into calls on the window,
 * and holds no page state of its own. The menu rules store their verdict in the enabled flags of
 * the menu items; the command table's check runs the same rule again and reads the flag back. A
 * focus move is first reduced to an area, and the search box's area shares its handler with the
 * box's own changes.
 */
#include "mainapp/commands/PageCommands.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include "mainapp/commands/CommandTable.h"
#include "mainapp/menus/EditCommands.h"

namespace mainapp {

TPageCommands::TPageCommands(IPageWindow& window) : window_(window) {}

void TPageCommands::AddTo(TCommandTable& table) {
    // The rule captures this object, so the table must not ask it once the object is gone.
    table.Allowed = [this](const std::string& name) { return CommandAllowed(name); };
}

void TPageCommands::MainTabSetTabSwitch(int oldTab, int newTab) {
    if (!window_.JournalOpen()) return;
    if (ContextSwitchPage) ContextSwitchPage(oldTab, newTab);
    // Cleared on every switch, even one to the Symbol tab, so the flag is off while the events
    // below run and is set again only after the chapter's text is stored.
    window_.SetDescriptionPageActive(false);
    window_.ShowTabPage(newTab);
    if (newTab == 2) {
        QCoreApplication::processEvents();
        window_.SaveDescriptionChapter();
        window_.SetDescriptionPageActive(true);
        window_.ShowDreamDescription();
    }
    // Going from 3 to 0 brings the dreams' texts back, while 0 to 1 leaves the panels alone.
    if (newTab == 3)
        window_.ShowStatusTexts(false);
    else if (oldTab == 3)
        window_.ShowStatusTexts(true);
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
    if (!window_.JournalOpen()) return;
    IEditCommands& commands = window_.EditCommands();
    switch (window_.FocusArea(widget)) {
        case TFocusArea::Editor:
            EnableForEditor(commands);
            break;
        case TFocusArea::Viewer:
            EnablePasteAndCut(commands, false);
            EnableCopy(commands, true);
            break;
        case TFocusArea::SearchBox:
            SearchEditChange();
            break;
        case TFocusArea::List:
            EnablePasteAndCut(commands, false);
            EnableCopy(commands, false);
            EnableFormatting(commands, false);
            break;
        case TFocusArea::Other:
            break;
    }
}

void TPageCommands::SearchEditChange() {
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    EnableClipboard(window_.EditCommands(), window_.SearchBoxHasSelection(), clip != nullptr && clip->hasText());
}

void TPageCommands::YearsBoxClick() {
    if (!window_.JournalOpen()) return;
    const std::optional<std::string> text = window_.SelectedYear();
    if (!text) return;
    // "2024" filters to 2024; "All" or an empty line gives 0, which shows every year, and never
    // reaches stoi, which would throw on it.
    const bool digits = !text->empty() && text->find_first_not_of("0123456789") == std::string::npos;
    window_.SetYearFilter(digits ? std::stoi(*text) : 0);
}

}  // namespace mainapp
