#pragma once
// The small types every part of the data-set framework shares: field types and kinds, data-set
// states and events, bookmark flags, record-read modes and option sets.

#include <cstdint>
#include <vector>

namespace platform {

// Field types, in this order (descendants store them as numbers).
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor
};

// True for the types whose value lives outside the record (reached only through a blob stream).
constexpr bool IsBlobType(TFieldType t) noexcept { return t >= ftBlob && t <= ftTypedBinary; }

// Field kinds, in this order: a data field holds a stored value; a calculated field is computed
// by OnCalcFields; a lookup field is found in another data set; an internal-calculated field is
// computed by the data set itself.
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

// The data set's states. dsSetKey is key editing; dsCalcFields, dsFilter, dsNewValue and
// dsOldValue are entered only temporarily (SetTempState).
enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue
};

constexpr bool IsEditMode(TDataSetState s) noexcept { return s == dsEdit || s == dsInsert || s == dsSetKey; }

// What a data set tells its data sources and links.
enum TDataEvent {
    deFieldChange,      // info: the field (TField*)
    deRecordChange,     // the active record's values changed as a whole
    deDataSetChange,    // the records shown may all have changed
    deDataSetScroll,    // info: how far the ring moved (see TDataLink::DataSetScrolled)
    deLayoutChange,     // fields or open state changed
    deUpdateRecord,     // controls: write pending edits into the fields now
    deUpdateState,      // the state changed
    deCheckBrowseMode,  // a move or post is coming: finish what you are doing
    dePropertyChange,   // a property of the data set changed (definitions may be stale)
    deFieldListChange,  // fields were added or removed
    deFocusControl      // info: TField** of the field whose control should take the focus
};

// Where a record buffer stands: on a record, before the first, after the last, or new.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// Resync options (bits).
using TResyncMode = unsigned;
constexpr TResyncMode rmExact = 1;   // the cursor's record must still exist: SRecordNotFound otherwise
constexpr TResyncMode rmCenter = 2;  // put the record in the middle of the ring

// Locate options (bits).
using TLocateOptions = unsigned;
constexpr TLocateOptions loCaseInsensitive = 1;
constexpr TLocateOptions loPartialKey = 2;

// Filter options (bits): bit 0 compares texts ignoring case, bit 1 turns off the trailing-"*"
// prefix comparison.
using TFilterOptions = unsigned;
constexpr TFilterOptions foCaseInsensitive = 1;
constexpr TFilterOptions foNoPartialCompare = 2;

// Index options (bits).
using TIndexOptions = unsigned;
constexpr TIndexOptions ixPrimary = 1;
constexpr TIndexOptions ixUnique = 2;
constexpr TIndexOptions ixDescending = 4;
constexpr TIndexOptions ixCaseInsensitive = 8;

// What an error handler of Post, Edit or Delete wants done with the failure.
enum TDataAction { daFail, daAbort, daRetry };

// Blob stream modes.
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A record buffer: a block the data set allocates and lays out.
using TRecordBuffer = std::uint8_t*;
// A bookmark: the bytes a data set needs to find a record again. Empty means "none".
using TBookmark = std::vector<std::uint8_t>;

}  // namespace platform
