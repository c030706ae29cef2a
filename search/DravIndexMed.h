#pragma once
// The mediator through which the rest of the program reaches the word index's build: TDravIndexMed
// keeps the index current from the entry-text table's events, builds it when the user has none,
// rebuilds it on request and writes a description's word count into its journal entry. It owns
// its data module (IndexModule.h).

#include <cstdint>
#include <functional>
#include <string>

#include "journal/shared/Mediators.h"
#include "search/IndexModule.h"
#include "search/JournalModuleHooks.h"
#include "search/SearchEngineMed.h"

namespace search {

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

}  // namespace search
