// TStrataDataSet: the filter properties (Filter, FilterOptions, Filtered, OnFilterRecord) as
// filters of the data file, and FindFirst / FindNext / FindPrior / FindLast through them.

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDataSet.h"
#include "engine/filter/ExprParser.h"

namespace engine {

using namespace platform;

std::int32_t TStrataDataSet::CreateExprFilter(const std::string& text, TFilterOptions options) {
    TExprParser parser(*this, text, options);
    TFilterSource source;
    source.Buffer = parser.Buffer().data();
    source.BufferSize = parser.BufferSize();
    return File().AddFilter(source);
}

std::int32_t TStrataDataSet::CreateFuncFilter() {
    TFilterSource source;
    // The lambda captures nothing; the data set travels as the context pointer instead. The filter
    // therefore must not run after this data set is gone.
    source.Routine = [](void* context, const std::uint8_t* record, std::uint32_t) {
        return static_cast<TStrataDataSet*>(context)->RecordFilter(record);
    };
    source.Context = this;
    return File().AddFilter(source);
}

bool TStrataDataSet::RecordFilter(const std::uint8_t* record) {
    // The handler reads fields through a whole record buffer (calculated fields included), so
    // the record image is copied into one rather than handed on as it is.
    filterRecord_.assign(recBufSize_, 0);
    std::memcpy(filterRecord_.data(), record, recordSize_);
    // Without a handler, or with one that throws before it decides, the record is accepted.
    bool accept = true;
    const TDataSetState saved = SetTempState(dsFilter);
    // The previous buffer is put back afterwards, so a filter call made while another buffer is in
    // use leaves that one in place.
    TRecordBuffer savedBuffer = filterBuffer_;
    filterBuffer_ = filterRecord_.data();
    try {
        if (OnFilterRecord()) OnFilterRecord()(this, accept);
    } catch (...) {
        // A failing handler must not stop the filtering: the record counts as it was decided.
        InternalHandleException();
    }
    filterBuffer_ = savedBuffer;
    RestoreState(saved);
    return accept;
}

// Replaces one of the two filter handles, passed by reference. The member is zeroed before the
// removal is checked, so a failure there leaves no handle to a filter already given up. A value of
// 0 just removes the old filter.
void TStrataDataSet::SetFilterHandle(std::int32_t& filter, std::int32_t value) {
    TDataFile& file = File();
    if (Filtered()) {
        CursorPosChanged();
        DestroyLookupCursor();
    }
    if (filter != 0) {
        const std::int32_t old = filter;
        filter = 0;
        CheckEngineResult(file.RemoveFilter(old));
    }
    filter = value;
    if (Filtered() && filter != 0) CheckEngineResult(file.ActivateFilter(filter));
}

void TStrataDataSet::SetFilterData(const std::string& text, TFilterOptions options) {
    if (Active()) {
        CheckBrowseMode();
        if (text != Filter() || options != FilterOptions()) {
            // The new filter is built before the old one is touched: if building throws, the old
            // filter, text and options all stay. On a closed data set the properties are merely
            // stored, and OpenFilters builds from them.
            const std::int32_t handle = text.empty() ? 0 : CreateExprFilter(text, options);
            SetFilterHandle(exprFilter_, handle);
        }
    }
    StoreFilterText(text);
    StoreFilterOptions(options);
    if (Active() && Filtered()) First();
}

void TStrataDataSet::SetFilterText(const std::string& value) { SetFilterData(value, FilterOptions()); }

void TStrataDataSet::SetFilterOptions(TFilterOptions value) { SetFilterData(Filter(), value); }

void TStrataDataSet::SetFiltered(bool value) {
    if (!Active()) {
        StoreFiltered(value);
        return;
    }
    CheckBrowseMode();
    if (Filtered() != value) {
        DestroyLookupCursor();
        if (value) ActivateFilters();
        else DeactivateFilters();
        // Stored after the switch, so an activation that throws leaves Filtered at its old value.
        StoreFiltered(value);
    }
    First();
}

void TStrataDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
    if (!Active()) {
        StoreOnFilterRecord(value);
        return;
    }
    CheckBrowseMode();
    const bool hadHandler = static_cast<bool>(OnFilterRecord());
    StoreOnFilterRecord(value);
    // RecordFilter looks the handler up at each call, so replacing one handler with another needs
    // no new filter. The filter is made or removed just when a handler appears or disappears.
    if (hadHandler != static_cast<bool>(value)) SetFilterHandle(funcFilter_, value ? CreateFuncFilter() : 0);
    if (Filtered()) First();
}

void TStrataDataSet::ActivateFilters() {
    TDataFile& file = File();
    // A filter the data file can no longer activate is made again from the properties once.
    if (exprFilter_ != 0 && file.ActivateFilter(exprFilter_) != 0) {
        file.RemoveFilter(exprFilter_);
        // Zeroed first, so that a throw while rebuilding leaves no handle to the removed filter.
        exprFilter_ = 0;
        if (!Filter().empty()) exprFilter_ = CreateExprFilter(Filter(), FilterOptions());
        if (exprFilter_ != 0) CheckEngineResult(file.ActivateFilter(exprFilter_));
    }
    if (funcFilter_ != 0 && file.ActivateFilter(funcFilter_) != 0) {
        file.RemoveFilter(funcFilter_);
        funcFilter_ = 0;
        if (OnFilterRecord()) funcFilter_ = CreateFuncFilter();
        if (funcFilter_ != 0) CheckEngineResult(file.ActivateFilter(funcFilter_));
    }
}

// The filters stay registered and keep their handles, ready for the next ActivateFilters.
void TStrataDataSet::DeactivateFilters() {
    TDataFile& file = File();
    if (funcFilter_ != 0) CheckEngineResult(file.DeactivateFilter(funcFilter_));
    if (exprFilter_ != 0) CheckEngineResult(file.DeactivateFilter(exprFilter_));
}

// Filters are created even when Filtered is off, because FindRecord switches them on for the
// length of a search.
void TStrataDataSet::OpenFilters() {
    if (!Filter().empty()) exprFilter_ = CreateExprFilter(Filter(), FilterOptions());
    if (OnFilterRecord()) funcFilter_ = CreateFuncFilter();
    if (Filtered()) ActivateFilters();
}

bool TStrataDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    UpdateCursorPos();
    CursorPosChanged();
    TDataFile& file = File();
    // With Filtered off, the filters are active just for this one fetch.
    const bool searchOnly = !Filtered();
    if (searchOnly) ActivateFilters();
    std::uint16_t code = 0;
    try {
        if (goForward) {
            if (restart) file.First();
            code = file.GetNextRecord(TempBuffer());
        } else {
            if (restart) file.Last();
            code = file.GetPriorRecord(TempBuffer());
        }
    } catch (...) {
        if (searchOnly) {
            try {
                // A second failure is swallowed here so that the caller gets the original
                // exception.
                DeactivateFilters();
            } catch (...) {
            }
        }
        throw;
    }
    // Switched off before Resync, so the buffers around the found record are filled without the
    // filters.
    if (searchOnly) DeactivateFilters();
    if (code != 0) return false;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

}  // namespace engine
