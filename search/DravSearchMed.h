#pragma once
// The mediator through which the rest of the program runs the word index's searches:
// TDravSearchMed runs the word, label and rating searches and answers whether a label is used.
// It owns its data module (SearchModule.h).

#include <cstdint>
#include <string>

#include "journal/shared/Mediators.h"
#include "platform/core/text/StringList.h"
#include "search/JournalModuleHooks.h"
#include "search/SearchEngineMed.h"
#include "search/SearchModule.h"

namespace search {

class TDravSearchMed : public TSearchEngineMed, public journal::ISearchMediator {
public:
    explicit TDravSearchMed(platform::TComponent* owner);
    ~TDravSearchMed() override;

    TSearchModule& SearchModule() noexcept { return *module_; }
    TJournalModuleHooks JournalHooks;

    void Open(const std::string& journalFolder, const std::string& labelsFolder, const std::string& textIndexFolder,
              std::int32_t descriptionChapterId);
    // Returns at once (with a diagnostic line) while a search is marking its results.
    void Close();
    void Search(const std::string& query, bool diary);
    void ThemeSearch(std::int32_t labelId) { LabelSearch(labelId); }
    void MainSearch(std::int32_t labelId) { LabelSearch(labelId); }
    void SubSearch(std::int32_t labelId) { LabelSearch(labelId); }
    // "lucid:" with its value: one digit is the minimum (0 does nothing), anything else means 1.
    void LucidSearch(const std::string& value);
    void PsiSearch();
    void IncubatedSearch();
    bool IsLabelUsed(std::int32_t typeId, std::int32_t labelId);

    const platform::TStrings& FoundWords() const override { return foundWords_; }
    // A guest's session: the searches keep their results in memory and write nothing to the
    // journal (TSearchModule::KeepMarksInMemory).
    void KeepResultsInMemory(bool inMemory) noexcept { module_->KeepMarksInMemory(inMemory); }
    bool ResultsInMemory() const override { return module_->MarksInMemory(); }
    bool Found(int journalType, std::int32_t journalId) const override { return module_->Found(journalType, journalId); }
    // Whether a search is marking its results (the event pump runs then).
    bool Busy() const noexcept { return module_->Marking(); }

private:
    void LabelSearch(std::int32_t labelId);
    // False (after a diagnostic line) while another search marks its results.
    bool Free(const char* what);

    TSearchModule* module_;
    platform::TStringList foundWords_;
};

// The minimum rating of a "lucid:" value.
int LucidMinimum(const std::string& value);

}  // namespace search
