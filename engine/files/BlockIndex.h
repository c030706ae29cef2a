#pragma once
// TBlockIndex: where each cached block of the blob file stands in the cache's list, by the
// block's offset, with one bit per block of the file beside it. A long value is read past the
// cache in runs that must stop before the first block the cache holds (it may hold changes not
// yet written): the bits answer that for a whole run with a few word reads, where a look-up per
// block costs a scattered memory access each.
//
// The bits always mirror the offsets indexed. An offset off the block grid (never indexed by
// the blob file, but not assumed) makes the run question fall back to one look-up per block
// until the index is cleared.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/NumberIndex.h"

namespace engine {

template <class Place>
class TBlockIndex {
public:
    // The grid: blocks of blockSize bytes from first on (the index is emptied).
    void SetGrid(std::uint32_t first, std::uint32_t blockSize) noexcept {
        Clear();
        first_ = first;
        blockSize_ = std::max<std::uint32_t>(blockSize, 1);
    }

    // Where offset is indexed, or null. The offsets live in a flat table (TNumberIndex): a
    // look-up is one probe, with no node to chase. Offset 0 (the file's header) is never held. An
    // offset whose bit is clear is answered without a look-up: most questions are about blocks
    // the cache lacks.
    const Place* Find(std::uint32_t offset) const noexcept { return MayHold(offset) ? map_.Find(offset) : nullptr; }
    bool Contains(std::uint32_t offset) const noexcept { return Find(offset) != nullptr; }
    std::size_t Count() const noexcept { return map_.Count(); }

    // Indexes offset at place (replacing what it was indexed at).
    void Put(std::uint32_t offset, const Place& place) {
        map_.Put(offset, place);
        Mark(offset, true);
    }
    // Takes offset out when it is indexed at place.
    void Remove(std::uint32_t offset, const Place& place) noexcept {
        const Place* found = map_.Find(offset);
        if (found == nullptr || !(*found == place)) return;
        map_.Remove(offset, place);
        Mark(offset, false);
    }
    // Takes offset out whatever it is indexed at, which place receives; false when it is not.
    bool Take(std::uint32_t offset, Place& place) noexcept {
        const Place* found = map_.Find(offset);
        if (found == nullptr) return false;
        place = *found;
        map_.Remove(offset, place);
        Mark(offset, false);
        return true;
    }
    void Clear() noexcept {
        // Only the words of indexed offsets hold bits: clearing them costs what the table's own
        // clearing costs, not a sweep of the file's grid.
        if (offGrid_) {
            std::fill(bits_.begin(), bits_.end(), 0);
        } else {
            map_.ForEach([this](std::uint32_t offset, const Place&) { bits_[Bit(offset) / 64] = 0; });
        }
        map_.Clear();
        offGrid_ = false;
    }

    // How many blocks from offset on (offset on the grid), up to count, are not indexed: the
    // length of the run a read may take from the file before it meets a cached block.
    std::uint32_t UnheldRun(std::uint32_t offset, std::uint32_t count) const {
        if (offGrid_ || !OnGrid(offset)) {
            std::uint32_t run = 0;
            while (run < count && !Contains(offset + run * blockSize_)) ++run;
            return run;
        }
        const std::uint64_t start = Bit(offset);
        const std::uint64_t stop = start + count;
        for (std::uint64_t at = start; at < stop;) {
            const std::uint64_t word = at / 64;
            if (word >= bits_.size()) break;
            const std::uint64_t held = bits_[word] >> (at % 64);
            if (held != 0) return static_cast<std::uint32_t>(std::min(stop, at + std::countr_zero(held)) - start);
            at = (word + 1) * 64;
        }
        return count;
    }

private:
    std::uint64_t Bit(std::uint32_t offset) const noexcept { return (offset - first_) / blockSize_; }
    bool OnGrid(std::uint32_t offset) const noexcept { return offset >= first_ && (offset - first_) % blockSize_ == 0; }
    // False only when offset's bit says it is not indexed.
    bool MayHold(std::uint32_t offset) const noexcept {
        if (offGrid_ || !OnGrid(offset)) return true;
        const std::uint64_t bit = Bit(offset);
        return bit / 64 < bits_.size() && (bits_[static_cast<std::size_t>(bit / 64)] >> (bit % 64) & 1) != 0;
    }
    void Mark(std::uint32_t offset, bool held) {
        if (!OnGrid(offset)) {
            if (held) offGrid_ = true;
            return;
        }
        const std::uint64_t bit = Bit(offset);
        const std::size_t word = static_cast<std::size_t>(bit / 64);
        if (word >= bits_.size()) {
            if (!held) return;
            bits_.resize(std::max<std::size_t>(word + 1, bits_.size() * 2), 0);
        }
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        if (held) bits_[word] |= mask;
        else bits_[word] &= ~mask;
    }

    TNumberIndex<Place> map_;
    std::vector<std::uint64_t> bits_;
    std::uint32_t first_ = 0;
    std::uint32_t blockSize_ = 1;
    bool offGrid_ = false;
};

}  // namespace engine
