#pragma once
// A family: two interfaces and their program-wide holders, kept together because start-up sets
// both and the journal reaches the word index only through them.
//
// How the journal reaches the word index and its searches: two small interfaces that the word
// index's mediators implement, and the two program-wide places where start-up puts them.
//
// The journal data module keeps the index in step with the entry texts through IIndexMediator:
// before each hook it moves the mediator's own entry-text table (a second table component on
// the user's "TextField.DAT") to the row its own text table stands on; the module binds the
// mediator's OnRefreshDisplayTable to its RefreshDreamTable. The search mediator marks its
// results in "Journal.DAT" (a guest's in memory); the journal reads from it the words found and,
// for a guest, the results. A search then shows its results by calling the module's
// ApplyListFilter through the search mediator's journal hooks, which start-up sets: the
// search view is asked for in one direction only, never back through this interface.
//
// Both places are empty until start-up fills them; every user tests them before use. The
// journal never owns a mediator.

#include <cstdint>
#include <functional>

#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

class IIndexMediator {
public:
    virtual ~IIndexMediator() = default;

    // True while the mediator's own entry-text table is open.
    virtual bool IsActive() = 0;
    // Re-reads the mediator's entry-text table from the file, so that it sees rows posted
    // through another table component on the same file.
    virtual void RefreshTextTable() = 0;
    // The mediator's entry-text table; null while it has none.
    virtual engine::TStrataTable* TextTable() = 0;

    // The word-index hooks for the row the mediator's text table stands on. Each does nothing
    // while the mediator has no text table. The entry's word count is kept by these hooks.
    virtual void BeforeInsert() = 0;
    virtual void BeforeEdit() = 0;
    virtual void AfterPost() = 0;
    virtual void BeforeDelete() = 0;
    virtual void AfterDelete() = 0;

    // The mediator's request to show a changed word count: start-up points it to the journal
    // module's RefreshDreamTable.
    std::function<void()> OnRefreshDisplayTable;
};

class ISearchMediator {
public:
    virtual ~ISearchMediator() = default;

    // The words the last search found, in capitals.
    virtual const platform::TStrings& FoundWords() const = 0;

    // A session that may change nothing (a guest's) writes no marks into the journal: its
    // searches keep their results in memory, and the lists show those in place of the
    // SearchResult marks. Whether this mediator keeps them so.
    virtual bool ResultsInMemory() const { return false; }
    // With ResultsInMemory: whether the last search of the journal type (1 dreams, 2 diary
    // entries) found the entry.
    virtual bool Found(int /*journalType*/, std::int32_t /*journalId*/) const { return false; }
};

// The program's mediators; null until start-up sets them.
IIndexMediator* IndexMediator() noexcept;
void SetIndexMediator(IIndexMediator* mediator) noexcept;
ISearchMediator* SearchMediator() noexcept;
void SetSearchMediator(ISearchMediator* mediator) noexcept;

}  // namespace journal
