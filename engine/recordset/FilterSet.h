#pragma once
// TFilterSet: the filters of a cursor and the record sets the index layer builds from them and
// from the cursor's range. It belongs to one index file and lives as long as it.
//
// Four kinds of set are kept, each one bit per record slot (RecordSet.h):
// - the live set: the records that are not deleted;
// - the range set: the records whose key in the current index lies inside the active range;
// - one set per active expression filter (TFilter);
// - the visible set: their intersection, which the cursor walks in set mode and whose size is
//   the cursor's record count.
// Callback filters (TCallbackFilter) keep no set: the navigation asks their routine for each
// record it is about to stop on.
//
// Set mode is on while an expression filter is active or the cursor is in physical order. In set
// mode the sets are rebuilt by ReapplyFilters after a change of the current index or of the range
// and after changes this cursor did not make; after its own change of one record only that
// record's bits follow (FollowRecordChange), which gives the same sets as a rebuild. A query in
// set mode finds the sets built (sets nobody built yet, or forgotten, are built on the spot).
//
// Filter handles are ids drawn from this registry, never addresses: an expression filter's handle
// is positive, a callback filter's negative, 0 stands for every filter. Ids are not reused while
// the filter set lives, so a stale handle gives 0x2742 and never names another filter.
//
// Every set build that makes other indexes current puts the previous index and the cursor back
// afterwards, also when it fails. A failed build leaves the sets marked unbuilt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <span>

#include "engine/files/FilterRoutine.h"
#include "engine/filter/CompiledTree.h"
#include "engine/recordset/RecordSet.h"

namespace engine {

class TIndexFile;
class TFilter;

// A filter handle: positive = expression filter, negative = callback filter, 0 = all.
using TFilterHandle = std::int32_t;

// The most expression filters one cursor holds (the data file refuses more with 0x250A).
inline constexpr int kMaxExpressionFilters = 128;

// What the record sets ask of the data file that owns the index file.
class TFilterHost {
public:
    virtual ~TFilterHost() = default;
    // Record slots, live or deleted.
    virtual std::uint32_t GetSlotCount() const = 0;
    // The in-memory record size.
    virtual std::size_t GetRecordSize() const = 0;
    // Type code and physical size of field fieldNo (from 1) of the stored definitions.
    virtual std::uint8_t GetFieldType(std::uint16_t fieldNo) const = 0;
    virtual std::uint16_t GetFieldSize(std::uint16_t fieldNo) const = 0;
    // The table's language and sort words (language 0: no locale).
    virtual std::uint16_t GetLocaleLanguage() const = 0;
    virtual std::uint16_t GetLocaleSort() const = 0;
    // Calls visit with the in-memory image of record recordNo, fetched from the record cache and
    // released afterwards, and whether its slot holds a live record.
    using TRecordVisitor = std::function<void(const std::uint8_t* record, bool live)>;
    virtual void VisitRecord(std::uint32_t recordNo, const TRecordVisitor& visit) = 0;
    // The key bytes of value (the physical encoding of field fieldNo) as the first key field of
    // an index: written to dest behind the flag byte (dest[0] is left alone), case-mapped when
    // caseInsensitive, never inverted for descending. dest has room for the field's key bytes.
    virtual void EncodeKeyValue(std::uint16_t fieldNo, const std::uint8_t* value, bool caseInsensitive,
                                std::uint8_t* dest) = 0;
    // The key of record (an in-memory image) in index indexNo, as the index holds it, into key
    // (room for the largest key): its size, or 0 when the host builds no keys, and a record
    // change then rebuilds every set.
    virtual std::uint16_t BuildRecordKey(const std::uint8_t* /*record*/, int /*indexNo*/, std::uint8_t* /*key*/) {
        return 0;
    }
    // The value of the field result names (result.FieldNo) of record into result.Bytes and
    // result.IsNull (the evaluation's field-value routine).
    virtual bool FetchField(const std::uint8_t* record, TFilterValue& result) = 0;
    // The compiled tree of an expression buffer against the table's stored fields (0x2701 for a
    // name the table lacks).
    virtual TCompiledTree Compile(std::span<const std::uint8_t> buffer) = 0;
};

// A filter whose routine the navigation asks for each record it is about to stop on.
class TCallbackFilter {
public:
    TCallbackFilter(TFilterRoutine routine, void* context) : routine_(std::move(routine)), context_(context) {}
    void Activate() noexcept { active_ = true; }
    void Deactivate() noexcept { active_ = false; }
    bool Active() const noexcept { return active_; }
    // The routine's answer for record (an in-memory image) numbered recordNo.
    bool Test(const std::uint8_t* record, std::uint32_t recordNo) const { return routine_(context_, record, recordNo); }
    const TFilterRoutine& Routine() const noexcept { return routine_; }
    void* Context() const noexcept { return context_; }

private:
    TFilterRoutine routine_;
    void* context_;
    bool active_ = false;
};

class TFilterSet {
public:
    TFilterSet(TIndexFile& indexFile, TFilterHost& host);
    ~TFilterSet();
    TFilterSet(const TFilterSet&) = delete;
    TFilterSet& operator=(const TFilterSet&) = delete;

    TIndexFile& IndexFile() const noexcept { return index_; }
    TFilterHost& Host() const noexcept { return host_; }

    // ---- filters ----

    // With a buffer (an expression buffer, not empty) or a tree: a new inactive expression
    // filter, compiled from the buffer (0x2701 for a field the table lacks, and no filter is
    // added) or holding tree (freed with the filter when ownsTree). Otherwise with routine: a new
    // inactive callback filter. With neither: 0x2743. With 128 expression filters present no
    // filter of either kind is added: 0x250A. Returns the new handle. A tree with ownsTree
    // belongs to the filter set from this call on, also when it fails.
    TFilterHandle AddFilter(void* context, std::span<const std::uint8_t> buffer, TCompiledNode* tree,
                            bool ownsTree, TFilterRoutine routine);
    // Whether another filter of either kind would exceed the 128 expression filters.
    bool ExpressionFilterLimitReached() const noexcept;
    // Frees and removes the filter; 0 removes all. An unknown handle raises 0x2742 and changes
    // nothing.
    void RemoveFilter(TFilterHandle handle);
    void RemoveAllFilters();
    // Sets or clears the active flag (0: every filter of both lists). An unknown handle raises
    // 0x2742 and changes nothing. The sets are not touched: see BuildFilterSet and
    // CombineFilterSets.
    void ActivateFilter(TFilterHandle handle);
    void DeactivateFilter(TFilterHandle handle);
    // After an activation: builds the set of the activated expression filter (0: every active
    // one); nothing for a callback filter.
    void BuildFilterSet(TFilterHandle handle);
    // Recomputes the callback flag and set mode; leaving set mode frees the sets.
    void UpdateFilterMode();
    // In set mode: new set size, range set, live set and the set of every active expression
    // filter.
    void RebuildFilterSets();
    // New visible set and visible count (in set mode, once sets were built).
    void CombineFilterSets();
    // The index layer's half of re-applying range and filters after a change of the records, the
    // current index or the range: in set mode the range positions are recomputed and every set
    // rebuilt; otherwise only the range positions.
    void ReapplyFilters();
    // After this cursor changed record recordNo (an insert, an update or a delete) with nothing
    // else changed since the sets were last built or followed: the record's bits in the live,
    // range, active filter and visible sets and the visible count follow it, each set growing
    // when the change added the slot after the last. Answers false, changing nothing, when the
    // sets cannot follow (not in set mode, not built or forgotten, built for another index or
    // range, a slot count the change cannot explain, a key the host cannot build); the caller
    // then rebuilds them. A failure on the way leaves the sets forgotten.
    bool FollowRecordChange(std::uint32_t recordNo);
    // The table changed behind the sets (another process, a discarded change): they are built
    // again before they are next used.
    void ForgetSets() noexcept { built_ = false; }
    // Drops every filter and set (the index file closes).
    void Close();

    int GetFilterCount() const noexcept { return static_cast<int>(filters_.size()); }
    TFilter& GetFilter(int i) const { return *filters_.at(static_cast<std::size_t>(i)).Filter; }
    // Test hook: the handle of the i-th filter.
    TFilterHandle GetFilterHandle(int i) const { return filters_.at(static_cast<std::size_t>(i)).Handle; }
    int GetCallbackFilterCount() const noexcept { return static_cast<int>(callbacks_.size()); }
    TCallbackFilter& GetCallbackFilter(int i) const { return *callbacks_.at(static_cast<std::size_t>(i)).Filter; }
    // The filter a handle names (null when none).
    TFilter* FindFilter(TFilterHandle handle) const noexcept;
    TCallbackFilter* FindCallbackFilter(TFilterHandle handle) const noexcept;

    // ---- state ----

    bool SetMode() const noexcept { return setMode_; }
    bool CallbackActive() const noexcept { return callbackActive_; }
    std::uint32_t SetSize() const noexcept { return setSize_; }
    // The slot count the sets were built for.
    std::uint32_t SetSlots() const noexcept { return setSlots_; }
    std::uint32_t VisibleCount() const noexcept { return visibleCount_; }
    const TRecordSet& VisibleSet() const noexcept { return visible_; }
    const TRecordSet& LiveSet() const noexcept { return live_; }
    const TRecordSet& RangeSet() const noexcept { return range_; }
    bool HasRangeSet() const noexcept { return hasRange_; }

    // ---- tests on one record ----

    // True when no expression filter is active, otherwise the record's bit in set.
    bool RecordPassesFilters(std::uint32_t recordNo, const TRecordSet& set) const noexcept;
    // True when no callback filter is active; otherwise every active callback filter, in list
    // order, is asked with a copy of the record until one says false.
    bool RecordPassesCallbacks(std::uint32_t recordNo);

    // ---- the navigation contract of the index cursor ----

    // Whether the cursor may stop on recordNo: in set mode it must be visible and pass the
    // callbacks, otherwise pass the callbacks.
    bool AcceptRecord(std::uint32_t recordNo);
    // Whether the slot holds a live record (read from its status byte).
    bool IsLiveRecord(std::uint32_t recordNo);
    // Set mode with the sets built (built now when they are not).
    bool InSetMode();
    std::uint32_t CursorRecordCount();
    // The next visible record after pos / the previous one before pos (no callbacks asked).
    bool NextVisibleRecord(std::uint32_t& pos);
    bool PriorVisibleRecord(std::uint32_t& pos);
    // The ordinal of recordNo among the visible records (those up to it).
    std::uint32_t VisiblePosition(std::uint32_t recordNo);

    // ---- index answers (current index) ----

    // Whether an index whose first key field is fieldNo can answer a condition: indexes 0 to the
    // number of secondary indexes are tried in order; one qualifies when nullTest is set, or its
    // case flag equals caseInsensitive, or the field is no string. An index whose first key
    // field alone sorts descending never qualifies (its key bytes are inverted). The first
    // qualifying index becomes current (the caller puts the previous one back).
    bool FindIndexForField(std::uint16_t fieldNo, bool caseInsensitive, bool nullTest);
    // Evaluates tree on records: with mode opAnd every member of set is evaluated and removed
    // when the tree is false; with any other mode set becomes the live records (up to the slot
    // count) for which the tree is true.
    void ScanRecords(TRecordSet& set, const TCompiledNode& tree, std::uint32_t mode);
    // Records whose tree evaluation ran (tests: conditions answered by an index read no record).
    std::uint64_t EvaluatedRecords() const noexcept { return evaluated_; }
    // tree's answer for record (an in-memory image of a live record), counted as evaluated.
    bool EvaluateRecord(const TCompiledNode& tree, const std::uint8_t* record);
    // Full builds of the sets, and changes the sets followed record by record (tests, benchmarks).
    std::uint64_t FullBuilds() const noexcept { return fullBuilds_; }
    std::uint64_t FollowedChanges() const noexcept { return followed_; }

private:
    struct TExpressionEntry {
        TFilterHandle Handle;
        std::unique_ptr<TFilter> Filter;
    };
    struct TCallbackEntry {
        TFilterHandle Handle;
        std::unique_ptr<TCallbackFilter> Filter;
    };

    std::int32_t NextId();
    void BuildLiveSet();
    void BuildRangeSet();
    // The live set, intersected with the range set when a range is active.
    TRecordSet StartSet() const;
    void FreeSets() noexcept;
    void EnsureBuilt();
    bool PhysicalOrder() const noexcept;

    TIndexFile& index_;
    TFilterHost& host_;
    std::vector<TExpressionEntry> filters_;  // in the order they were added
    std::vector<TCallbackEntry> callbacks_;
    std::int32_t lastId_ = 0;
    bool setMode_ = false;         // the cursor navigates through the visible set
    bool callbackActive_ = false;  // some callback filter is active
    bool built_ = false;           // the sets below match the filters, index and range
    int builtIndex_ = -1;          // the current index they were built for
    bool builtRange_ = false;      // whether a range was active then
    std::uint32_t setSize_ = 0;    // bytes of every set (0: none built)
    std::uint32_t setSlots_ = 0;   // slot count at the build
    std::uint32_t visibleCount_ = 0;
    TRecordSet visible_;
    TRecordSet range_;
    bool hasRange_ = false;
    TRecordSet live_;
    std::uint64_t evaluated_ = 0;
    std::uint64_t fullBuilds_ = 0;
    std::uint64_t followed_ = 0;
};

}  // namespace engine
