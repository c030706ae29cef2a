#pragma once
// TRecordCache: the records a data file keeps in memory, most recently used first.
//
// Invariants: the cache never holds a record number twice (Find answers the one entry under a
// number); an entry that is pinned or modified is never recycled nor dropped; the cache knows
// which of its entries are modified and which pinned (the records tell it), so that writing back
// and unpinning touch only those, never the whole cache. What a record holds, and when it is read
// or written, is the data file's business (DataFileCache.cpp): the cache only keeps the entries.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/datafile/Record.h"

namespace engine {

class TDataFile;

class TRecordCache {
public:
    // Entries are made for owner (the in-memory record size).
    explicit TRecordCache(TDataFile& owner) : owner_(owner) {}
    TRecordCache(const TRecordCache&) = delete;
    TRecordCache& operator=(const TRecordCache&) = delete;

    std::size_t Count() const noexcept { return list_.size(); }
    std::size_t Capacity() const noexcept { return capacity_; }
    void SetCapacity(std::size_t capacity) noexcept { capacity_ = capacity; }

    // The entry holding record recordNo (not pinned, not moved), or null.
    TRecord* Find(std::uint32_t recordNo) const;
    void MoveToFront(TRecord* record);
    // A cleared entry at the front holding number recordNo (its contents for the caller to
    // load): a new one while the cache is below its capacity, or with grow (the capacity then
    // grows by 1,024 when reached); otherwise the least recently used entry that is neither
    // pinned nor modified. Null when every entry is pinned or modified.
    TRecord* Take(std::uint32_t recordNo, bool grow);
    // Drops every entry (the records' holders must hold none).
    void Clear() noexcept;
    // Drops the entries that are neither pinned nor modified; reload is called for each pinned
    // clean one, which stays.
    void DropClean(const std::function<void(TRecord&)>& reload);
    // Drops entries neither pinned nor modified from the least recently used end until at most
    // capacity remain (or none more can go).
    void TrimTo(std::size_t capacity);
    // Unpins every entry completely.
    void UnpinAll() noexcept;

    bool AnyModified() const noexcept { return !modified_.empty(); }
    // The modified entries holding a record, in no particular order.
    std::vector<TRecord*> ModifiedRecords() const;
    // Clears the modified flag of every entry.
    void MarkAllClean() noexcept;

private:
    friend class TRecord;
    using TList = std::list<std::unique_ptr<TRecord>>;

    void NoteModified(TRecord* record, bool modified) noexcept {
        if (modified) modified_.insert(record);
        else modified_.erase(record);
    }
    void NotePinned(TRecord* record, bool pinned) noexcept {
        if (pinned) pinned_.insert(record);
        else pinned_.erase(record);
    }
    // Takes the entry's number out of the index and gives it number 0.
    void Unnumber(TRecord* record) noexcept;

    TDataFile& owner_;
    // Declared before the list, which they outlive: a record leaving the list leaves them.
    std::unordered_set<TRecord*> modified_;
    std::unordered_set<TRecord*> pinned_;
    TList list_;                                                  // most recently used first
    std::unordered_map<std::uint32_t, TList::iterator> index_;    // by record number
    std::size_t capacity_ = 0;
};

}  // namespace engine
