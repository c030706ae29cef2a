/*
 * Keeps each word's bit list in a heap block whose address is the node's data, and reads or
 * changes it through one shared working list. Loading attaches that list to a plain block in place
 * or unpacks a packed one into it, so the list must be detached before a block it is attached to
 * is freed. Blocks pass through Alloc and Release, which keep the memory totals by rounded size.
 * An entry's size is worked out from its own header, which must therefore still be intact when the
 * entry is released.
 */
#include "search/CacheBits.h"

#include <cstring>
#include <iostream>
#include <new>

#include "search/WordIndexErrors.h"

namespace search {

namespace {
// Chain data is kept inside the free blocks themselves, so the chains need no memory of their own.
// With 8-byte pointers the two fields end at 8 + 4 = 12.
constexpr std::size_t kLinkOffset = 0;
constexpr std::size_t kDepthOffset = sizeof(std::uint8_t*);
static_assert(kDepthOffset + 4 <= 16, "a 16-byte block must hold link and depth");
}  // namespace

TCacheBits::TCacheBits(std::int32_t hashSize, std::int32_t growthIncrement)
    : TwiDictionary(hashSize, growthIncrement) {}

TCacheBits::~TCacheBits() {
    FreeChains();
    if (memoryInUse_ != 0)
        std::clog << "Word cache freed with " << memoryInUse_ << " bytes still in use\n";
}

TwiBits& TCacheBits::Work() const {
    if (workBits_ == nullptr) throw EStContainerError(wiInvalidParameter);
    return *workBits_;
}

// The first block in a chain gets depth 0, the next 1. The link and depth overwrite the start of
// the block, so its header is lost once it is chained.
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

// The head must not be null; callers test it first. The link is read before the block is handed
// out, so FreeChains can delete what it gets.
std::uint8_t* TCacheBits::Pop(std::uint8_t*& head) noexcept {
    std::uint8_t* block = head;
    std::memcpy(&head, block + kLinkOffset, sizeof head);
    return block;
}

void TCacheBits::FreeChains() noexcept {
    for (std::uint8_t*& head : smallChains_)
        while (head != nullptr) ::operator delete(Pop(head));
    for (auto& [size, head] : largeChains_)
        while (head != nullptr) ::operator delete(Pop(head));
    largeChains_.clear();
    freeListMemory_ = 0;
}

void TCacheBits::SetAltMemMgr(bool value) {
    // Chains are emptied before the switch, as Alloc no longer looks at them afterwards. Blocks in
    // use are unaffected, since in both modes they come from operator new.
    if (!value) FreeChains();
    altMemMgr_ = value;
}

std::uint8_t* TCacheBits::Alloc(std::int32_t size) {
    const std::int32_t rounded = RoundedSize(size < 1 ? 1 : size);
    std::uint8_t* block = nullptr;
    if (altMemMgr_) {
        // Size 16 gives index 0 and 128 gives 7; 144 gives 8 and goes to the map.
        const std::int32_t k = rounded / 16 - 1;
        if (k < 8) {
            if (smallChains_[k] != nullptr) block = Pop(smallChains_[k]);
        } else if (auto it = largeChains_.find(rounded); it != largeChains_.end()) {
            block = Pop(it->second);
            // A chain that runs empty is removed, so a size found in the map always has a block to
            // pop.
            if (it->second == nullptr) largeChains_.erase(it);
        }
        // Reuse moves the bytes from the free total to the in-use total, so it does not raise the
        // peak.
        if (block != nullptr) freeListMemory_ -= rounded;
    }
    if (block == nullptr) block = static_cast<std::uint8_t*>(::operator new(static_cast<std::size_t>(rounded)));
    // A reused block still carries its link, depth and old bits.
    std::memset(block, 0, static_cast<std::size_t>(rounded));
    memoryInUse_ += rounded;
    peakMemory_ = std::max(peakMemory_, memoryInUse_ + freeListMemory_);
    return block;
}

// The size must round to the same value as the one requested: 20 and 30 both mean 32. Another
// value would upset the totals and chain the block under the wrong size.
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
    } else {
        ::operator delete(block);
    }
    memoryInUse_ -= rounded;
    block = nullptr;
}

// The sign of the first int32 alone tells the forms apart; 0 counts as plain.
bool TCacheBits::IsPacked(const std::uint8_t* block) noexcept { return ReadInt32(block) < 0; }

std::int32_t TCacheBits::EntrySize(const std::uint8_t* block) noexcept {
    if (IsPacked(block)) {
        // The stored length can be negative, and only its magnitude is a byte count: -40 gives 24
        // + 40 = 64.
        const std::int32_t length = ReadInt32(block + packedform::kPackedLength);
        return static_cast<std::int32_t>(packedform::kHeaderSize) + (length < 0 ? -length : length);
    }
    return ReadInt32(block + plainform::kByteSize) + static_cast<std::int32_t>(plainform::kHeaderSize);
}

void TCacheBits::AddEntry(std::string_view name, std::int32_t value) {
    // A current node means that the preceding Find succeeded, so the name is already present. This
    // is tested before anything is allocated.
    if (CurrentNode() != nullptr) RaiseContainerError(stscDupNode);
    TwiBits& work = Work();
    std::uint8_t* block = Alloc(work.PlainSize());
    work.StorePlain(block, static_cast<std::size_t>(work.PlainSize()), value);
    try {
        InsertFound(name, DataOf(block));
    } catch (...) {
        // No node owns the block yet, so it is given back here to keep the totals right.
        Release(block, work.PlainSize());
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
        // Detached first, so that clearing, or unpacking below, works on the list's own storage
        // and not on the block of the entry loaded before.
        work.Detach();
        work.Clear();
    } else if (IsPacked(block)) {
        work.Detach();
        work.Unpack(block, static_cast<std::size_t>(EntrySize(block)));
    } else {
        work.Attach(block);
    }
}

void TCacheBits::ChangeBit(std::int32_t bit, bool state, std::int32_t value) {
    LoadCurrent();
    TwiDictNode* node = CurrentNode();
    // Read only after LoadCurrent, which in TDynamicCacheBits may move the entry to another block.
    std::uint8_t* block = BlockOf(node->Data());
    if (block == nullptr) throw EStContainerError(wiInvalidParameter);
    TwiBits& work = Work();
    if (!IsPacked(block)) {
        // The list is attached to the block, so the bit changes in place; only the count and value
        // in the header remain to be written.
        work.ControlBit(bit, state);
        WriteInt32(block + plainform::kCount, work.Count());
        WriteInt32(block + plainform::kValue, value);
        return;
    }
    work.ControlBit(bit, state);
    const std::int32_t packedSize = EntrySize(block);
    // The unpacked list no longer needs the packed block, which can be freed or overwritten.
    // Packed 50 and plain 60 both round to 64, so that block is reused; otherwise the node must be
    // given the new address.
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
    // An empty list packed would start with 0 and be read back as plain.
    if (IsPacked(block) || ReadInt32(block + plainform::kCount) == 0) return;
    TwiBits& work = Work();
    work.Attach(block);
    std::int32_t packedSize = 0;
    try {
        packedSize = work.Pack(buffer, bufferSize, ReadInt32(block + plainform::kValue));
    } catch (...) {
        work.Detach();
        throw;
    }
    // Detached before the block can be released or overwritten with the packed bytes.
    work.Detach();
    // Taken while the header is still plain. For example, plain 1012 rounds to 1024 and packed 100
    // to 112, so the entry moves to a smaller block.
    const std::int32_t plainSize = EntrySize(block);
    if (RoundedSize(packedSize) != RoundedSize(plainSize)) {
        Release(block, plainSize);
        block = Alloc(packedSize);
        node->SetData(DataOf(block));
    }
    std::memcpy(block, buffer, static_cast<std::size_t>(packedSize));
}

void TCacheBits::ReleaseEntry(TNodeData data) {
    std::uint8_t* block = BlockOf(data);
    if (block == nullptr) return;
    // The working list may be attached to this block. The node's data is not touched here, so
    // callers that keep the node set it to 0 themselves.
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
    // The blocks go first, because the nodes hold their only addresses and Clear drops the nodes.
    Iterate([this](TwiDictionary&, TwiDictNode& node) {
        ReleaseEntry(node.Data());
        node.SetData(0);
        return true;
    });
    Clear();
}

void TDynamicCacheBits::ResizeEntry(TwiDictNode& node) {
    std::uint8_t* block = BlockOf(node.Data());
    if (block == nullptr || IsPacked(block)) return;
    TwiBits& work = Work();
    const std::int32_t oldSize = ReadInt32(block + plainform::kByteSize);
    const std::int32_t newSize = work.ByteSize();
    if (oldSize == newSize) return;
    work.Detach();  // the list may be attached to this very block
    const std::int32_t oldBlock = oldSize + static_cast<std::int32_t>(plainform::kHeaderSize);
    const std::int32_t newBlock = newSize + static_cast<std::int32_t>(plainform::kHeaderSize);
    // With the 12-byte header, growing from 10 to 18 bytes goes from 22 to 30, both 32 rounded,
    // and stays in place; growing to 30 bytes needs 42, rounded to 48, and moves.
    if (RoundedSize(oldBlock) != RoundedSize(newBlock)) {
        std::uint8_t* fresh = Alloc(newBlock);
        // Header and common bits are copied together; Alloc has already zeroed what lies beyond
        // them.
        std::memcpy(fresh, block, static_cast<std::size_t>(std::min(oldBlock, newBlock)));
        Release(block, oldBlock);
        block = fresh;
        node.SetData(DataOf(block));
    } else if (newSize > oldSize) {
        // The rounding tail becomes part of the list, so leftover bytes there would read as set
        // bits. In the example, bytes 22 to 31 are cleared.
        std::memset(block + oldBlock, 0, static_cast<std::size_t>(RoundedSize(oldBlock) - oldBlock));
    }
    WriteInt32(block + plainform::kByteSize, newSize);
    if (newSize < oldSize) {
        // Bits beyond the smaller list are dropped; the count follows them.
        std::uint8_t* storage = block + plainform::kStorage;
        // Keeps the bits of the last byte up to Max: for Max 10, 0xFF >> (7 - 2) is 0x07, the
        // three lowest bits.
        storage[newSize - 1] &= static_cast<std::uint8_t>(0xFFu >> (7 - work.Max() % 8));
        WriteInt32(block + plainform::kCount, CountBits(storage, static_cast<std::size_t>(newSize)));
    }
}

void TDynamicCacheBits::LoadCurrent() {
    // Resized first, so the base class attaches to a block of the working list's size. Without a
    // current node the base class raises the error.
    if (CurrentNode() != nullptr) ResizeEntry(*CurrentNode());
    TCacheBits::LoadCurrent();
}

void TDynamicCacheBits::PackEntry(TwiDictNode* node, std::uint8_t* buffer, std::size_t bufferSize) {
    // Packing attaches the working list too, so the sizes must agree here as well; a null node is
    // left to the base class to refuse.
    if (node != nullptr) ResizeEntry(*node);
    TCacheBits::PackEntry(node, buffer, bufferSize);
}

}  // namespace search
