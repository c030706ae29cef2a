// TDataFile: the record cache, record numbers, the free-record chain and writing back.

#include <algorithm>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"

namespace engine {

std::size_t TDataFile::NormalCapacity() const noexcept {
    if (capacityLimit_ != 0) return capacityLimit_;
    const std::size_t recordSize = std::max<std::size_t>(GetRecordSize(), 1);
    return std::clamp<std::size_t>(131070 / recordSize, 1, 4096);
}

void TDataFile::SetCacheCapacityLimit(std::size_t capacity) {
    capacityLimit_ = capacity;
    if (IsOpen()) capacity_ = NormalCapacity();
}

void TDataFile::ResetCache(bool trim) {
    currentRecord_ = nullptr;
    cacheIndex_.clear();
    cache_.clear();
    if (trim || capacity_ == 0) capacity_ = NormalCapacity();
}

TRecord* TDataFile::FindCached(std::uint32_t recordNo) {
    const auto found = cacheIndex_.find(recordNo);
    return found == cacheIndex_.end() ? nullptr : found->second->get();
}

void TDataFile::MoveToFront(TRecord* record) {
    const auto found = cacheIndex_.find(record->RecordNo());
    if (found != cacheIndex_.end()) {
        cache_.splice(cache_.begin(), cache_, found->second);
        return;
    }
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->get() == record) {
            cache_.splice(cache_.begin(), cache_, it);
            return;
        }
    }
}

void TDataFile::Forget(TRecord* record) {
    const auto found = cacheIndex_.find(record->RecordNo());
    if (found != cacheIndex_.end() && found->second->get() == record) cacheIndex_.erase(found);
    record->SetRecordNo(0);
}

TRecord* TDataFile::TakeEntry(bool mayFlush) {
    if (cache_.size() < capacity_ || transactionLocksHeld_) {
        // Inside a transaction nothing modified may be written, so the cache grows instead.
        if (cache_.size() >= capacity_) capacity_ += 1024;
        cache_.push_front(std::make_unique<TRecord>(*this));
        return cache_.front().get();
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
            TRecord* record = it->get();
            if (record->PinCount() != 0 || record->Modified()) continue;
            Forget(record);
            record->Clear();
            cache_.splice(cache_.begin(), cache_, std::next(it).base());
            return record;
        }
        if (!mayFlush || pass == 1 || !FlushRecords()) break;
        WriteHeader();
    }
    return nullptr;
}

void TDataFile::UnpinAll() noexcept {
    const std::vector<TRecord*> pinned(pinnedRecords_.begin(), pinnedRecords_.end());
    for (TRecord* record : pinned)
        while (record->PinCount() > 0) record->Unpin();
    currentRecord_ = nullptr;
}

void TDataFile::ReleaseRecord(TRecord* record) noexcept {
    if (record != nullptr) record->Unpin();
}

void TDataFile::SetCurrentRecord(TRecord* record) {
    TRecord* previous = currentRecord_;
    currentRecord_ = record;
    ReleaseRecord(previous);
}

// ---- reading ----

TRecord* TDataFile::GetRecord(std::uint32_t recordNo, bool readAhead, bool indexOrder,
                              int direction) {
    if (recordNo == 0) return nullptr;
    // Only AllocRecord makes new slots: a request beyond the last slot (a damaged index entry,
    // a stale record number) must not grow the table.
    if (!IsOpen() || recordNo >= header_.NextRecordNo()) Fail(kErrRecordBuffersCorrupt);
    if (TRecord* cached = FindCached(recordNo)) {
        cached->Pin();
        MoveToFront(cached);
        return cached;
    }
    // Slots a transaction added live only in the cache until it commits, and a damaged file may
    // end before the slots its header counts: a read never reaches past the records the file
    // holds, and a record it does not hold is an error.
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) Fail(kErrRecordBuffersCorrupt);
    const bool forward = direction == 1;
    std::uint32_t count = 1;
    if (readAhead) {
        if (indexOrder) count = indexFile_ ? indexFile_->CountRun(readAhead_, direction) : 1;
        else count = readAhead_;
        const std::uint32_t available = forward ? onDisk - recordNo + 1 : recordNo;
        count = std::min(count, available);
    }
    count = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(count, 1, std::max<std::size_t>(capacity_, 1)));
    return ReadRecords(recordNo, count, forward);
}

std::uint32_t TDataFile::RecordsOnDisk() {
    const std::uint64_t first = RecordOffset(header_.FieldCount(), storedSize_, 1);
    const auto size = static_cast<std::uint64_t>(std::max<std::int32_t>(GetFileSize(), 0));
    if (size <= first) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((size - first) / storedSize_, UINT32_MAX));
}

TRecord* TDataFile::ReadRecords(std::uint32_t recordNo, std::uint32_t count, bool forward) {
    const std::uint32_t first = forward ? recordNo : recordNo - count + 1;
    std::vector<std::uint8_t> images(static_cast<std::size_t>(count) * storedSize_);
    std::size_t got = 0;
    ReadAt(RecordOffset(header_.FieldCount(), storedSize_, first), images.data(), images.size(),
           kErrRecordBuffersCorrupt, &got);
    ++counters_.RecordReads;
    // An exclusive handle answers a short read with the count: only whole records that were
    // read are used, and the requested one must be among them.
    const std::uint32_t complete = static_cast<std::uint32_t>(got / storedSize_);
    if (recordNo - first >= complete) Fail(kErrRecordBuffersCorrupt);
    const std::uint32_t last = first + complete - 1;
    auto image = [&](std::uint32_t n) { return images.data() + (n - first) * storedSize_; };

    TRecord* target = TakeEntry(true);
    if (target == nullptr) Fail(kErrRecordBuffersCorrupt);
    target->SetRecordNo(recordNo);
    cacheIndex_[recordNo] = cache_.begin();
    target->LoadFrom(image(recordNo));
    target->Pin();

    // The rest of the range, from the far end towards the requested record, each new entry at
    // the front: afterwards the nearest records are the most recently used.
    auto place = [&](std::uint32_t n) {
        if (TRecord* cached = FindCached(n)) {
            if (cached->PinCount() == 0 && !cached->Modified()) cached->LoadFrom(image(n));
            return true;
        }
        TRecord* entry = TakeEntry(false);
        if (entry == nullptr) return false;
        entry->SetRecordNo(n);
        cacheIndex_[n] = cache_.begin();
        entry->LoadFrom(image(n));
        return true;
    };
    if (forward) {
        for (std::uint32_t n = last; n > recordNo; --n)
            if (!place(n)) break;
    } else {
        for (std::uint32_t n = first; n < recordNo; ++n)
            if (!place(n)) break;
    }
    MoveToFront(target);
    return target;
}

// ---- record numbers and the free chain ----

std::uint32_t TDataFile::FreeRecordNo() const {
    const std::uint32_t head = header_.FreeChainHead();
    if (head != 0 && indexFile_ && indexFile_->HasPrimaryIndex()) return head;
    return header_.NextRecordNo();
}

std::int32_t TDataFile::NextRecordID() {
    if (restructuring_) return 0;
    const std::int32_t id = header_.LastRecordID() + 1;
    header_.SetLastRecordID(id);
    return id;
}

TRecord* TDataFile::AllocRecord() {
    if (!IsOpen()) Fail(kErrRecordBuffersCorrupt);
    const std::uint32_t recordNo = FreeRecordNo();
    const std::uint32_t next = header_.NextRecordNo();
    if (recordNo == next) {
        if (next == UINT32_MAX) Fail(kErrMaxRecordSize);
        TRecord* slot = TakeEntry(true);
        if (slot == nullptr) Fail(kErrRecordBuffersCorrupt);
        slot->SetRecordNo(recordNo);
        cacheIndex_[recordNo] = cache_.begin();
        slot->Pin();
        // The new slot is written at the next flush even if nothing is put into it, so the
        // file always holds every slot the header counts.
        slot->SetModified(true);
        header_.SetNextRecordNo(next + 1);
        return slot;
    }
    TRecord* slot = GetRecord(recordNo);
    // A chain that leads to a live record (a damaged file) must not hand it out for
    // overwriting.
    if (slot->GetStatus() != kRecordDeleted) {
        ReleaseRecord(slot);
        Fail(kErrRecordBuffersCorrupt);
    }
    header_.SetFreeChainHead(slot->GetNextFree());
    return slot;
}

void TDataFile::FreeRecord(TRecord* record) {
    const bool reusing = FreeRecordNo() != header_.NextRecordNo();
    record->SetStatus(kRecordDeleted);
    record->SetNextFree(reusing ? header_.FreeChainHead() : 0);
    header_.SetFreeChainHead(record->RecordNo());
}

// ---- writing back ----

bool TDataFile::FlushRecords() {
    std::vector<TRecord*> dirty;
    for (TRecord* record : modifiedRecords_)
        if (record->PinCount() == 0 && record->RecordNo() != 0) dirty.push_back(record);
    if (dirty.empty()) return false;
    std::sort(dirty.begin(), dirty.end(),
              [](const TRecord* a, const TRecord* b) { return a->RecordNo() < b->RecordNo(); });
    std::vector<std::uint8_t> images;
    for (std::size_t start = 0; start < dirty.size();) {
        std::size_t end = start + 1;
        while (end < dirty.size() && dirty[end]->RecordNo() == dirty[end - 1]->RecordNo() + 1) ++end;
        images.resize((end - start) * storedSize_);
        for (std::size_t i = start; i < end; ++i)
            dirty[i]->CopyStoredImage(images.data() + (i - start) * storedSize_);
        WriteAt(RecordOffset(header_.FieldCount(), storedSize_, dirty[start]->RecordNo()),
                images.data(), images.size());
        ++counters_.RecordWrites;
        // Clean only once the write succeeded: a failed run stays modified for a later flush.
        for (std::size_t i = start; i < end; ++i) dirty[i]->SetModified(false);
        start = end;
    }
    return true;
}

void TDataFile::FlushAll(bool trim) {
    if (FlushRecords()) WriteHeader();
    if (indexFile_) indexFile_->FlushAll(trim);
    if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->FlushAll(trim);
    if (!trim) return;
    capacity_ = NormalCapacity();
    // Shrink back from the least recently used end, keeping what is pinned or modified.
    for (auto it = cache_.end(); cache_.size() > capacity_ && it != cache_.begin();) {
        --it;
        TRecord* record = it->get();
        if (record->PinCount() != 0 || record->Modified()) continue;
        Forget(record);
        it = cache_.erase(it);
    }
}

void TDataFile::ForgetRecords() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        TRecord* record = it->get();
        if (record->PinCount() == 0 && !record->Modified()) {
            Forget(record);
            it = cache_.erase(it);
            continue;
        }
        if (record->PinCount() != 0 && !record->Modified()) {
            if (record->RecordNo() < header_.NextRecordNo()) {
                std::vector<std::uint8_t> image(storedSize_);
                ReadAt(RecordOffset(header_.FieldCount(), storedSize_, record->RecordNo()),
                       image.data(), image.size(), kErrRecordBuffersCorrupt);
                ++counters_.RecordReads;
                record->LoadFrom(image.data());
            } else {
                record->Clear();
            }
        }
        ++it;
    }
}

void TDataFile::InvalidateRecords() {
    SetCurrentRecord(nullptr);
    ForgetRecords();
}

void TDataFile::DiscardAll(bool trim) {
    ReadHeader();
    const std::vector<TRecord*> modified(modifiedRecords_.begin(), modifiedRecords_.end());
    for (TRecord* record : modified) record->SetModified(false);
    ForgetRecords();
    if (trim) capacity_ = NormalCapacity();
    if (indexFile_) indexFile_->DiscardAll(trim);
    if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->DiscardAll(trim);
}

}  // namespace engine
