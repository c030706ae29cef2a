// TRecordCachePolicy: reading records into the cache, its capacity, and writing them back.

#include "engine/datafile/RecordCachePolicy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/base/LargeTableAllocator.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/PositionedTransfers.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/FileHandler.h"
#include "engine/files/TableFileLinks.h"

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

// ---- record sizes and capacity ----

void TRecordCachePolicy::SetRecordSizes(std::size_t stored, std::size_t extra) noexcept {
    storedSize_ = stored;
    extraSize_ = extra;
    readAhead_ = static_cast<std::uint32_t>(
        std::max<std::size_t>(1, (storedSize_ >= 32767 ? 65535 : 32767) / std::max<std::size_t>(storedSize_, 1)));
}

std::size_t TRecordCachePolicy::NormalCapacity() const noexcept {
    if (capacityLimit_ != 0) return capacityLimit_;
    const std::size_t recordSize = std::max<std::size_t>(RecordSize(), 1);
    return std::clamp<std::size_t>(kRecordCacheBytes / recordSize, 1, kMaxCachedRecords);
}

void TRecordCachePolicy::SetCapacityLimit(std::size_t capacity, bool open) {
    capacityLimit_ = capacity;
    if (open) cache_.SetCapacity(NormalCapacity());
}

void TRecordCachePolicy::HoldRecordReads(std::size_t count) {
    const std::size_t held = std::min(count, kMaxCachedRecords);
    if (held > cache_.Capacity()) cache_.SetCapacity(held);
    cache_.ExpectEntries(count);
}

void TRecordCachePolicy::ReleaseHeldRecords() noexcept { Trim(); }

void TRecordCachePolicy::Reset(bool trim) {
    cache_.Clear();
    if (trim || cache_.Capacity() == 0) cache_.SetCapacity(NormalCapacity());
}

void TRecordCachePolicy::Trim() noexcept {
    cache_.SetCapacity(NormalCapacity());
    cache_.TrimTo(cache_.Capacity());
}

// ---- reading in ----

TRecord* TRecordCachePolicy::TakeEntry(std::uint32_t recordNo, bool mayFlush) {
    for (int pass = 0; pass < 2; ++pass) {
        if (TRecord* entry = cache_.Take(recordNo, table_.TransactionLocksHeld())) return entry;
        if (!mayFlush || pass == 1 || !FlushRecords()) break;
        writeHeader_();
    }
    return nullptr;
}

TRecord* TRecordCachePolicy::PinCached(std::uint32_t recordNo) {
    TRecord* cached = cache_.Find(recordNo);
    if (cached == nullptr) return nullptr;
    cached->Pin();
    cache_.Touch(cached);
    return cached;
}

TRecord* TRecordCachePolicy::GetRecord(std::uint32_t recordNo, bool readAhead, bool indexOrder, int direction,
                                       std::uint32_t most) {
    if (recordNo == 0) return nullptr;
    // Only AllocRecord makes new slots: a request beyond the last slot (a damaged index entry,
    // a stale record number) must not grow the table.
    if (!file_.IsOpen() || recordNo >= header_.NextRecordNo()) RaiseEngineError(kErrRecordBuffersCorrupt, file_.FileName());
    if (TRecord* cached = PinCached(recordNo)) return cached;
    // Answering from the caches alone, a record the cache lacks is not read: the operation
    // starts again under the read lock.
    if (file_.CacheOnly()) throw TCacheMiss{};
    // Slots a transaction added live only in the cache until it commits, and a damaged file may
    // end before the slots its header counts: a read never reaches past the records the file
    // holds, and a record it does not hold is an error.
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) RaiseEngineError(kErrRecordBuffersCorrupt, file_.FileName());
    const bool forward = direction == 1;
    std::uint32_t count = 1;
    if (readAhead) {
        const std::uint32_t limit = most != 0 ? std::min(most, readAhead_) : readAhead_;
        if (indexOrder)
            count = index_ != nullptr
                        ? index_->CountRun(limit, forward ? TWalkDirection::Forward : TWalkDirection::Backward)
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

TRecord* TRecordCachePolicy::GetRecordAround(std::uint32_t recordNo) {
    // The checks, a hit, and a try from the caches alone are GetRecord's.
    if (recordNo == 0 || !file_.IsOpen() || recordNo >= header_.NextRecordNo() || file_.CacheOnly() ||
        cache_.Find(recordNo) != nullptr || !cache_.HasRoom())
        return GetRecord(recordNo, false, false, 1, 0);
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) return GetRecord(recordNo, false, false, 1, 0);
    // One read of a page of records costs the system about what a read of one record does, and a
    // program that looks records up by key mostly asks next for records stored near this one
    // (keys given in order, records added in that order).
    const std::uint32_t perPage = static_cast<std::uint32_t>(std::max<std::size_t>(1, kRecordPageBytes / storedSize_));
    const std::uint32_t first = recordNo - (recordNo - 1) % perPage;
    return ReadRecords(recordNo, first, std::min(perPage, onDisk - first + 1), TNeighbours::Cold);
}

TRecord* TRecordCachePolicy::GetRecordAhead(std::uint32_t recordNo, std::uint32_t count) {
    // The checks and a try from the caches alone are GetRecord's.
    if (count <= 1 || recordNo == 0 || !file_.IsOpen() || recordNo >= header_.NextRecordNo() || file_.CacheOnly())
        return GetRecord(recordNo, false, false, 1, 0);
    // A hit, as GetRecord answers it (most of a walk's records are).
    if (TRecord* cached = PinCached(recordNo)) return cached;
    const std::uint32_t onDisk = RecordsOnDisk();
    if (recordNo > onDisk) return GetRecord(recordNo, false, false, 1, 0);
    count = static_cast<std::uint32_t>(
        std::min<std::size_t>({count, onDisk - recordNo + 1, std::max<std::size_t>(cache_.Capacity(), 1)}));
    return ReadRecords(recordNo, recordNo, count, TNeighbours::ColdGivingWay);
}

std::uint32_t TRecordCachePolicy::RecordsOnDisk() {
    const std::uint64_t first = RecordOffset(header_.FieldCount(), storedSize_, 1);
    // Every writer that changes the file's length writes the header with a new change counter
    // before it lets go of its locks (a failed change cuts the file back first), and every read
    // runs where no writer is half-way (under the index read lock, or holding the header lock):
    // the length asked at one counter and write count of this handle is still the length.
    if (!knownSize_.Known || knownSize_.ChangeCounter != header_.ChangeCounter() ||
        knownSize_.Writes != file_.WriteCount()) {
        knownSize_.Size = file_.GetFileSize();
        knownSize_.ChangeCounter = header_.ChangeCounter();
        knownSize_.Writes = file_.WriteCount();
        knownSize_.Known = true;
    }
    const auto size = static_cast<std::uint64_t>(std::max<std::int32_t>(knownSize_.Size, 0));
    if (size <= first) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((size - first) / storedSize_, UINT32_MAX));
}

std::size_t TRecordCachePolicy::ReadImages(std::uint32_t first, std::uint8_t* buffer, std::size_t bytes) {
    std::size_t got = 0;
    ReadFileAt(file_, RecordOffset(header_.FieldCount(), storedSize_, first), buffer, bytes, kErrRecordBuffersCorrupt,
               &got);
    ++counters_.RecordReads;
    return got;
}

void TRecordCachePolicy::VisitRecords(const std::function<void(std::uint32_t, const std::uint8_t*)>& visit) {
    if (!file_.IsOpen()) RaiseEngineError(kErrRecordBuffersCorrupt, file_.FileName());
    const std::uint32_t slots = header_.NextRecordNo() - 1;
    // Slots a transaction added live only in the cache until it commits.
    const std::uint32_t onDisk = std::min(RecordsOnDisk(), slots);
    const bool encrypted = table_.IsEncrypted();
    TBorrowedImages borrowed(readImages_, kKeptReadImagesBytes);
    std::vector<std::uint8_t>& images = borrowed.Images();
    // A record as the cache would hold it: its stored image, the rest of its buffer zero.
    std::vector<std::uint8_t> record(std::max(RecordSize(), storedSize_), 0);
    const std::uint32_t perRead =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, kKeptReadImagesBytes / std::max<std::size_t>(storedSize_, 1)));
    for (std::uint32_t first = 1; first <= slots;) {
        if (first > onDisk) {
            TRecord* cached = GetRecord(first, false, false, 1, 0);
            try {
                visit(first, cached->GetBuffer());
            } catch (...) {
                cached->Unpin();
                throw;
            }
            cached->Unpin();
            ++first;
            continue;
        }
        if (file_.CacheOnly()) throw TCacheMiss{};
        const std::uint32_t count = std::min(perRead, onDisk - first + 1);
        images.resize(static_cast<std::size_t>(count) * storedSize_);
        const std::size_t got = ReadImages(first, images.data(), images.size());
        // An exclusive handle answers a short read with the count: a record the file does not
        // hold is an error, as GetRecord's.
        const auto complete = static_cast<std::uint32_t>(got / storedSize_);
        if (complete == 0) RaiseEngineError(kErrRecordBuffersCorrupt, file_.FileName());
        counters_.RecordsRead += complete;
        for (std::uint32_t i = 0; i < complete; ++i) {
            const std::uint32_t n = first + i;
            // A cached record may hold a change not written yet.
            if (const TRecord* cached = cache_.Find(n)) {
                visit(n, cached->GetBuffer());
                continue;
            }
            std::memcpy(record.data(), images.data() + static_cast<std::size_t>(i) * storedSize_, storedSize_);
            if (encrypted) UnscrambleBuffer(record.data(), storedSize_, RecordSeedPair);
            visit(n, record.data());
        }
        first += complete;
    }
}

TRecord* TRecordCachePolicy::ReadRecords(std::uint32_t recordNo, std::uint32_t first, std::uint32_t count,
                                         TNeighbours neighbours) {
    TBorrowedImages borrowed(readImages_, kKeptReadImagesBytes);
    std::vector<std::uint8_t>& images = borrowed.Images();
    images.resize(static_cast<std::size_t>(count) * storedSize_);
    const std::size_t got = ReadImages(first, images.data(), images.size());
    // An exclusive handle answers a short read with the count: only whole records that were
    // read are used, and the requested one must be among them.
    const std::uint32_t complete = static_cast<std::uint32_t>(got / storedSize_);
    if (recordNo - first >= complete) RaiseEngineError(kErrRecordBuffersCorrupt, file_.FileName());
    const std::uint32_t last = first + complete - 1;
    counters_.RecordsRead += complete;
    auto image = [&](std::uint32_t n) { return images.data() + (n - first) * storedSize_; };

    TRecord* target = TakeEntry(recordNo, true);
    if (target == nullptr) RaiseEngineError(kErrRecordBuffersCorrupt, file_.FileName());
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

void TRecordCachePolicy::Reload(TRecord& record) {
    if (record.RecordNo() >= header_.NextRecordNo()) {
        record.Clear();
        return;
    }
    std::vector<std::uint8_t> image(storedSize_);
    ReadFileAt(file_, RecordOffset(header_.FieldCount(), storedSize_, record.RecordNo()), image.data(), image.size(),
               kErrRecordBuffersCorrupt);
    ++counters_.RecordReads;
    record.LoadFrom(image.data());
}

void TRecordCachePolicy::ForgetRecords() {
    cache_.DropClean([this](TRecord& record) { Reload(record); });
}

// ---- writing back ----

bool TRecordCachePolicy::FlushRecords() {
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
        WriteFileAt(file_, RecordOffset(header_.FieldCount(), storedSize_, dirty[start]->RecordNo()), std::move(images),
                    bytes);
        ++counters_.RecordWrites;
        // Clean only once the write succeeded: a failed run stays modified for a later flush.
        for (std::size_t i = start; i < end; ++i) dirty[i]->SetModified(false);
        start = end;
    }
    return true;
}

}  // namespace engine
