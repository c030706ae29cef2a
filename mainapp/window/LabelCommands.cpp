// The main window's label, anchor, category and chapter commands: attaching personal themes,
// anchors and category labels to the current dream, editing the value lists and the categories,
// adding a text field to the analysis or diary editor, and configuring the text fields.
#include "mainapp/window/LabelCommands.h"

#include <QAction>

#include "controls/DreamList.h"
#include "engine/dataset/StrataTable.h"
#include "journal/CategoryModule.h"
#include "journal/ChapterModule.h"
#include "journal/DreamModule.h"
#include "journal/LabelModule.h"
#include "journal/SerialDBControl.h"
#include "journal/dialogs/ChapterConfigDlg.h"
#include "journal/dialogs/LabelConfigDlg.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/OnDemand.h"
#include "mainapp/dialogs/LabelForm.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/NavMediator.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/db/Field.h"
#include "platform/ui/QtText.h"
#include "search/SearchMediators.h"

namespace mainapp {

// These pointers are handed to TOnDemand by the commands below. EditChapters also reads
// ChapterConfigDlg itself, taking non-null to mean that a chapter dialog is already up.
TLabelForm* LabelForm = nullptr;
journal::TCategoryModule* CategoryModule = nullptr;
journal::TLabelConfigDlg* LabelConfigDlg = nullptr;
journal::TChapterModule* ChapterModule = nullptr;
journal::TChapterConfigDlg* ChapterConfigDlg = nullptr;

namespace {

constexpr std::int32_t kPersonalTheme = journal::TLabelModule::kPersonalTheme;
constexpr std::int32_t kUsedAnchor = journal::TLabelModule::kUsedAnchor;
constexpr std::int32_t kMissedAnchor = journal::TLabelModule::kMissedAnchor;

}  // namespace

void TDravonaApp::AddLabelCommands(TCommandTable& table) {
    for (const char* name : {"PersonalTheme1", "PersonalTheme2", "PersonalTheme3"})
        table.Add(name, [this] { AttachLabelToDream("Personal theme:", kPersonalTheme); });
    // The four anchor commands differ only by their action's data, read at click time: 1 means
    // used, anything else missed, including no data, which toInt turns into 0. name is captured by
    // value because the loop variable is gone by then; the literal it points at lasts for the
    // whole run.
    for (const char* name : {"UsedAnchor1", "UsedAnchor2", "MissedAnchor1", "MissedAnchor2"})
        table.Add(name, [this, name] { AddAnchor(Action(name)->data().toInt() == 1); });
    // With select false the form only edits the values, and the answer is 0.
    table.Add("ThemeValues1", [this] { ShowLabelValues("Themes", kPersonalTheme, false, kPersonalTheme); });
    table.Add("AnchorValues1", [this] { ShowLabelValues("Lucidity Anchors", kUsedAnchor, false, kUsedAnchor); });
    for (const char* name : {"LabelCategories1", "Properties1"}) table.Add(name, [this] { LabelCategories1Click(); });
    for (const char* name : {"AnalysisChapters1", "Properties2"}) table.Add(name, [this] { AnalysisChapters1Click(); });
    for (const char* name : {"DiaryChapters1", "Properties3"}) table.Add(name, [this] { DiaryChapters1Click(); });
}

// tag depends on click: for the two field cases it is the member id of the chapter to add, for the
// two label cases the category. caption is used only by the label cases, as the form's title.
void TDravonaApp::RunJournalItem(journal::TMenuClick click, std::int32_t tag, const std::string& caption) {
    switch (click) {
        case journal::TMenuClick::AnalysisField:
            AnalysisFieldItemClick(tag);
            break;
        case journal::TMenuClick::DiaryField:
            DiaryFieldItemClick(tag);
            break;
        case journal::TMenuClick::CustomLabel:
            CustomLabelItemClick(tag, caption);
            break;
        case journal::TMenuClick::LabelValues:
            LabelValuesItemClick(tag, caption);
            break;
        case journal::TMenuClick::None:
            break;
    }
}

// Runs the label form modally. The answer is the chosen label's id only when select is true and
// the form was accepted; after a cancel, in plain editing or without a journal module it is 0,
// which the attaching callers take as nothing chosen.
int TDravonaApp::ShowLabelValues(const std::string& caption, std::int32_t category, bool select,
                                 std::int32_t parentID) {
    if (!modules_.DreamModule) return 0;
    int result = 0;
    TOnDemand<TLabelForm> form(LabelForm, this);
    form->setWindowTitle(platform::ui::ToQString(caption));
    form->OnIsLabelFree = [this](std::int32_t typeID, std::int32_t labelID) { return IsLabelFree(typeID, labelID); };
    form->OpenLabels(modules_.LocalFolder->Labels(), category, parentID);
    if (select) form->SetSelectMode();
    if (form->exec() == QDialog::Accepted && select) result = form->SelectedID();
    // The journal module's own view of the themes (the search box's completion and theme
    // searches) reads what the form changed.
    engine::TStrataTable& themes = modules_.DreamModule->ThemeTable();
    if (themes.Active()) themes.Refresh();
    return result;
}

// Answers the id of the dream table's current record, or 0 when no label may be attached. A
// positive answer also means that LabelModule exists, so the callers use it without a test of
// their own.
std::int32_t TDravonaApp::LabelTargetDream() {
    // A guest sees the dreams but changes none of their labels.
    if (!modules_.DreamModule || !modules_.LabelModule || modules_.DreamModule->HiddenExcluded()) return 0;
    engine::TStrataTable& dreams = modules_.DreamModule->DreamTable();
    if (!dreams.Active() || dreams.IsEmpty()) return 0;
    // A dream being entered has no id yet: nothing can refer to it.
    return dreams.FieldByName("JournalID")->AsInteger();
}

// The dream is read before the form opens, so the label goes to the one that was current when the
// command began. category is both the list to choose from and the type the label is attached
// under. A positive category is shown again by ShowCategoryLabels, zero or a negative one by
// ShowLabelsOfType.
void TDravonaApp::AttachLabelToDream(const std::string& caption, std::int32_t category) {
    const std::int32_t dream = LabelTargetDream();
    if (dream <= 0) return;
    const std::int32_t id = ShowLabelValues(caption, category, true, category);
    if (id <= 0) return;
    modules_.LabelModule->AttachLabel(dream, id, category);
    if (category > 0)
        modules_.LabelModule->ShowCategoryLabels(dream);
    else
        modules_.LabelModule->ShowLabelsOfType(dream, category, caption);
    form_.DreamList->RebuildItems();
}

void TDravonaApp::AddAnchor(bool used) {
    const std::int32_t dream = LabelTargetDream();
    if (dream <= 0) return;
    // Used and missed anchors are chosen from the one anchor list.
    const std::int32_t id = ShowLabelValues("Lucidity Anchors", kUsedAnchor, true, kUsedAnchor);
    if (id <= 0) return;
    if (used) {
        modules_.LabelModule->AddUsedAnchor(dream, id);
        modules_.LabelModule->ShowUsedAnchors(dream);
    } else {
        modules_.LabelModule->AddMissedAnchor(dream, id);
        modules_.LabelModule->ShowMissedAnchors(dream);
    }
    form_.DreamList->RebuildItems();
}

void TDravonaApp::CustomLabelItemClick(std::int32_t category, const std::string& caption) {
    AttachLabelToDream(caption, category);
}

void TDravonaApp::LabelValuesItemClick(std::int32_t category, const std::string& caption) {
    ShowLabelValues(caption, category, false, category);
}

// The label form asks this through OnIsLabelFree. For example, anchor 7 attached only as missed is
// not found under kUsedAnchor, but the second test finds it under kMissedAnchor, and the answer is
// false.
bool TDravonaApp::IsLabelFree(std::int32_t typeID, std::int32_t labelID) {
    // Without the search side nothing can be checked: the value is kept.
    if (!modules_.SearchMediator) return false;
    if (modules_.SearchMediator->IsLabelUsed(typeID, labelID)) return false;
    // An anchor value is attached as a used or as a missed anchor; either keeps it.
    if (typeID == kUsedAnchor && modules_.SearchMediator->IsLabelUsed(kMissedAnchor, labelID)) return false;
    return true;
}

void TDravonaApp::LabelCategories1Click() {
    if (!modules_.DreamModule) return;
    // Declared before dialog, which is given *module: locals are destroyed in reverse order, so
    // the dialog's holder goes first.
    TOnDemand<journal::TCategoryModule> module(CategoryModule);
    module->OpenTables(modules_.LocalFolder->Labels());
    TOnDemand<journal::TLabelConfigDlg> dialog(LabelConfigDlg, *module, modules_.LabelModule.get(), this);
    dialog->LoadCategories(modules_.LabelHolder);
    if (dialog->exec() != QDialog::Accepted) return;
    // LabelHolder is loaded again before the menus are built from it; the other order would build
    // them from the old categories.
    module->LoadCategories(modules_.LabelHolder);
    module->BuildCategoryMenus(modules_.LabelHolder);
}

void TDravonaApp::AnalysisFieldItemClick(std::int32_t memberID) {
    if (modules_.DreamModule) form_.DBMemo2a->NavMediator().AddChapter(memberID);
}

void TDravonaApp::DiaryFieldItemClick(std::int32_t memberID) {
    if (modules_.DreamModule) form_.DBMemo3->NavMediator().AddChapter(memberID);
}

void TDravonaApp::AnalysisChapters1Click() {
    if (!modules_.DreamModule) return;
    journal::TCustomSerialDBControl& serial = modules_.DreamModule->AnalysisSerial();
    // Section 2 and chapter 2 are the pair ConnectEditors fills this control with, and the two
    // places must agree; the diary's pair is 1 and 1.
    EditChapters(serial, 2, 2);
    serial.ReloadNavigator();
}

void TDravonaApp::DiaryChapters1Click() {
    if (!modules_.DreamModule) return;
    journal::TCustomSerialDBControl& serial = modules_.DreamModule->DiarySerial();
    EditChapters(serial, 1, 1);
    serial.ReloadNavigator();
}

void TDravonaApp::EditChapters(journal::TCustomSerialDBControl& serial, std::int32_t sectionID,
                               std::int32_t chapterID) {
    // A modal exec still runs an event loop, so the command could arrive again while the dialog is
    // up; the second call ends here.
    if (ChapterConfigDlg != nullptr) return;
    TOnDemand<journal::TChapterModule> module(ChapterModule);
    module->OpenTables(modules_.LocalFolder->Journal());
    TOnDemand<journal::TChapterConfigDlg> dialog(ChapterConfigDlg, *module, this);
    dialog->LoadItems(serial.ItemList(), sectionID, chapterID);
    if (dialog->exec() != QDialog::Accepted) return;
    // The current text is stored while serial still has the items it was edited under, before
    // FillSerialControl fills the control again. The menus come last because they are built from
    // the refilled control.
    serial.SaveCurrentItem();
    module->FillSerialControl(serial, sectionID, chapterID);
    module->BuildAddChapterMenus(serial, sectionID);
}

}  // namespace mainapp
