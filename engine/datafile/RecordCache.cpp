#include "engine/datafile/RecordCache.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace engine {

// ---- TRecordIndex ----

void TRecordIndex::Rehash(std::size_t slotCount) {
    std::vector<TSlot> old = std::move(slots_);
    slots_.assign(slotCount, TSlot{});
    mask_ = slotCount - 1;
    shift_ = 64 - std::countr_zero(slotCount);
    count_ = 0;
    for (const TSlot& slot : old)
        if (slot.Number != 0) Put(slot.Number, slot.Record);
}

void TRecordIndex::Put(std::uint32_t recordNo, TRecord* record) {
    if (recordNo == 0) return;
    if ((count_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(slots_.size() * 2, 64));
    for (std::size_t i = Home(recordNo);; i = (i + 1) & mask_) {
        TSlot& slot = slots_[i];
        if (slot.Number == recordNo) {
            slot.Record = record;
            return;
        }
        if (slot.Number == 0) {
            slot.Number = recordNo;
            slot.Record = record;
            ++count_;
            return;
        }
    }
}

void TRecordIndex::Remove(std::uint32_t recordNo, const TRecord* record) noexcept {
    if (slots_.empty() || recordNo == 0) return;
    std::size_t i = Home(recordNo);
    for (;; i = (i + 1) & mask_) {
        if (slots_[i].Number == 0) return;
        if (slots_[i].Number == recordNo) break;
    }
    if (slots_[i].Record != record) return;
    // Backward shift: every later entry of the run whose home lies at or before the freed slot
    // moves into it, so that no probe stops early at a hole.
    for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
        if (slots_[j].Number == 0) break;
        const std::size_t home = Home(slots_[j].Number);
        // Whether home lies cyclically in (i, j]: then the entry stays where it is.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = TSlot{};
    --count_;
}

void TRecordIndex::Clear() noexcept {
    std::fill(slots_.begin(), slots_.end(), TSlot{});
    count_ = 0;
}

// ---- TRecordCache ----

TRecord* TRecordCache::Find(std::uint32_t recordNo) const { return index_.Find(recordNo); }

void TRecordCache::MoveToFront(TRecord* record) {
    if (!list_.empty() && list_.front().get() == record) return;
    list_.splice(list_.begin(), list_, record->cachePlace_);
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
        list_.push_front(std::make_unique<TRecord>(owner_));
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
