#pragma once
// The word index's searching data module. TSearchModule holds its own tables and the search
// dictionary; it runs the word search, the label search and the rating searches and marks their
// results (SearchResult = 1) in Journal.DAT, or, for a guest, in memory.
// Showing the results in the journal's lists goes through TJournalModuleHooks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/db/base/Component.h"
#include "search/JournalModuleHooks.h"
#include "search/SearchMarks.h"
#include "search/index/HTMLFieldParser.h"

namespace engine {
class TStrataTable;
}

namespace search {

class TAbstractDictionary;
class TSearchDictionary;

// What a word search says when the user's folder holds no word index at all.
inline constexpr const char* kMissingIndexMessage =
    "The word index is missing. Choose Rebuild Search Index in the Options menu to build it again.";

class TSearchModule : public platform::TComponent {
public:
    explicit TSearchModule(platform::TComponent* owner);
    ~TSearchModule() override;

    engine::TStrataTable* TextTable() const noexcept { return textTable_; }
    engine::TStrataTable* DreamTable() const noexcept { return dreamTable_; }
    engine::TStrataTable* WordsTable() const noexcept { return wordsTable_; }
    engine::TStrataTable* Drm2LabelTable() const noexcept { return drm2LabelTable_; }
    TSearchDictionary* SearchDict() const noexcept { return searchDict_; }
    TJournalModuleHooks* Hooks = nullptr;
    // The search's diagnostic lines (the program sends them to its log).
    std::function<void(const std::string& line)> OnDiagnostic;
    // Each part of a word search as it ends, for the program's timing marks: "opened" (the
    // tables open and locked), "searched" (the word index answered), "gathered" (the entries of
    // the texts found), "marks read" (the marks that change known), "marked" (those marks
    // written to the journal in their transaction, or kept in memory); label and rating searches
    // make the last two too.
    std::function<void(const char* part)> OnPart;

    void OpenTables(const std::string& journalFolder, const std::string& labelsFolder,
                    const std::string& textIndexFolder);
    void CloseTables();
    // The word search over dreams (diary false) or diary entries. Without a word index it
    // raises EDictionary with kMissingIndexMessage and leaves the marks as they were.
    // A search that fails leaves the old marks of its journal type cleared.
    void SearchText(const std::string& query, bool diary);
    // Searches and replaces the marks of the journal type by the entries of that type found.
    void RunSearch(const std::string& query, bool diary);
    void ClearSearchResults(bool diary);
    // The label and rating searches hold the journal's whole-table lock while they mark, as the
    // word search does.
    void LabelSearch(std::int32_t labelId);
    // Does nothing at all for a minimum below 1.
    void LucidSearch(int minimum);
    void PsiSearch();
    void IncubatedSearch();
    bool IsLabelUsed(std::int32_t typeId, std::int32_t labelId);
    // True while results are being marked (the event pump runs then).
    bool Marking() const noexcept { return marking_; }
    // A guest may change nothing: with inMemory the searches mark their results in memory
    // (Found) and never write Journal.DAT.
    void KeepMarksInMemory(bool inMemory) noexcept { marksInMemory_ = inMemory; }
    bool MarksInMemory() const noexcept { return marksInMemory_; }
    // The in-memory mark of the entry for journal type `type` (only with MarksInMemory).
    bool Found(int type, std::int32_t journalId) const { return memoryMarks_.Marked(type, journalId); }

private:
    void Diagnostic(const std::string& line);
    void Part(const char* part);
    void RatingSearch(const std::function<bool()>& test);
    // search::ReplaceMarks on the module's journal table (SearchMarks.h); with pump the event
    // pump runs before the first entry that gains a mark and then before a gain at most once
    // per kPumpInterval, and Marking() is true meanwhile. With MarksInMemory the in-memory
    // marks change instead.
    void ReplaceMarks(int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly, bool pump);
    // Shows the marked results in the dream list (diary false) or the diary list: the journal
    // module's ApplyListFilter through Hooks, with searchResults true.
    void ApplyListFilter(bool diary);

    engine::TStrataTable* textTable_;
    platform::TDataSource* textSource_;
    engine::TStrataTable* dreamTable_;
    engine::TStrataTable* wordsTable_;
    engine::TStrataTable* drm2LabelTable_;
    TSearchDictionary* searchDict_;
    THTMLFieldParser parser_;
    std::string journalFolder_;
    std::string textIndexFolder_;
    bool marking_ = false;
    bool marksInMemory_ = false;
    TMemoryMarks memoryMarks_;
};

}  // namespace search
