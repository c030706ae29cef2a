#pragma once
// TNumberIndex: number -> value, open addressing with linear probing in a power-of-two table kept
// at most half full. Number 0 marks a free slot, so it is never held. The caches find their
// entries through it (records by record number, memo blocks by offset): a hit is one probe of a
// flat table that leads straight to the entry, with no node to chase, and a large table is laid
// on huge-page boundaries (TLargeTableAllocator; with HugePages it also asks for huge pages).
//
// RunBits > 0 keeps runs of 2^RunBits consecutive numbers (those that differ only in their low
// RunBits bits) side by side, each run at a spread place: a walk over consecutive numbers (the
// records of a table read in order) then meets one new place in memory per run, not one per
// number, while a run holds too few entries to lengthen the probes by much (the table stays at
// most half full). For numbers with a common stride (block offsets) RunBits stays 0.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/LargeTableAllocator.h"

namespace engine {

template <class TValue, unsigned RunBits = 0, bool HugePages = false>
class TNumberIndex {
public:
    // The value held under number, or null.
    const TValue* Find(std::uint32_t number) const noexcept {
        if (slots_.empty() || number == 0) return nullptr;
        for (std::size_t i = Home(number);; i = (i + 1) & mask_) {
            const TSlot& slot = slots_[i];
            if (slot.Number == number) return &slot.Value;
            if (slot.Number == 0) return nullptr;
        }
    }
    bool Contains(std::uint32_t number) const noexcept { return Find(number) != nullptr; }
    // A hint: the slot where a Find of number starts probing is brought into the processor's
    // cache (worked out from the number alone, nothing read).
    void PrefetchHome(std::uint32_t number) const noexcept {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(number)]);
    }
    // Enters value under number (replacing any value under that number; number 0 is ignored).
    void Put(std::uint32_t number, const TValue& value) {
        if (number == 0) return;
        if ((count_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(slots_.size() * 2, 64));
        for (std::size_t i = Home(number);; i = (i + 1) & mask_) {
            TSlot& slot = slots_[i];
            if (slot.Number == number) {
                slot.Value = value;
                return;
            }
            if (slot.Number == 0) {
                slot.Number = number;
                slot.Value = value;
                ++count_;
                return;
            }
        }
    }
    // Room for count entries without growing: a table about to be filled with many entries is
    // made at its final size at once, instead of doubling and moving every entry again on the
    // way (a table never shrinks here).
    void Reserve(std::size_t count) {
        if (count * 2 > slots_.size()) Rehash(std::bit_ceil(std::max<std::size_t>(count * 2, 64)));
    }
    // Removes the entry under number when it holds value.
    void Remove(std::uint32_t number, const TValue& value) noexcept {
        if (slots_.empty() || number == 0) return;
        std::size_t i = Home(number);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].Number == 0) return;
            if (slots_[i].Number == number) break;
        }
        if (!(slots_[i].Value == value)) return;
        // Backward shift: every later entry of the run whose home lies at or before the freed slot
        // moves into it, so that no probe stops early at a hole.
        for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            if (slots_[j].Number == 0) break;
            const std::size_t home = Home(slots_[j].Number);
            // Whether home lies cyclically in (i, j]: then the entry stays where it is.
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = TSlot{};
        --count_;
    }
    void Clear() noexcept {
        if (count_ == 0) return;
        std::fill(slots_.begin(), slots_.end(), TSlot{});
        count_ = 0;
    }
    std::size_t Count() const noexcept { return count_; }
    // Calls visit(number, value) for every entry, in no particular order.
    template <class TVisit>
    void ForEach(TVisit&& visit) const {
        if (count_ == 0) return;
        for (const TSlot& slot : slots_)
            if (slot.Number != 0) visit(slot.Number, slot.Value);
    }

private:
    struct TSlot {
        std::uint32_t Number = 0;
        TValue Value{};
    };
    std::size_t Home(std::uint32_t number) const noexcept {
        // Fibonacci hashing spreads numbers with a common stride (record numbers, block offsets),
        // or their runs, over the whole table (of at least 64 slots, so a run fits).
        const std::uint64_t run = static_cast<std::uint64_t>(number >> RunBits) * 0x9E3779B97F4A7C15ull;
        const std::size_t place = static_cast<std::size_t>(run >> (shift_ + static_cast<int>(RunBits))) << RunBits;
        return (place | (number & ((1u << RunBits) - 1))) & mask_;
    }
    void Rehash(std::size_t slotCount) {
        std::vector<TSlot, TLargeTableAllocator<TSlot, HugePages>> old = std::move(slots_);
        slots_.assign(slotCount, TSlot{});
        mask_ = slotCount - 1;
        shift_ = 64 - std::countr_zero(slotCount);
        count_ = 0;
        for (const TSlot& slot : old)
            if (slot.Number != 0) Put(slot.Number, slot.Value);
    }

    std::vector<TSlot, TLargeTableAllocator<TSlot, HugePages>> slots_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t count_ = 0;
};

}  // namespace engine
