#pragma once
// TSystemList: the engine's own list (of pointers, usually), with the checks of the class
// library's pointer list: a bad index, count or capacity raises platform::EListError with
//   "List index out of bounds (n)", "List count out of bounds (n)", "List capacity out of bounds (n)".
// Items are values of T; new room (SetCount) is value-initialised, i.e. nullptr for pointers.
// The list owns nothing its pointers point to.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// The largest count or capacity of a list.
inline constexpr std::int32_t kMaxListSize = 134217727;

// Raise the list errors (platform::EListError) with the index, count or capacity in the message.
[[noreturn]] void RaiseListIndexError(std::int32_t index);
[[noreturn]] void RaiseListCountError(std::int32_t count);
[[noreturn]] void RaiseListCapacityError(std::int32_t capacity);

template <typename T>
class TSystemList {
public:
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t Capacity() const noexcept { return capacity_; }

    // The index of the new last item.
    std::int32_t Add(T item) {
        if (Count() == capacity_) Grow();
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    // REQUIRES 0 <= index <= Count(); the later items move up.
    void Insert(std::int32_t index, T item) {
        if (index < 0 || index > Count()) RaiseListIndexError(index);
        if (Count() == capacity_) Grow();
        items_.insert(items_.begin() + index, std::move(item));
    }
    // REQUIRES 0 <= index < Count(); the later items move down.
    void Delete(std::int32_t index) {
        Check(index);
        items_.erase(items_.begin() + index);
    }
    const T& Get(std::int32_t index) const {
        Check(index);
        return items_[static_cast<std::size_t>(index)];
    }
    T& Get(std::int32_t index) {
        Check(index);
        return items_[static_cast<std::size_t>(index)];
    }
    void Put(std::int32_t index, T item) { Get(index) = std::move(item); }
    const T& operator[](std::int32_t index) const { return Get(index); }
    T& operator[](std::int32_t index) { return Get(index); }
    const T& First() const { return Get(0); }
    const T& Last() const { return Get(Count() - 1); }
    // The first index holding item, -1 when none does.
    std::int32_t IndexOf(const T& item) const {
        auto it = std::find(items_.begin(), items_.end(), item);
        return it == items_.end() ? -1 : static_cast<std::int32_t>(it - items_.begin());
    }
    // Moves the item at from to position to; nothing when they are equal.
    void Move(std::int32_t from, std::int32_t to) {
        if (from == to) return;
        T item = std::move(Get(from));
        Delete(from);
        Insert(to, std::move(item));
    }
    // REQUIRES Count() <= capacity <= kMaxListSize.
    void SetCapacity(std::int32_t capacity) {
        if (capacity < Count() || capacity > kMaxListSize) RaiseListCapacityError(capacity);
        if (capacity == 0)
            std::vector<T>().swap(items_);
        else
            items_.reserve(static_cast<std::size_t>(capacity));
        capacity_ = capacity;
    }
    // REQUIRES 0 <= count <= kMaxListSize; new items are value-initialised.
    void SetCount(std::int32_t count) {
        if (count < 0 || count > kMaxListSize) RaiseListCountError(count);
        if (count > capacity_) SetCapacity(count);
        items_.resize(static_cast<std::size_t>(count));
    }
    // Count and capacity 0.
    void Clear() {
        std::vector<T>().swap(items_);
        capacity_ = 0;
    }
    // Sorts by compare (negative, 0, positive as a < b, a == b, a > b); not stable.
    void Sort(const std::function<int(const T&, const T&)>& compare) {
        std::sort(items_.begin(), items_.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
    }

    typename std::vector<T>::iterator begin() noexcept { return items_.begin(); }
    typename std::vector<T>::iterator end() noexcept { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const noexcept { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const noexcept { return items_.end(); }

private:
    void Check(std::int32_t index) const {
        if (index < 0 || index >= Count()) RaiseListIndexError(index);
    }
    // A quarter more above 64 items, 16 more above 8, else 4 more.
    void Grow() {
        const std::int32_t delta = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
        SetCapacity(capacity_ + delta);
    }

    std::vector<T> items_;
    std::int32_t capacity_ = 0;  // the room the list has claimed, >= Count()
};

}  // namespace engine
