// The index cursor: the current entry of the current index (a pinned leaf and its Current
// field), its ordinal position among all entries, the BOF and EOF flags and the range; or, in
// physical order, the current record number. The record-set hooks of the owner decide on which
// records the cursor may stop.

#include <array>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/files/IndexFile.h"

namespace engine {

bool TIndexFile::Accept(std::uint32_t recordNumber) const {
    return owner_ ? owner_->AcceptRecord(recordNumber) : true;
}

const std::uint8_t* TIndexFile::CurrentKey() const noexcept {
    if (!currentPage_ || currentPage_->Current() < 1 || currentPage_->Current() > currentPage_->Count()) return nullptr;
    return currentPage_->Key(currentPage_->Current() - 1);
}

void TIndexFile::SetNoCurrent() {
    currentPage_.Reset();
    position_ = 0;
    physicalRecord_ = 0;
    atBOF_ = true;
    atEOF_ = true;
}

std::uint32_t TIndexFile::TreeCount() {
    TPageRef root = GetRootPage();
    return root ? root->TotalCount() : 0;
}

bool TIndexFile::WalkTooLong(std::uint32_t steps, std::uint32_t& limit) {
    // Most walks end after a step or two: the entries are counted (over the root) only once a
    // walk grows long.
    constexpr std::uint32_t kStepsUncounted = 64;
    if (steps <= kStepsUncounted) return false;
    if (limit == 0) limit = TreeCount() + 1;
    return steps > limit;
}

bool TIndexFile::AboveEnd() const {
    const std::uint8_t* key = CurrentKey();
    return rangeActive_ && key && CompareKeys(key, rangeEndKey_.data(), keySize_) > 0;
}

bool TIndexFile::BelowStart() const {
    const std::uint8_t* key = CurrentKey();
    return rangeActive_ && key && CompareKeys(key, rangeStartKey_.data(), keySize_) < 0;
}

// The leaf a link leads to, checked: a leaf with entries.
static void CheckLeaf(const TIndexFile& file, const TPageRef& page) {
    if (!page || !page->IsLeaf() || page->Count() == 0) file.Fail(kErrIndexBuffersCorrupt);
}

bool TIndexFile::StepForward() {
    TPage& page = *currentPage_;
    if (page.Current() < page.Count()) {
        page.SetCurrent(static_cast<std::uint16_t>(page.Current() + 1));
    } else {
        if (page.NextPage() == 0) return false;
        TPageRef next = GetPage(page.NextPage());
        CheckLeaf(*this, next);
        next->SetCurrent(1);
        currentPage_ = std::move(next);
    }
    ++position_;
    return true;
}

bool TIndexFile::StepBackward() {
    TPage& page = *currentPage_;
    if (page.Current() > 1) {
        page.SetCurrent(static_cast<std::uint16_t>(page.Current() - 1));
    } else {
        if (page.PrevPage() == 0) return false;
        TPageRef prev = GetPage(page.PrevPage());
        CheckLeaf(*this, prev);
        prev->SetCurrent(prev->Count());
        currentPage_ = std::move(prev);
    }
    if (position_ > 0) --position_;
    return true;
}

// From the entry the cursor stands on, walks (backward or forward) to the nearest accepted
// entry, not past the range bound on that side; none left ends in SetNoCurrent.
bool TIndexFile::Settle(bool backward) {
    std::uint32_t limit = 0;
    for (std::uint32_t steps = 0;; ++steps) {
        if (WalkTooLong(steps, limit)) Fail(kErrIndexBuffersCorrupt);  // the leaf links run in a circle
        if (Accept(GetRecordNumber())) return true;
        const bool moved = backward ? StepBackward() : StepForward();
        if (!moved || (backward ? BelowStart() : AboveEnd())) {
            SetNoCurrent();
            return false;
        }
    }
}

bool TIndexFile::SeekFirst() {
    TPageRef page = GetRootPage();
    if (!page) return false;
    for (int depth = 0; !page->IsLeaf(); ++depth) {
        if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        page = GetChild(*page, 0, depth);
    }
    if (page->Count() == 0) return false;
    page->SetCurrent(1);
    currentPage_ = std::move(page);
    position_ = 1;
    return true;
}

bool TIndexFile::SeekLast() {
    // A cursor on the last leaf (a data set appending records stands there) knows the last
    // entry's ordinal from its own: every change of the tree drops the cursor page, so a page
    // it still holds is in the tree and its position exact.
    if (currentPage_ && currentPage_->IsLeaf() && currentPage_->NextPage() == 0) {
        TPage& page = *currentPage_;
        const std::uint16_t current = page.Current();
        if (page.Count() > 0 && current >= 1 && current <= page.Count() && position_ >= current) {
            position_ = position_ - current + page.Count();
            page.SetCurrent(page.Count());
            return true;
        }
    }
    TPageRef page = GetRootPage();
    if (!page) return false;
    std::uint32_t before = 0;
    for (int depth = 0; !page->IsLeaf(); ++depth) {
        if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        for (int i = 0; i + 1 < page->Count(); ++i) before += page->SubCount(i);
        page = GetChild(*page, page->Count() - 1, depth);
    }
    if (page->Count() == 0) return false;
    page->SetCurrent(page->Count());
    position_ = before + page->Count();
    currentPage_ = std::move(page);
    return true;
}

// The first entry not below key, its ordinal counted on the way down. When every entry is below
// key the answer is false and the cursor stands on the last entry.
bool TIndexFile::SeekLowerBound(const std::uint8_t* key) {
    TPageRef page = GetRootPage();
    if (!page) return false;
    std::uint32_t before = 0;
    for (int depth = 0; !page->IsLeaf(); ++depth) {
        if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        int i = SearchLastNotAbove(*page, key);
        if (i < 0) i = 0;
        for (int k = 0; k < i; ++k) before += page->SubCount(k);
        page = GetChild(*page, i, depth);
        // The binary search in the child touches a few of its entries, each mostly out of the
        // processor's caches when keys are sought in no particular order: all of them are asked
        // of the memory together (only a hint).
        if (page->Count() > 0)
            for (const std::uint8_t *entry = page->Key(0), *last = page->Key(page->Count() - 1); entry <= last;
                 entry += 64)
                __builtin_prefetch(entry);
    }
    const int j = SearchFirstNotBelow(*page, key);
    if (j < page->Count()) {
        page->SetCurrent(static_cast<std::uint16_t>(j + 1));
        position_ = before + static_cast<std::uint32_t>(j) + 1;
        currentPage_ = std::move(page);
        return true;
    }
    if (page->Count() == 0) return false;
    page->SetCurrent(page->Count());
    position_ = before + page->Count();
    currentPage_ = std::move(page);
    if (currentPage_->NextPage() == 0) return false;
    StepForward();
    return true;
}

bool TIndexFile::SeekNearCursor(const std::uint8_t* key, TPageRef& left, bool bytewise) {
    if (!currentPage_ || !currentPage_->IsLeaf()) return false;
    TPage& leaf = *currentPage_;
    const int count = leaf.Count();
    const std::uint16_t current = leaf.Current();
    if (count == 0 || current < 1 || current > count || position_ < current) return false;
    // Past the current entry (a walk in key order), or before it.
    const bool past = CompareKeysAs(bytewise, leaf.Key(current - 1), key, keySize_) < 0;
    if (!past && CompareKeysAs(bytewise, key, leaf.Key(0), keySize_) < 0) return false;
    if (!past || CompareKeysAs(bytewise, key, leaf.Key(count - 1), keySize_) <= 0) {
        const int j = past ? SearchFirstNotBelowFrom(leaf, key, current, bytewise) : SearchFirstNotBelow(leaf, key);
        // A damaged leaf whose keys are out of order can answer past its end: the descent decides.
        if (j >= count) return false;
        position_ = position_ - current + static_cast<std::uint32_t>(j) + 1;
        leaf.SetCurrent(static_cast<std::uint16_t>(j + 1));
        return true;
    }
    // Past this leaf: the next one holds the entry when key does not lie past it too.
    if (leaf.NextPage() == 0) return false;
    TPageRef next = GetPage(leaf.NextPage());
    CheckLeaf(*this, next);
    if (CompareKeysAs(bytewise, key, next->Key(next->Count() - 1), keySize_) > 0) return false;
    const int j = SearchFirstNotBelowFrom(*next, key, 0, bytewise);
    if (j >= next->Count()) return false;
    position_ = position_ - current + static_cast<std::uint32_t>(count) + static_cast<std::uint32_t>(j) + 1;
    next->SetCurrent(static_cast<std::uint16_t>(j + 1));
    left = std::move(currentPage_);
    currentPage_ = std::move(next);
    return true;
}

// The last entry not above key. When every entry is above key the answer is false and the
// cursor stands on the first entry.
bool TIndexFile::SeekLastNotAbove(const std::uint8_t* key) {
    TPageRef page = GetRootPage();
    if (!page) return false;
    std::uint32_t before = 0;
    for (int depth = 0; !page->IsLeaf(); ++depth) {
        if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        int i = SearchLastNotAbove(*page, key);
        if (i < 0) i = 0;
        for (int k = 0; k < i; ++k) before += page->SubCount(k);
        page = GetChild(*page, i, depth);
    }
    if (page->Count() == 0) return false;
    const int j = SearchLastNotAbove(*page, key);
    if (j >= 0) {
        page->SetCurrent(static_cast<std::uint16_t>(j + 1));
        position_ = before + static_cast<std::uint32_t>(j) + 1;
        currentPage_ = std::move(page);
        return true;
    }
    page->SetCurrent(1);
    position_ = before + 1;
    currentPage_ = std::move(page);
    if (currentPage_->PrevPage() == 0) return false;
    StepBackward();
    return true;
}

// The entry with the given ordinal (1-based among all entries), by the subtree counts.
bool TIndexFile::SeekOrdinal(std::uint32_t ordinal) {
    TPageRef page = GetRootPage();
    if (!page || ordinal == 0) return false;
    std::uint32_t before = 0;
    for (int depth = 0; !page->IsLeaf(); ++depth) {
        if (page->Count() == 0) Fail(kErrIndexBuffersCorrupt);
        int i = 0;
        while (i + 1 < page->Count() && ordinal > before + page->SubCount(i)) {
            before += page->SubCount(i);
            ++i;
        }
        page = GetChild(*page, i, depth);
    }
    if (page->Count() == 0) return false;
    std::uint32_t j = ordinal - before;
    if (j < 1) j = 1;
    if (j > page->Count()) j = page->Count();
    page->SetCurrent(static_cast<std::uint16_t>(j));
    position_ = before + j;
    currentPage_ = std::move(page);
    return true;
}

// From the current entry on, steps in one direction past the entries the filters refuse; no
// current entry when the walk leaves the range or the index. A walk longer than the tree means
// the leaf links run in a circle.
void TIndexFile::SkipRefused(bool forward) {
    std::uint32_t limit = 0;
    for (std::uint32_t steps = 0; !Accept(GetRecordNumber()); ++steps) {
        if (WalkTooLong(steps, limit)) Fail(kErrIndexBuffersCorrupt);
        const bool moved = forward ? StepForward() : StepBackward();
        if (!moved || (forward ? AboveEnd() : BelowStart())) {
            SetNoCurrent();
            return;
        }
    }
}

void TIndexFile::First() {
    if (PhysicalOrder()) {
        PhysicalGoto(1);
        return;
    }
    if (GetRecordCount() == 0) {
        SetNoCurrent();
        return;
    }
    atBOF_ = atEOF_ = false;
    const bool found = rangeActive_ ? SeekLowerBound(rangeStartKey_.data()) : SeekFirst();
    if (!found || AboveEnd()) {
        SetNoCurrent();
        return;
    }
    SkipRefused(true);
}

void TIndexFile::Last() {
    if (PhysicalOrder()) {
        std::uint32_t r = LastSlot() + 1;
        SetNoCurrent();
        if (NextPhysical(r, false)) {
            physicalRecord_ = r;
            position_ = PhysicalOrdinal(r);
            atBOF_ = atEOF_ = false;
        }
        return;
    }
    if (GetRecordCount() == 0) {
        SetNoCurrent();
        return;
    }
    atBOF_ = atEOF_ = false;
    const bool found = rangeActive_ ? SeekLastNotAbove(rangeEndKey_.data()) : SeekLast();
    if (!found || BelowStart()) {
        SetNoCurrent();
        return;
    }
    SkipRefused(false);
}

void TIndexFile::MoveBy(std::int32_t distance) {
    if (distance == 0) return;
    const bool forward = distance > 0;
    std::uint32_t remaining = forward ? static_cast<std::uint32_t>(distance)
                                      : static_cast<std::uint32_t>(-(static_cast<std::int64_t>(distance)));
    if (PhysicalOrder()) {
        if (physicalRecord_ == 0) {
            SetNoCurrent();
            return;
        }
        atBOF_ = atEOF_ = false;
        std::uint32_t r = physicalRecord_;
        std::uint32_t ordinal = position_;
        while (remaining > 0) {
            std::uint32_t next = r;
            if (!NextPhysical(next, forward)) {
                (forward ? atEOF_ : atBOF_) = true;
                break;
            }
            r = next;
            ordinal = forward ? ordinal + 1 : ordinal - 1;
            --remaining;
        }
        physicalRecord_ = r;
        position_ = ordinal;
        return;
    }
    if (!currentPage_) {
        SetNoCurrent();
        return;
    }
    atBOF_ = atEOF_ = false;
    std::uint32_t limit = 0;
    for (std::uint32_t steps = 0; remaining > 0; ++steps) {
        if (WalkTooLong(steps, limit)) Fail(kErrIndexBuffersCorrupt);
        const bool moved = forward ? StepForward() : StepBackward();
        if (!moved || (forward ? AboveEnd() : BelowStart())) {
            (forward ? atEOF_ : atBOF_) = true;
            Settle(forward);
            return;
        }
        if (Accept(GetRecordNumber())) --remaining;
    }
}

bool TIndexFile::FindKey(const std::uint8_t* key, bool nearest, bool restoreEnds) {
    if (PhysicalOrder()) return false;
    if (GetRecordCount() == 0) {
        SetNoCurrent();
        return false;
    }
    // A copy, as key may lie in a page the search moves through; on the stack, as a search is
    // asked for far too often to allocate it.
    std::array<std::uint8_t, kMaxIndexKeySize> wanted;
    std::memcpy(wanted.data(), key, std::min<std::size_t>(keySize_, wanted.size()));
    const bool wasBOF = atBOF_;
    const bool wasEOF = atEOF_;
    bool result = false;
    if (rangeActive_ && CompareKeys(wanted.data(), rangeStartKey_.data(), keySize_) < 0) {
        First();
    } else if (rangeActive_ && CompareKeys(wanted.data(), rangeEndKey_.data(), keySize_) > 0) {
        Last();
    } else {
        // The cursor page as it stood, kept aside when the search leaves it.
        TPageRef saved;
        const std::uint16_t savedCurrent = currentPage_ ? currentPage_->Current() : 0;
        const std::uint32_t savedPosition = position_;
        atBOF_ = atEOF_ = false;
        const bool bytewise = BytewiseKeys();
        bool any = SeekNearCursor(wanted.data(), saved, bytewise);
        if (!any) {
            saved = std::move(currentPage_);
            any = SeekLowerBound(wanted.data());
        }
        const bool equal = any && CompareKeysAs(bytewise, CurrentKey(), wanted.data(), keySize_) == 0;
        if (equal && Accept(GetRecordNumber())) {
            result = true;
        } else if (!nearest) {
            if (saved) currentPage_ = std::move(saved);
            if (currentPage_) currentPage_->SetCurrent(savedCurrent);
            position_ = savedPosition;
        } else if (!currentPage_) {
            SetNoCurrent();
        } else if (!any) {
            atEOF_ = true;
            Settle(true);
        } else {
            std::uint32_t limit = 0;
            for (std::uint32_t steps = 0;; ++steps) {
                if (WalkTooLong(steps, limit)) Fail(kErrIndexBuffersCorrupt);
                if (AboveEnd()) {
                    atEOF_ = true;
                    Settle(true);
                    break;
                }
                if (Accept(GetRecordNumber())) break;
                if (!StepForward()) {
                    atEOF_ = true;
                    Settle(true);
                    break;
                }
            }
        }
    }
    if (restoreEnds) RestoreEnds(wasBOF, wasEOF);
    return result;
}

bool TIndexFile::StepToKey(const std::uint8_t* key, std::uint32_t steps) {
    if (steps == 0 || PhysicalOrder() || rangeActive_ || atBOF_ || atEOF_ || CurrentKey() == nullptr) return false;
    const bool bytewise = BytewiseKeys();
    // The cursor's own key is not compared: keys are unique and ascend along the leaves, so
    // from a cursor at or above key the first step meets an entry above key and gives up. The
    // cursor's leaf stays where it is until the entry is found: a walk that gives up has moved
    // nothing.
    TPageRef later;  // a leaf after the cursor's, once the steps leave it
    const TPage* page = currentPage_.get();
    int entry = page->Current() - 1;
    for (std::uint32_t step = 1; step <= steps; ++step) {
        if (++entry >= page->Count()) {
            if (page->NextPage() == 0) return false;
            TPageRef next = GetPage(page->NextPage());
            CheckLeaf(*this, next);
            later = std::move(next);
            page = later.get();
            entry = 0;
        }
        const int order = CompareKeysAs(bytewise, page->Key(entry), key, keySize_);
        if (order < 0) continue;
        if (order > 0 || !Accept(page->Ref(entry))) return false;
        if (later) currentPage_ = std::move(later);
        currentPage_->SetCurrent(static_cast<std::uint16_t>(entry + 1));
        position_ += step;
        return true;
    }
    return false;
}

void TIndexFile::RestoreEnds(bool wasBOF, bool wasEOF) {
    if (wasBOF) {
        MoveBy(-1);
        if (!atBOF_) MoveBy(1);
    } else {
        atBOF_ = false;
    }
    if (wasEOF) {
        MoveBy(1);
        if (!atEOF_) MoveBy(-1);
    } else {
        // A nearest search that ran past the range's end stands on the key just after it:
        // without the end flag that key would be taken for a record of the range, so the
        // cursor steps back onto the range's last one (none left sets the BOF flag).
        if (atEOF_ && AboveEnd()) MoveBy(-1);
        atEOF_ = false;
    }
}

bool TIndexFile::StayOnInsertedEntry(std::uint32_t recordNumber) {
    // Every change of the tree drops the cursor page first, and every move of the cursor sets
    // it and its position anew: a cursor still on the page, entry and position the insert left
    // stands on the new entry, its position exact. Keys are unique in every index (the
    // non-unique ones end with the record ID), so a search for the entry's key lands on it.
    if (PhysicalOrder() || rangeActive_ || !currentPage_ || recordNumber == 0) return false;
    if (currentPage_.get() != inserted_.Page || currentPage_->Current() != inserted_.Current ||
        position_ != inserted_.Position || currentIndex_ != inserted_.Index)
        return false;
    if (GetRecordNumber() != recordNumber || !Accept(recordNumber)) return false;
    const bool wasBOF = atBOF_;
    const bool wasEOF = atEOF_;
    atBOF_ = atEOF_ = false;
    RestoreEnds(wasBOF, wasEOF);
    return true;
}

void TIndexFile::SetRecordNumber(std::uint32_t n) {
    if (PhysicalOrder()) {
        GotoPhysicalRecord(n);
        return;
    }
    if (GetRecordCount() == 0) {
        SetNoCurrent();
        return;
    }
    First();
    if (!currentPage_) return;
    if (static_cast<std::int64_t>(n) < static_cast<std::int64_t>(position_) - rangeStartPosition_ + 1) {
        atBOF_ = true;
        atEOF_ = false;
        return;
    }
    Last();
    if (!currentPage_) return;
    if (static_cast<std::int64_t>(n) > static_cast<std::int64_t>(position_) - rangeStartPosition_ + 1) {
        atEOF_ = true;
        atBOF_ = false;
        return;
    }
    const std::uint32_t lastPosition = position_;
    if (!SeekOrdinal(rangeStartPosition_ + n - 1)) {
        SetNoCurrent();
        return;
    }
    atBOF_ = atEOF_ = false;
    while (!Accept(GetRecordNumber())) {
        // The entry Last found is accepted, so the walk ends there at the latest.
        if (position_ >= lastPosition || !StepForward()) {
            SetNoCurrent();
            return;
        }
    }
}

// ---- physical order ----

std::uint32_t TIndexFile::LastSlot() const { return owner_ ? owner_->GetSlotCount() : 0; }

// The nearest record after r (forward) or before r that is live and accepted, into r. In set mode
// the visible set is searched; otherwise the slots are asked one by one.
bool TIndexFile::NextPhysical(std::uint32_t& r, bool forward) {
    if (!owner_) return false;
    const std::uint32_t last = LastSlot();
    if (owner_->InSetMode()) {
        std::uint32_t next = r;
        const std::uint32_t limit = last + 1;
        for (std::uint32_t steps = 0; steps <= limit; ++steps) {
            if (!(forward ? owner_->NextVisibleRecord(next) : owner_->PriorVisibleRecord(next))) return false;
            if (next < 1 || next > last) return false;
            if (Accept(next)) {
                r = next;
                return true;
            }
        }
        return false;
    }
    std::uint32_t next = r;
    if (!forward && next > last + 1) next = last + 1;
    while (forward ? next < last : next > 1) {
        next = forward ? next + 1 : next - 1;
        if (owner_->IsLiveRecord(next) && Accept(next)) {
            r = next;
            return true;
        }
    }
    return false;
}

std::uint32_t TIndexFile::PhysicalOrdinal(std::uint32_t n) {
    if (owner_ && owner_->InSetMode()) return owner_->VisiblePosition(n);
    std::uint32_t ordinal = 0;
    for (std::uint32_t r = 1; r <= n; ++r)
        if (owner_ && owner_->IsLiveRecord(r) && Accept(r)) ++ordinal;
    return ordinal;
}

void TIndexFile::PhysicalGoto(std::uint32_t n) {
    const std::uint32_t last = LastSlot();
    SetNoCurrent();
    if (!owner_) return;
    std::uint32_t r = n < 1 ? 0 : n - 1;
    if (NextPhysical(r, true)) {
        physicalRecord_ = r;
    } else {
        r = (n > last ? last : n) + 1;
        if (NextPhysical(r, false)) physicalRecord_ = r;
    }
    if (physicalRecord_ == 0) return;
    atBOF_ = atEOF_ = false;
    position_ = PhysicalOrdinal(physicalRecord_);
}

void TIndexFile::GotoPhysicalRecord(std::uint32_t recordNumber) {
    if (PhysicalOrder()) PhysicalGoto(recordNumber);
}

// ---- counts and positions ----

std::uint32_t TIndexFile::GetRecordCount() {
    if (owner_ && owner_->InSetMode()) return owner_->VisibleCount();
    if (PhysicalOrder()) return PhysicalOrdinal(LastSlot());
    if (!rangeActive_) return GetHeaderRecordCount();
    if (rangeStartPosition_ > 0 && rangeEndPosition_ > 0 && rangeEndPosition_ >= rangeStartPosition_)
        return rangeEndPosition_ - rangeStartPosition_ + 1;
    return 0;
}

std::uint32_t TIndexFile::GetPosition() const noexcept {
    if (PhysicalOrder()) return position_;
    if (position_ == 0) return 0;
    const std::int64_t p = static_cast<std::int64_t>(position_) - (rangeActive_ ? rangeStartPosition_ : 1) + 1;
    return p > 0 ? static_cast<std::uint32_t>(p) : 0;
}

std::uint32_t TIndexFile::GetRecordNumber() {
    if (PhysicalOrder()) return physicalRecord_;
    if (!currentPage_) return 0;
    const std::uint16_t c = currentPage_->Current();
    if (c < 1 || c > currentPage_->Count()) return 0;
    return currentPage_->Ref(c - 1);
}

std::uint32_t TIndexFile::CountRun(std::uint32_t maximum, TWalkDirection direction) {
    if (maximum == 0) return 0;
    const bool forward = direction == TWalkDirection::Forward;
    if (PhysicalOrder()) {
        if (physicalRecord_ == 0) return 0;
        std::uint32_t run = 1;
        std::uint32_t r = physicalRecord_;
        while (run < maximum) {
            std::uint32_t next = r;
            if (!NextPhysical(next, forward) || next != (forward ? r + 1 : r - 1)) break;
            r = next;
            ++run;
        }
        return run;
    }
    if (!currentPage_) return 0;
    const TPage& page = *currentPage_;
    int i = page.Current() - 1;
    if (i < 0 || i >= page.Count()) return 0;
    std::uint32_t run = 1;
    while (run < maximum) {
        const int j = forward ? i + 1 : i - 1;
        if (j < 0 || j >= page.Count()) break;
        const std::uint32_t expected = forward ? page.Ref(i) + 1 : page.Ref(i) - 1;
        if (page.Ref(j) != expected) break;
        i = j;
        ++run;
    }
    return run;
}

// ---- range ----

void TIndexFile::SetRangeStartKey(const std::uint8_t* key) {
    if (PhysicalOrder()) return;
    std::fill(rangeStartKey_.begin(), rangeStartKey_.end(), 0);
    std::memcpy(rangeStartKey_.data(), key, keySize_);
}

void TIndexFile::SetRangeEndKey(const std::uint8_t* key) {
    if (PhysicalOrder()) return;
    std::fill(rangeEndKey_.begin(), rangeEndKey_.end(), 0);
    std::memcpy(rangeEndKey_.data(), key, keySize_);
}

void TIndexFile::ActivateRange() {
    if (PhysicalOrder()) return;
    rangeActive_ = true;
}

void TIndexFile::ClearRange() {
    std::fill(rangeStartKey_.begin(), rangeStartKey_.end(), 0);
    std::fill(rangeEndKey_.begin(), rangeEndKey_.end(), 0);
    rangeStartPosition_ = 1;
    rangeEndPosition_ = GetHeaderRecordCount();
    rangeActive_ = false;
}

void TIndexFile::ComputeRangePositions() {
    if (!rangeActive_ || PhysicalOrder()) {
        rangeStartPosition_ = 1;
        rangeEndPosition_ = GetHeaderRecordCount();
        return;
    }
    if (CompareKeys(rangeStartKey_.data(), rangeEndKey_.data(), keySize_) > 0) {
        rangeStartPosition_ = rangeEndPosition_ = 0;
        return;
    }
    // The counting descents move the cursor; it is put back afterwards.
    TPageRef saved = std::move(currentPage_);
    const std::uint16_t savedCurrent = saved ? saved->Current() : 0;
    const std::uint32_t savedPosition = position_;
    const std::uint32_t start = SeekLowerBound(rangeStartKey_.data()) ? position_ : 0;
    const std::uint32_t end = SeekLastNotAbove(rangeEndKey_.data()) ? position_ : 0;
    currentPage_ = std::move(saved);
    if (currentPage_) currentPage_->SetCurrent(savedCurrent);
    position_ = savedPosition;
    if (start == 0 || end == 0 || start > end) {
        rangeStartPosition_ = rangeEndPosition_ = 0;
        return;
    }
    rangeStartPosition_ = start;
    rangeEndPosition_ = end;
}

}  // namespace engine
