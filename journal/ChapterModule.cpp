/*
 * Keeps text fields as rows of one table and carries them between that table, the serial controls
 * and a pair of menus per section. OpenTables has to run first, since the table work starts from
 * the folder it sets. Filling scans the rows in the table's current order, while update and delete
 * switch to the member index for one search; a scope guard switches back, so a later fill sees
 * primary order again. The use check opens a second table for the length of the call.
 */
#include "journal/ChapterModule.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/JournalServices.h"
#include "platform/db/Field.h"

namespace journal {

using platform::Variant;

namespace {

// Selects the primary index again when it leaves scope.
class TPrimaryIndexGuard {
public:
    explicit TPrimaryIndexGuard(engine::TStrataTable& table) : table_(table) {}
    // A row left in edit or insert state by an exception is cancelled before the index changes.
    // Errors stop here because the destructor may run while another exception unwinds, where a
    // second one would end the program.
    ~TPrimaryIndexGuard() {
        try {
            if (table_.State() != platform::dsBrowse && table_.Active()) table_.Cancel();
            table_.SetIndexName("");
        } catch (...) {
            // The table's own error is the one the caller sees.
        }
    }
    TPrimaryIndexGuard(const TPrimaryIndexGuard&) = delete;
    TPrimaryIndexGuard& operator=(const TPrimaryIndexGuard&) = delete;

private:
    engine::TStrataTable& table_;
};

}  // namespace

// The text table starts on ndxChapterID, so IsMemberUnused can search it with the member ID as its
// single key value.
TChapterModule::TChapterModule()
    : chapterTable_(engine::MakeSharedTable({.Name = "ChapterTable", .File = "Chapter.DAT"})),
      textTable_(engine::MakeSharedTable({.Name = "TextTable", .File = "TextField.DAT", .Index = "ndxChapterID"})) {}

TChapterModule::~TChapterModule() = default;

void TChapterModule::OpenTables(const std::string& journalFolder) {
    // Closed first so that the folder is changed on a closed table, also when the module was
    // already open on another one.
    chapterTable_->Close();
    chapterTable_->SetDatabaseName(journalFolder);
    chapterTable_->Open();
}

void TChapterModule::FillSerialControl(TCustomSerialDBControl& serial, std::int32_t sectionID, std::int32_t chapterID) {
    serial.Clear();
    engine::TStrataTable& table = *chapterTable_;
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName("SectionID")->AsInteger() != sectionID ||
            table.FieldByName("ChapterID")->AsInteger() != chapterID)
            continue;
        TDetailData data;
        // The column holds a number, and 1 alone means checked; a 2 would load as unchecked.
        data.AlwaysShow = table.FieldByName("AlwaysShow")->AsInteger() == 1;
        data.ID = table.FieldByName("MemberID")->AsInteger();
        data.Empty = true;
        data.Order = table.FieldByName("Index")->AsInteger();
        serial.Add(table.FieldByName("Member")->AsString(), data);
    }
}

void TChapterModule::BuildAddChapterMenus(const TCustomSerialDBControl& serial, std::int32_t sectionID) {
    const char* mainName = nullptr;
    const char* popupName = nullptr;
    const char* separatorName = nullptr;
    TMenuClick click = TMenuClick::None;
    if (sectionID == 2) {
        mainName = "AnalysisField1";
        popupName = "AddAnalysisField1";
        separatorName = "DreamTocPopupN1";
        click = TMenuClick::AnalysisField;
    } else if (sectionID == 1) {
        mainName = "DiaryField1";
        popupName = "AddDiaryField1";
        separatorName = "DiaryTocPopUpN1";
        click = TMenuClick::DiaryField;
    } else {
        return;
    }
    const TJournalServices& services = Services();
    IMenuItem* menus[2] = {services.Menu(mainName), services.Menu(popupName)};
    for (IMenuItem* menu : menus) {
        if (menu == nullptr) continue;
        // Runs from the last item down, so freeing one does not shift the positions still to be
        // visited.
        for (int i = menu->Count() - 1; i >= 0; --i) menu->FreeItem(i);
    }
    for (const TCustomSerialDBControl::TItem& item : serial.ItemList()) {
        if (item.Data.AlwaysShow) continue;
        for (IMenuItem* menu : menus)
            if (menu != nullptr) menu->InsertItem(menu->Count(), item.Caption + "...", item.Data.ID, click);
    }
    for (IMenuItem* menu : menus)
        if (menu != nullptr) menu->SetVisible(menu->Count() > 0);
    // The separator follows the popup menu, menus[1]; the main menu has no say in it. Without a
    // popup menu it is hidden.
    if (IMenuItem* separator = services.Menu(separatorName); separator != nullptr)
        separator->SetVisible(menus[1] != nullptr && menus[1]->Visible());
}

void TChapterModule::AddMember(const std::string& member, bool alwaysShow, std::int32_t sectionID,
                               std::int32_t chapterID, std::int32_t index) {
    engine::TStrataTable& table = *chapterTable_;
    table.Append();
    // The fields are set inside the callable so that an error while filling the new row is handled
    // together with a failed post. MemberID is not set here.
    engine::PostOrCancel(table, [&] {
        table.FieldByName("SectionID")->SetAsInteger(sectionID);
        table.FieldByName("ChapterID")->SetAsInteger(chapterID);
        table.FieldByName("Index")->SetAsInteger(index);
        table.FieldByName("Member")->SetAsString(member);
        table.FieldByName("AlwaysShow")->SetAsInteger(alwaysShow ? 1 : 0);
    });
}

// Leaves the member index selected whether or not the row is found, so a caller sets up its
// TPrimaryIndexGuard before calling.
bool TChapterModule::FindMember(std::int32_t memberID) {
    chapterTable_->SetIndexName("ndxMemberID");
    return chapterTable_->Locate("MemberID", Variant(memberID), 0);
}

void TChapterModule::UpdateMember(std::int32_t memberID, const std::string& member, bool alwaysShow,
                                  std::int32_t index) {
    engine::TStrataTable& table = *chapterTable_;
    TPrimaryIndexGuard guard(table);
    if (!FindMember(memberID)) return;
    // The field changes up to the post lie outside PostOrCancel; if one of them raises, the guard
    // cancels the edit.
    table.Edit();
    table.FieldByName("Index")->SetAsInteger(index);
    table.FieldByName("Member")->SetAsString(member);
    table.FieldByName("AlwaysShow")->SetAsInteger(alwaysShow ? 1 : 0);
    engine::PostOrCancel(table);
}

void TChapterModule::DeleteMember(std::int32_t memberID) {
    TPrimaryIndexGuard guard(*chapterTable_);
    if (FindMember(memberID)) chapterTable_->Delete();
}

bool TChapterModule::IsMemberUnused(std::int32_t memberID) {
    engine::TStrataTable& text = *textTable_;
    text.Close();
    // The text table is looked for in the folder the chapter table was given, so both belong to
    // the same journal.
    text.SetDatabaseName(chapterTable_->DatabaseName());
    text.Open();
    bool unused = false;
    try {
        unused = !text.FindKey({Variant(memberID)});
    } catch (...) {
        // Closes on the error path too, then passes the error on, so a failed search is not
        // reported as used or unused.
        text.Close();
        throw;
    }
    text.Close();
    return unused;
}

}  // namespace journal
