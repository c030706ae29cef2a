#include "engine/datafile/RecordCache.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <new>

#include "engine/base/LargeTableAllocator.h"
#include "engine/base/Prefetch.h"
#include "engine/datafile/DataFile.h"

namespace engine {

// ---- TRecordCache ----

TRecord* TRecordCache::Find(std::uint32_t recordNo) const { return index_.Find(recordNo); }

void TRecordCache::PrefetchEntry(std::uint32_t recordNo, std::size_t bytes) const noexcept {
    const TRecord* record = index_.Find(recordNo);
    if (record == nullptr) return;
    PrefetchBytes(record, bytes);
}

void TRecordCache::LinkFront(TRecord* record) noexcept {
    record->older_ = newest_;
    record->newer_ = nullptr;
    if (newest_ != nullptr) newest_->newer_ = record;
    else oldest_ = record;
    newest_ = record;
}

void TRecordCache::LinkBack(TRecord* record) noexcept {
    record->newer_ = oldest_;
    record->older_ = nullptr;
    if (oldest_ != nullptr) oldest_->older_ = record;
    else newest_ = record;
    oldest_ = record;
}

void TRecordCache::Unlink(TRecord* record) noexcept {
    if (record->newer_ != nullptr) record->newer_->older_ = record->older_;
    else newest_ = record->older_;
    if (record->older_ != nullptr) record->older_->newer_ = record->newer_;
    else oldest_ = record->newer_;
    record->newer_ = record->older_ = nullptr;
}

void TRecordCache::MoveToFront(TRecord* record) {
    if (newest_ == record) return;
    Unlink(record);
    LinkFront(record);
    record->frontStamp_ = ++frontCount_;
}

void TRecordCache::Unnumber(TRecord* record) noexcept {
    index_.Remove(record->RecordNo(), record);
    record->SetRecordNo(0);
}

void TRecordCache::Erase(TRecord* record) noexcept {
    Unnumber(record);
    Unlink(record);
    --count_;
    if (record->Size() != freeSize_) {
        // Memory of another record size than the free entries' stays unused until the cache is
        // cleared (the record size changes only with the table's structure).
        freeEntries_ = nullptr;
        freeSize_ = record->Size();
    }
    record->newer_ = freeEntries_;
    freeEntries_ = record;
}

TRecord* TRecordCache::NewRecord() {
    const std::size_t size = owner_.GetRecordSize();
    if (freeEntries_ != nullptr && freeSize_ == size) {
        TRecord* reused = freeEntries_;
        freeEntries_ = reused->newer_;
        return new (reused) TRecord(owner_, size);
    }
    constexpr std::size_t kAlign = alignof(TRecord);
    static_assert(kAlign <= alignof(std::max_align_t), "blocks come from malloc");
    const std::size_t bytes = (sizeof(TRecord) + size + kAlign - 1) / kAlign * kAlign;
    if (blockLeft_ < bytes) {
        // Blocks double with the cache (a table of a few records takes little) up to 256 KB.
        // A cache past 4 MB of records (a table of tens of thousands, whose records a walk over
        // found rows reaches at random) goes on in blocks of one huge page each: such a walk
        // would otherwise miss the processor's address cache at nearly every record, and the
        // cache keeps its blocks until it is cleared.
        constexpr std::size_t kMaxBlockBytes = 256u << 10;
        constexpr std::size_t kHugeBlocksFrom = 4u << 20;
        const bool huge = blockedBytes_ >= kHugeBlocksFrom && bytes <= kHugePageBytes;
        const std::size_t blockBytes =
            huge ? kHugePageBytes
                 : std::max(bytes, std::min(std::max(blockedBytes_, 4 * bytes), kMaxBlockBytes) / bytes * bytes);
        void* block = huge ? AllocateHugePages(blockBytes) : std::malloc(blockBytes);
        if (block == nullptr) throw std::bad_alloc();
        // Its records follow one another until it is full.
        if (!huge) PrefaultForWriting(block, blockBytes);
        blocks_.emplace_back(static_cast<std::byte*>(block));
        blockFree_ = blocks_.back().get();
        blockLeft_ = blockBytes;
        blockedBytes_ += blockBytes;
    }
    void* place = blockFree_;
    blockFree_ += bytes;
    blockLeft_ -= bytes;
    return new (place) TRecord(owner_, size);
}

TRecord* TRecordCache::Take(std::uint32_t recordNo, bool grow) {
    TRecord* entry = nullptr;
    if (count_ < capacity_ || grow) {
        if (count_ >= capacity_) capacity_ += 1024;
        entry = NewRecord();
        LinkFront(entry);
        ++count_;
    } else {
        for (TRecord* record = oldest_; record != nullptr; record = record->newer_) {
            if (record->PinCount() != 0 || record->Modified()) continue;
            Unnumber(record);
            record->Clear();
            Unlink(record);
            LinkFront(record);
            entry = record;
            break;
        }
        if (entry == nullptr) return nullptr;
    }
    entry->frontStamp_ = ++frontCount_;
    entry->SetRecordNo(recordNo);
    index_.Put(recordNo, entry);
    return entry;
}

TRecord* TRecordCache::TakeCold(std::uint32_t recordNo) {
    if (!HasRoom()) return nullptr;
    TRecord* entry = NewRecord();
    LinkBack(entry);
    ++count_;
    // As if it had left the front long ago: a hit moves it there (Touch).
    entry->frontStamp_ = frontCount_ - capacity_;
    entry->SetRecordNo(recordNo);
    index_.Put(recordNo, entry);
    return entry;
}

TRecord* TRecordCache::TakeColdGivingWay(std::uint32_t recordNo, TRecord*& group) {
    TRecord* entry = TakeCold(recordNo);
    if (entry == nullptr) {
        // The read's own cold entries lie from group to the back of the list: past them.
        for (TRecord* record = group != nullptr ? group->newer_ : oldest_; record != nullptr; record = record->newer_) {
            if (record->PinCount() != 0 || record->Modified()) continue;
            Unnumber(record);
            record->Clear();
            Unlink(record);
            LinkBack(record);
            record->frontStamp_ = frontCount_ - capacity_;
            record->SetRecordNo(recordNo);
            index_.Put(recordNo, record);
            entry = record;
            break;
        }
    }
    if (group == nullptr) group = entry;
    return entry;
}

void TRecordCache::Clear() noexcept {
    index_.Clear();
    // Every record goes at once with its block (a record owns nothing besides its buffer).
    modified_.clear();
    pinned_.clear();
    newest_ = oldest_ = nullptr;
    count_ = 0;
    freeEntries_ = nullptr;
    freeSize_ = 0;
    blockFree_ = nullptr;
    blockLeft_ = 0;
    blockedBytes_ = 0;
    blocks_.clear();
}

void TRecordCache::DropClean(const std::function<void(TRecord&)>& reload) {
    for (TRecord* record = newest_; record != nullptr;) {
        TRecord* older = record->older_;
        if (record->PinCount() == 0 && !record->Modified()) {
            Erase(record);
        } else if (record->PinCount() != 0 && !record->Modified()) {
            reload(*record);
        }
        record = older;
    }
}

void TRecordCache::TrimTo(std::size_t capacity) noexcept {
    for (TRecord* record = oldest_; count_ > capacity && record != nullptr;) {
        TRecord* newer = record->newer_;
        if (record->PinCount() == 0 && !record->Modified()) Erase(record);
        record = newer;
    }
}

void TRecordCache::UnpinAll() noexcept {
    const std::vector<TRecord*> pinned(pinned_.begin(), pinned_.end());
    for (TRecord* record : pinned)
        while (record->PinCount() > 0) record->Unpin();
}

std::vector<TRecord*> TRecordCache::ModifiedRecords() const {
    std::vector<TRecord*> result;
    result.reserve(modified_.size());
    for (TRecord* record : modified_)
        if (record->RecordNo() != 0) result.push_back(record);
    return result;
}

void TRecordCache::MarkAllClean() noexcept {
    const std::vector<TRecord*> modified(modified_.begin(), modified_.end());
    for (TRecord* record : modified) record->SetModified(false);
}

}  // namespace engine
