#pragma once
// TVisitedBlocks: the blocks a walk along a blob chain has visited, so that a chain that comes
// back to a block (damage) is noticed. Most chains run forward through the file: an offset
// beyond every one visited so far is new without a look-up, and while every offset came in
// ascending order they are kept in order (the first ones in place, so a short value's walk takes
// no memory) and looked up by a binary search. The hash set is built only once a chain turns back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "engine/base/SmallPool.h"

namespace engine {

// Block offsets met along a chain (their nodes come from the small pool: a long chain has many).
using TOffsetSet = std::unordered_set<std::uint32_t, std::hash<std::uint32_t>, std::equal_to<std::uint32_t>,
                                      TPoolAllocator<std::uint32_t>>;

class TVisitedBlocks {
public:
    TVisitedBlocks() = default;
    explicit TVisitedBlocks(std::uint32_t first) { Insert(first); }
    // Notes offset as visited; false when it was visited already.
    bool Insert(std::uint32_t offset) {
        ++count_;
        if (set_.empty()) {
            if (count_ == 1 || offset > last_) {
                last_ = offset;
                if (count_ <= kInPlace) inPlace_[count_ - 1] = offset;
                else ascending_.push_back(offset);
                return true;
            }
            set_.insert(inPlace_, inPlace_ + std::min(count_ - 1, kInPlace));
            set_.insert(ascending_.begin(), ascending_.end());
        }
        return set_.insert(offset).second;
    }
    // Whether offset was visited.
    bool Contains(std::uint32_t offset) const {
        if (!set_.empty()) return set_.count(offset) != 0;
        if (count_ == 0 || offset > last_) return false;
        const std::uint32_t* inPlaceEnd = inPlace_ + std::min(count_, kInPlace);
        if (std::binary_search(inPlace_, inPlaceEnd, offset)) return true;
        return std::binary_search(ascending_.begin(), ascending_.end(), offset);
    }
    // The offsets handed to Insert, repeated ones included.
    std::size_t Count() const noexcept { return count_; }

private:
    static constexpr std::size_t kInPlace = 16;
    std::uint32_t inPlace_[kInPlace] = {};
    std::uint32_t last_ = 0;
    std::vector<std::uint32_t> ascending_;  // the ascending offsets after the first kInPlace
    TOffsetSet set_;
    std::size_t count_ = 0;
};

}  // namespace engine
