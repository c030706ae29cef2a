// TDataFile: the record cache, record numbers, the free-record chain and writing back.

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/LargeTableAllocator.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/DataFile.h"

namespace engine {

namespace {

// The buffer the last read of a run of records left, taken over by the next read: a walk's reads
// then neither allocate nor clear their room, each a cost a whole read of one short record did
// not repay (a large allocation first sorts all freed small blocks). Handed back when the read
// ends, unless it grew past keep bytes; a read reached from inside this one finds no buffer and
// makes its own.
class TBorrowedImages {
public:
    TBorrowedImages(std::vector<std::uint8_t>& kept, std::size_t keep) : kept_(kept), keep_(keep), images_(std::move(kept)) {}
    ~TBorrowedImages() {
        if (images_.capacity() <= keep_) kept_ = std::move(images_);
    }
    TBorrowedImages(const TBorrowedImages&) = delete;
    TBorrowedImages& operator=(const TBorrowedImages&) = delete;

    std::vector<std::uint8_t>& Images() noexcept { return images_; }

private:
    std::vector<std::uint8_t>& kept_;
    const std::size_t keep_;
    std::vector<std::uint8_t> images_;
};

}  // namespace

std::size_t TDataFile::NormalCapacity() const noexcept {
    if (capacityLimit_ != 0) return capacityLimit_;
    const std::size_t recordSize = std::max<std::size_t>(GetRecordSize(), 1);
    return std::clamp<std::size_t>(kRecordCacheBytes / recordSize, 1, kMaxCachedRecords);
}

void TDataFile::SetCacheCapacityLimit(std::size_t capacity) {
    capacityLimit_ = capacity;
    if (IsOpen()) cache_.SetCapacity(NormalCapacity());
}

void TDataFile::HoldRecordReads(std::size_t count) {
    const std::size_t held = std::min(count, kMaxCachedRecords);
    if (held > cache_.Capacity()) cache_.SetCapacity(held);
    cache_.ExpectEntries(count);
}

void TDataFile::ReleaseHeldRecords() noexcept {
    cache_.SetCapacity(NormalCapacity());
    cache_.TrimTo(cache_.Capacity());
}

void TDataFile::ResetCache(bool trim) {
    currentRecord_ = nullptr;
    cache_.Clear();
    if (trim || cache_.Capacity() == 0) cache_.SetCapacity(NormalCapacity());
}

TRecord* TDataFile::TakeEntry(std::uint32_t recordNo, bool mayFlush) {
    for (int pass = 0; pass < 2; ++pass) {
        if (TRecord* entry = cache_.Take(recordNo, transactionLocksHeld_)) return entry;
        if (!mayFlush || pass == 1 || !FlushRecords()) break;
        WriteHeader();
    }
    return nullptr;
}

void TDataFile::UnpinAll() noexcept {
    cache_.UnpinAll();
    currentRecord_ = nullptr;
}

void TDataFile::ReleaseRecord(TRecord* record) noexcept {
    if (record != nullptr) record->Unpin();
}

void TDataFile::SetCurrentRecord(TRecord* record) {
    TRecord* previous = currentRecord_;
    currentRecord_ = record;
    if (previous != nullptr && previous == pinKeptForUndo_) {
        pinKeptForUndo_ = nullptr;  // its pin is the operation's now
        return;
    }
    ReleaseRecord(previous);
}

void TDataFile::PrefetchAhead(int recordAhead, int slotAhead, int entryAhead) {
    if (!indexFile_) return;
    std::uint32_t numbers[2];
    indexFile_->LookAhead(recordAhead, slotAhead, entryAhead, numbers);
    if (numbers[0] != 0) PrefetchRecord(numbers[0]);
    if (numbers[1] != 0) PrefetchRecordSlot(numbers[1]);
}

void TDataFile::PrefetchRecord(std::uint32_t recordNo) const noexcept {
    // The record object and its buffer, one allocation, up to four cache lines of it.
    cache_.PrefetchEntry(recordNo, std::min<std::size_t>(sizeof(TRecord) + GetRecordSize(), 256));
}

// ---- reading ----

TRecord* TDataFile::GetRecord(std::uint32_t recordNo, bool readAhead, bool indexOrder, int direction,
                              std::uint32_t most) {
    if (recordNo == 0) return nullptr;
    // Only AllocRecord makes new slots: a request beyond the last slot (a damaged index entry,
    // a stale record number) must not grow the table.
    if (!IsOpen() || recordNo >= header_.NextRecordNo()) Fail(kErrRecordBuffersCorrupt);
    if (TRecord* cached = cache_.Find(recordNo)) {
        cached->Pin();
        cache_.Touch(cached);
        return cached;
    }
    // Answering from the caches alone, a record the cache lacks is not read: the operation
    // starts again under the read lock.
    if (CacheOnly()) throw TCacheMiss{};
    // Slots a transaction added live only in the cache until it commits, and a damaged file may
    // end before the slots its header counts: a read never reaches past the records the file
    // holds, and a record it does not hold is an error.
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) Fail(kErrRecordBuffersCorrupt);
    const bool forward = direction == 1;
    std::uint32_t count = 1;
    if (readAhead) {
        const std::uint32_t limit = most != 0 ? std::min(most, readAhead_) : readAhead_;
        if (indexOrder)
            count = indexFile_ ? indexFile_->CountRun(limit, forward ? TWalkDirection::Forward : TWalkDirection::Backward)
                               : 1;
        else count = limit;
        const std::uint32_t available = forward ? onDisk - recordNo + 1 : recordNo;
        count = std::min(count, available);
    }
    count = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(count, 1, std::max<std::size_t>(cache_.Capacity(), 1)));
    return ReadRecords(recordNo, forward ? recordNo : recordNo - count + 1, count,
                       forward ? TNeighbours::FrontDown : TNeighbours::FrontUp);
}

TRecord* TDataFile::GetRecordAround(std::uint32_t recordNo) {
    // The checks, a hit, and a try from the caches alone are GetRecord's.
    if (recordNo == 0 || !IsOpen() || recordNo >= header_.NextRecordNo() || CacheOnly() ||
        cache_.Find(recordNo) != nullptr || !cache_.HasRoom())
        return GetRecord(recordNo);
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) return GetRecord(recordNo);
    // One read of a page of records costs the system about what a read of one record does, and a
    // program that looks records up by key mostly asks next for records stored near this one
    // (keys given in order, records added in that order).
    const std::uint32_t perPage = static_cast<std::uint32_t>(std::max<std::size_t>(1, kRecordPageBytes / storedSize_));
    const std::uint32_t first = recordNo - (recordNo - 1) % perPage;
    return ReadRecords(recordNo, first, std::min(perPage, onDisk - first + 1), TNeighbours::Cold);
}

TRecord* TDataFile::GetRecordAhead(std::uint32_t recordNo, std::uint32_t count) {
    // The checks and a try from the caches alone are GetRecord's.
    if (count <= 1 || recordNo == 0 || !IsOpen() || recordNo >= header_.NextRecordNo() || CacheOnly())
        return GetRecord(recordNo);
    // A hit, as GetRecord answers it (most of a walk's records are).
    if (TRecord* cached = cache_.Find(recordNo)) {
        cached->Pin();
        cache_.Touch(cached);
        return cached;
    }
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) return GetRecord(recordNo);
    count = static_cast<std::uint32_t>(std::min<std::size_t>({count, onDisk - recordNo + 1, std::max<std::size_t>(cache_.Capacity(), 1)}));
    return ReadRecords(recordNo, recordNo, count, TNeighbours::ColdGivingWay);
}

std::uint32_t TDataFile::RecordsOnDisk() {
    const std::uint64_t first = RecordOffset(header_.FieldCount(), storedSize_, 1);
    // Every writer that changes the file's length writes the header with a new change counter
    // before it lets go of its locks (a failed change cuts the file back first), and every read
    // runs where no writer is half-way (under the index read lock, or holding the header lock):
    // the length asked at one counter and write count of this handle is still the length.
    if (!knownSize_.Known || knownSize_.ChangeCounter != header_.ChangeCounter() ||
        knownSize_.Writes != WriteCount()) {
        knownSize_.Size = GetFileSize();
        knownSize_.ChangeCounter = header_.ChangeCounter();
        knownSize_.Writes = WriteCount();
        knownSize_.Known = true;
    }
    const auto size = static_cast<std::uint64_t>(std::max<std::int32_t>(knownSize_.Size, 0));
    if (size <= first) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((size - first) / storedSize_, UINT32_MAX));
}

void TDataFile::VisitRecords(const std::function<void(std::uint32_t, const std::uint8_t*)>& visit) {
    if (!IsOpen()) Fail(kErrRecordBuffersCorrupt);
    const std::uint32_t slots = GetSlotCount();
    // Slots a transaction added live only in the cache until it commits.
    const std::uint32_t onDisk = std::min(RecordsOnDisk(), slots);
    TBorrowedImages borrowed(readImages_, kKeptReadImagesBytes);
    std::vector<std::uint8_t>& images = borrowed.Images();
    // A record as the cache would hold it: its stored image, the rest of its buffer zero.
    std::vector<std::uint8_t> record(std::max(GetRecordSize(), storedSize_), 0);
    const std::uint32_t perRead =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, kKeptReadImagesBytes / std::max<std::size_t>(storedSize_, 1)));
    for (std::uint32_t first = 1; first <= slots;) {
        if (first > onDisk) {
            TRecord* cached = GetRecord(first);
            try {
                visit(first, cached->GetBuffer());
            } catch (...) {
                ReleaseRecord(cached);
                throw;
            }
            ReleaseRecord(cached);
            ++first;
            continue;
        }
        if (CacheOnly()) throw TCacheMiss{};
        const std::uint32_t count = std::min(perRead, onDisk - first + 1);
        images.resize(static_cast<std::size_t>(count) * storedSize_);
        std::size_t got = 0;
        ReadAt(RecordOffset(header_.FieldCount(), storedSize_, first), images.data(), images.size(),
               kErrRecordBuffersCorrupt, &got);
        ++counters_.RecordReads;
        // An exclusive handle answers a short read with the count: a record the file does not
        // hold is an error, as GetRecord's.
        const auto complete = static_cast<std::uint32_t>(got / storedSize_);
        if (complete == 0) Fail(kErrRecordBuffersCorrupt);
        counters_.RecordsRead += complete;
        for (std::uint32_t i = 0; i < complete; ++i) {
            const std::uint32_t n = first + i;
            // A cached record may hold a change not written yet.
            if (const TRecord* cached = cache_.Find(n)) {
                visit(n, cached->GetBuffer());
                continue;
            }
            std::memcpy(record.data(), images.data() + static_cast<std::size_t>(i) * storedSize_, storedSize_);
            if (IsEncrypted()) UnscrambleBuffer(record.data(), storedSize_, RecordSeedPair);
            visit(n, record.data());
        }
        first += complete;
    }
}

TRecord* TDataFile::ReadRecords(std::uint32_t recordNo, std::uint32_t first, std::uint32_t count,
                                TNeighbours neighbours) {
    TBorrowedImages borrowed(readImages_, kKeptReadImagesBytes);
    std::vector<std::uint8_t>& images = borrowed.Images();
    images.resize(static_cast<std::size_t>(count) * storedSize_);
    std::size_t got = 0;
    ReadAt(RecordOffset(header_.FieldCount(), storedSize_, first), images.data(), images.size(),
           kErrRecordBuffersCorrupt, &got);
    ++counters_.RecordReads;
    // An exclusive handle answers a short read with the count: only whole records that were
    // read are used, and the requested one must be among them.
    const std::uint32_t complete = static_cast<std::uint32_t>(got / storedSize_);
    if (recordNo - first >= complete) Fail(kErrRecordBuffersCorrupt);
    const std::uint32_t last = first + complete - 1;
    counters_.RecordsRead += complete;
    auto image = [&](std::uint32_t n) { return images.data() + (n - first) * storedSize_; };

    TRecord* target = TakeEntry(recordNo, true);
    if (target == nullptr) Fail(kErrRecordBuffersCorrupt);
    target->LoadFrom(image(recordNo));
    target->Pin();

    if (neighbours == TNeighbours::Cold) {
        // Records the cache holds keep what they hold; the others join its cold end while it has
        // room.
        for (std::uint32_t n = first; n <= last && cache_.HasRoom(); ++n) {
            if (n == recordNo || cache_.Find(n) != nullptr) continue;
            cache_.TakeCold(n)->LoadFrom(image(n));
        }
        return target;
    }
    if (neighbours == TNeighbours::ColdGivingWay) {
        TRecord* group = nullptr;
        for (std::uint32_t n = first; n <= last; ++n) {
            if (n == recordNo || cache_.Find(n) != nullptr) continue;
            TRecord* entry = cache_.TakeColdGivingWay(n, group);
            if (entry == nullptr) break;
            entry->LoadFrom(image(n));
        }
        return target;
    }
    // The rest of the range, from the far end towards the requested record, each new entry at
    // the front: afterwards the nearest records are the most recently used.
    auto place = [&](std::uint32_t n) {
        if (TRecord* cached = cache_.Find(n)) {
            if (cached->PinCount() == 0 && !cached->Modified()) cached->LoadFrom(image(n));
            return true;
        }
        TRecord* entry = TakeEntry(n, false);
        if (entry == nullptr) return false;
        entry->LoadFrom(image(n));
        return true;
    };
    if (neighbours == TNeighbours::FrontDown) {
        for (std::uint32_t n = last; n > recordNo; --n)
            if (!place(n)) break;
    } else {
        for (std::uint32_t n = first; n < recordNo; ++n)
            if (!place(n)) break;
    }
    cache_.MoveToFront(target);
    return target;
}

// ---- record numbers and the free chain ----

std::uint32_t TDataFile::FreeRecordNo() const {
    const std::uint32_t head = header_.FreeChainHead();
    if (head != 0 && indexFile_ && indexFile_->HasPrimaryIndex()) return head;
    return header_.NextRecordNo();
}

std::int32_t TDataFile::NextRecordID() {
    if (Restructuring()) return 0;
    // A header whose last ID is the highest there is hands out no further one: the change fails
    // before anything is written, rather than wrapping round to IDs already given.
    if (header_.LastRecordID() == std::numeric_limits<std::int32_t>::max()) Fail(kErrFileHeader);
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
        TRecord* slot = TakeEntry(recordNo, true);
        if (slot == nullptr) Fail(kErrRecordBuffersCorrupt);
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
    std::vector<TRecord*> dirty = cache_.ModifiedRecords();
    std::erase_if(dirty, [](const TRecord* record) { return record->PinCount() != 0; });
    if (dirty.empty()) return false;
    // Records changed in the order of their numbers (a table filled by inserts) are listed in
    // that order already: looking costs one pass, sorting them again a comparison per record and
    // level.
    const auto byNumber = [](const TRecord* a, const TRecord* b) { return a->RecordNo() < b->RecordNo(); };
    if (!std::is_sorted(dirty.begin(), dirty.end(), byNumber)) {
        // Sorted by numbers taken out once: a comparison that reads two records' numbers costs
        // two cache misses among a hundred thousand records (a search's marks).
        std::vector<std::pair<std::uint32_t, TRecord*>> numbered;
        numbered.reserve(dirty.size());
        for (TRecord* record : dirty) numbered.emplace_back(record->RecordNo(), record);
        std::sort(numbered.begin(), numbered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < dirty.size(); ++i) dirty[i] = numbered[i].second;
    }
    for (std::size_t start = 0; start < dirty.size();) {
        std::size_t end = start + 1;
        while (end < dirty.size() && dirty[end]->RecordNo() == dirty[end - 1]->RecordNo() + 1) ++end;
        // Each run's image is handed to the write, which keeps it as it is for a commit's
        // journal (no copy); every byte of it is a record's stored image.
        const std::size_t bytes = (end - start) * storedSize_;
        std::shared_ptr<std::uint8_t[]> images = std::make_shared_for_overwrite<std::uint8_t[]>(bytes);
        PrefaultForWriting(images.get(), bytes);
        for (std::size_t i = start; i < end; ++i)
            dirty[i]->CopyStoredImage(images.get() + (i - start) * storedSize_);
        WriteAt(RecordOffset(header_.FieldCount(), storedSize_, dirty[start]->RecordNo()), std::move(images), bytes);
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
    cache_.SetCapacity(NormalCapacity());
    // Shrink back from the least recently used end, keeping what is pinned or modified.
    cache_.TrimTo(cache_.Capacity());
}

void TDataFile::ForgetRecords() {
    cache_.DropClean([this](TRecord& record) {
        if (record.RecordNo() < header_.NextRecordNo()) {
            std::vector<std::uint8_t> image(storedSize_);
            ReadAt(RecordOffset(header_.FieldCount(), storedSize_, record.RecordNo()), image.data(),
                   image.size(), kErrRecordBuffersCorrupt);
            ++counters_.RecordReads;
            record.LoadFrom(image.data());
        } else {
            record.Clear();
        }
    });
}

void TDataFile::InvalidateRecords() {
    SetCurrentRecord(nullptr);
    ForgetRecords();
}

void TDataFile::DiscardAll(bool trim) {
    ReadHeader();
    cache_.MarkAllClean();
    ForgetRecords();
    if (trim) cache_.SetCapacity(NormalCapacity());
    if (indexFile_) indexFile_->DiscardAll(trim);
    if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->DiscardAll(trim);
}

}  // namespace engine
