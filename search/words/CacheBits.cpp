/*
 * Stores one bit list per dictionary word in a memory block whose address is the node's data, and
 * manages those blocks. A block has one of three forms: plain bits, coded bytes with room to grow,
 * or packed; the entry methods convert between them. LoadCurrent brings the current entry into the
 * one shared work list, in place for a plain block and as a copy for the others, so the list must
 * be detached before a plain block is released. Alloc and Release keep the memory tallies and
 * reuse idle blocks through chains, taking new ones from the heap or from slabs. TDynamicCacheBits
 * first fits a plain entry to the work list's current size.
 */
#include "search/words/CacheBits.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

#include "search/words/GrowingForm.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {
// An idle block carries its chain data in its own first bytes: the link, then the depth. With
// 8-byte pointers that takes 12 bytes, which the smallest block of 16 can hold.
constexpr std::size_t kLinkOffset = 0;
constexpr std::size_t kDepthOffset = sizeof(std::uint8_t*);
static_assert(kDepthOffset + 4 <= 16, "a 16-byte block must hold link and depth");

// A growing entry's block for room coded bytes: a power of two of at least 64 bytes, so that
// the blocks a growing list leaves behind are found again by the next list of its size.
std::int32_t GrowingBlockSize(std::size_t room) noexcept {
    // Header and room together decide: a sum of 64 gives 64, a sum of 65 gives 128.
    std::size_t size = 64;
    while (size < growingform::kData + room) size *= 2;
    return static_cast<std::int32_t>(size);
}

// The first and the last byte of n bytes that are not 0 (n when all are); eight bytes at a time,
// as a sparse list is mostly empty bytes.
std::int32_t FirstNonZero(const std::uint8_t* bytes, std::int32_t n) noexcept {
    // The word loop stops at the first word that is not 0, and the byte loop finds the byte in it
    // or in the short tail. With 20 bytes and the first set one at 18, two words are skipped and
    // the byte loop goes from 16 to 18. memcpy lets the bytes start at any address, and a test
    // against 0 does not depend on byte order.
    std::int32_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, bytes + i, 8);
        if (w != 0) break;
    }
    while (i < n && bytes[i] == 0) ++i;
    return i;
}
// Gives -1 when all bytes are 0, where FirstNonZero gives n; callers look for the first byte
// before they ask for the last.
std::int32_t LastNonZero(const std::uint8_t* bytes, std::int32_t n) noexcept {
    std::int32_t i = n;
    for (std::uint64_t w; i >= 8; i -= 8) {
        std::memcpy(&w, bytes + i - 8, 8);
        if (w != 0) break;
    }
    while (i > 0 && bytes[i - 1] == 0) --i;
    return i - 1;
}

// The first or last set bit of a byte that is not 0.
std::int32_t LowBit(std::uint8_t b) noexcept { return __builtin_ctz(b); }
// The byte is widened to 32 bits before the zeros are counted: 0x50 has 25 leading zeros, so the
// result is 6, while LowBit gives 4.
std::int32_t HighBit(std::uint8_t b) noexcept { return 31 - __builtin_clz(b); }
}  // namespace

TCacheBits::TCacheBits(std::int32_t hashSize, std::int32_t growthIncrement, THashing hashing)
    : TwiDictionary(hashSize, growthIncrement, hashing) {}

// Gives back the idle blocks. Blocks that entries still hold are reported, not released one by
// one, so ReleaseAll belongs before this.
TCacheBits::~TCacheBits() {
    FreeChains();
    if (memoryInUse_ != 0)
        std::clog << "Word cache freed with " << memoryInUse_ << " bytes still in use\n";
}

TwiBits& TCacheBits::Work() const {
    if (workBits_ == nullptr) throw EStContainerError(wiInvalidParameter);
    return *workBits_;
}

// The depth is the number of blocks below this one: 0 for the first, 2 for the third. Link and
// depth overwrite the block's first bytes, so its content must no longer be needed.
void TCacheBits::Push(std::uint8_t*& head, std::uint8_t* block) noexcept {
    std::int32_t depth = 0;
    if (head != nullptr) {
        std::memcpy(&depth, head + kDepthOffset, 4);
        ++depth;
    }
    std::memcpy(block + kLinkOffset, &head, sizeof head);
    std::memcpy(block + kDepthOffset, &depth, 4);
    head = block;
}

// The chain must not be empty, as the link is read from the head block itself; each caller tests
// that.
std::uint8_t* TCacheBits::Pop(std::uint8_t*& head) noexcept {
    std::uint8_t* block = head;
    std::memcpy(&head, block + kLinkOffset, sizeof head);
    return block;
}

void TCacheBits::FreeChains() noexcept {
    // A slab's blocks stay in their slab (freed with the cache).
    if (slabs_) {
        smallChains_.fill(nullptr);
    } else {
        for (std::uint8_t*& head : smallChains_)
            while (head != nullptr) ::operator delete(Pop(head));
    }
    for (auto& [size, head] : largeChains_)
        while (head != nullptr) {
            // The link lies inside the block, so the block leaves the chain before its memory
            // goes. Large blocks can come from the heap or a slab, and the size tells which.
            std::uint8_t* block = Pop(head);
            if (!FromSlab(size)) ::operator delete(block);
        }
    largeChains_.clear();
    freeListMemory_ = 0;
}

// Takes effect just while no block is in use or idle: FromSlab judges a block by its size, so a
// heap block handed out earlier could be mistaken for a slab's.
void TCacheBits::UseSlabs() noexcept {
    if (memoryInUse_ == 0 && freeListMemory_ == 0) slabs_ = true;
}

std::uint8_t* TCacheBits::CarveFromSlab(std::int32_t rounded) {
    // 64 KB less the heap's own bytes: the heap gives a slab from its arena (below the size it
    // maps on its own), which a later build of the process finds again.
    constexpr std::size_t kSlabBytes = (64u << 10) - 64;
    const auto size = static_cast<std::size_t>(rounded);
    // What is left of the old slab is given up: after 511 blocks of 128 bytes, 64 of the 65472
    // remain, and the next request for 128 starts a new slab. A size above kSlabBytes would not
    // fit even a new slab, so FromSlab must not send one here.
    if (slabRoom_ < size) {
        slabList_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kSlabBytes));
        slabNext_ = slabList_.back().get();
        slabRoom_ = kSlabBytes;
    }
    std::uint8_t* block = slabNext_;
    slabNext_ += size;
    slabRoom_ -= size;
    return block;
}

void TCacheBits::SetAltMemMgr(bool value) {
    // With the manager off, Alloc no longer looks at the chains, so idle blocks kept there would
    // never be used again.
    if (!value) FreeChains();
    altMemMgr_ = value;
}

std::uint8_t* TCacheBits::Alloc(std::int32_t size) {
    const std::int32_t rounded = RoundedSize(size < 1 ? 1 : size);
    std::uint8_t* block = nullptr;
    if (altMemMgr_) {
        // Rounded sizes 16 to 128 map to the array chains 0 to 7; 144 gives 8 and goes to the map,
        // which is keyed by size.
        const std::int32_t k = rounded / 16 - 1;
        if (k < 8) {
            if (smallChains_[k] != nullptr) block = Pop(smallChains_[k]);
        } else if (auto it = largeChains_.find(rounded); it != largeChains_.end()) {
            block = Pop(it->second);
            // A chain that has run empty leaves the map, so a size found there has at least one
            // block to pop.
            if (it->second == nullptr) largeChains_.erase(it);
        }
        if (block != nullptr) freeListMemory_ -= rounded;
    }
    if (block == nullptr)
        block = FromSlab(rounded) ? CarveFromSlab(rounded)
                                  : static_cast<std::uint8_t*>(::operator new(static_cast<std::size_t>(rounded)));
    // A reused block still holds its chain link and old content. Callers count on zeros:
    // ResizeEntry copies the old list into a larger block and leaves the rest as it is.
    std::memset(block, 0, static_cast<std::size_t>(rounded));
    memoryInUse_ += rounded;
    // The peak takes in idle blocks on the chains too, as that memory is still held.
    peakMemory_ = std::max(peakMemory_, memoryInUse_ + freeListMemory_);
    return block;
}

// The size must round to the one the block was allocated with, since it picks the chain and the
// amount taken off the tallies. The caller's pointer is set to null.
void TCacheBits::Release(std::uint8_t*& block, std::int32_t size) {
    if (block == nullptr) return;
    const std::int32_t rounded = RoundedSize(size < 1 ? 1 : size);
    if (altMemMgr_) {
        const std::int32_t k = rounded / 16 - 1;
        if (k < 8)
            Push(smallChains_[k], block);
        else
            Push(largeChains_[rounded], block);
        freeListMemory_ += rounded;
    } else if (!FromSlab(rounded)) {
        ::operator delete(block);
    }
    memoryInUse_ -= rounded;
    block = nullptr;
}

// A packed entry starts with its count negated, the other forms with the count itself, so the sign
// tells them apart. That is why an empty list is never stored packed by PackEntry.
bool TCacheBits::IsPacked(const std::uint8_t* block) noexcept { return engine::ReadI32(block) < 0; }

std::int32_t TCacheBits::EntrySize(const std::uint8_t* block) noexcept {
    if (IsPacked(block)) {
        // The stored length may be negative; its magnitude is the number of bytes after the
        // header.
        const std::int32_t length = engine::ReadI32(block + packedform::kPackedLength);
        return static_cast<std::int32_t>(packedform::kHeaderSize) + (length < 0 ? -length : length);
    }
    if (growingform::IsGrowing(block))
        return static_cast<std::int32_t>(growingform::kData) + growingform::Get(block, growingform::kRoom);
    return engine::ReadI32(block + plainform::kByteSize) + static_cast<std::int32_t>(plainform::kHeaderSize);
}

// ---- growing entries ----

void TCacheBits::PackToGrowing(TwiDictNode* node) {
    using namespace growingform;
    // Converts a plain entry; nodes without data and entries already packed or growing are left as
    // they are.
    if (node == nullptr || node->Data() == 0) return;
    std::uint8_t* block = BlockOf(node->Data());
    if (IsPacked(block) || IsGrowing(block)) return;
    // The work list may be attached to the block released below.
    if (workBits_ != nullptr) workBits_->Detach();
    const std::int32_t count = engine::ReadI32(block + plainform::kCount);
    const std::uint8_t* storage = block + plainform::kStorage;
    const std::int32_t byteSize = engine::ReadI32(block + plainform::kByteSize);
    const std::int32_t firstByte = FirstNonZero(storage, byteSize);
    const std::int32_t lastByte = firstByte < byteSize ? LastNonZero(storage, byteSize) : firstByte;
    coded_.clear();
    std::int32_t first = 0, last = 0;
    if (firstByte < byteSize) {
        Encode(storage + firstByte, static_cast<std::size_t>(lastByte - firstByte + 1), coded_);
        // Positions count from the start of the whole list, not of the trimmed span: if byte 3
        // holds 0x50 and is the first set byte, first is 3 * 8 + 4 = 28.
        first = firstByte * 8 + LowBit(storage[firstByte]);
        last = lastByte * 8 + HighBit(storage[lastByte]);
    }
    const std::int32_t size = RoundedSize(static_cast<std::int32_t>(kData + coded_.size()));
    // Allocated before the old block is released, so a failing allocation leaves the entry as it
    // was.
    std::uint8_t* fresh = Alloc(size);
    Set(fresh, kCount, count);
    Set(fresh, kValue, engine::ReadI32(block + plainform::kValue));
    Set(fresh, kMark, kMarkValue);
    Set(fresh, kUsed, static_cast<std::int32_t>(coded_.size()));
    // All bytes gained by rounding become room for later appends.
    Set(fresh, kRoom, size - static_cast<std::int32_t>(kData));
    Set(fresh, kFirst, first);
    Set(fresh, kLast, last);
    if (!coded_.empty()) std::memcpy(fresh + kData, coded_.data(), coded_.size());
    Release(block, EntrySize(block));
    node->SetData(DataOf(fresh));
}

std::uint8_t* TCacheBits::Regrow(TwiDictNode& node, std::size_t room) {
    using namespace growingform;
    std::uint8_t* block = BlockOf(node.Data());
    const std::int32_t size = GrowingBlockSize(room);
    std::uint8_t* fresh = Alloc(size);
    std::memcpy(fresh, block, kData + static_cast<std::size_t>(Get(block, kUsed)));
    // The copied header still names the old room, from which EntrySize would derive a wrong size.
    // The old block is released below, so callers must go on with the returned address.
    Set(fresh, kRoom, size - static_cast<std::int32_t>(kData));
    Release(block, EntrySize(block));
    node.SetData(DataOf(fresh));
    return fresh;
}

void TCacheBits::ChangeGrowing(TwiDictNode& node, std::int32_t bit, bool state, std::int32_t value) {
    using namespace growingform;
    if (bit < 0) throw EStContainerError(wiInvalidParameter);
    std::uint8_t* block = BlockOf(node.Data());
    const std::int32_t count = Get(block, kCount);
    const std::int32_t last = Get(block, kLast);
    const auto used = static_cast<std::size_t>(Get(block, kUsed));
    const auto room = static_cast<std::size_t>(Get(block, kRoom));
    if (state && count > 0 && bit > last) {
        // The build's case: a bit beyond the last one.
        const std::size_t need = used + AppendSize(last, bit);
        // Asking for at least twice the old room keeps copies rare as a list grows: a full room of
        // 100 bytes that needs 101 asks for 200.
        if (need > room) block = Regrow(node, std::max(need, 2 * room));
        Set(block, kUsed, static_cast<std::int32_t>(Append(block + kData, used, last, bit)));
        Set(block, kCount, count + 1);
        Set(block, kLast, bit);
    } else {
        // Any other change: the list's bytes decoded, changed and coded again.
        const std::int32_t first = Get(block, kFirst);
        // The span covers the old list and the new bit. With first 28, last 90 and bit 5 it runs
        // from byte 0 to 11, and the 9 old bytes are decoded at offset 3. An empty list's first
        // and last are 0 and mean nothing, so they are left out.
        const std::int32_t low = (count > 0 ? std::min(first, bit) : bit) / 8;
        const std::int32_t high = (count > 0 ? std::max(last, bit) : bit) / 8;
        std::vector<std::uint8_t> span(static_cast<std::size_t>(high - low + 1), 0);
        if (count > 0) {
            const std::size_t at = static_cast<std::size_t>(first / 8 - low);
            // A decoded length that disagrees with first and last means a damaged entry; it is
            // reported before anything in the block has changed.
            if (Decode(block + kData, used, span.data() + at, span.size() - at) != last / 8 - first / 8 + 1)
                throw EStContainerError(wiInvalidCacheAddress);
        }
        std::uint8_t& byte = span[static_cast<std::size_t>(bit / 8 - low)];
        const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
        std::int32_t newCount = count;
        // The count moves just when the bit really changes, so setting a set bit or clearing a
        // clear one leaves it alone.
        if (state && (byte & mask) == 0) ++newCount;
        if (!state && (byte & mask) != 0) --newCount;
        byte = static_cast<std::uint8_t>(state ? byte | mask : byte & ~mask);
        // Clearing an end bit can leave empty bytes at either end, and the coded form must start
        // and end with a byte that is not 0. When nothing remains, the entry keeps its block with
        // count and used at 0.
        std::size_t from = 0, to = span.size();
        while (from < to && span[from] == 0) ++from;
        while (to > from && span[to - 1] == 0) --to;
        std::vector<std::uint8_t> coded;
        std::int32_t newFirst = 0, newLast = 0;
        if (from < to) {
            Encode(span.data() + from, to - from, coded);
            newFirst = (low + static_cast<std::int32_t>(from)) * 8 + LowBit(span[from]);
            newLast = (low + static_cast<std::int32_t>(to) - 1) * 8 + HighBit(span[to - 1]);
        }
        if (coded.size() > room) block = Regrow(node, coded.size());
        if (!coded.empty()) std::memcpy(block + kData, coded.data(), coded.size());
        Set(block, kUsed, static_cast<std::int32_t>(coded.size()));
        Set(block, kCount, newCount);
        Set(block, kFirst, newFirst);
        Set(block, kLast, newLast);
    }
    Set(block, kValue, value);
}

// Writes the entry's packed form into the caller's buffer and returns its length, leaving the
// entry itself unchanged. The value field is written as 0 in each case.
std::int32_t TCacheBits::StorePacked(const TwiDictNode& node, std::uint8_t* buffer, std::size_t bufferSize,
                                     std::vector<std::uint8_t>& scratch, std::int32_t& count) const {
    const std::uint8_t* block = BlockOf(node.Data());
    if (block == nullptr || buffer == nullptr) throw EStContainerError(wiInvalidParameter);
    if (IsPacked(block)) {
        const std::int32_t size = EntrySize(block);
        if (bufferSize < static_cast<std::size_t>(size)) throw EStContainerError(wiInvalidParameter);
        std::memcpy(buffer, block, static_cast<std::size_t>(size));
        engine::WriteI32(buffer + packedform::kValue, 0);
        count = -engine::ReadI32(block + packedform::kMinusCount);
        return size;
    }
    // A growing entry does not store the length of its list, so the work list supplies it; a plain
    // entry brings its own byte size.
    const std::int32_t byteSize = Work().ByteSize();
    if (growingform::IsGrowing(block)) {
        using namespace growingform;
        count = Get(block, kCount);
        const std::int32_t first = Get(block, kFirst), last = Get(block, kLast);
        if (count > 0 && last / 8 >= byteSize) throw EStContainerError(wiDecompressBufferTooSmall);
        return PackGrowing(block + kData, static_cast<std::size_t>(Get(block, kUsed)), count, first, last, byteSize, 0,
                           buffer, bufferSize, scratch);
    }
    // A plain entry, read in place.
    count = engine::ReadI32(block + plainform::kCount);
    const std::uint8_t* storage = block + plainform::kStorage;
    const std::int32_t size = engine::ReadI32(block + plainform::kByteSize);
    const std::int32_t firstByte = FirstNonZero(storage, size);
    if (firstByte >= size) return PackSpan(storage, 0, 0, 0, size, 0, buffer, bufferSize);
    const std::int32_t lastByte = LastNonZero(storage, size);
    return PackSpan(storage + firstByte, count, firstByte * 8 + LowBit(storage[firstByte]),
                    lastByte * 8 + HighBit(storage[lastByte]), size, 0, buffer, bufferSize);
}

void TCacheBits::AddEntry(std::string_view name, std::int32_t value) {
    // The name must have been looked up and not found: a current node means the word already
    // exists.
    if (CurrentNode() != nullptr) RaiseContainerError(stscDupNode);
    TwiBits& work = Work();
    std::uint8_t* block = Alloc(work.PlainSize());
    work.StorePlain(block, static_cast<std::size_t>(work.PlainSize()), value);
    try {
        InsertFound(name, DataOf(block));
    } catch (...) {
        // No node owns the block until the insertion succeeds, so a failure has to give it back
        // here.
        Release(block, work.PlainSize());
        throw;
    }
}

void TCacheBits::AddGrowingEntry(std::string_view name, std::int32_t bit, std::int32_t value) {
    using namespace growingform;
    if (CurrentNode() != nullptr) RaiseContainerError(stscDupNode);
    if (bit < 0) throw EStContainerError(wiInvalidParameter);
    // One coded byte; the block's rounding leaves room for the next few.
    const std::int32_t size = RoundedSize(static_cast<std::int32_t>(kData) + 1);
    std::uint8_t* block = Alloc(size);
    Set(block, kCount, 1);
    Set(block, kValue, value);
    Set(block, kMark, kMarkValue);
    Set(block, kUsed, 1);
    Set(block, kRoom, size - static_cast<std::int32_t>(kData));
    Set(block, kFirst, bit);
    Set(block, kLast, bit);
    // A single byte is stored as its own coding: bit 28 gives 0x10, and first and last, both 28,
    // place it in byte 3.
    block[kData] = static_cast<std::uint8_t>(1u << (bit % 8));
    try {
        InsertFound(name, DataOf(block));
    } catch (...) {
        Release(block, size);
        throw;
    }
}

void TCacheBits::SetCurrent(TwiDictNode* node) {
    SetCurrentNode(node);
    LoadCurrent();
}

void TCacheBits::LoadCurrent() {
    TwiDictNode* node = CurrentNode();
    if (node == nullptr) throw EStContainerError(wiInvalidCacheAddress);
    TwiBits& work = Work();
    std::uint8_t* block = BlockOf(node->Data());
    if (block == nullptr) {
        // Detached first, as Clear would otherwise wipe the block of the entry loaded before.
        work.Detach();
        work.Clear();
    } else if (growingform::IsGrowing(block)) {
        using namespace growingform;
        const std::int32_t count = Get(block, kCount), first = Get(block, kFirst), last = Get(block, kLast);
        work.Detach();
        if (count == 0) {
            work.Clear();
            return;
        }
        if (last > work.Max()) throw EStContainerError(wiDecompressBufferTooSmall);
        const std::int32_t n = last / 8 - first / 8 + 1;
        std::vector<std::uint8_t> span(static_cast<std::size_t>(n));
        if (Decode(block + kData, static_cast<std::size_t>(Get(block, kUsed)), span.data(), span.size()) != n)
            throw EStContainerError(wiInvalidCacheAddress);
        // The work list now holds a copy, so changes made to it do not reach the growing entry;
        // ChangeGrowing edits the coded bytes instead.
        work.LoadSpan(span.data(), first / 8, n, count);
    } else if (IsPacked(block)) {
        work.Detach();
        work.Unpack(block, static_cast<std::size_t>(EntrySize(block)));
    } else {
        // A plain block is used in place: bits changed through the work list land in the entry,
        // but its count and value fields do not follow by themselves, as ChangeBit shows.
        work.Attach(block);
    }
}

void TCacheBits::ChangeBit(std::int32_t bit, bool state, std::int32_t value) {
    TwiDictNode* node = CurrentNode();
    if (node == nullptr) throw EStContainerError(wiInvalidCacheAddress);
    if (node->Data() != 0 && growingform::IsGrowing(BlockOf(node->Data()))) {
        ChangeGrowing(*node, bit, state, value);
        return;
    }
    LoadCurrent();
    std::uint8_t* block = BlockOf(node->Data());
    if (block == nullptr) throw EStContainerError(wiInvalidParameter);
    TwiBits& work = Work();
    if (!IsPacked(block)) {
        work.ControlBit(bit, state);
        engine::WriteI32(block + plainform::kCount, work.Count());
        engine::WriteI32(block + plainform::kValue, value);
        return;
    }
    // A packed entry turns plain with its first change. Its bits were unpacked into the work list,
    // so the block can be overwritten, or exchanged when the plain form rounds to another size.
    work.ControlBit(bit, state);
    const std::int32_t packedSize = EntrySize(block);
    if (RoundedSize(packedSize) != RoundedSize(work.PlainSize())) {
        Release(block, packedSize);
        block = Alloc(work.PlainSize());
        node->SetData(DataOf(block));
    }
    work.StorePlain(block, static_cast<std::size_t>(work.PlainSize()), value);
}

void TCacheBits::PackEntry(TwiDictNode* node, std::uint8_t* buffer, std::size_t bufferSize) {
    if (node == nullptr || node->Data() == 0 || buffer == nullptr)
        throw EStContainerError(wiInvalidParameter);
    std::uint8_t* block = BlockOf(node->Data());
    if (growingform::IsGrowing(block)) {
        // Packing gives up the room to grow.
        using namespace growingform;
        const std::int32_t size = RoundedSize(static_cast<std::int32_t>(kData) + Get(block, kUsed));
        // The entry stays in the growing form and moves just when a smaller block can hold its
        // header and used bytes.
        if (size < EntrySize(block)) {
            std::uint8_t* fresh = Alloc(size);
            std::memcpy(fresh, block, kData + static_cast<std::size_t>(Get(block, kUsed)));
            Set(fresh, kRoom, size - static_cast<std::int32_t>(kData));
            Release(block, EntrySize(block));
            node->SetData(DataOf(fresh));
        }
        return;
    }
    // An empty list packed would start with 0 and be read back as plain.
    if (IsPacked(block) || engine::ReadI32(block + plainform::kCount) == 0) return;
    TwiBits& work = Work();
    // Pack reads the plain block in place and writes to the caller's buffer, so the entry is still
    // whole if it throws. The work list must let go of the block on both ways out.
    work.Attach(block);
    std::int32_t packedSize = 0;
    try {
        packedSize = work.Pack(buffer, bufferSize, engine::ReadI32(block + plainform::kValue));
    } catch (...) {
        work.Detach();
        throw;
    }
    work.Detach();
    const std::int32_t plainSize = EntrySize(block);
    // When both forms round to the same size the block is kept and overwritten, and a later
    // Release still finds the right chain.
    if (RoundedSize(packedSize) != RoundedSize(plainSize)) {
        Release(block, plainSize);
        block = Alloc(packedSize);
        node->SetData(DataOf(block));
    }
    std::memcpy(block, buffer, static_cast<std::size_t>(packedSize));
}

// Gets the data by value and cannot clear the node's own field; the caller must set that to 0, or
// the node would keep the address of a released block.
void TCacheBits::ReleaseEntry(TNodeData data) {
    std::uint8_t* block = BlockOf(data);
    if (block == nullptr) return;
    if (workBits_ != nullptr) workBits_->Detach();
    Release(block, EntrySize(block));
}

void TCacheBits::ReleaseCurrent() {
    TwiDictNode* node = CurrentNode();
    if (node == nullptr) throw EStContainerError(wiInvalidCacheAddress);
    ReleaseEntry(node->Data());
    node->SetData(0);
}

void TCacheBits::ReleaseAll() {
    // Every block given out counts in MemoryInUse: with none in use, no entry holds one (the
    // build releases each entry as it writes it), and the nodes need not be visited first.
    if (memoryInUse_ != 0) Iterate([this](TwiDictionary&, TwiDictNode& node) {
        ReleaseEntry(node.Data());
        node.SetData(0);
        return true;
    });
    Clear();
}

void TDynamicCacheBits::ResizeEntry(TwiDictNode& node) {
    std::uint8_t* block = BlockOf(node.Data());
    // Plain entries alone are tied to the list's byte size; LoadCurrent checks a growing one
    // against it when decoding.
    if (block == nullptr || IsPacked(block) || growingform::IsGrowing(block)) return;
    TwiBits& work = Work();
    const std::int32_t oldSize = engine::ReadI32(block + plainform::kByteSize);
    const std::int32_t newSize = work.ByteSize();
    if (oldSize == newSize) return;
    work.Detach();  // the list may be attached to this very block
    const std::int32_t oldBlock = oldSize + static_cast<std::int32_t>(plainform::kHeaderSize);
    const std::int32_t newBlock = newSize + static_cast<std::int32_t>(plainform::kHeaderSize);
    if (RoundedSize(oldBlock) != RoundedSize(newBlock)) {
        std::uint8_t* fresh = Alloc(newBlock);
        std::memcpy(fresh, block, static_cast<std::size_t>(std::min(oldBlock, newBlock)));
        Release(block, oldBlock);
        block = fresh;
        node.SetData(DataOf(block));
    } else if (newSize > oldSize) {
        // Growing inside the same block exposes bytes past the old end, which must read as clear
        // bits. With an old size of 100 in a block of 112, the last 12 bytes are zeroed.
        std::memset(block + oldBlock, 0, static_cast<std::size_t>(RoundedSize(oldBlock) - oldBlock));
    }
    engine::WriteI32(block + plainform::kByteSize, newSize);
    if (newSize < oldSize) {
        // Bits beyond the smaller list are dropped; the count follows them.
        std::uint8_t* storage = block + plainform::kStorage;
        // Clears the bits above Max in the last byte: with Max 20, 0xFF >> 3 is 0x1F, which keeps
        // positions 16 to 20.
        storage[newSize - 1] &= static_cast<std::uint8_t>(0xFFu >> (7 - work.Max() % 8));
        engine::WriteI32(block + plainform::kCount, CountBits(storage, static_cast<std::size_t>(newSize)));
    }
}

void TDynamicCacheBits::LoadCurrent() {
    // A plain block is attached in place, so it must have the work list's size before the base
    // method takes it.
    if (CurrentNode() != nullptr) ResizeEntry(*CurrentNode());
    TCacheBits::LoadCurrent();
}

void TDynamicCacheBits::PackEntry(TwiDictNode* node, std::uint8_t* buffer, std::size_t bufferSize) {
    // Packing attaches the block too, so the same fitting comes first; a null node goes on to the
    // base method, which throws.
    if (node != nullptr) ResizeEntry(*node);
    TCacheBits::PackEntry(node, buffer, bufferSize);
}

}  // namespace search
