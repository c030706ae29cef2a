/*
 * Runs the word, label and rating searches on an owned data module. Close and the searches first
 * ask Free, which turns the call away while a search is marking its results, since the event pump
 * can deliver another command then. Open must precede the searches and follow a rebuild, so that
 * the dictionary reads its settings afresh.
 */
#include "search/DravSearchMed.h"

#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "search/query/SearchDictionary.h"

namespace search {

TDravSearchMed::TDravSearchMed(platform::TComponent* owner) : TSearchEngineMed(owner) {
    module_ = new TSearchModule(this);
    module_->Hooks = &JournalHooks;
}

TDravSearchMed::~TDravSearchMed() { Destroying(); }

bool TDravSearchMed::Free(const char* what) {
    if (!module_->Marking()) return true;
    // Without an OnDiagnostic handler the call is dropped silently.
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
    // Cleared only once the search has returned: if SearchText raises, the words of the previous
    // search remain.
    foundWords_.Clear();
    for (const auto& [word, number] : module_->SearchDict()->GetFoundWords())
        foundWords_.Add(platform::AnsiUpperCase(word));
}

void TDravSearchMed::LabelSearch(std::int32_t labelId) {
    if (Free("Search")) module_->LabelSearch(labelId);
}

int LucidMinimum(const std::string& value) {
    const std::string trimmed = platform::Trim(value);
    // " 4 " is trimmed to "4" and gives 4, and "0" gives 0; "12", "x" and an empty value fall
    // through to 1.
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

bool TDravSearchMed::IsLabelUsed(std::int32_t typeId, std::int32_t labelId) { return module_->IsLabelUsed(typeId, labelId); }

}  // namespace search
