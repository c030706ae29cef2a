#pragma once
// TCacheBits: the word cache that holds many words' bit lists in memory while the index is built,
// updated or searched, with its own small-block memory manager and the memory accounting that the
// dictionaries' memory limit and the progress window read.
//
// Each node is a word (already folded); its data is a block holding the word's list in plain or
// packed form (see WiBits.h), or none for a word that must never be indexed. Every bit operation
// goes through one working list that the owning dictionary supplies and keeps alive while the
// cache uses it.
//
// Memory accounting (bytes; every size rounded up to 16):
//   MemoryInUse    = the sum of the blocks given out and not yet released;
//   FreeListMemory = the blocks kept in the free chains for reuse (AltMemMgr on);
//   PeakMemory     = the largest MemoryInUse + FreeListMemory seen.
// With AltMemMgr on, a released block is chained by its exact rounded size and handed out again,
// zero-filled, for the next request of that size; turning it off returns the chained blocks to
// the heap.
//
// The owner releases every entry (ReleaseAll) before it frees or clears the cache; a cache freed
// with memory still in use writes a diagnostic line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "search/WiBits.h"
#include "search/WiDictionary.h"

namespace search {

class TCacheBits : public TwiDictionary {
public:
    // hashSize as for TwiDictionary; AltMemMgr starts off.
    explicit TCacheBits(std::int32_t hashSize, std::int32_t growthIncrement = 0);
    ~TCacheBits() override;

    // The working list (not owned); every bit operation on a cached word goes through it.
    TwiBits* WorkBits() const noexcept { return workBits_; }
    void SetWorkBits(TwiBits* bits) noexcept { workBits_ = bits; }

    bool AltMemMgr() const noexcept { return altMemMgr_; }
    // Off: every chained block goes back to the heap (FreeListMemory becomes 0).
    void SetAltMemMgr(bool value);

    // A zero-filled block of size rounded up to 16 (at least 16).
    std::uint8_t* Alloc(std::int32_t size);
    // Gives a block of that size back and sets block to null; nothing for null.
    void Release(std::uint8_t*& block, std::int32_t size);

    // Stores the working list in plain form with value in a new block and inserts it under name.
    // Requires: a failed Find for name just before (else EStContainerError 54, nothing allocated).
    void AddEntry(std::string_view name, std::int32_t value);
    // Makes node current and loads it (LoadCurrent).
    void SetCurrent(TwiDictNode* node);
    // Puts the current entry into the working list: without a current node raises 30493 "Invalid
    // cache address"; an entry without data detaches and clears the list; a packed entry is
    // unpacked into it; a plain entry is attached to in place.
    virtual void LoadCurrent();
    // Sets (state true) or clears bit in the current entry and stores value in it; a changed
    // entry is always plain. An entry without data raises 30490 "Invalid parameter".
    void ChangeBit(std::int32_t bit, bool state, std::int32_t value);
    // Turns node's plain entry into packed form, with buffer (bufferSize bytes, at least the
    // working list's PackBufferSize()) as work space. A null node, an entry without data or a
    // null buffer raises 30490. A packed entry, and an entry without set bits (which packed would
    // read as plain), stay as they are. Leaves the working list detached.
    virtual void PackEntry(TwiDictNode* node, std::uint8_t* buffer, std::size_t bufferSize);
    // Gives an entry's block back; nothing for none.
    void ReleaseEntry(TNodeData data);
    // Releases the current entry and sets its data to none (30493 without a current node).
    void ReleaseCurrent();
    // Releases every entry and clears the dictionary.
    void ReleaseAll();

    std::int64_t MemoryInUse() const noexcept { return memoryInUse_; }
    std::int64_t FreeListMemory() const noexcept { return freeListMemory_; }
    std::int64_t PeakMemory() const noexcept { return peakMemory_; }

    // The block size of an entry (plain: byte size + 12; packed: 24 + |packed length|).
    static std::int32_t EntrySize(const std::uint8_t* block) noexcept;
    static bool IsPacked(const std::uint8_t* block) noexcept;
    static std::int32_t RoundedSize(std::int32_t size) noexcept { return (size + 15) & ~15; }

protected:
    static std::uint8_t* BlockOf(TNodeData data) noexcept { return reinterpret_cast<std::uint8_t*>(data); }
    static TNodeData DataOf(std::uint8_t* block) noexcept { return reinterpret_cast<TNodeData>(block); }
    TwiBits& Work() const;

private:
    void FreeChains() noexcept;
    static void Push(std::uint8_t*& head, std::uint8_t* block) noexcept;
    static std::uint8_t* Pop(std::uint8_t*& head) noexcept;

    TwiBits* workBits_ = nullptr;
    bool altMemMgr_ = false;
    std::int64_t memoryInUse_ = 0;
    std::int64_t freeListMemory_ = 0;
    std::int64_t peakMemory_ = 0;
    // Free chains: a free block holds the next block's pointer at offset 0 and the number of
    // blocks below it in the chain at offset 8 (int32), so a 16-byte block holds both.
    std::array<std::uint8_t*, 8> smallChains_{};      // sizes 16, 32, ..., 128
    std::map<std::int32_t, std::uint8_t*> largeChains_;  // exact size above 128 -> chain head
};

// The cache of the incremental update, whose lists grow as the indexed table grows: a plain entry
// stored when the working list was smaller is resized to the working list's byte size (old bits
// kept, new bytes zero) before it is loaded or packed.
class TDynamicCacheBits : public TCacheBits {
public:
    using TCacheBits::TCacheBits;

    void LoadCurrent() override;
    void PackEntry(TwiDictNode* node, std::uint8_t* buffer, std::size_t bufferSize) override;

private:
    void ResizeEntry(TwiDictNode& node);
};

}  // namespace search
