// The filter registry of a cursor and the live, range and visible sets of its index file.

#include "engine/recordset/FilterSet.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/EngineError.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyEncoding.h"
#include "engine/filter/FilterEval.h"
#include "engine/recordset/Filter.h"

namespace engine {

namespace {

// Room for the key of any index (key fields and the record ID behind them).
constexpr std::size_t kMaxIndexKeyBytes = 1040;

// Record-ID index keys: the status byte (0 live, 1 deleted), then the sortable record ID.
constexpr std::uint8_t kLiveKeyStatus = 0;
constexpr std::uint8_t kDeletedKeyStatus = 1;

}  // namespace

TFilterSet::TFilterSet(TIndexFile& indexFile, TFilterHost& host) : index_(indexFile), host_(host) {}

TFilterSet::~TFilterSet() = default;

std::int32_t TFilterSet::NextId() {
    // Ids are never handed out twice; a filter set that ran through every id refuses more.
    if (lastId_ == std::numeric_limits<std::int32_t>::max()) index_.Fail(kErrTooManyFilters);
    return ++lastId_;
}

bool TFilterSet::PhysicalOrder() const noexcept { return index_.PhysicalOrder(); }

// ---- filters ----

bool TFilterSet::ExpressionFilterLimitReached() const noexcept {
    return filters_.size() >= static_cast<std::size_t>(kMaxExpressionFilters);
}

TFilterHandle TFilterSet::AddFilter(void* context, std::span<const std::uint8_t> buffer, TCompiledNode* tree,
                                    bool ownsTree, TFilterRoutine routine) {
    // A cursor holds at most 128 expression filters; while it does, no filter of either kind is
    // added. A tree handed over is freed all the same.
    if (ExpressionFilterLimitReached()) {
        if (tree != nullptr && ownsTree) FreeCompiledTree(tree);
        index_.Fail(kErrTooManyFilters);
    }
    if (!buffer.empty() || tree != nullptr) {
        // The filter is made (and compiled) before an id is drawn: a buffer the table cannot
        // compile adds nothing.
        auto filter = std::make_unique<TFilter>(*this, buffer, tree, ownsTree);
        filters_.reserve(filters_.size() + 1);
        const TFilterHandle handle = NextId();
        filters_.push_back({handle, std::move(filter)});
        UpdateFilterMode();
        return handle;
    }
    if (routine) {
        auto filter = std::make_unique<TCallbackFilter>(std::move(routine), context);
        callbacks_.reserve(callbacks_.size() + 1);
        const TFilterHandle handle = -NextId();
        callbacks_.push_back({handle, std::move(filter)});
        UpdateFilterMode();
        return handle;
    }
    index_.Fail(kErrInvalidFilter);
}

TFilter* TFilterSet::FindFilter(TFilterHandle handle) const noexcept {
    if (handle <= 0) return nullptr;
    for (const auto& e : filters_)
        if (e.Handle == handle) return e.Filter.get();
    return nullptr;
}

TCallbackFilter* TFilterSet::FindCallbackFilter(TFilterHandle handle) const noexcept {
    if (handle >= 0) return nullptr;
    for (const auto& e : callbacks_)
        if (e.Handle == handle) return e.Filter.get();
    return nullptr;
}

void TFilterSet::RemoveFilter(TFilterHandle handle) {
    if (handle == 0) {
        RemoveAllFilters();
        return;
    }
    if (handle > 0) {
        const auto it = std::find_if(filters_.begin(), filters_.end(), [&](const auto& e) { return e.Handle == handle; });
        if (it == filters_.end()) index_.Fail(kErrInvalidFilterHandle);
        filters_.erase(it);
    } else {
        const auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [&](const auto& e) { return e.Handle == handle; });
        if (it == callbacks_.end()) index_.Fail(kErrInvalidFilterHandle);
        callbacks_.erase(it);
    }
    UpdateFilterMode();
}

void TFilterSet::RemoveAllFilters() {
    filters_.clear();
    callbacks_.clear();
    UpdateFilterMode();
}

void TFilterSet::ActivateFilter(TFilterHandle handle) {
    if (handle == 0) {
        for (auto& e : filters_) e.Filter->Activate();
        for (auto& e : callbacks_) e.Filter->Activate();
    } else if (TFilter* f = FindFilter(handle)) {
        f->Activate();
    } else if (TCallbackFilter* c = FindCallbackFilter(handle)) {
        c->Activate();
    } else {
        index_.Fail(kErrInvalidFilterHandle);
    }
    UpdateFilterMode();
}

void TFilterSet::DeactivateFilter(TFilterHandle handle) {
    if (handle == 0) {
        for (auto& e : filters_) e.Filter->Deactivate();
        for (auto& e : callbacks_) e.Filter->Deactivate();
    } else if (TFilter* f = FindFilter(handle)) {
        f->Deactivate();
    } else if (TCallbackFilter* c = FindCallbackFilter(handle)) {
        c->Deactivate();
    } else {
        index_.Fail(kErrInvalidFilterHandle);
    }
    UpdateFilterMode();
}

void TFilterSet::BuildFilterSet(TFilterHandle handle) {
    if (!setMode_) return;
    if (handle == 0 || !built_ || setSize_ == 0) {
        RebuildFilterSets();
        return;
    }
    TFilter* filter = FindFilter(handle);
    if (!filter || !filter->Active()) return;
    filter->BuildSet(StartSet());
}

void TFilterSet::UpdateFilterMode() {
    if (callbacks_.empty() && filters_.empty()) {
        // A cursor without filters, asked twice at every row a walk positions.
        callbackActive_ = false;
        setMode_ = PhysicalOrder();
    } else {
        callbackActive_ = std::any_of(callbacks_.begin(), callbacks_.end(), [](const auto& e) { return e.Filter->Active(); });
        const bool expression = std::any_of(filters_.begin(), filters_.end(), [](const auto& e) { return e.Filter->Active(); });
        setMode_ = expression || PhysicalOrder();
    }
    // Asked before nearly every move of the cursor: sets are freed only when there are any.
    if (!setMode_ && (built_ || hasRange_ || !visible_.empty() || !range_.empty() || !live_.empty() || visibleCount_ != 0 ||
                      setSize_ != 0 || setSlots_ != 0 || builtIndex_ != -1))
        FreeSets();
}

void TFilterSet::FreeSets() noexcept {
    TRecordSet().swap(visible_);
    TRecordSet().swap(range_);
    TRecordSet().swap(live_);
    hasRange_ = false;
    visibleCount_ = 0;
    setSize_ = 0;
    setSlots_ = 0;
    built_ = false;
    builtIndex_ = -1;
}

TRecordSet TFilterSet::StartSet() const {
    TRecordSet start = live_;
    if (hasRange_) AndSet(range_, start);
    return start;
}

void TFilterSet::RebuildFilterSets() {
    if (!setMode_) return;
    built_ = false;
    const std::uint32_t slots = host_.GetSlotCount();
    setSlots_ = slots;
    setSize_ = RecordSetSize(slots);
    BuildRangeSet();
    BuildLiveSet();
    const TRecordSet start = StartSet();
    for (auto& e : filters_)
        if (e.Filter->Active()) e.Filter->BuildSet(start);
    built_ = true;
    builtIndex_ = index_.CurrentIndex();
    builtRange_ = index_.RangeActive();
    ++fullBuilds_;
}

bool TFilterSet::FollowRecordChange(std::uint32_t recordNo) {
    if (!setMode_ || !built_ || setSize_ == 0) return false;
    if (builtIndex_ != index_.CurrentIndex() || builtRange_ != index_.RangeActive()) return false;
    const std::uint32_t slots = host_.GetSlotCount();
    if (recordNo == 0 || recordNo > slots) return false;
    // Only this change may have added a slot: the one it took, right after the last.
    if (slots != setSlots_ && !(slots == setSlots_ + 1 && recordNo == slots)) return false;
    try {
        // The record's new bits are all worked out before any set changes.
        std::vector<std::uint8_t> record;
        bool live = false;
        host_.VisitRecord(recordNo, [&](const std::uint8_t* image, bool isLive) {
            live = isLive;
            if (isLive) record.assign(image, image + host_.GetRecordSize());
        });
        bool inRange = true;
        if (live && hasRange_) {
            // As MarkKeyRange marks the range: the record's key in the current index between
            // the range's keys.
            const std::uint16_t keySize = index_.KeySize();
            std::vector<std::uint8_t> key(std::max<std::size_t>(keySize, kMaxIndexKeyBytes), 0);
            if (keySize == 0 || host_.BuildRecordKey(record.data(), index_.CurrentIndex(), key.data()) != keySize)
                return false;
            const std::uint8_t* start = index_.RangeStartKeyBytes();
            const std::uint8_t* end = index_.RangeEndKeyBytes();
            inRange = index_.CompareKeys(start, end, keySize) <= 0 && index_.CompareKeys(key.data(), start, keySize) >= 0 &&
                      index_.CompareKeys(key.data(), end, keySize) <= 0;
        }
        const bool started = live && inRange;
        std::vector<std::uint8_t> passes(filters_.size(), 0);
        bool visible = started;
        for (std::size_t i = 0; i < filters_.size(); ++i) {
            TFilter& filter = *filters_[i].Filter;
            if (!filter.Active() || !started) continue;
            const std::optional<bool> answer = filter.TestRecord(record.data());
            if (!answer) return false;
            passes[i] = *answer ? 1 : 0;
            visible = visible && *answer;
        }

        const std::uint32_t builtSlots = setSlots_;
        const std::uint32_t size = RecordSetSize(slots);
        if (size != setSize_) {
            live_.resize(size, 0);
            if (hasRange_) range_.resize(size, 0);
            visible_.resize(size, 0);
            for (auto& e : filters_)
                if (e.Filter->Active()) e.Filter->ResizeSet(size);
            setSize_ = size;
        }
        setSlots_ = slots;
        auto put = [recordNo](TRecordSet& set, bool member) {
            if (member) IncludeRecord(set, recordNo);
            else ExcludeRecord(set, recordNo);
        };
        put(live_, live);
        if (hasRange_) put(range_, live && inRange);
        for (std::size_t i = 0; i < filters_.size(); ++i)
            if (filters_[i].Filter->Active()) filters_[i].Filter->SetRecordBit(recordNo, passes[i] != 0);
        // A bit beyond the slots of the build meant nothing: the new slot was not visible.
        const bool wasVisible = recordNo <= builtSlots && RecordInSet(visible_, recordNo);
        put(visible_, visible);
        if (visible && !wasVisible) ++visibleCount_;
        if (!visible && wasVisible && visibleCount_ > 0) --visibleCount_;
        ++followed_;
        return true;
    } catch (...) {
        built_ = false;
        throw;
    }
}

void TFilterSet::CombineFilterSets() {
    TRecordSet().swap(visible_);
    visibleCount_ = 0;
    if (!setMode_ || setSize_ == 0) return;
    visible_ = StartSet();
    for (auto& e : filters_)
        if (e.Filter->Active()) AndSet(e.Filter->Set(), visible_);
    visibleCount_ = CountSetRecords(visible_, setSlots_);
}

void TFilterSet::ReapplyFilters() {
    UpdateFilterMode();
    index_.ComputeRangePositions();
    if (!setMode_) return;
    RebuildFilterSets();
    CombineFilterSets();
}

void TFilterSet::Close() {
    filters_.clear();
    callbacks_.clear();
    callbackActive_ = false;
    setMode_ = false;
    FreeSets();
}

void TFilterSet::EnsureBuilt() {
    if (built_ && builtIndex_ == index_.CurrentIndex() && builtRange_ == index_.RangeActive() &&
        setSlots_ == host_.GetSlotCount())
        return;
    RebuildFilterSets();
    CombineFilterSets();
}

// ---- the sets ----

void TFilterSet::BuildLiveSet() {
    live_.assign(setSize_, 0);
    const std::uint32_t slots = setSlots_;
    if (index_.GetNoPrimaryIndex() || index_.GetDescriptor(kRecordIdIndex).KeySize != kRecordIdKeySize) {
        // Without a primary index the record-ID index is not kept: the status bytes tell.
        for (std::uint32_t r = 1; r <= slots; ++r)
            host_.VisitRecord(r, [&](const std::uint8_t*, bool live) {
                if (live) IncludeRecord(live_, r);
            });
        return;
    }
    TIndexSwitch use(index_, kRecordIdIndex);
    std::uint8_t low[kRecordIdKeySize] = {kDeletedKeyStatus, 0, 0, 0, 0};
    std::uint8_t high[kRecordIdKeySize] = {kDeletedKeyStatus, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint32_t deleted = index_.CountKeysInRange(low, high);
    const std::uint32_t liveCount = index_.GetHeaderRecordCount();
    if (deleted > (liveCount > deleted ? liveCount - deleted : 0)) {
        low[0] = high[0] = kLiveKeyStatus;
        index_.MarkKeyRange(low, high, live_);
    } else {
        index_.MarkKeyRange(low, high, live_);
        NotSet(live_, live_);
    }
}

void TFilterSet::BuildRangeSet() {
    TRecordSet().swap(range_);
    hasRange_ = false;
    if (!index_.RangeActive() || PhysicalOrder()) return;
    hasRange_ = true;
    range_.assign(setSize_, 0);
    const std::uint16_t keySize = index_.KeySize();
    const std::uint8_t* start = index_.RangeStartKeyBytes();
    const std::uint8_t* end = index_.RangeEndKeyBytes();
    const std::uint32_t first = index_.RangeStartPosition();
    const std::uint32_t last = index_.RangeEndPosition();
    const std::uint32_t n = first > 0 && last >= first ? last - first + 1 : 0;
    const std::uint32_t liveCount = index_.GetHeaderRecordCount();
    // Keys of a table with a locale do not order as bytes, so the bounds next to the range
    // cannot be made by stepping bytes: such ranges are always marked directly.
    const bool complement = n > (liveCount > n ? liveCount - n : 0) && host_.GetLocaleLanguage() == 0;
    if (!complement) {
        index_.MarkKeyRange(start, end, range_);
        return;
    }
    // The keys before the range go into the range set, those after it into another; the range
    // is what neither holds. In a descending index the 0xFF end sorts first.
    const bool descending = index_.Descending();
    const std::vector<std::uint8_t> zeros(keySize, 0), ones(keySize, 0xFF);
    const std::uint8_t* firstKey = descending ? ones.data() : zeros.data();
    const std::uint8_t* lastKey = descending ? zeros.data() : ones.data();
    std::vector<std::uint8_t> bound(start, start + keySize);
    if (descending) IncrementKey(bound.data(), keySize);
    else DecrementKey(bound.data(), keySize);
    // A start key that is the first possible key leaves nothing before it.
    if (std::memcmp(bound.data(), start, keySize) != 0) index_.MarkKeyRange(firstKey, bound.data(), range_);
    TRecordSet outside(setSize_, 0);
    bound.assign(end, end + keySize);
    if (descending) DecrementKey(bound.data(), keySize);
    else IncrementKey(bound.data(), keySize);
    if (std::memcmp(bound.data(), end, keySize) != 0) index_.MarkKeyRange(bound.data(), lastKey, outside);
    OrSet(outside, range_);
    NotSet(range_, range_);
}

// ---- tests on one record ----

bool TFilterSet::RecordPassesFilters(std::uint32_t recordNo, const TRecordSet& set) const noexcept {
    const bool any = std::any_of(filters_.begin(), filters_.end(), [](const auto& e) { return e.Filter->Active(); });
    return !any || RecordInSet(set, recordNo);
}

bool TFilterSet::RecordPassesCallbacks(std::uint32_t recordNo) {
    if (!callbackActive_) return true;
    std::vector<std::uint8_t> copy;
    host_.VisitRecord(recordNo, [&](const std::uint8_t* record, bool) {
        copy.assign(record, record + host_.GetRecordSize());
    });
    for (const auto& e : callbacks_)
        if (e.Filter->Active() && !e.Filter->Test(copy.data(), recordNo)) return false;
    return true;
}

// ---- navigation ----

bool TFilterSet::InSetMode() {
    UpdateFilterMode();
    if (setMode_) EnsureBuilt();
    return setMode_;
}

bool TFilterSet::AcceptRecord(std::uint32_t recordNo) {
    // A cursor on an index with no filter at all, the common case of a walk: every record passes,
    // and the sets were freed when the mode last turned off.
    if (!setMode_ && filters_.empty() && callbacks_.empty() && !PhysicalOrder()) return true;
    if (InSetMode()) {
        if (!RecordInSet(visible_, recordNo) || recordNo > setSlots_) return false;
    }
    return RecordPassesCallbacks(recordNo);
}

bool TFilterSet::IsLiveRecord(std::uint32_t recordNo) {
    if (InSetMode()) return RecordInSet(live_, recordNo) && recordNo <= setSlots_;
    bool result = false;
    host_.VisitRecord(recordNo, [&](const std::uint8_t*, bool live) { result = live; });
    return result;
}

std::uint32_t TFilterSet::CursorRecordCount() { return InSetMode() ? visibleCount_ : 0; }

bool TFilterSet::NextVisibleRecord(std::uint32_t& pos) {
    return InSetMode() && NextSetRecord(visible_, pos, setSlots_);
}

bool TFilterSet::PriorVisibleRecord(std::uint32_t& pos) {
    if (!InSetMode()) return false;
    if (pos > setSlots_ + 1) pos = setSlots_ + 1;
    return PriorSetRecord(visible_, pos);
}

std::uint32_t TFilterSet::VisiblePosition(std::uint32_t recordNo) {
    return InSetMode() ? CountSetRecordsUpTo(recordNo, visible_, setSlots_) : 0;
}

// ---- index answers ----

namespace {

bool FetchThroughHost(void* context, const std::uint8_t* record, TFilterValue& result) {
    return static_cast<TFilterHost*>(context)->FetchField(record, result);
}

}  // namespace

bool TFilterSet::EvaluateRecord(const TCompiledNode& tree, const std::uint8_t* record) {
    const std::uint8_t language = static_cast<std::uint8_t>(host_.GetLocaleLanguage() & 0xFF);
    const std::uint8_t sort = static_cast<std::uint8_t>(host_.GetLocaleSort() & 0xFF);
    ++evaluated_;
    return FilterAccepts(tree, record, &host_, language, sort, &FetchThroughHost);
}

void TFilterSet::ScanRecords(TRecordSet& set, const TCompiledNode& tree, std::uint32_t mode) {
    const std::uint32_t slots = host_.GetSlotCount();
    auto passes = [&](std::uint32_t r) {
        bool result = false;
        host_.VisitRecord(r, [&](const std::uint8_t* record, bool live) {
            if (live) result = EvaluateRecord(tree, record);
        });
        return result;
    };
    if (mode == opAnd) {
        // Refinement: only the candidates are read; a deleted slot never passes.
        std::uint32_t r = 0;
        while (NextSetRecord(set, r, slots))
            if (!passes(r)) ExcludeRecord(set, r);
        return;
    }
    ClearSet(set);
    for (std::uint32_t r = 1; r <= slots; ++r)
        if (passes(r)) IncludeRecord(set, r);
}

bool TFilterSet::FindIndexForField(std::uint16_t fieldNo, bool caseInsensitive, bool nullTest) {
    const bool isString = host_.GetFieldType(fieldNo) == FieldType::String;
    const int count = index_.GetIndexCount();
    for (int i = 0; i <= count; ++i) {
        const TIndexDescriptor d = index_.GetDescriptor(i);
        if (d.FieldCount < 1 || d.KeySize == 0 || d.FieldNumbers[0] != fieldNo) continue;
        // A first key field sorting descending on its own holds inverted bytes, flag included:
        // bounds made from plain key bytes would select the wrong records.
        if (d.FieldDescending[0] && !d.Descending) continue;
        if (!(nullTest || d.CaseInsensitive == caseInsensitive || !isString)) continue;
        index_.SetCurrentIndex(i);
        return true;
    }
    return false;
}

}  // namespace engine
