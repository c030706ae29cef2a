#include "search/SearchMarks.h"

#include <algorithm>
#include <unordered_set>

#include "engine/dataset/StrataTable.h"
#include "engine/dataset/TableTransaction.h"
#include "platform/db/Field.h"
#include "platform/db/Variant.h"

namespace search {

namespace {

// Beyond a quarter of the journal's entries, entries are read (and written) in one pass through
// the ID index instead of being searched one by one: a step costs less than a search.
constexpr std::size_t kScanShare = 4;

struct TChange {
    std::int32_t Id;
    int Value;
};

}  // namespace

std::function<void()>& MarkStepHook() {
    static std::function<void()> hook;
    return hook;
}

void ReplaceMarks(engine::TStrataTable& journal, int type, const std::vector<std::int32_t>& ids, bool ofTypeOnly,
                  const std::function<void()>& beforeGain) {
    // The entries of the type that carry a mark now.
    std::unordered_set<std::int32_t> marked;
    journal.CancelRange();
    journal.SetIndexName("ndxJournalTypeSearchResult");
    journal.SetRange({platform::Variant(type), platform::Variant(1)}, {platform::Variant(type), platform::Variant(1)});
    platform::TField* journalId = journal.FieldByName("JournalID");
    try {
        for (journal.First(); !journal.Eof(); journal.Next()) marked.insert(journalId->AsInteger());
    } catch (...) {
        journal.CancelRange();
        throw;
    }
    journal.CancelRange();
    journal.SetIndexName("ndxJournalID");
    platform::TField* journalType = journal.FieldByName("JournalType");
    platform::TField* searchResult = journal.FieldByName("SearchResult");
    auto find = [&journal](std::int32_t id) { return journal.FindKey({platform::Variant(static_cast<int>(id))}); };
    const auto entries = static_cast<std::size_t>(std::max(0, journal.RecordCount()));

    // The marks that change: lost by entries marked now and not found, gained by entries found
    // and not marked yet.
    std::vector<TChange> changes;
    const bool scan = (ids.size() + marked.size()) * kScanShare > entries;
    if (scan) {
        const std::unordered_set<std::int32_t> wanted(ids.begin(), ids.end());
        for (journal.First(); !journal.Eof(); journal.Next()) {
            const std::int32_t id = journalId->AsInteger();
            const int entryType = journalType->AsInteger();
            const bool mark = searchResult->AsInteger() == 1;
            const bool want = wanted.count(id) != 0 && (!ofTypeOnly || entryType == type);
            if (want && !mark) {
                if (beforeGain) beforeGain();
                changes.push_back({id, 1});
            } else if (!want && mark && entryType == type) {
                changes.push_back({id, 0});
            }
        }
    } else {
        std::unordered_set<std::int32_t> keep, gaining;
        std::vector<std::int32_t> gain;
        for (std::int32_t id : ids) {
            if (marked.count(id) != 0) {
                keep.insert(id);
                continue;
            }
            if (gaining.count(id) != 0 || !find(id)) continue;
            if (ofTypeOnly && journalType->AsInteger() != type) continue;
            if (searchResult->AsInteger() == 1) continue;
            if (beforeGain) beforeGain();
            gaining.insert(id);
            gain.push_back(id);
        }
        for (std::int32_t id : marked)
            if (keep.count(id) == 0) changes.push_back({id, 0});
        for (std::int32_t id : gain) changes.push_back({id, 1});
        std::sort(changes.begin(), changes.end(), [](const TChange& a, const TChange& b) { return a.Id < b.Id; });
    }
    if (changes.empty()) return;

    // Every change in one transaction: one journalled write for the whole result.
    engine::TTableTransaction transaction(journal);
    auto set = [&](int value) {
        journal.Edit();
        searchResult->SetAsInteger(value);
        journal.Post();
        if (MarkStepHook()) MarkStepHook()();
    };
    if (changes.size() * kScanShare > entries) {
        // The changes lie in ID order: one more pass through the ID index meets each of them.
        std::size_t next = 0;
        for (journal.First(); !journal.Eof() && next < changes.size(); journal.Next()) {
            const std::int32_t id = journalId->AsInteger();
            while (next < changes.size() && changes[next].Id < id) ++next;
            if (next < changes.size() && changes[next].Id == id) set(changes[next++].Value);
        }
    } else {
        for (const TChange& change : changes)
            if (find(change.Id)) set(change.Value);
    }
    transaction.Commit();
}

}  // namespace search
