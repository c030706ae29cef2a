#pragma once
// TRecordCache: the records a data file keeps in memory, most recently used first.
//
// Invariants: the cache never holds a record number twice (Find answers the one entry under a
// number); an entry that is pinned or modified is never recycled nor dropped; the cache knows
// which of its entries are modified and which pinned (the records tell it), so that writing back
// and unpinning touch only those, never the whole cache. What a record holds, and when it is read
// or written, is the data file's business (DataFileCache.cpp): the cache only keeps the entries.
//
// Finding a record by number is one look into a flat table (TRecordIndex) that leads straight to
// the record, which keeps its own place in the recency list: a cache of tens of thousands of
// records answers a hit without walking anything, and touches little memory besides the record.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/LargeTableAllocator.h"
#include "engine/base/NumberIndex.h"
#include "engine/datafile/Record.h"

namespace engine {

class TDataFile;

// The records a data file keeps outside transactions: as many as fit in 8 MB of record
// buffers, and never more than 131,072. A user's journal (some 20,000 dreams) then stays wholly
// in memory once read, and so does a table of 100,000 short records, which a walk through an
// index over scattered records reads again and again; a huge table costs no more than this, and
// memory is taken only as records are actually read. Inside a transaction the cache grows past
// this and is trimmed back after.
inline constexpr std::size_t kRecordCacheBytes = 8u << 20;
inline constexpr std::size_t kMaxCachedRecords = 131072;

// Record number -> record. Number 0 is never held (no cached record has number 0).
//
// Numbers below kDirectRecordNumbers (every record of all but a huge table) are looked up in a
// plain array indexed by the number: a walk over found rows asks for records in the order of
// their numbers with gaps between them, and meets the array at ascending places, which the
// processor reads ahead by itself, where a spread table put each number at a place of its own
// that missed the processor's caches at every row even when hinted a row earlier. The array
// grows by doubling with the highest number put and costs 8 bytes a number, no more than the
// spread table takes for a cache holding a quarter of the numbers below it. Higher numbers go
// to a spread table (TNumberIndex).
class TRecordIndex {
public:
    static constexpr std::uint32_t kDirectRecordNumbers = 1u << 20;

    TRecord* Find(std::uint32_t recordNo) const noexcept {
        if (recordNo < direct_.size()) return direct_[recordNo];
        if (recordNo < kDirectRecordNumbers) return nullptr;
        TRecord* const* found = spread_.Find(recordNo);
        return found != nullptr ? *found : nullptr;
    }
    // Room for count entries before the spread table grows (it holds only numbers past the
    // array's).
    void Reserve(std::size_t count) {
        if (spread_.Count() != 0) spread_.Reserve(count);
    }
    // Enters record under recordNo (replacing any entry under that number).
    void Put(std::uint32_t recordNo, TRecord* record) {
        if (recordNo == 0) return;
        if (recordNo >= kDirectRecordNumbers) {
            spread_.Put(recordNo, record);
            return;
        }
        if (recordNo >= direct_.size())
            direct_.resize(std::min<std::size_t>(std::bit_ceil(std::max<std::size_t>(recordNo + 1u, 1024)),
                                                 kDirectRecordNumbers),
                           nullptr);
        TRecord*& slot = direct_[recordNo];
        if (slot == nullptr) ++directCount_;
        slot = record;
    }
    // The place where recordNo's entry is found brought into the processor's cache (a hint only).
    void PrefetchHome(std::uint32_t recordNo) const noexcept {
        if (recordNo < direct_.size()) __builtin_prefetch(&direct_[recordNo]);
        else if (recordNo >= kDirectRecordNumbers) spread_.PrefetchHome(recordNo);
    }
    // Removes the entry under recordNo when it leads to record.
    void Remove(std::uint32_t recordNo, const TRecord* record) noexcept {
        if (recordNo >= kDirectRecordNumbers) {
            spread_.Remove(recordNo, const_cast<TRecord*>(record));
            return;
        }
        if (recordNo == 0 || recordNo >= direct_.size() || direct_[recordNo] != record) return;
        direct_[recordNo] = nullptr;
        --directCount_;
    }
    void Clear() noexcept {
        if (directCount_ != 0) std::fill(direct_.begin(), direct_.end(), nullptr);
        directCount_ = 0;
        spread_.Clear();
    }
    std::size_t Count() const noexcept { return directCount_ + spread_.Count(); }

private:
    // Indexed by record number; a table of tens of thousands of records takes a few hundred KB,
    // past 2 MB in huge pages (TLargeTableAllocator).
    std::vector<TRecord*, TLargeTableAllocator<TRecord*, true>> direct_;
    std::size_t directCount_ = 0;
    // Runs of 16 consecutive record numbers side by side (four cache lines), the runs spread over
    // the table: a probe or an eviction's shift walks at most a few runs.
    TNumberIndex<TRecord*, 4, true> spread_;
};

class TRecordCache {
public:
    // Entries are made for owner (the in-memory record size).
    explicit TRecordCache(TDataFile& owner) : owner_(owner) {}
    ~TRecordCache() { Clear(); }
    TRecordCache(const TRecordCache&) = delete;
    TRecordCache& operator=(const TRecordCache&) = delete;

    std::size_t Count() const noexcept { return count_; }
    std::size_t Capacity() const noexcept { return capacity_; }
    void SetCapacity(std::size_t capacity) noexcept { capacity_ = capacity; }
    // A long read is coming that takes about count more entries: the lookup table gets room for
    // them now (never past the capacity), so that it is not doubled again and again while they
    // arrive.
    void ExpectEntries(std::size_t count) { index_.Reserve(count_ + std::min(count, capacity_ - std::min(count_, capacity_))); }
    // A run of about count new entries is coming that the cache keeps all (the inserts of a
    // transaction, which grow the cache past its capacity): the lookup table gets room for them
    // now.
    void ExpectNewEntries(std::size_t count) {
        index_.Reserve(count_ + count);
        modified_.reserve(modified_.size() + count);
    }

    // The entry holding record recordNo (not pinned, not moved), or null.
    TRecord* Find(std::uint32_t recordNo) const;
    // A hint for a walk that knows the records it asks for next (nothing changes): the first
    // bytes of the entry holding recordNo, when there is one, brought into the processor's
    // cache.
    void PrefetchEntry(std::uint32_t recordNo, std::size_t bytes) const noexcept;
    // The slot of the cache's index where recordNo's entry is found (a step before
    // PrefetchEntry of the same number, so that it waits for nothing).
    void PrefetchSlot(std::uint32_t recordNo) const noexcept { index_.PrefetchHome(recordNo); }
    void MoveToFront(TRecord* record);
    // A hit on record: moved to the front unless it lies in the front half of the list already
    // (fewer than half the capacity of entries went to the front since it did). A walk over
    // records read a moment ago then leaves the list alone, where moving each record would touch
    // two more of them scattered in memory, and the records that leave the cache first are still
    // ones used least recently.
    void Touch(TRecord* record) {
        if (frontCount_ - record->frontStamp_ < capacity_ / 2) return;
        MoveToFront(record);
    }
    // A cleared entry at the front holding number recordNo (its contents for the caller to
    // load): a new one while the cache is below its capacity, or with grow (the capacity then
    // grows by 1,024 when reached); otherwise the least recently used entry that is neither
    // pinned nor modified. Null when every entry is pinned or modified.
    TRecord* Take(std::uint32_t recordNo, bool grow);
    // Whether a new entry can be made without giving up another (outside a transaction's growth).
    bool HasRoom() const noexcept { return count_ < capacity_; }
    // A new cleared entry holding number recordNo at the back of the list (the first to be given
    // up), for a record read along with another that nobody has asked for yet; the first hit
    // moves it to the front. Null when the cache has no room: no entry is given up for it.
    TRecord* TakeCold(std::uint32_t recordNo);
    // TakeCold for the records of one read that a walk will mostly ask for next: without room,
    // the least recently used entry that is neither pinned nor modified, and not one of the
    // read's own cold entries, is given up for it. group: null before the read's first, then the
    // first one taken (the read's cold entries lie from it to the back of the list). Null when
    // no entry can go.
    TRecord* TakeColdGivingWay(std::uint32_t recordNo, TRecord*& group);
    // Drops every entry (the records' holders must hold none), giving back their memory at once.
    void Clear() noexcept;
    // Drops the entries that are neither pinned nor modified; reload is called for each pinned
    // clean one, which stays.
    void DropClean(const std::function<void(TRecord&)>& reload);
    // Drops entries neither pinned nor modified from the least recently used end until at most
    // capacity remain (or none more can go).
    void TrimTo(std::size_t capacity) noexcept;
    // Unpins every entry completely.
    void UnpinAll() noexcept;

    bool AnyModified() const noexcept { return !modified_.empty(); }
    // The modified entries holding a record, in no particular order.
    std::vector<TRecord*> ModifiedRecords() const;
    // Clears the modified flag of every entry.
    void MarkAllClean() noexcept;

private:
    friend class TRecord;
    void NoteModified(TRecord* record, bool modified) noexcept {
        if (modified) Enter(modified_, record, record->modifiedSlot_);
        else Leave(modified_, record, &TRecord::modifiedSlot_);
    }
    void NotePinned(TRecord* record, bool pinned) noexcept {
        if (pinned) Enter(pinned_, record, record->pinnedSlot_);
        else Leave(pinned_, record, &TRecord::pinnedSlot_);
    }
    // The pinned and modified lists keep each record's place in the record itself, so that a
    // record enters and leaves them without a search or an allocation (they change on every
    // fetch).
    static void Enter(std::vector<TRecord*>& list, TRecord* record, std::uint32_t& slot) {
        slot = static_cast<std::uint32_t>(list.size());
        list.push_back(record);
    }
    static void Leave(std::vector<TRecord*>& list, TRecord* record, std::uint32_t TRecord::*slotOf) noexcept {
        const std::uint32_t slot = record->*slotOf;
        if (slot >= list.size() || list[slot] != record) return;
        TRecord* last = list.back();
        list[slot] = last;
        last->*slotOf = slot;
        list.pop_back();
    }
    // Takes the entry's number out of the index and gives it number 0.
    void Unnumber(TRecord* record) noexcept;
    void LinkFront(TRecord* record) noexcept;
    void LinkBack(TRecord* record) noexcept;
    void Unlink(TRecord* record) noexcept;
    // Takes the entry out of the list (and its number out of the index) and keeps its memory for
    // the next new entry. The entry is neither pinned nor modified.
    void Erase(TRecord* record) noexcept;
    // A new zero-filled record of the owner's record size, in memory from the free entries or
    // from the block being filled (a new block when that is full).
    TRecord* NewRecord();

    TDataFile& owner_;
    // The modified and the pinned entries, in no order (each knows its place in them).
    std::vector<TRecord*> modified_;
    std::vector<TRecord*> pinned_;
    // The recency list, running through the records: newest_ most recently used.
    TRecord* newest_ = nullptr;
    TRecord* oldest_ = nullptr;
    std::size_t count_ = 0;
    // The records' memory: blocks of many records side by side, given back only when the cache
    // is cleared (closing a table of 25,000 cached records frees a few dozen blocks, not 25,000
    // records). The memory of an entry dropped goes to the free entries and is reused by the next
    // new one of the same size.
    struct TBlockFree {
        void operator()(std::byte* block) const noexcept { std::free(block); }
    };
    std::vector<std::unique_ptr<std::byte[], TBlockFree>> blocks_;
    std::byte* blockFree_ = nullptr;  // next unused byte of the newest block
    std::size_t blockLeft_ = 0;       // unused bytes left in it
    std::size_t blockedBytes_ = 0;    // bytes of all blocks together
    TRecord* freeEntries_ = nullptr;  // linked through newer_; all of freeSize_ bytes of buffer
    std::size_t freeSize_ = 0;
    TRecordIndex index_;  // by record number
    std::size_t capacity_ = 0;
    std::uint64_t frontCount_ = 0;  // entries put at the front of the list so far
};

}  // namespace engine
