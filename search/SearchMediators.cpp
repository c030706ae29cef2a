/*
 * Forwards table events and search commands to two data modules, one that maintains the word index
 * and one that queries it. On the index side an event passes through Indexing() to the update
 * dictionary; after a post or before a delete, the counts are reported and the word count goes
 * into the journal entry. On the search side each command first asks Free(), because the event
 * loop can turn while marks are gathered and bring in another command. RebuildSearchIndex joins
 * the two sides, closing the search tables around the rebuild.
 */
#include "search/SearchMediators.h"

#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "search/index/UpdateDictionary.h"
#include "search/query/SearchDictionary.h"

namespace search {

// ---- TDravIndexMed ----

TDravIndexMed::TDravIndexMed(platform::TComponent* owner) : TSearchEngineMed(owner) {
    module_ = new TIndexModule(this);
    // The module keeps a pointer to the member, so callbacks assigned to JournalHooks later still
    // reach it.
    module_->Hooks = &JournalHooks;
}

TDravIndexMed::~TDravIndexMed() { Destroying(); }

void TDravIndexMed::Open(const std::string& journalFolder, const std::string& textIndexFolder,
                         std::int32_t descriptionChapterId) {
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

// Until Open has set textTable_ the first test fails and the module is not asked.
bool TDravIndexMed::Indexing() const { return textTable_ != nullptr && module_->Built(); }

void TDravIndexMed::BeforeInsert() {
    if (Indexing()) module_->UpdateDict()->BeforeInsert();
}

void TDravIndexMed::BeforeEdit() {
    if (Indexing()) module_->UpdateDict()->BeforeEdit();
}

void TDravIndexMed::AfterPost() {
    if (!Indexing()) return;
    // The dictionary runs first: the report reads the counts it leaves.
    module_->UpdateDict()->AfterPost();
    ReportProcessed();
}

void TDravIndexMed::BeforeDelete() {
    if (!Indexing()) return;
    module_->UpdateDict()->BeforeDelete();
    // Reported here and not in AfterDelete, while the text's row still exists: UpdateWordCount
    // reads its ChapterID and JournalID.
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
    // Texts of other chapters leave the journal entry alone and skip the display refresh too.
    if (text.FieldByName("ChapterID")->AsInteger() != descriptionChapterId_) return;
    engine::TStrataTable& dreams = *module_->DreamTable();
    // The journal module may have posted the entry since this table last read the file.
    dreams.Refresh();
    const int journalId = text.FieldByName("JournalID")->AsInteger();
    // With no matching entry nothing is written, but the display refresh below still runs.
    if (dreams.Locate("JournalID", platform::Variant(journalId), 0)) {
        dreams.Edit();
        dreams.FieldByName("WordCount")->SetAsInteger(module_->Parser().Count());
        dreams.Post();
    }
    if (OnRefreshDisplayTable) OnRefreshDisplayTable();
}

// ---- TDravSearchMed ----

TDravSearchMed::TDravSearchMed(platform::TComponent* owner) : TSearchEngineMed(owner) {
    module_ = new TSearchModule(this);
    module_->Hooks = &JournalHooks;
}

TDravSearchMed::~TDravSearchMed() { Destroying(); }

bool TDravSearchMed::Free(const char* what) {
    if (!module_->Marking()) return true;
    if (module_->OnDiagnostic) module_->OnDiagnostic(std::string(what) + " ignored: a search is marking its results");
    return false;
}

void TDravSearchMed::Open(const std::string& journalFolder, const std::string& labelsFolder,
                          const std::string& textIndexFolder, std::int32_t descriptionChapterId) {
    module_->OpenTables(journalFolder, labelsFolder, textIndexFolder);
    descriptionChapterId_ = descriptionChapterId;
    textTable_ = module_->TextTable();
    // A rebuild through the index side wrote new settings this dictionary has not read.
    module_->SearchDict()->AddStatus(stStaleProperties);
}

void TDravSearchMed::Close() {
    if (Free("Close")) module_->CloseTables();
}

void TDravSearchMed::Search(const std::string& query, bool diary) {
    if (!Free("Search")) return;
    module_->SearchText(query, diary);
    // Reached only when SearchText returns: after a search that throws, the words of the previous
    // one stay.
    foundWords_.Clear();
    for (const auto& [word, number] : module_->SearchDict()->GetFoundWords())
        foundWords_.Add(platform::AnsiUpperCase(word));
}

void TDravSearchMed::LabelSearch(std::int32_t labelId) {
    if (Free("Search")) module_->LabelSearch(labelId);
}

// Trims first, so " 3 " gives 3, while "12", "x" and an empty value give 1. "0" gives 0, on which
// the module's LucidSearch returns without touching the marks.
int LucidMinimum(const std::string& value) {
    const std::string trimmed = platform::Trim(value);
    if (trimmed.size() == 1 && trimmed[0] >= '0' && trimmed[0] <= '9') return trimmed[0] - '0';
    return 1;
}

void TDravSearchMed::LucidSearch(const std::string& value) {
    if (Free("Search")) module_->LucidSearch(LucidMinimum(value));
}

void TDravSearchMed::PsiSearch() {
    if (Free("Search")) module_->PsiSearch();
}

void TDravSearchMed::IncubatedSearch() {
    if (Free("Search")) module_->IncubatedSearch();
}

// Needs no Free() check: the lookup moves only the label link table, which marking does not read.
bool TDravSearchMed::IsLabelUsed(std::int32_t typeId, std::int32_t labelId) { return module_->IsLabelUsed(typeId, labelId); }

void RebuildSearchIndex(TDravIndexMed& index, TDravSearchMed& search, const std::string& journalFolder,
                        const std::string& labelsFolder, const std::string& textIndexFolder,
                        std::int32_t descriptionChapterId) {
    // Close() would return with the tables still open, and the rebuild must not start then.
    if (search.Busy()) {
        search.Close();  // gives the diagnostic line
        return;
    }
    search.Close();
    try {
        index.Rebuild();
    } catch (...) {
        // If this Open throws as well, its error reaches the caller in place of the rebuild's.
        search.Open(journalFolder, labelsFolder, textIndexFolder, descriptionChapterId);
        throw;
    }
    search.Open(journalFolder, labelsFolder, textIndexFolder, descriptionChapterId);
}

}  // namespace search
