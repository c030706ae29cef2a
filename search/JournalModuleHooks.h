#pragma once
// What the word index's data modules need of the journal data module, which they do not know:
// the program connects the hooks (tests use fakes). Every member may be empty.

#include <functional>

namespace search {

struct TJournalModuleHooks {
    // Close and reopen the journal module's dream table around a full build.
    std::function<void()> CloseDreamTable;
    std::function<void()> OpenDreamTable;
    // Whether the journal module's own entry-text table is empty (the first build then runs
    // without the progress window).
    std::function<bool()> TextTableEmpty;
    // The journal module's ApplyListFilter: a search that marked its results shows them with
    // searchResults true, in the dream list (diary false) or the diary list.
    std::function<void(bool searchResults, bool diary)> ApplyListFilter;
};

}  // namespace search
