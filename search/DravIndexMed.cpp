/*
 * Passes the entry-text table's row events to the update dictionary of an owned data module, so
 * that the word index follows posts and deletes. Open comes first: it sets the table pointer that
 * the event handlers test before they touch the index. After an indexed post or delete the
 * update's counts go out as a message, and a description's word count is written into its journal
 * entry.
 */
#include "search/DravIndexMed.h"

#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "search/index/UpdateDictionary.h"

namespace search {

TDravIndexMed::TDravIndexMed(platform::TComponent* owner) : TSearchEngineMed(owner) {
    module_ = new TIndexModule(this);
    // The module keeps a pointer to the member, so hooks assigned to JournalHooks later still
    // reach it.
    module_->Hooks = &JournalHooks;
}

TDravIndexMed::~TDravIndexMed() { Destroying(); }

void TDravIndexMed::Open(const std::string& journalFolder, const std::string& textIndexFolder,
                         std::int32_t descriptionChapterId) {
    // If this raises on the first Open, textTable_ stays null and the row events leave the index
    // alone.
    module_->OpenTables(journalFolder, textIndexFolder);
    descriptionChapterId_ = descriptionChapterId;
    textTable_ = module_->TextTable();
}

void TDravIndexMed::Close() { module_->CloseTables(); }

void TDravIndexMed::Rebuild() { module_->RebuildIndex(); }

bool TDravIndexMed::IsActive() { return module_->TextTable()->Active(); }

void TDravIndexMed::RefreshTextTable() {
    if (module_->TextTable()->Active()) module_->TextTable()->Refresh();
}

bool TDravIndexMed::Indexing() const { return textTable_ != nullptr && module_->Built(); }

void TDravIndexMed::BeforeInsert() {
    if (Indexing()) module_->UpdateDict()->BeforeInsert();
}

void TDravIndexMed::BeforeEdit() {
    if (Indexing()) module_->UpdateDict()->BeforeEdit();
}

void TDravIndexMed::AfterPost() {
    if (!Indexing()) return;
    module_->UpdateDict()->AfterPost();
    ReportProcessed();
}

void TDravIndexMed::BeforeDelete() {
    if (!Indexing()) return;
    module_->UpdateDict()->BeforeDelete();
    // Reported before the row goes, because UpdateWordCount reads ChapterID and JournalID from the
    // current row.
    ReportProcessed();
}

void TDravIndexMed::AfterDelete() {
    if (Indexing()) module_->UpdateDict()->AfterDelete();
}

void TDravIndexMed::ReportProcessed() {
    const TUpdateDictionary& u = *module_->UpdateDict();
    message_ = std::to_string(u.DiskInserts()) + " DiskInserts, " + std::to_string(u.DiskEdits()) + " DiskEdits, " +
               std::to_string(u.DiskDeletes()) + " DiskDeletes";
    if (OnProcessed) OnProcessed(this, message_);
    UpdateWordCount();
}

void TDravIndexMed::UpdateWordCount() {
    engine::TStrataTable& text = *module_->TextTable();
    if (text.FieldByName("ChapterID")->AsInteger() != descriptionChapterId_) return;
    engine::TStrataTable& dreams = *module_->DreamTable();
    // The journal module may have posted the entry since this table last read the file.
    dreams.Refresh();
    const int journalId = text.FieldByName("JournalID")->AsInteger();
    if (dreams.Locate("JournalID", platform::Variant(journalId), 0)) {
        dreams.Edit();
        // The parser holds the count of the text it processed last, so this must run before
        // another text is parsed.
        dreams.FieldByName("WordCount")->SetAsInteger(module_->Parser().Count());
        dreams.Post();
    }
    if (OnRefreshDisplayTable) OnRefreshDisplayTable();
}

}  // namespace search
