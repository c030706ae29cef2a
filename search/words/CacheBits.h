#pragma once
// TCacheBits: the word cache that holds many words' bit lists in memory while the index is built,
// updated or searched, with its own small-block memory manager and the memory accounting that the
// dictionaries' memory limit and the progress window read.
//
// Each node is a word (already folded); its data is a block holding the word's list in plain or
// packed form (see WiBits.h) or in the growing form (GrowingForm.h), or none for a word that must
// never be indexed. Every bit operation on a plain or packed entry goes through one working list
// that the owning dictionary supplies and keeps alive while the cache uses it; a growing entry
// changes in its own block.
//
// The full build keeps its lists in the growing form from their first bit (AddGrowingEntry); a
// plain entry can be turned into it too (PackToGrowing). A list in that form grows in place, a
// few bytes a bit (its block doubling when full), and is never unpacked to a full bit set again.
//
// Memory accounting (bytes; every size rounded up to 16):
//   MemoryInUse    = the sum of the blocks given out and not yet released;
//   FreeListMemory = the blocks kept in the free chains for reuse (AltMemMgr on);
//   PeakMemory     = the largest MemoryInUse + FreeListMemory seen.
// With AltMemMgr on, a released block is chained by its exact rounded size and handed out again,
// zero-filled, for the next request of that size; turning it off returns the chained blocks to
// the heap.
//
// A cache that lives for one pass (the full build) may take its small blocks (up to
// kSlabBlockSize bytes) from slabs of its own instead (UseSlabs): a block costs no heap
// bookkeeping, and all of them go back together when the cache is freed. A released slab block
// is chained as above while AltMemMgr is on; once it is off, its room stays unused until then.
//
// The owner releases every entry (ReleaseAll) before it frees or clears the cache; a cache freed
// with memory still in use writes a diagnostic line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "search/words/GrowingForm.h"
#include "search/words/WiBits.h"
#include "search/words/WiDictionary.h"

namespace search {

class TCacheBits : public TwiDictionary {
public:
    // hashSize, growthIncrement and hashing as for TwiDictionary; AltMemMgr starts off.
    explicit TCacheBits(std::int32_t hashSize, std::int32_t growthIncrement = 0,
                        THashing hashing = THashing::Rotated);
    ~TCacheBits() override;

    // Test hook: the working list (not owned); every bit operation on a cached word goes through
    // it.
    TwiBits* WorkBits() const noexcept { return workBits_; }
    void SetWorkBits(TwiBits* bits) noexcept { workBits_ = bits; }

    bool AltMemMgr() const noexcept { return altMemMgr_; }
    // Off: every chained block goes back to the heap (FreeListMemory becomes 0).
    void SetAltMemMgr(bool value);
    // The small blocks come from slabs from now on. REQUIRES no block given out or chained yet.
    void UseSlabs() noexcept;
    static constexpr std::int32_t kSlabBlockSize = 2048;

    // A zero-filled block of size rounded up to 16 (at least 16).
    std::uint8_t* Alloc(std::int32_t size);
    // Gives a block of that size back and sets block to null; nothing for null.
    void Release(std::uint8_t*& block, std::int32_t size);

    // Stores the working list in plain form with value in a new block and inserts it under name.
    // Requires: a failed Find for name just before (else EStContainerError 54, nothing allocated).
    void AddEntry(std::string_view name, std::int32_t value);
    // Inserts name with a list in the growing form holding bit alone, and value; the working
    // list is not used. Requires: a failed Find for name just before (else EStContainerError 54,
    // nothing allocated); bit 0 or more (else 30490).
    void AddGrowingEntry(std::string_view name, std::int32_t bit, std::int32_t value);
    // Makes node current and loads it (LoadCurrent).
    void SetCurrent(TwiDictNode* node);
    // Puts the current entry into the working list: without a current node raises 30493 "Invalid
    // cache address"; an entry without data detaches and clears the list; a packed or growing
    // entry is unpacked into it (a bit beyond the list's Max raises 30492); a plain entry is
    // attached to in place.
    virtual void LoadCurrent();
    // Sets (state true) or clears bit in the current entry and stores value in it. A plain or
    // packed entry changes through the working list and is always plain afterwards; a growing
    // entry changes in its own block (a bit beyond its last set bit costs a few bytes at most) and
    // stays growing, the working list untouched. An entry without data raises 30490 "Invalid
    // parameter".
    void ChangeBit(std::int32_t bit, bool state, std::int32_t value);
    // ChangeBit(bit, true, value) on node, a node of this cache, where it is the full build's
    // case: a growing entry with set bits, bit beyond its last set bit, and room in its block for
    // the coded bytes. True when done so; false, with nothing changed, for any other case.
    bool AppendGrowing(TwiDictNode& node, std::int32_t bit, std::int32_t value) noexcept {
        using namespace growingform;
        std::uint8_t* block = BlockOf(node.Data());
        if (block == nullptr || !IsGrowing(block)) return false;
        const std::int32_t count = Get(block, kCount), last = Get(block, kLast);
        if (count <= 0 || bit <= last) return false;
        const auto used = static_cast<std::size_t>(Get(block, kUsed));
        if (used + AppendSize(last, bit) > static_cast<std::size_t>(Get(block, kRoom))) return false;
        Set(block, kUsed, static_cast<std::int32_t>(Append(block + kData, used, last, bit)));
        Set(block, kCount, count + 1);
        Set(block, kLast, bit);
        Set(block, kValue, value);
        return true;
    }
    // Turns node's plain entry into packed form, with buffer (bufferSize bytes, at least the
    // working list's PackBufferSize()) as work space. A null node, an entry without data or a
    // null buffer raises 30490. A packed entry, and an entry without set bits (which packed would
    // read as plain), stay as they are. Leaves the working list detached. A growing entry gives up
    // its room to grow (its block shrinks to what its list needs).
    virtual void PackEntry(TwiDictNode* node, std::uint8_t* buffer, std::size_t bufferSize);
    // Turns node's plain entry into the growing form without room to grow (its list and value
    // kept); entries of other forms, and a node without data, stay as they are. The working list
    // is left detached.
    // Test hook: the build itself makes growing entries from the first bit (AddGrowingEntry).
    void PackToGrowing(TwiDictNode* node);
    // Writes node's list in packed form with value 0, as the words table stores it, into buffer
    // (bufferSize bytes, at least the working list's PackBufferSize()) and returns its size; the
    // count of set bits goes to count. Every form: a plain entry is read in place, a packed one
    // copied, a growing one packed straight from its coded bytes (scratch holds them meanwhile);
    // the working list is not used. An entry without data raises 30490.
    std::int32_t StorePacked(const TwiDictNode& node, std::uint8_t* buffer, std::size_t bufferSize,
                             std::vector<std::uint8_t>& scratch, std::int32_t& count) const;
    // Gives an entry's block back; nothing for none.
    void ReleaseEntry(TNodeData data);
    // Releases the current entry and sets its data to none (30493 without a current node).
    void ReleaseCurrent();
    // Releases every entry and clears the dictionary.
    void ReleaseAll();

    std::int64_t MemoryInUse() const noexcept { return memoryInUse_; }
    std::int64_t FreeListMemory() const noexcept { return freeListMemory_; }
    std::int64_t PeakMemory() const noexcept { return peakMemory_; }

    // The block size of an entry (plain: byte size + 12; packed: 24 + |packed length|; growing:
    // its header and its room).
    static std::int32_t EntrySize(const std::uint8_t* block) noexcept;
    static bool IsPacked(const std::uint8_t* block) noexcept;
    // A hint for a pass over the entries in an order of its own (the build writes its words in
    // the order of their key, far from the order of their blocks in memory): the head of node's
    // block is asked into the processor's cache ahead of its turn. Nothing changes.
    static void PrefetchEntry(const TwiDictNode& node) noexcept {
        if (node.Data() == 0) return;
        const std::uint8_t* block = BlockOf(node.Data());
        __builtin_prefetch(block);
        __builtin_prefetch(block + 64);
    }
    static std::int32_t RoundedSize(std::int32_t size) noexcept { return (size + 15) & ~15; }

protected:
    static std::uint8_t* BlockOf(TNodeData data) noexcept { return reinterpret_cast<std::uint8_t*>(data); }
    static TNodeData DataOf(std::uint8_t* block) noexcept { return reinterpret_cast<TNodeData>(block); }
    TwiBits& Work() const;

private:
    // Growing entries: a change of any kind (decoded, changed, coded again), and more room for
    // coded bytes (the block moves; node follows it).
    void ChangeGrowing(TwiDictNode& node, std::int32_t bit, bool state, std::int32_t value);
    std::uint8_t* Regrow(TwiDictNode& node, std::size_t room);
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
    std::vector<std::uint8_t> coded_;  // PackToGrowing's work space
    // Slabs (UseSlabs): a block of kSlabBlockSize bytes or less is carved from the newest slab,
    // whose room starts at slabNext_; every slab is freed with the cache.
    bool slabs_ = false;
    std::vector<std::unique_ptr<std::uint8_t[]>> slabList_;
    std::uint8_t* slabNext_ = nullptr;
    std::size_t slabRoom_ = 0;
    bool FromSlab(std::int32_t rounded) const noexcept { return slabs_ && rounded <= kSlabBlockSize; }
    std::uint8_t* CarveFromSlab(std::int32_t rounded);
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
