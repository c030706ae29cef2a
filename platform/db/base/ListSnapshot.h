#pragma once
// TListSnapshot: a list of pointers copied as it stands now, for a notification that calls each
// entry while the entries' handlers may add or remove entries of the list. Kept on the stack for
// the usual few (a data set's sources, a source's links): a notification runs for every move of
// a data set's cursor.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform {

template <class T>
class TListSnapshot {
public:
    explicit TListSnapshot(const std::vector<T*>& list) : count_(list.size()) {
        // One entry is the common case; a copy of a length known only now is a library call.
        if (count_ == 1)
            few_[0] = list.front();
        else if (count_ <= kFew)
            std::copy(list.begin(), list.end(), few_);
        else
            many_ = list;
    }
    TListSnapshot(const TListSnapshot&) = delete;
    TListSnapshot& operator=(const TListSnapshot&) = delete;

    T* const* begin() const noexcept { return count_ <= kFew ? few_ : many_.data(); }
    T* const* end() const noexcept { return begin() + count_; }

private:
    static constexpr std::size_t kFew = 8;
    std::size_t count_;
    T* few_[kFew];
    std::vector<T*> many_;
};

}  // namespace platform
