#pragma once

// The cache entries a file handler's flush must look at: every entry pinned since it was last
// found clean. Each entry remembers its slot in the list (`touchedSlot_`, kNotTouched when not
// listed), so adding and removing are constant time and a flush never walks the whole cache.

#include <cstddef>
#include <vector>

namespace engine {

inline constexpr std::size_t kNotTouched = static_cast<std::size_t>(-1);

template <class Entry>
class TTouchedList {
public:
    void Add(Entry* entry) {
        if (entry->touchedSlot_ != kNotTouched) return;
        entry->touchedSlot_ = entries_.size();
        entries_.push_back(entry);
    }

    void Remove(Entry* entry) noexcept {
        const std::size_t slot = entry->touchedSlot_;
        if (slot >= entries_.size() || entries_[slot] != entry) return;
        Entry* last = entries_.back();
        entries_[slot] = last;
        last->touchedSlot_ = slot;
        entries_.pop_back();
        entry->touchedSlot_ = kNotTouched;
    }

    // Unlists every entry, which stays cached.
    void Forget() noexcept {
        for (Entry* entry : entries_) entry->touchedSlot_ = kNotTouched;
        entries_.clear();
    }
    // Forgets the list only; for when every listed entry is being freed.
    void clear() noexcept { entries_.clear(); }
    std::size_t size() const noexcept { return entries_.size(); }
    Entry* operator[](std::size_t i) const noexcept { return entries_[i]; }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    std::vector<Entry*> entries_;
};

}  // namespace engine
