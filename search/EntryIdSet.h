#pragma once
// A set of journal entry IDs, as a search gathers them: one bit per ID up to the highest ID met
// (an entry's ID counts up from 1, so a journal's IDs lie close together), and a hash set only for
// an ID beyond kDenseLimit or below 0. A search of ten thousand entries asked a hash set some
// thirty thousand times; a bit answers at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace search {

class TEntryIdSet {
public:
    TEntryIdSet() = default;
    // The set of ids (repeats allowed).
    explicit TEntryIdSet(const std::vector<std::int32_t>& ids) {
        for (std::int32_t id : ids) Insert(id);
    }

    // Adds id; answers whether it was not there yet.
    bool Insert(std::int32_t id) {
        if (id < 0 || id > kDenseLimit) return sparse_.insert(id).second;
        const auto at = static_cast<std::size_t>(id);
        if (at >= bits_.size()) bits_.resize(std::max(at + 1, bits_.size() * 2), false);
        if (bits_[at]) return false;
        bits_[at] = true;
        return true;
    }

    bool Contains(std::int32_t id) const {
        if (id < 0 || id > kDenseLimit) return sparse_.count(id) != 0;
        const auto at = static_cast<std::size_t>(id);
        return at < bits_.size() && bits_[at];
    }

private:
    // Sixteen million IDs: at most 2 MB of bits.
    static constexpr std::int32_t kDenseLimit = 1 << 24;
    std::vector<bool> bits_;
    std::unordered_set<std::int32_t> sparse_;
};

}  // namespace search
