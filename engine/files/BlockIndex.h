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
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

template <class Place>
class TBlockIndex {
public:
    using TMap = std::unordered_map<std::uint32_t, Place>;
    using iterator = typename TMap::iterator;
    using const_iterator = typename TMap::const_iterator;
    using node_type = typename TMap::node_type;

    // The grid: blocks of blockSize bytes from first on (the index is emptied).
    void SetGrid(std::uint32_t first, std::uint32_t blockSize) noexcept {
        clear();
        first_ = first;
        blockSize_ = std::max<std::uint32_t>(blockSize, 1);
    }

    // An offset whose bit is clear is answered without a look-up: most questions are about
    // blocks the cache lacks.
    iterator find(std::uint32_t offset) { return MayHold(offset) ? map_.find(offset) : map_.end(); }
    const_iterator find(std::uint32_t offset) const { return MayHold(offset) ? map_.find(offset) : map_.end(); }
    iterator end() noexcept { return map_.end(); }
    const_iterator end() const noexcept { return map_.end(); }
    bool contains(std::uint32_t offset) const { return find(offset) != map_.end(); }
    std::size_t size() const noexcept { return map_.size(); }

    // Indexes offset at place (replacing what it was indexed at).
    void Put(std::uint32_t offset, Place place) {
        map_.insert_or_assign(offset, std::move(place));
        Mark(offset, true);
    }
    void erase(iterator it) {
        Mark(it->first, false);
        map_.erase(it);
    }
    // Takes offset's entry out (empty when not indexed), keeping its memory for InsertNode.
    node_type extract(std::uint32_t offset) {
        node_type node = map_.extract(offset);
        if (!node.empty()) Mark(node.key(), false);
        return node;
    }
    // Puts an extracted entry back under its (perhaps changed) key; nothing when the key is
    // indexed already.
    void insert(node_type&& node) {
        if (node.empty()) return;
        const std::uint32_t offset = node.key();
        if (map_.insert(std::move(node)).inserted) Mark(offset, true);
    }
    void clear() noexcept {
        // Only the words of indexed offsets hold bits: clearing them costs what the map's own
        // clearing costs, not a sweep of the file's grid.
        if (offGrid_) {
            std::fill(bits_.begin(), bits_.end(), 0);
        } else {
            for (const auto& entry : map_) bits_[Bit(entry.first) / 64] = 0;
        }
        map_.clear();
        offGrid_ = false;
    }

    // How many blocks from offset on (offset on the grid), up to count, are not indexed: the
    // length of the run a read may take from the file before it meets a cached block.
    std::uint32_t UnheldRun(std::uint32_t offset, std::uint32_t count) const {
        if (offGrid_ || !OnGrid(offset)) {
            std::uint32_t run = 0;
            while (run < count && map_.find(offset + run * blockSize_) == map_.end()) ++run;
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

    TMap map_;
    std::vector<std::uint64_t> bits_;
    std::uint32_t first_ = 0;
    std::uint32_t blockSize_ = 1;
    bool offGrid_ = false;
};

}  // namespace engine
