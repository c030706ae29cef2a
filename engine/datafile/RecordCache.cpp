#include "engine/datafile/RecordCache.h"

#include <algorithm>
#include <iterator>

namespace engine {

TRecord* TRecordCache::Find(std::uint32_t recordNo) const {
    const auto found = index_.find(recordNo);
    return found == index_.end() ? nullptr : found->second->get();
}

void TRecordCache::MoveToFront(TRecord* record) {
    const auto found = index_.find(record->RecordNo());
    if (found != index_.end() && found->second->get() == record) {
        list_.splice(list_.begin(), list_, found->second);
        return;
    }
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if (it->get() == record) {
            list_.splice(list_.begin(), list_, it);
            return;
        }
    }
}

void TRecordCache::Unnumber(TRecord* record) noexcept {
    const auto found = index_.find(record->RecordNo());
    if (found != index_.end() && found->second->get() == record) index_.erase(found);
    record->SetRecordNo(0);
}

TRecord* TRecordCache::Take(std::uint32_t recordNo, bool grow) {
    TRecord* entry = nullptr;
    if (list_.size() < capacity_ || grow) {
        if (list_.size() >= capacity_) capacity_ += 1024;
        list_.push_front(std::make_unique<TRecord>(owner_));
        entry = list_.front().get();
    } else {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
            TRecord* record = it->get();
            if (record->PinCount() != 0 || record->Modified()) continue;
            // The entry's index node moves to the new number (no allocation per recycled entry).
            auto node = index_.extract(record->RecordNo());
            if (!node.empty() && node.mapped()->get() != record) {
                index_.insert(std::move(node));
                node = {};
            }
            record->SetRecordNo(0);
            record->Clear();
            list_.splice(list_.begin(), list_, std::next(it).base());
            entry = record;
            if (!node.empty()) {
                entry->SetRecordNo(recordNo);
                node.key() = recordNo;
                node.mapped() = list_.begin();
                const auto placed = index_.insert(std::move(node));
                if (!placed.inserted) placed.position->second = list_.begin();
                return entry;
            }
            break;
        }
        if (entry == nullptr) return nullptr;
    }
    entry->SetRecordNo(recordNo);
    index_[recordNo] = list_.begin();
    return entry;
}

void TRecordCache::Clear() noexcept {
    index_.clear();
    list_.clear();
}

void TRecordCache::DropClean(const std::function<void(TRecord&)>& reload) {
    for (auto it = list_.begin(); it != list_.end();) {
        TRecord* record = it->get();
        if (record->PinCount() == 0 && !record->Modified()) {
            Unnumber(record);
            it = list_.erase(it);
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
        Unnumber(record);
        it = list_.erase(it);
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
