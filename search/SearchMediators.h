#pragma once
// The mediators through which the rest of the program reaches the word index. TDravIndexMed keeps
// the index current from the entry-text table's events, builds it when the user has none,
// rebuilds it on request and writes a description's word count into its journal entry.
// TDravSearchMed runs the word, label and rating searches and answers whether a label is used.
// Each owns its data module (SearchModules.h).

#include <cstdint>
#include <functional>
#include <string>

#include "journal/shared/Mediators.h"
#include "platform/core/text/StringList.h"
#include "platform/db/base/Component.h"
#include "search/SearchModules.h"

namespace search {

class TSearchEngineMed : public platform::TComponent {
public:
    explicit TSearchEngineMed(platform::TComponent* owner) : platform::TComponent(owner) {}
    // The entry-text table of the mediator's own data module; null until Open has run.
    engine::TStrataTable* EngineTextTable() const noexcept { return textTable_; }

protected:
    std::int32_t descriptionChapterId_ = 0;
    engine::TStrataTable* textTable_ = nullptr;
};

class TDravIndexMed : public TSearchEngineMed, public journal::IIndexMediator {
public:
    explicit TDravIndexMed(platform::TComponent* owner);
    ~TDravIndexMed() override;

    TIndexModule& IndexModule() noexcept { return *module_; }
    // What the journal module cannot be asked through IIndexMediator.
    TJournalModuleHooks JournalHooks;

    void Open(const std::string& journalFolder, const std::string& textIndexFolder, std::int32_t descriptionChapterId);
    void Close();
    void Rebuild();

    bool IsActive() override;
    void RefreshTextTable() override;
    engine::TStrataTable* TextTable() override { return textTable_; }
    void BeforeInsert() override;
    void BeforeEdit() override;
    void AfterPost() override;
    void BeforeDelete() override;
    void AfterDelete() override;

    void ReportProcessed();
    void UpdateWordCount();

    // The update's counts after each indexed post or delete.
    std::function<void(TDravIndexMed* sender, const std::string& message)> OnProcessed;

private:
    // The hooks work only on a complete index: until a build succeeded texts save unindexed.
    bool Indexing() const;

    TIndexModule* module_;
    std::string message_;
};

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

// The rebuild command's work: the search side closes, the index is rebuilt and, also after an
// error, the search side opens again on the same folders.
void RebuildSearchIndex(TDravIndexMed& index, TDravSearchMed& search, const std::string& journalFolder,
                        const std::string& labelsFolder, const std::string& textIndexFolder,
                        std::int32_t descriptionChapterId);

// The minimum rating of a "lucid:" value.
int LucidMinimum(const std::string& value);

}  // namespace search
