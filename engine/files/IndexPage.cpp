#include "engine/files/IndexPage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/files/IndexFile.h"

namespace engine {

TIndexDescriptor DecodeDescriptor(const std::uint8_t* bytes) {
    TIndexDescriptor d;
    const std::size_t nameLength = std::min<std::size_t>(bytes[kDescName], kIndexNameMax);
    d.Name.assign(reinterpret_cast<const char*>(bytes + kDescName + 1), nameLength);
    d.KeySize = ReadU16(bytes + kDescKeySize);
    d.Descending = bytes[kDescDescending] != 0;
    d.CaseInsensitive = bytes[kDescCaseInsensitive] != 0;
    d.Unique = bytes[kDescUnique] != 0;
    d.Compressed = bytes[kDescCompressed] != 0;
    d.FieldCount = bytes[kDescFieldCount];
    for (int i = 0; i < kMaxIndexKeyFields; ++i) {
        d.FieldDescending[static_cast<std::size_t>(i)] = bytes[kDescFieldDescending + static_cast<std::size_t>(i)] != 0;
        d.FieldNumbers[static_cast<std::size_t>(i)] = ReadU16(bytes + kDescFieldNumbers + 2 * static_cast<std::size_t>(i));
    }
    d.RootOffset = ReadU32(bytes + kDescRootOffset);
    d.FreeHead = ReadU32(bytes + kDescFreeHead);
    return d;
}

void EncodeDescriptor(const TIndexDescriptor& d, std::uint8_t* bytes) {
    std::memset(bytes, 0, kDescriptorSize);
    const std::size_t nameLength = std::min(d.Name.size(), kIndexNameMax);
    bytes[kDescName] = static_cast<std::uint8_t>(nameLength);
    std::memcpy(bytes + kDescName + 1, d.Name.data(), nameLength);
    WriteU16(bytes + kDescKeySize, d.KeySize);
    bytes[kDescDescending] = d.Descending ? 1 : 0;
    bytes[kDescCaseInsensitive] = d.CaseInsensitive ? 1 : 0;
    bytes[kDescUnique] = d.Unique ? 1 : 0;
    bytes[kDescCompressed] = d.Compressed ? 1 : 0;
    bytes[kDescFieldCount] = d.FieldCount;
    for (int i = 0; i < kMaxIndexKeyFields; ++i) {
        bytes[kDescFieldDescending + static_cast<std::size_t>(i)] = d.FieldDescending[static_cast<std::size_t>(i)] ? 1 : 0;
        WriteU16(bytes + kDescFieldNumbers + 2 * static_cast<std::size_t>(i), d.FieldNumbers[static_cast<std::size_t>(i)]);
    }
    WriteU32(bytes + kDescRootOffset, d.RootOffset);
    WriteU32(bytes + kDescFreeHead, d.FreeHead);
}

// ---- TPage ----

namespace {
// How many of the first n bytes of a and b are alike; eight at a time where the processor reads
// its bytes lowest first (the keys of a leaf mostly share a long prefix with their neighbours).
std::uint16_t CommonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t n) noexcept {
    std::uint16_t p = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; p + 8 <= n; p = static_cast<std::uint16_t>(p + 8)) {
            std::uint64_t x, y;
            std::memcpy(&x, a + p, 8);
            std::memcpy(&y, b + p, 8);
            if (x != y) return static_cast<std::uint16_t>(p + std::countr_zero(x ^ y) / 8);
        }
    }
    while (p < n && a[p] == b[p]) ++p;
    return p;
}
}  // namespace

TPage::TPage(TIndexFile* owner, std::uint16_t keySize, bool compressed)
    : owner_(owner), keySize_(keySize), compressed_(compressed), slotSize_(keySize + 10u) {}

void TPage::Corrupt() const {
    if (owner_) owner_->Fail(kErrIndexBuffersCorrupt);
    EngineError(kErrIndexBuffersCorrupt);
}

void TPage::SetPrevPage(std::uint32_t value) noexcept {
    if (prevPage_ != value) modified_ = true;
    prevPage_ = value;
}

void TPage::SetNextPage(std::uint32_t value) noexcept {
    if (nextPage_ != value) modified_ = true;
    nextPage_ = value;
}

void TPage::SetPageType(std::uint8_t value) noexcept {
    if (pageType_ != value) modified_ = true;
    // Prefixes are kept up to date on compressed leaves only: a page that becomes a leaf
    // counts them afresh when it is stored.
    const bool wasLeaf = IsLeaf();
    pageType_ = value;
    if (wasLeaf != IsLeaf()) prefixesStale_ = true;
}

void TPage::SetCount(std::uint16_t value) {
    if (count_ != value) modified_ = true;
    count_ = value;
}

void TPage::Reserve(std::size_t count) {
    const std::size_t need = count * slotSize_;
    if (room_ >= need) return;
    // An uncompressed page holds at most its capacity, and one entry more until it splits: its
    // slots get that room at once. Grown a page's entry bytes at a time, every new page of an
    // index being filled was allocated, copied and zeroed again once or twice on its way.
    // A compressed leaf's count depends on its keys: it grows in steps of a page's entry bytes.
    std::size_t room = (need + kPageEntryBytes - 1) / kPageEntryBytes * kPageEntryBytes;
    if (!compressed_) {
        const std::size_t most = std::max(LeafCapacity(keySize_), InnerCapacity(keySize_)) + 1u;
        room = std::max(need, most * slotSize_);
    }
    // Only the entries move to the new room; nothing reads a slot before an entry fills it, so
    // the room is not cleared (the pages of an index being filled grow at every split).
    std::unique_ptr<std::uint8_t[]> grown = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    if (count_ > 0) std::memcpy(grown.get(), entries_.get(), static_cast<std::size_t>(count_) * slotSize_);
    entries_ = std::move(grown);
    room_ = room;
}

void TPage::FitRoom() {
    const std::size_t need = static_cast<std::size_t>(count_) * slotSize_;
    if (room_ <= need) return;
    std::unique_ptr<std::uint8_t[]> fitted = std::make_unique_for_overwrite<std::uint8_t[]>(need);
    if (need > 0) std::memcpy(fitted.get(), entries_.get(), need);
    entries_ = std::move(fitted);
    room_ = need;
}

bool TPage::Overfull() const noexcept {
    if (IsLeaf()) {
        if (compressed_) return bytesUsed_ > kPageEntryBytes;
        return count_ > LeafCapacity(keySize_);
    }
    return count_ > InnerCapacity(keySize_);
}

void TPage::SetKey(int i, const std::uint8_t* key) {
    std::memmove(Slot(i), key, keySize_);
    modified_ = true;
    if (compressed_ && IsLeaf()) RecalcPrefixes();
}

void TPage::SetRef(int i, std::uint32_t value) {
    WriteU32(Slot(i) + keySize_, value);
    modified_ = true;
}

void TPage::SetSubCount(int i, std::uint32_t value) {
    WriteU32(Slot(i) + keySize_ + 4, value);
    modified_ = true;
}

void TPage::InsertEntry(int i, const std::uint8_t* key, std::uint32_t ref, std::uint32_t subCount) {
    // The key may point into this page's own slots; copy it before the slots move (on the
    // stack: every insert of every index comes here).
    std::array<std::uint8_t, kMaxIndexKeySize> held;
    std::vector<std::uint8_t> large;
    std::uint8_t* copy = held.data();
    if (keySize_ > held.size()) {
        large.resize(keySize_);
        copy = large.data();
    }
    std::memcpy(copy, key, keySize_);
    Reserve(static_cast<std::size_t>(count_) + 1);
    std::memmove(Slot(i + 1), Slot(i), static_cast<std::size_t>(count_ - i) * slotSize_);
    std::memset(Slot(i), 0, slotSize_);
    std::memcpy(Slot(i), copy, keySize_);
    WriteU32(Slot(i) + keySize_, ref);
    WriteU32(Slot(i) + keySize_ + 4, subCount);
    SetCount(static_cast<std::uint16_t>(count_ + 1));
    modified_ = true;
    if (!IncrementalPrefixes()) return RecalcPrefixes();
    // The new entry counts whole (its slot's prefix is 0); then it and its successor share
    // what they share with their predecessors. No other entry's prefix changes.
    bytesUsed_ = static_cast<std::uint16_t>(bytesUsed_ + keySize_ + 6u);
    RecalcPrefixAt(i);
    RecalcPrefixAt(i + 1);
}

void TPage::InsertEntries(int i, const std::uint8_t* keys, std::size_t stride, const std::uint32_t* refs, int count) {
    if (count <= 0) return;
    Reserve(static_cast<std::size_t>(count_) + static_cast<std::size_t>(count));
    std::memmove(Slot(i + count), Slot(i), static_cast<std::size_t>(count_ - i) * slotSize_);
    for (int n = 0; n < count; ++n) {
        std::uint8_t* slot = Slot(i + n);
        std::memset(slot, 0, slotSize_);
        std::memcpy(slot, keys + static_cast<std::size_t>(n) * stride, keySize_);
        WriteU32(slot + keySize_, refs[n]);
    }
    SetCount(static_cast<std::uint16_t>(count_ + count));
    modified_ = true;
    if (!IncrementalPrefixes()) return RecalcPrefixes();
    // Each new entry counts whole (its slot's prefix is 0); then they and the entry after them
    // share what they share with their predecessors. No other entry's prefix changes.
    bytesUsed_ = static_cast<std::uint16_t>(bytesUsed_ + static_cast<unsigned>(count) * (keySize_ + 6u));
    for (int n = 0; n <= count; ++n) RecalcPrefixAt(i + n);
}

void TPage::DeleteEntries(int i, int count) {
    if (count <= 0) return;
    const bool incremental = IncrementalPrefixes();
    unsigned gone = 0;
    if (incremental)
        for (int n = 0; n < count; ++n) gone += keySize_ + 6u - ReadU16(Slot(i + n) + keySize_ + 8);
    std::memmove(Slot(i), Slot(i + count), static_cast<std::size_t>(count_ - i - count) * slotSize_);
    SetCount(static_cast<std::uint16_t>(count_ - count));
    modified_ = true;
    if (!incremental) return RecalcPrefixes();
    bytesUsed_ = static_cast<std::uint16_t>(bytesUsed_ - gone);
    RecalcPrefixAt(i);
}

bool TPage::IncrementalPrefixes() const noexcept {
    // The slots' prefixes and bytesUsed_ agree after every change (RecalcPrefixes); only a
    // sum that was cut at 65,535 during a split is not exact and is counted afresh.
    return compressed_ && IsLeaf() && bytesUsed_ < 0x8000 && !prefixesStale_;
}

void TPage::RecalcPrefixAt(int i) noexcept {
    if (i < 0 || i >= count_) return;
    const std::uint16_t p = i > 0 ? CommonPrefix(Slot(i - 1), Slot(i), keySize_) : 0;
    const std::uint16_t old = ReadU16(Slot(i) + keySize_ + 8);
    WriteU16(Slot(i) + keySize_ + 8, p);
    bytesUsed_ = static_cast<std::uint16_t>(bytesUsed_ + old - p);
}

void TPage::TakeEntries(TPage& source, int from, int count, int to) {
    if (count <= 0) return;
    // The entries go straight from the other page's slots into this page's (a split moves half
    // a page: held in a buffer of their own on the way, they cost an allocation and a copy).
    Reserve(static_cast<std::size_t>(count_) + static_cast<std::size_t>(count));
    std::memmove(Slot(to + count), Slot(to), static_cast<std::size_t>(count_ - to) * slotSize_);
    std::memcpy(Slot(to), source.Slot(from), static_cast<std::size_t>(count) * slotSize_);
    SetCount(static_cast<std::uint16_t>(count_ + count));
    modified_ = true;
    std::memmove(source.Slot(from), source.Slot(from + count),
                 static_cast<std::size_t>(source.count_ - from - count) * slotSize_);
    source.SetCount(static_cast<std::uint16_t>(source.count_ - count));
    source.modified_ = true;
    source.RecalcPrefixes();
    RecalcPrefixes();
}

std::uint32_t TPage::TotalCount() const noexcept {
    if (IsLeaf()) return count_;
    std::uint32_t total = 0;
    for (int i = 0; i < count_; ++i) total += SubCount(i);
    return total;
}

void TPage::Clear() {
    pageType_ = kPageInnerRoot;
    count_ = 0;
    prevPage_ = 0;
    nextPage_ = 0;
    bytesUsed_ = 0;
    prefixesStale_ = false;
    current_ = 1;
    parentOffset_ = 0;
    modified_ = true;
}

void TPage::Reset(std::uint32_t offset, std::uint16_t keySize, bool compressed) {
    if (owner_) owner_->PagesMoved();
    if (keySize != keySize_) {
        keySize_ = keySize;
        slotSize_ = keySize + 10u;
        entries_.reset();
        room_ = 0;
    }
    compressed_ = compressed;
    pageOffset_ = offset;
    pinCount_ = 0;
    parentOffset_ = 0;
    bytesUsed_ = 0;
    prefixesStale_ = false;
    count_ = 0;
    current_ = 0;
    prevPage_ = 0;
    nextPage_ = 0;
    pageType_ = 0;
    modified_ = false;
}

void TPage::RecalcPrefixes() noexcept {
    prefixesStale_ = false;
    if (!(compressed_ && IsLeaf())) {
        bytesUsed_ = 0;
        return;
    }
    std::uint32_t used = 0;
    for (int i = 0; i < count_; ++i) {
        const std::uint16_t p = i > 0 ? CommonPrefix(Slot(i - 1), Slot(i), keySize_) : 0;
        WriteU16(Slot(i) + keySize_ + 8, p);
        used += keySize_ + 6u - p;
    }
    // Above 65,535 only while a split is under way; the split brings it back below 4,084.
    bytesUsed_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(used, 0xFFFF));
}

void TPage::Load(const std::uint8_t* image, std::uint32_t recordLimit, std::uint32_t endOffset) {
    const std::uint8_t type = image[kPgType];
    const std::uint16_t count = ReadU16(image + kPgCount);
    const std::uint32_t prev = ReadU32(image + kPgPrev);
    const std::uint32_t next = ReadU32(image + kPgNext);
    const std::uint16_t used = ReadU16(image + kPgBytesUsed);
    if (type > kPageLeafRoot) Corrupt();
    auto linkOk = [&](std::uint32_t link) {
        return link == 0 || (link % kIndexPageSize == 0 && link >= kIndexHeaderSize && link < endOffset);
    };
    if (!linkOk(prev) || !linkOk(next) || used > kPageEntryBytes) Corrupt();
    const bool leaf = type == kPageLeaf || type == kPageLeafRoot;
    const bool packed = leaf && compressed_;
    if (!packed) {
        const std::uint16_t capacity = leaf ? LeafCapacity(keySize_) : InnerCapacity(keySize_);
        if (count > capacity) Corrupt();
    } else if (count > kPageEntryBytes / 6) {
        Corrupt();
    }
    pageType_ = type;
    prevPage_ = prev;
    nextPage_ = next;
    count_ = 0;
    Reserve(count);
    const std::uint8_t* p = image + kPgEntries;
    const std::uint8_t* const end = image + kPgEntries + kPageEntryBytes;
    // Every slot starts as zeros (the bytes an entry does not fill), all in one go.
    if (count > 0) std::memset(Slot(0), 0, static_cast<std::size_t>(count) * slotSize_);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* slot = Slot(i);
        if (!leaf) {
            if (end - p < static_cast<std::ptrdiff_t>(keySize_) + 8) Corrupt();
            std::memcpy(slot, p, keySize_ + 8u);
            p += keySize_ + 8u;
            const std::uint32_t child = ReadU32(slot + keySize_);
            if (child == 0 || !linkOk(child)) Corrupt();
        } else if (!compressed_) {
            if (end - p < static_cast<std::ptrdiff_t>(keySize_) + 4) Corrupt();
            std::memcpy(slot, p, keySize_ + 4u);
            p += keySize_ + 4u;
        } else {
            if (end - p < 2) Corrupt();
            const std::uint16_t prefix = ReadU16(p);
            p += 2;
            if (prefix > keySize_ || (i == 0 && prefix != 0)) Corrupt();
            const std::size_t stored = keySize_ + 4u - prefix;
            if (end - p < static_cast<std::ptrdiff_t>(stored)) Corrupt();
            if (prefix > 0) std::memcpy(slot, Slot(i - 1), prefix);
            std::memcpy(slot + prefix, p, stored);
            p += stored;
            WriteU16(slot + keySize_ + 8, prefix);
        }
        if (leaf) {
            const std::uint32_t record = ReadU32(slot + keySize_);
            if (record == 0 || (recordLimit > 0 && record > recordLimit)) Corrupt();
        }
    }
    count_ = count;
    if (packed) {
        RecalcPrefixes();
        if (bytesUsed_ != used) Corrupt();
    } else {
        bytesUsed_ = 0;
        prefixesStale_ = false;
    }
    current_ = 1;
    parentOffset_ = 0;
    modified_ = false;
}

void TPage::Store(std::uint8_t* image) {
    std::memset(image, 0, kIndexPageSize);
    // Every change keeps a compressed leaf's prefixes and bytes used exact (IncrementalPrefixes),
    // so a page stored after each change does not count its whole leaf again.
    if (!IncrementalPrefixes()) RecalcPrefixes();
    const bool leaf = IsLeaf();
    if (leaf && compressed_ && bytesUsed_ > kPageEntryBytes) Corrupt();
    if (!(leaf && compressed_) && Overfull()) Corrupt();
    image[kPgType] = pageType_;
    WriteU16(image + kPgCount, count_);
    WriteU32(image + kPgPrev, prevPage_);
    WriteU32(image + kPgNext, nextPage_);
    WriteU16(image + kPgBytesUsed, bytesUsed_);
    std::uint8_t* p = image + kPgEntries;
    for (int i = 0; i < count_; ++i) {
        const std::uint8_t* slot = Slot(i);
        if (!leaf) {
            std::memcpy(p, slot, keySize_ + 8u);
            p += keySize_ + 8u;
        } else if (!compressed_) {
            std::memcpy(p, slot, keySize_ + 4u);
            p += keySize_ + 4u;
        } else {
            const std::uint16_t prefix = Prefix(i);
            WriteU16(p, prefix);
            p += 2;
            std::memcpy(p, slot + prefix, keySize_ + 4u - prefix);
            p += keySize_ + 4u - prefix;
        }
    }
    modified_ = false;
}

// ---- TPageRef ----

TPageRef& TPageRef::operator=(TPageRef&& other) noexcept {
    if (this != &other) {
        Reset();
        page_ = other.page_;
        other.page_ = nullptr;
    }
    return *this;
}

}  // namespace engine
