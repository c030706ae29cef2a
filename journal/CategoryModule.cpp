/*
 * Reads and edits the rows of the label category table and turns a loaded list into menu items.
 * OpenTables must point the table at its folder before the row methods are used. LoadCategories
 * fills a string list whose objects carry the LabelIDs, and BuildCategoryMenus works from that
 * list rather than the table, so menus show an edit only after a reload and a rebuild. The row
 * methods share one table cursor and may leave it on another row.
 */
#include "journal/CategoryModule.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/JournalServices.h"
#include "platform/db/Field.h"

namespace journal {

using platform::Variant;

namespace {

// Frees the sub-items of menu after its last separator; that separator, or null.
IMenuItem* FreeAfterLastSeparator(IMenuItem& menu) {
    // Goes backwards so that freeing an item does not shift those still to be visited. A menu
    // without a separator is emptied and gives null.
    for (int i = menu.Count() - 1; i >= 0; --i) {
        IMenuItem* item = menu.Items(i);
        if (item->IsSeparator()) return item;
        menu.FreeItem(i);
    }
    return nullptr;
}

}  // namespace

TCategoryModule::TCategoryModule() : catTable_(engine::MakeSharedTable({.Name = "CatTable", .File = "Category.DAT"})) {}

TCategoryModule::~TCategoryModule() = default;

void TCategoryModule::OpenTables(const std::string& labelsFolder) {
    // The folder is changed between Close and Open, so the call can be repeated to move the module
    // to another folder.
    catTable_->Close();
    catTable_->SetDatabaseName(labelsFolder);
    catTable_->Open();
}

void TCategoryModule::LoadCategories(platform::TStrings& list) {
    list.Clear();
    engine::TStrataTable& table = *catTable_;
    for (table.First(); !table.Eof(); table.Next())
        list.AddObject(table.FieldByName("Label")->AsString(),
                       platform::ObjectFromId(table.FieldByName("LabelID")->AsInteger()));
}

void TCategoryModule::BuildCategoryMenus(const platform::TStrings& categories) {
    const TJournalServices& services = Services();
    const bool any = categories.Count() > 0;
    IMenuItem* labelMenu = services.Menu("Label1");
    IMenuItem* valuesMenu = services.Menu("LabelValues1");
    IMenuItem* popup = services.Menu("AdvancedDreamListPopup");
    for (IMenuItem* menu : {labelMenu, valuesMenu}) {
        if (menu == nullptr) continue;
        if (IMenuItem* separator = FreeAfterLastSeparator(*menu)) separator->SetVisible(any);
    }
    // The popup's category items lie between its last two separators ("DreamListPopupN1" and
    // "DreamListPopupN2").
    int insertAt = -1;
    // For items A, N1, c1, c2, N2, P, where N1 and N2 are separators, last becomes 4, c2 and c1
    // are freed, i stops at 1 and insertAt becomes 2. If no insertion point is found, insertAt
    // stays -1 and the loop below leaves the popup alone.
    if (popup != nullptr) {
        int last = popup->Count() - 1;
        while (last >= 0 && !popup->Items(last)->IsSeparator()) --last;
        if (last >= 0) {
            int i = last - 1;
            for (; i >= 0 && !popup->Items(i)->IsSeparator(); --i) popup->FreeItem(i);
            if (i >= 0) {
                popup->Items(i)->SetVisible(any);
                insertAt = i + 1;
            }
        }
    }
    for (int c = 0; c < categories.Count(); ++c) {
        const std::string caption = categories.Strings(c) + "...";
        const std::int32_t id = platform::IdFromObject(categories.Objects(c));
        if (labelMenu != nullptr) labelMenu->InsertItem(labelMenu->Count(), caption, id, TMenuClick::CustomLabel);
        // Advancing insertAt keeps the categories in list order and pushes the closing separator
        // down; the other two menus simply grow at their end.
        if (insertAt >= 0) popup->InsertItem(insertAt++, caption, id, TMenuClick::CustomLabel);
        if (valuesMenu != nullptr) valuesMenu->InsertItem(valuesMenu->Count(), caption, id, TMenuClick::LabelValues);
    }
}

bool TCategoryModule::CategoryExists(std::int32_t labelID) {
    engine::TStrataTable& table = *catTable_;
    bool found = false;
    try {
        table.SetIndexName("ndxLabelID");
        found = table.FindKey({Variant(labelID)});
    } catch (...) {
        // A second failure while switching the index back is swallowed, so the caller receives the
        // error that came first.
        try {
            table.SetIndexName("");
        } catch (...) {
        }
        throw;
    }
    table.SetIndexName("");
    return found;
}

void TCategoryModule::AddCategory(const std::string& label, std::int32_t index) {
    engine::TStrataTable& table = *catTable_;
    table.Append();
    engine::PostOrCancel(table, [&] {
        // Only Index and Label are written; the new row's LabelID is not assigned here.
        table.FieldByName("Index")->SetAsInteger(index);
        table.FieldByName("Label")->SetAsString(label);
    });
}

void TCategoryModule::UpdateCategory(std::int32_t labelID, const std::string& label, std::int32_t index) {
    engine::TStrataTable& table = *catTable_;
    // A miss returns before Edit, so no row is put into edit state.
    if (!table.Locate("LabelID", Variant(labelID), 0)) return;
    table.Edit();
    table.FieldByName("Label")->SetAsString(label);
    table.FieldByName("Index")->SetAsInteger(index);
    engine::PostOrCancel(table);
}

void TCategoryModule::DeleteCategory(std::int32_t labelID) {
    engine::TStrataTable& table = *catTable_;
    // Scans from the first row and returns straight after the delete, so at most one row goes and
    // Next is not called after it. An unknown labelID leaves the cursor at the end.
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName("LabelID")->AsInteger() == labelID) {
            table.Delete();
            return;
        }
    }
}

}  // namespace journal
