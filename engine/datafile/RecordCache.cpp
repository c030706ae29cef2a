#include "engine/datafile/RecordCache.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "engine/base/Prefetch.h"

namespace engine {

// ---- TRecordCache ----

TRecord* TRecordCache::Find(std::uint32_t recordNo) const { return index_.Find(recordNo); }

void TRecordCache::PrefetchEntry(std::uint32_t recordNo, std::size_t bytes) const noexcept {
    const TRecord* record = index_.Find(recordNo);
    if (record == nullptr) return;
    PrefetchBytes(record, bytes);
}

void TRecordCache::MoveToFront(TRecord* record) {
    if (!list_.empty() && list_.front().get() == record) return;
    list_.splice(list_.begin(), list_, record->cachePlace_);
    record->frontStamp_ = ++frontCount_;
}

void TRecordCache::Unnumber(TRecord* record) noexcept {
    index_.Remove(record->RecordNo(), record);
    record->SetRecordNo(0);
}

TRecordCache::TList::iterator TRecordCache::Erase(TList::iterator it) noexcept {
    Unnumber(it->get());
    return list_.erase(it);
}

TRecord* TRecordCache::Take(std::uint32_t recordNo, bool grow) {
    TRecord* entry = nullptr;
    if (list_.size() < capacity_ || grow) {
        if (list_.size() >= capacity_) capacity_ += 1024;
        list_.push_front(TRecord::Make(owner_));
        entry = list_.front().get();
        entry->cachePlace_ = list_.begin();
    } else {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
            TRecord* record = it->get();
            if (record->PinCount() != 0 || record->Modified()) continue;
            Unnumber(record);
            record->Clear();
            list_.splice(list_.begin(), list_, record->cachePlace_);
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

void TRecordCache::Clear() noexcept {
    index_.Clear();
    list_.clear();
}

void TRecordCache::DropClean(const std::function<void(TRecord&)>& reload) {
    for (auto it = list_.begin(); it != list_.end();) {
        TRecord* record = it->get();
        if (record->PinCount() == 0 && !record->Modified()) {
            it = Erase(it);
            continue;
        }
        if (record->PinCount() != 0 && !record->Modified()) reload(*record);
        ++it;
    }
}

void TRecordCache::TrimTo(std::size_t capacity) {
    for (auto it = list_.end(); list_.size() > capacity && it != list_.begin();) {
        --it;
        TRecord* record = it->get();
        if (record->PinCount() != 0 || record->Modified()) continue;
        it = Erase(it);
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
