/*
 * Attaches labels and anchors to the current dream, opens the lists of label values and configures
 * label categories and text chapters. Fixed menu items arrive through the command table, items
 * that carry a click kind and a tag through RunJournalItem. Attaching keeps one order:
 * LabelTargetDream finds the dream, ShowLabelValues lets the user pick a value, the label module
 * stores it, and then the shown labels and the dream list are refreshed. Along this path 0 means
 * no dream or no choice and ends the command. The configuration commands rebuild their menus only
 * after OK.
 */
#include "mainapp/commands/LabelCommands.h"

#include <QAction>

#include <string_view>

#include "controls/lists/DreamList.h"
#include "journal/CategoryModule.h"
#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/LabelModule.h"
#include "journal/dialogs/ChapterConfigDlg.h"
#include "journal/dialogs/LabelConfigDlg.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/OnDemand.h"
#include "mainapp/dialogs/LabelForm.h"
#include "mainapp/editor/DravNavMediator.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/menus/MenuTable.h"
#include "platform/ui/QtText.h"
#include "search/DravSearchMed.h"

namespace mainapp {

// Each pointer is handed to a TOnDemand for its window or module. EditChapters also reads
// ChapterConfigDlg itself, to see whether the dialog is already there.
TLabelForm* LabelForm = nullptr;
journal::TCategoryModule* CategoryModule = nullptr;
journal::TLabelConfigDlg* LabelConfigDlg = nullptr;
journal::TChapterModule* ChapterModule = nullptr;
journal::TChapterConfigDlg* ChapterConfigDlg = nullptr;

namespace {

constexpr std::int32_t kPersonalTheme = journal::TLabelModule::kPersonalTheme;
constexpr std::int32_t kUsedAnchor = journal::TLabelModule::kUsedAnchor;
constexpr std::int32_t kMissedAnchor = journal::TLabelModule::kMissedAnchor;

// The title of a category's label form: its menu item's caption, the category's name followed by
// "...", without the dots that mark an item opening a window.
std::string CategoryTitle(const std::string& caption) {
    constexpr std::string_view dots = "...";
    // "Moods..." becomes "Moods". The size test is strict, so a caption of just "..." is kept
    // whole and the cut never leaves an empty title.
    if (caption.size() > dots.size() && std::string_view(caption).substr(caption.size() - dots.size()) == dots)
        return caption.substr(0, caption.size() - dots.size());
    return caption;
}

}  // namespace

void TLabelCommands::AddTo(TCommandTable& table) {
    for (const char* name : {"PersonalTheme1", "PersonalTheme2", "PersonalTheme3"})
        table.Add(name, [this] { AttachLabelToDream("Personal theme:", kPersonalTheme); });
    // The tag is read once, while the commands are added, and the lambda keeps the resulting flag.
    // The lookup is dereferenced unchecked, so these four names must stay in the menu table.
    for (const char* name : {"UsedAnchor1", "UsedAnchor2", "MissedAnchor1", "MissedAnchor2"})
        table.Add(name, [this, used = FindMenuEntry(name)->Tag == 1] { AddAnchor(used); });
    table.Add("ThemeValues1", [this] { ShowLabelValues("Themes", kPersonalTheme, false, kPersonalTheme); });
    table.Add("AnchorValues1", [this] { ShowLabelValues("Lucidity Anchors", kUsedAnchor, false, kUsedAnchor); });
    for (const char* name : {"LabelCategories1", "Properties1"}) table.Add(name, [this] { LabelCategories1Click(); });
    for (const char* name : {"AnalysisChapters1", "Properties2"}) table.Add(name, [this] { AnalysisChapters1Click(); });
    for (const char* name : {"DiaryChapters1", "Properties3"}) table.Add(name, [this] { DiaryChapters1Click(); });
}

// The meaning of tag depends on click: a chapter to add for the two field kinds, a label category
// for the two label kinds.
void TLabelCommands::RunJournalItem(journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
    switch (click) {
        case journal::TMenuClick::AnalysisField:
            // The text field memberID added to the editor's table of contents.
            if (window_.JournalOpen()) window_.Editor(TEditorKind::Analysis).NavMediator().AddChapter(tag);
            break;
        case journal::TMenuClick::DiaryField:
            if (window_.JournalOpen()) window_.Editor(TEditorKind::Diary).NavMediator().AddChapter(tag);
            break;
        case journal::TMenuClick::CustomLabel:
            AttachLabelToDream(CategoryTitle(caption), tag);
            break;
        case journal::TMenuClick::LabelValues:
            ShowLabelValues(CategoryTitle(caption), tag, false, tag);
            break;
        case journal::TMenuClick::None:
            break;
    }
}

int TLabelCommands::ShowLabelValues(const std::string& caption, std::int32_t category, bool select,
                                    std::int32_t parentID) {
    if (!window_.JournalOpen()) return 0;
    int result = 0;
    TOnDemand<TLabelForm> form(LabelForm, window_.DialogParent());
    form->setWindowTitle(platform::ui::ToQString(caption));
    // The callback captures this, so the commands object must outlive the form's modal run.
    form->OnIsLabelFree = [this](std::int32_t typeID, std::int32_t labelID) { return IsLabelFree(typeID, labelID); };
    form->OpenLabels(window_.LocalFolder().Labels(), category, parentID);
    if (select) form->SetSelectMode();
    // The chosen id is returned only in select mode; OK in plain editing gives 0, just as Cancel
    // does. The refresh below runs in each case, because values may have been changed before the
    // form was cancelled.
    if (form->exec() == QDialog::Accepted && select) result = form->SelectedID();
    // The journal module's own view of the themes (the search box's completion and theme
    // searches) reads what the form changed.
    window_.RefreshThemes();
    return result;
}

// Returns 0 when no label may be attached. Callers go on only with an id above 0, which also tells
// them that LabelModule() was not null.
std::int32_t TLabelCommands::LabelTargetDream() {
    // A guest sees the dreams but changes none of their labels.
    if (!window_.JournalOpen() || window_.LabelModule() == nullptr || window_.HiddenExcluded()) return 0;
    if (!window_.HasDreams()) return 0;
    // A dream being entered has no id yet: nothing can refer to it.
    return window_.CurrentDreamID();
}

void TLabelCommands::AttachLabelToDream(const std::string& caption, std::int32_t category) {
    const std::int32_t dream = LabelTargetDream();
    if (dream <= 0) return;
    // The dream's id was taken before the modal form opened, so the label goes to the dream that
    // was current when the command began.
    const std::int32_t id = ShowLabelValues(caption, category, true, category);
    if (id <= 0) return;
    journal::TLabelModule& labels = *window_.LabelModule();
    labels.AttachLabel(dream, id, category);
    // Categories above 0 are refreshed by dream alone, the others by type with the caption passed
    // along. A category of 7 takes the first branch, 0 or a negative one the second.
    if (category > 0)
        labels.ShowCategoryLabels(dream);
    else
        labels.ShowLabelsOfType(dream, category, caption);
    window_.DreamList().RebuildItems();
}

void TLabelCommands::AddAnchor(bool used) {
    const std::int32_t dream = LabelTargetDream();
    if (dream <= 0) return;
    // Used and missed anchors are chosen from the one anchor list.
    const std::int32_t id = ShowLabelValues("Lucidity Anchors", kUsedAnchor, true, kUsedAnchor);
    if (id <= 0) return;
    journal::TLabelModule& labels = *window_.LabelModule();
    // The choice above is the same for both kinds; only here does the flag decide which attachment
    // is stored and which display is refreshed.
    if (used) {
        labels.AddUsedAnchor(dream, id);
        labels.ShowUsedAnchors(dream);
    } else {
        labels.AddMissedAnchor(dream, id);
        labels.ShowMissedAnchors(dream);
    }
    window_.DreamList().RebuildItems();
}

bool TLabelCommands::IsLabelFree(std::int32_t typeID, std::int32_t labelID) {
    // Without the search side nothing can be checked: the value is kept.
    search::TDravSearchMed* search = window_.SearchMediator();
    if (search == nullptr) return false;
    // For example, anchor value 12 attached only as missed passes this test under kUsedAnchor, and
    // the next test then finds it and answers false.
    if (search->IsLabelUsed(typeID, labelID)) return false;
    // An anchor value is attached as a used or as a missed anchor; either keeps it.
    if (typeID == kUsedAnchor && search->IsLabelUsed(kMissedAnchor, labelID)) return false;
    return true;
}

void TLabelCommands::LabelCategories1Click() {
    if (!window_.JournalOpen()) return;
    // The module is created before the dialog, which is given a reference to it, and so is
    // released after it.
    TOnDemand<journal::TCategoryModule> module(CategoryModule);
    module->OpenTables(window_.LocalFolder().Labels());
    TOnDemand<journal::TLabelConfigDlg> dialog(LabelConfigDlg, *module, window_.LabelModule(), window_.DialogParent());
    dialog->LoadCategories(window_.LabelHolder());
    if (dialog->exec() != QDialog::Accepted) return;
    // The holder's categories are loaded again before the menus are built from the holder; in the
    // other order the menus would show the state before the dialog.
    module->LoadCategories(window_.LabelHolder());
    module->BuildCategoryMenus(window_.LabelHolder());
}

// Does the same load and build as after an accepted configuration, but with a module of its own
// that ends with the call. It does not test JournalOpen, so the caller must make sure the label
// folder and holder can be used.
void TLabelCommands::LoadCategoryMenus() {
    journal::TCategoryModule categories;
    categories.OpenTables(window_.LocalFolder().Labels());
    categories.LoadCategories(window_.LabelHolder());
    categories.BuildCategoryMenus(window_.LabelHolder());
}

void TLabelCommands::AnalysisChapters1Click() {
    if (window_.JournalOpen()) EditChapters(window_.ChapterSerial(TEditorKind::Analysis), 2, 2);
}

void TLabelCommands::DiaryChapters1Click() {
    if (window_.JournalOpen()) EditChapters(window_.ChapterSerial(TEditorKind::Diary), 1, 1);
}

void TLabelCommands::EditChapters(journal::TCustomSerialDBControl& serial, std::int32_t sectionID,
                                  std::int32_t chapterID) {
    // When the dialog already exists, a second call opens nothing and only reloads the navigator.
    if (ChapterConfigDlg == nullptr) {
        TOnDemand<journal::TChapterModule> module(ChapterModule);
        module->OpenTables(window_.LocalFolder().Journal());
        TOnDemand<journal::TChapterConfigDlg> dialog(ChapterConfigDlg, *module, window_.DialogParent());
        dialog->LoadItems(serial.ItemList(), sectionID, chapterID);
        if (dialog->exec() == QDialog::Accepted) {
            // The current item is saved before FillSerialControl fills the control anew, so that
            // text still pending in the editor is stored under the old set of chapters. The menus
            // follow last, built from the refilled control.
            serial.SaveCurrentItem();
            module->FillSerialControl(serial, sectionID, chapterID);
            module->BuildAddChapterMenus(serial, sectionID);
        }
    }
    // The table of contents is read again, the configuration's windows gone, whatever they did.
    serial.ReloadNavigator();
}

}  // namespace mainapp
