/*
 * Keeps the chapters in display order, owned through unique pointers, so a TChapter keeps its
 * address while others are added or removed.
 */
#include "controls/lists/Chapter.h"

#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

namespace controls {

TChapter* TChapters::Add() {
    items_.push_back(std::make_unique<TChapter>());
    return items_.back().get();
}

TChapter* TChapters::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + platform::IntToStr(index) + ")");
    return items_[static_cast<size_t>(index)].get();
}

int TChapters::IndexOf(const TChapter* chapter) const noexcept {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == chapter) return static_cast<int>(i);
    return -1;
}

void TChapters::Delete(int index) {
    // Called for its range check alone: erase has none, so a bad index raises EListError before
    // anything is removed.
    GetItem(index);
    items_.erase(items_.begin() + index);
}

void TChapters::Clear() { items_.clear(); }

}  // namespace controls
