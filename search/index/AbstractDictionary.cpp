/*
 * Keeps the in-memory side of a word index: it numbers the texts of a data set by ordinal, cuts
 * and folds their words, caches the list of ordinals of a word, and moves such lists to and from
 * the words table. The texts come in through the data link, and a change of source or of its open
 * state drops the remembered range and the cached lists. CheckWordsTable has to run before words
 * are looked up or written, because it finds the column positions the other methods use.
 * LookupWord and ReadWordBits leave a list in workBits_, and WriteWord and WriteChangedWord store
 * what stands there, with packBuffer_ as shared scratch space. The settings travel with the index
 * in a row of their own, written by WriteProperties and taken back by ReadProperties.
 */
#include "search/index/AbstractDictionary.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/RecordReader.h"
#include "engine/dataset/StrataTable.h"
#include "engine/files/BlobFile.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/BlobField.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {

// A walk whose next row lies at most this many ordinals on reads the records it reaches in
// runs of up to kDenseWalkReadAhead (about 4 KB of entry-text records): with a result of half
// the texts or more, most records of the run are visited.
constexpr std::int32_t kDenseWalkGap = 2;
constexpr std::uint32_t kDenseWalkReadAhead = 128;
// Texts read straight from the table whose next ordinal lies at most this many on read their
// records in runs of kDenseWalkReadAhead too: a record read on its own costs a system call, and
// one read of the run costs about the same (a phrase check of a common phrase asks for every
// second or third text).
constexpr std::int32_t kDenseReadGap = 8;
// A record at most this many ordinals after the one the walk stood on is reached by stepping the
// table's cursor along the ordinal index (ordinals are unique there, so it lies at most as many
// entries on); one further on by a key search, which from the cursor's leaf costs less than the
// steps there (a common word's rows, some thirty ordinals apart, walked slower when stepped).
constexpr std::int32_t kWalkStepGap = 4;

// Strict checking accepts these whole-number types alone, because ordinals are read with AsInteger
// and compared as 32-bit integers.
bool IsOrdinalFieldType(platform::TFieldType t) {
    return t == platform::ftSmallint || t == platform::ftInteger || t == platform::ftWord || t == platform::ftAutoInc;
}

// Entry values carry a sign as a flag, so ages are compared by magnitude. Widening before the
// negation matters for -2147483648, which has no positive counterpart in 32 bits.
std::int64_t Abs64(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// The definition of the table's current index (null when none can be told).
const platform::TIndexDef* CurrentIndexDef(engine::TStrataTable& table) {
    table.IndexDefs().Update();
    platform::TIndexDefs& defs = table.IndexDefs();
    // The current index can be chosen by name, by a field list, or not at all; in the last case
    // the primary index is the one in force. A name that is not among the definitions gives null
    // instead of falling through to the primary one.
    if (!table.IndexName().empty()) {
        const int i = defs.IndexOf(table.IndexName());
        return i >= 0 ? defs[i] : nullptr;
    }
    if (!table.IndexFieldNames().empty()) return defs.GetIndexForFields(table.IndexFieldNames(), false);
    for (int i = 0; i < defs.Count(); ++i)
        if ((defs[i]->Options() & platform::ixPrimary) != 0) return defs[i];
    return nullptr;
}

// An index that cannot be told counts as ascending.
bool CurrentIndexDescending(engine::TStrataTable* table) {
    if (table == nullptr) return false;
    const platform::TIndexDef* def = CurrentIndexDef(*table);
    return def != nullptr && (def->Options() & platform::ixDescending) != 0;
}

}  // namespace

void TDictDataLink::ActiveChanged() { dictionary_->DataSetActiveChanged(Active()); }

// ---- creation ----

TAbstractDictionary::TAbstractDictionary(platform::TComponent* owner)
    : platform::TComponent(owner), dataLink_(std::make_unique<TDictDataLink>(this)) {
    // Both defaults are stored as plain function pointers, because DefaultFolding and
    // DefaultLikeness recognise them by comparing that pointer.
    Fold = &TAbstractDictionary::DefaultFold;
    Likeness = &LikenessCode;
}

// The lists are released and the work bits detached before the link lets go of its source, while
// the cache and the dictionary's other members still exist.
TAbstractDictionary::~TAbstractDictionary() {
    Destroying();
    if (cache_) cache_->ReleaseAll();
    if (workBits_) workBits_->Detach();
    dataLink_->SetDataSource(nullptr);
}

// The data source and the words table belong to others. FreeNotification, asked for when they were
// set, brings the removal here so that no pointer to a destroyed component stays behind.
void TAbstractDictionary::Notification(platform::TComponent* component, platform::TOperation operation) {
    if (operation == platform::opRemove) {
        if (component != nullptr && component == DataSource()) dataLink_->SetDataSource(nullptr);
        if (component != nullptr && component == wordsTable_) wordsTable_ = nullptr;
    }
    platform::TComponent::Notification(component, operation);
}

// ---- bindings ----

platform::TDataSource* TAbstractDictionary::DataSource() const { return dataLink_->DataSource(); }

platform::TDataSet* TAbstractDictionary::DataSet() const { return dataLink_->DataSet(); }

bool TAbstractDictionary::DataSetActive() const {
    const platform::TDataSet* ds = DataSet();
    return ds != nullptr && ds->Active();
}

// Gives null for no data set or one of another class; callers take that as having no index to work
// with.
engine::TStrataTable* TAbstractDictionary::IndexedTable() const {
    platform::TDataSet* set = DataSet();
    // Asked at every row a walk positions: a table of exactly that class is told by its type
    // alone, without the search through the classes a cast makes.
    if (set != nullptr && typeid(*set) == typeid(engine::TStrataTable)) return static_cast<engine::TStrataTable*>(set);
    return dynamic_cast<engine::TStrataTable*>(set);
}

// The cache is cleared while the old source is still bound, since its lists hold ordinals of the
// old texts. Afterwards the field names and the index field name are tested again, because the new
// data set may lack them.
void TAbstractDictionary::SetDataSource(platform::TDataSource* source) {
    if (source == DataSource()) return;
    ClearCache();
    if (source != nullptr) FreeNotification(source);
    dataLink_->SetDataSource(source);
    ForgetRange();
    ResolveFieldNames();
    // Passing the present name back in runs its checks against the new data set; a name that does
    // not fit there becomes empty.
    SetIndexFieldName(indexFieldName_);
}

void TAbstractDictionary::SetWordsTable(engine::TStrataTable* table) {
    if (table == wordsTable_) return;
    wordsTable_ = table;
    if (table != nullptr) FreeNotification(table);
    // The settings held here may not be those stored in the new table, so they count as stale
    // until ReadProperties has taken them from it.
    AddStatus(stStaleProperties);
}

// Names and modes may be set while the data set is closed, when they cannot be tested, so the
// tests are made up for on opening. Closing drops the cached lists.
void TAbstractDictionary::DataSetActiveChanged(bool active) {
    if (active) {
        ResolveFieldNames();
        SetIndexFieldName(indexFieldName_);
        ForgetRange();
        int error = 0;
        try {
            error = ValidateIndexMode(indexMode_);
        } catch (...) {
            // Opening the data set must not fail because of the dictionary, so an exception here
            // counts as an unsuitable index.
            error = wiInvalidIndex;
        }
        // Plain record positions need no index, which makes imSeqNo the mode to fall back on.
        if (error != 0) indexMode_ = imSeqNo;
    } else {
        ClearCache();
    }
}

// ---- settings ----

void TAbstractDictionary::ResolveFieldNames() {
    // With a closed data set nothing can be tested, so the names stay as given;
    // DataSetActiveChanged calls again on opening.
    const platform::TDataSet* ds = DataSet();
    if (ds == nullptr || !ds->Active()) return;
    std::erase_if(fieldNames_, [ds](const std::string& name) { return ds->FindField(name) == nullptr; });
}

void TAbstractDictionary::SetFieldNames(const std::vector<std::string>& names) {
    fieldNames_ = names;
    ResolveFieldNames();
}

// Never refuses a name by an exception: one that does not fit is stored as empty, so a caller who
// must know compares IndexFieldName afterwards. While loading or with a closed data set the name
// is stored untested.
void TAbstractDictionary::SetIndexFieldName(const std::string& name) {
    std::string value = name;
    if (!IsLoading() && !value.empty() && DataSetActive()) {
        try {
            platform::TField* field = DataSet()->FindField(value);
            if (field == nullptr) {
                value.clear();
            } else if (strictChecking_) {
                engine::TStrataTable* table = IndexedTable();
                const platform::TIndexDef* def = nullptr;
                if (table != nullptr) {
                    table->IndexDefs().Update();
                    def = table->IndexDefs().GetIndexForFields(value, false);
                }
                // An index over several fields may be unique just in their combination, so the
                // ordinal alone could repeat; strict checking therefore asks for a one-field index
                // that is primary or unique.
                const bool fits = def != nullptr && platform::SplitFieldNames(def->Fields()).size() == 1 &&
                                  (def->Options() & (platform::ixPrimary | platform::ixUnique)) != 0 &&
                                  IsOrdinalFieldType(field->DataType());
                if (!fits) value.clear();
            }
        } catch (...) {
            value.clear();
        }
    }
    indexFieldName_ = value;
    // The remembered answer of IndexStartsWithOrdinalField was found by comparing with the old
    // name, and the range was read from the old field, so both must go.
    ordered_.Forget();
    ForgetRange();
}

// Returns 0 or an error code, and leaves indexMode_ for the caller to set. It forgets the range in
// any case, and a closed data set passes untested until it is opened.
int TAbstractDictionary::ValidateIndexMode(TIndexMode mode) {
    ForgetRange();
    if (!DataSetActive()) return 0;
    switch (mode) {
    case imOrdinalIndex: {
        engine::TStrataTable* table = IndexedTable();
        if (table == nullptr) return wiInvalidIndex;
        const TIndexMode saved = indexMode_;
        indexMode_ = imOrdinalIndex;  // the index state switches only in ordinal mode
        int error = 0;
        {
            // The block puts the table's own index back before the mode is restored below. With an
            // empty index field name the state changes nothing, and the index the table has now is
            // the one tested.
            TIndexState state(*this);
            if (table->GetIndexFieldCount() != 1) {
                error = wiInvalidIndex;
            } else if (strictChecking_) {
                platform::TField* field = table->GetIndexField(0);
                if (!CurrentIndexUnique(*table) || field == nullptr || !IsOrdinalFieldType(field->DataType()))
                    error = wiNotUniqueIndex;
            }
        }
        indexMode_ = saved;
        return error;
    }
    // Record numbers are refused for an open data set. The mode can still be held after loading or
    // while the data set is closed, which is why the methods below handle it.
    case imRecordNo:
        return wiNotDBaseTable;
    default:
        return 0;
    }
}

// While loading, the value is stored unchecked. Later a mode that fails its test raises
// EDictionary and leaves the old mode in place.
void TAbstractDictionary::SetIndexMode(TIndexMode mode) {
    if (IsLoading()) {
        indexMode_ = mode;
        return;
    }
    // ReadProperties casts a stored number to the mode, so a value outside the enumeration can
    // arrive here.
    if (mode < imOrdinalIndex || mode > imNone) throw EDictionary(wiInvalidProperty);
    if (const int error = ValidateIndexMode(mode); error != 0) throw EDictionary(error);
    indexMode_ = mode;
}

// Zero means no lower bound. The value is tested against the real ordinals in OrdinalRange, not
// here, so a bound that is too high shows up at the next use of the range.
void TAbstractDictionary::SetMinOrdIndex(std::int32_t value) {
    minOrdIndex_ = value;
    ForgetRange();
}

// A value out of range is ignored without a word and the old one stays, as in the size and limit
// setters below; a caller cannot tell from the call that nothing changed.
void TAbstractDictionary::SetMinWordLen(std::int32_t value) {
    if (value >= 1 && value <= 10) minWordLen_ = value;
}

// The count is tested before the assignment, so a list that is too long leaves the old one intact.
void TAbstractDictionary::SetOmitList(const std::vector<std::string>& words) {
    if (static_cast<int>(words.size()) > kMaxOmitWords) throw EDictionary(wiTooManyOmitWords);
    omitList_ = words;
}

void TAbstractDictionary::SetFileCompression(bool value) {
    fileCompression_ = value;
    // The BytesData column holds the head of a packed list, so it has no size once lists are
    // stored plain.
    if (!value) bytesFieldSize_ = 0;
}

void TAbstractDictionary::SetStrictChecking(bool value) {
    if (!value || IsLoading()) {
        strictChecking_ = value;
        return;
    }
    // The flag goes up before the test because ValidateIndexMode reads it to decide how strict to
    // be. If the present mode does not pass, the flag quietly falls back to false; an exception
    // resets it too and is passed on.
    strictChecking_ = true;
    try {
        if (ValidateIndexMode(indexMode_) != 0) strictChecking_ = false;
    } catch (...) {
        strictChecking_ = false;
        throw;
    }
}

// Accepts 0 or 32 to 1024, and a size other than 0 just with compression on: 64 is ignored while
// compression is off, and 16 at any time. An accepted value zeroes the blob field size, as
// SetBlobFieldSize does the other way round, so at most one of the two is in use.
void TAbstractDictionary::SetBytesFieldSize(std::int32_t value) {
    if (value != 0 && (value < 32 || value > 1024)) return;
    if (value != 0 && !fileCompression_) return;
    bytesFieldSize_ = value;
    blobFieldSize_ = 0;
}

void TAbstractDictionary::SetBlobFieldSize(std::int32_t value) {
    if (value != 0 && (value < 32 || value > 1024)) return;
    blobFieldSize_ = value;
    bytesFieldSize_ = 0;
}

void TAbstractDictionary::SetLikeFieldSize(std::int32_t value) {
    if (value >= 0 && value <= 40) likeFieldSize_ = value;
}

// Zero switches the limit off: CheckMemory then returns at once, and LookupWord reads lists from
// the words table, asking the cache just for omitted words.
void TAbstractDictionary::SetMemoryLimit(std::int32_t value) {
    if (value >= 0) memoryLimit_ = value;
}

void TAbstractDictionary::SetRecordLimit(std::int32_t value) {
    if (value >= 0) recordLimit_ = value;
}

void TAbstractDictionary::SetTransactions(std::int32_t value) {
    if (value >= 0) transactions_ = value;
}

void TAbstractDictionary::SetBitLimit(std::int32_t value) {
    if (value >= 2) bitLimit_ = value;
}

// This is the part WriteProperties stores with the index. Limits on memory, records and
// transactions are left out, so they are not restored by ReadProperties.
TDictionarySettings TAbstractDictionary::Settings() const {
    TDictionarySettings s;
    s.FieldNames = fieldNames_;
    s.FileCompression = fileCompression_;
    s.StrictChecking = strictChecking_;
    s.IndexFieldName = indexFieldName_;
    s.IndexMode = indexMode_;
    s.MinOrdIndex = minOrdIndex_;
    s.MinWordLen = minWordLen_;
    s.OmitList = omitList_;
    s.BitLimit = bitLimit_;
    s.WordDelims = WordDelims();
    return s;
}

void TAbstractDictionary::ResetStatistics() noexcept {
    bytesRead_ = bytesWritten_ = pendingEdits_ = pendingInserts_ = cacheHits_ = 0;
    diskDeletes_ = diskEdits_ = diskInserts_ = listsRead_ = 0;
}

// ---- numbering ----

TAbstractDictionary::TIndexState::TIndexState(TAbstractDictionary& dictionary, engine::TStrataTable* table) {
    if (dictionary.indexMode_ != imOrdinalIndex || dictionary.indexFieldName_.empty()) return;
    if (table == nullptr || !table->Active() || dictionary.IndexStartsWithOrdinalField(*table)) return;
    // A table's index is chosen either by field list or by name, and Restore has to give it back
    // in the same way.
    byFields_ = !table->IndexFieldNames().empty();
    name_ = byFields_ ? table->IndexFieldNames() : table->IndexName();
    table->SetIndexFieldNames(dictionary.indexFieldName_);
    table_ = table;
    switched_ = true;
}

TAbstractDictionary::TIndexState::~TIndexState() { Restore(); }

// May be called early and again by the destructor: the flag is cleared first, so the second call
// does nothing. Being noexcept, it swallows a failure to switch back.
void TAbstractDictionary::TIndexState::Restore() noexcept {
    if (!switched_) return;
    switched_ = false;
    try {
        if (byFields_)
            table_->SetIndexFieldNames(name_);
        else
            table_->SetIndexName(name_);
    } catch (...) {
        // The table keeps the ordinal index; its owner's next index choice replaces it.
    }
}

// Looks at the first field alone, so an index over several fields counts if it begins with the
// ordinal; DirectTextReader, which needs exactly one field, asks for that separately.
bool TAbstractDictionary::IndexStartsWithOrdinalField(engine::TStrataTable& table) const {
    // Asked before every record a walk positions: the answer holds while the table keeps its
    // fields and its index.
    if (ordered_.Holds(table)) return ordered_.Answer();
    ordered_.Forget();
    // Nothing is kept for a table without index fields, so the next call asks again.
    if (table.GetIndexFieldCount() < 1) return false;
    const platform::TField* first = table.GetIndexField(0);
    return ordered_.Keep(table, first != nullptr && platform::SameText(first->FieldName(), indexFieldName_));
}

// Returns the highest minus the lowest ordinal, which is one less than the numbers they span:
// ordinals 1 to 100 give 99. The result is kept until ForgetRange. Finding it moves the data set's
// cursor, so code that stands on a record must reckon with that.
std::int32_t TAbstractDictionary::OrdinalRange() {
    if (rangeKnown_) return high_ - low_;
    low_ = high_ = 0;
    if (!DataSetActive()) return 0;
    platform::TDataSet& ds = *DataSet();
    switch (indexMode_) {
    case imOrdinalIndex: {
        // With placeKept_ set, no bookmark is taken and the cursor is not put back here.
        platform::TBookmark bookmark = ds.IsEmpty() || placeKept_ ? platform::TBookmark() : ds.GetBookmark();
        int error = 0;
        {
            // The block ends before the bookmark is used, so the table is on its own index again
            // when the cursor goes back.
            TIndexState state(*this);
            engine::TStrataTable* table = IndexedTable();
            platform::TField* field = indexFieldName_.empty()
                                          ? (table != nullptr && table->GetIndexFieldCount() > 0 ? table->GetIndexField(0) : nullptr)
                                          : ds.FindField(indexFieldName_);
            if (field == nullptr) {
                error = wiMissingIndexFieldName;
            } else {
                // Asked after the switch of index, since it concerns the index walked now. In a
                // descending one the lowest ordinal stands last, so the two ends change places.
                const bool descending = CurrentIndexDescending(table);
                descending ? ds.Last() : ds.First();
                low_ = ds.IsEmpty() ? minOrdIndex_ : field->AsInteger();
                // The bound may widen the range downwards but not cut into it. With a lowest
                // ordinal of 10, a bound of 1 makes the range start at 1, while a bound of 20 is
                // an error.
                if (minOrdIndex_ != 0) {
                    if (minOrdIndex_ <= low_)
                        low_ = minOrdIndex_;
                    else
                        error = wiInvalidMinOrdIndex;
                }
                descending ? ds.First() : ds.Last();
                // An empty data set has both ends at the bound, which makes its range 0.
                high_ = ds.IsEmpty() ? minOrdIndex_ : field->AsInteger();
            }
        }
        // Losing the place is tolerated here, because the range itself has been found.
        if (!bookmark.empty()) {
            try {
                ds.GotoBookmark(bookmark);
            } catch (...) {
            }
        }
        if (error != 0) {
            // The half-found range is wiped and rangeKnown_ stays false, so the next call tries
            // again instead of returning numbers from a failed one.
            low_ = high_ = 0;
            throw EDictionary(error);
        }
        break;
    }
    case imRecordNo: {
        platform::TBookmark bookmark = ds.IsEmpty() ? platform::TBookmark() : ds.GetBookmark();
        if (!ds.IsEmpty()) {
            ds.First();
            low_ = ds.RecNo();
            ds.Last();
            high_ = ds.RecNo();
        }
        if (!bookmark.empty()) ds.GotoBookmark(bookmark);
        break;
    }
    // Positions run from 1 to the record count: 50 records give 49, and an empty data set gives 0.
    case imSeqNo:
        high_ = ds.RecordCount();
        low_ = high_ > 0 ? 1 : 0;
        break;
    case imNone:
        throw EDictionary(wiNoIndexMode);
    }
    rangeKnown_ = true;
    return high_ - low_;
}

// Gives the number of the record the data set stands on. In ordinal mode an empty field name means
// the first field of the current index, the same choice OrdinalRange makes, so the two agree.
std::int32_t TAbstractDictionary::CurrentOrdinal() {
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    platform::TDataSet& ds = *DataSet();
    switch (indexMode_) {
    case imOrdinalIndex: {
        platform::TField* field = nullptr;
        if (!indexFieldName_.empty()) {
            field = ds.FindField(indexFieldName_);
        } else if (engine::TStrataTable* table = IndexedTable(); table != nullptr && table->GetIndexFieldCount() > 0) {
            field = table->GetIndexField(0);
        }
        if (field == nullptr) throw EDictionary(wiMissingIndexFieldName);
        return field->AsInteger();
    }
    case imRecordNo:
    case imSeqNo:
        return ds.RecNo();
    case imNone:
        break;
    }
    throw EDictionary(wiNoIndexMode);
}

// Moves the data set to the text with this ordinal and returns false when there is none or the
// mode cannot seek. The other arguments just help speed: soon, later and after are the ordinals
// the walk wants next, and from is the one the cursor stands on, or 0 when that is not known.
bool TAbstractDictionary::GotoOrdinal(std::int32_t ordinal, std::int32_t soon, std::int32_t later, std::int32_t after,
                                      std::int32_t from) {
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    switch (indexMode_) {
    case imOrdinalIndex: {
        engine::TStrataTable* table = IndexedTable();
        if (table == nullptr) return false;
        // Switches the index for this one search if needed. A walk that holds its own TIndexState
        // makes this one do nothing, which spares two changes of index per row.
        TIndexState state(*this, table);
        // Where the next row found follows close behind, the walk will visit most of the
        // records after this one: a record not cached yet is read with them, in one read,
        // instead of each on its own.
        if (soon > ordinal && soon - ordinal <= kDenseWalkGap && table->Handle() != nullptr)
            table->Handle()->ReadAheadOnNextFind(kDenseWalkReadAhead);
        // From 97 to 100 the cursor steps three entries; from 95 it is five, more than
        // kWalkStepGap, and the key search is left to find its own way.
        if (from > 0 && ordinal > from && ordinal - from <= kWalkStepGap && table->Handle() != nullptr)
            table->Handle()->StepOnNextFind(static_cast<std::uint32_t>(ordinal - from));
        if (!table->FindIntegerKey(ordinal)) return false;
        // The memory hints serve a walk that searches for its next row; one that steps there
        // reads the entries on its way itself, and the hints cost more than they save.
        if (soon - ordinal > kWalkStepGap && table->Handle() != nullptr) {
            // Distances are counted from the present ordinal, with 0 for none: at 100 with 130,
            // 160 and 190 to come the hints are 30, 60 and 90. A later ordinal that does not lie
            // beyond the one before it is dropped, and with it the one after.
            const bool hasLater = later > soon;
            table->Handle()->PrefetchAhead(soon - ordinal, hasLater ? later - ordinal : 0,
                                           hasLater && after > later ? after - ordinal : 0);
        }
        return true;
    }
    case imRecordNo:
        DataSet()->SetRecNo(ordinal);
        return true;
    default:
        return false;
    }
}

// ---- texts read straight from the table ----

TTextReader::TTextReader(engine::TDataFile& file, std::vector<int> fieldNumbers)
    : reader_(std::make_unique<engine::TRecordReader>(file)), fieldNumbers_(std::move(fieldNumbers)) {}

// Defaulted here, where TRecordReader is a complete type, as its unique_ptr needs in order to
// delete it.
TTextReader::~TTextReader() = default;

bool TTextReader::Usable() const { return reader_->CanFindInteger(); }

// Returns whether the ordinal has a record, and makes it the one Read and View work on. With 40
// sought and 47 next the records are read in a run; with 49 next, or no next at all, the record is
// read alone.
bool TTextReader::Find(std::int32_t ordinal, std::int32_t next) {
    const bool dense = next > ordinal && next - ordinal <= kDenseReadGap;
    return reader_->FindInteger(ordinal, dense ? kDenseWalkReadAhead : 0) != nullptr;
}

void TTextReader::Prefetch(std::int32_t ordinal) { reader_->PrefetchInteger(ordinal); }

void TTextReader::PrefetchRecord(std::int32_t ordinal) { reader_->PrefetchRecordOf(ordinal); }

void TTextReader::PrefetchSlot(std::int32_t ordinal) { reader_->PrefetchSlotOf(ordinal); }

// The position is the field's place in the data set, not its number in the file. Places outside
// the list or marked 0 were not chosen for indexing and give an empty text.
void TTextReader::Read(std::int32_t position, std::string& text) {
    const int number = position >= 0 && static_cast<std::size_t>(position) < fieldNumbers_.size()
                           ? fieldNumbers_[static_cast<std::size_t>(position)]
                           : 0;
    if (number <= 0) {
        text.clear();
        return;
    }
    reader_->ReadBlob(number, text);
}

// A field that was not chosen returns true with no pieces added, so it reads as an empty text and
// not as a failure to view.
bool TTextReader::View(std::int32_t position, std::vector<engine::TBlobPiece>& pieces) {
    const int number = position >= 0 && static_cast<std::size_t>(position) < fieldNumbers_.size()
                           ? fieldNumbers_[static_cast<std::size_t>(position)]
                           : 0;
    if (number <= 0) return true;
    return reader_->ViewBlob(number, pieces);
}

const std::uint8_t* TTextReader::Mapping(std::size_t& length) { return reader_->BlobMapping(length); }

// Gives null whenever a text must go through the data set instead, and the caller then has to use
// GotoOrdinal and ProcessRecord. The reader yields bare text, so it can serve OnProcessText alone:
// a handler of whole fields, or no handler, rules it out.
std::unique_ptr<TTextReader> TAbstractDictionary::DirectTextReader() {
    if (OnProcessField || !OnProcessText || indexMode_ != imOrdinalIndex || indexFieldName_.empty()) return nullptr;
    engine::TStrataTable* table = IndexedTable();
    // Browse state is required because a record being edited holds values that are not in the file
    // yet.
    if (table == nullptr || !table->Active() || table->State() != platform::dsBrowse || table->Handle() == nullptr)
        return nullptr;
    if (!IndexStartsWithOrdinalField(*table) || table->GetIndexFieldCount() != 1) return nullptr;
    // Indexed by the field's place in the data set, with 0 for fields that are not read;
    // TTextReader relies on that meaning of 0.
    std::vector<int> numbers(static_cast<std::size_t>(table->FieldCount()), 0);
    for (std::int32_t i = fieldSet_.FirstSet(); i >= 0; i = fieldSet_.NextSet(i)) {
        if (i >= table->FieldCount()) return nullptr;
        const platform::TField* field = table->Fields()[i];
        // A calculated or lookup field has no bytes in the file, and a field that is not a blob
        // cannot be read as one, so a single such field sends the whole text through the data set.
        if (field->FieldKind() != platform::fkData || field->FieldNo() <= 0 || !platform::IsBlobType(field->DataType()))
            return nullptr;
        numbers[static_cast<std::size_t>(i)] = field->FieldNo();
    }
    auto reader = std::make_unique<TTextReader>(*table->Handle(), std::move(numbers));
    if (!reader->Usable()) return nullptr;
    return reader;
}

// Tells whether the texts from the current one to the last can be read directly by counting
// ordinals up, and which ordinals those are. It needs an unfiltered, ascending data set standing
// on a record, and it comes back to that record. The two ordinals mean something just when the
// result is true, as they are filled in before the last test.
bool TAbstractDictionary::DirectReadingSpan(platform::TField& ordinalField, std::int32_t& first, std::int32_t& last) {
    if (!DataSetActive()) return false;
    platform::TDataSet& ds = *DataSet();
    engine::TStrataTable* table = IndexedTable();
    if (table == nullptr || ds.IsEmpty() || ds.Eof() || ds.Filtered() || CurrentIndexDescending(table) ||
        ordinalField.IsNull() || !DirectTextReader())
        return false;
    first = ordinalField.AsInteger();
    const platform::TBookmark here = ds.GetBookmark();
    ds.Last();
    last = ordinalField.AsInteger();
    ds.GotoBookmark(here);
    // Widened to 64 bits because the distance between two 32-bit ordinals may not fit in 32.
    const std::int64_t span = std::int64_t(last) - first + 1;
    const std::int64_t records = ds.RecordCount();
    // Keeps out tables whose ordinals have wide gaps, where most numbers tried would find no
    // record: 1000 records may span 3024 ordinals and no more.
    return span >= 1 && records > 0 && span <= 2 * records + 1024;
}

// ---- fields and words ----

void TAbstractDictionary::BuildFieldSet() {
    if (!DataSetActive()) {
        fieldSet_.SetMax(7);
        fieldSet_.Clear();
        return;
    }
    platform::TDataSet& ds = *DataSet();
    // The highest bit is the place of the last field, hence one less than the count.
    fieldSet_.SetMax(std::max(0, ds.FieldCount() - 1));
    fieldSet_.Clear();
    // The subset of field names, when there is one, replaces the full list.
    for (const std::string& name : subFieldNames_.empty() ? fieldNames_ : subFieldNames_)
        fieldSet_.SetBit(ds.Fields().IndexOf(ds.FieldByName(name)));
}

// Works on the record the data set already stands on; the ordinal is passed along and not looked
// up. A handler for fields takes precedence over one for texts, and ProcessField serves when
// neither is set.
void TAbstractDictionary::ProcessRecord(std::int32_t ordinal) {
    platform::TDataSet& ds = *DataSet();
    for (std::int32_t i = fieldSet_.FirstSet(); i >= 0; i = fieldSet_.NextSet(i)) {
        // The set may have been built while the data set had more fields.
        if (i >= ds.FieldCount()) break;
        platform::TField* field = ds.Fields()[i];
        if (OnProcessField)
            OnProcessField(this, field, ordinal);
        else if (OnProcessText)
            OnProcessText(this, field->AsString(), ordinal);
        else
            ProcessField(field, ordinal);
    }
}

// The built-in treatment of a field without handlers. Null fields add no word.
void TAbstractDictionary::ProcessField(platform::TField* field, std::int32_t ordinal) {
    if (field == nullptr || field->IsNull()) return;
    switch (field->DataType()) {
    case platform::ftString: {
        const std::string text = field->AsString();
        // Positions count from 1. NextWord moves this one on past the word it returns, and an
        // empty word ends the loop, so the variable must live outside it.
        int position = 1;
        std::string word;
        for (;;) {
            NextWord(position, text, Delimiters(), word);
            if (word.empty()) break;
            AddWord(word, ordinal);
        }
        break;
    }
    case platform::ftSmallint:
    case platform::ftInteger:
    case platform::ftWord:
    case platform::ftBoolean:
    case platform::ftFloat:
    case platform::ftCurrency:
    case platform::ftBCD:
    case platform::ftDate:
    case platform::ftTime:
    case platform::ftDateTime:
        // A number or date goes in whole as one word, without being cut at delimiters, so a value
        // such as 12.5 can be found as written.
        AddWord(field->AsString(), ordinal);
        break;
    default:
        break;  // memo, blob and the rest only through OnProcessField or OnProcessText
    }
}

// Without splitLines a line is taken as a single word, delimiters and all.
void TAbstractDictionary::ProcessStrings(const std::vector<std::string>& lines, std::int32_t ordinal, bool splitLines) {
    for (const std::string& line : lines) {
        if (!splitLines) {
            AddWord(line, ordinal);
            continue;
        }
        int position = 1;
        std::string word;
        for (;;) {
            NextWord(position, line, Delimiters(), word);
            if (word.empty()) break;
            AddWord(word, ordinal);
        }
    }
}

std::string TAbstractDictionary::DefaultFold(std::string_view word) { return platform::AnsiUpperCase(word); }

bool TAbstractDictionary::DefaultFolding() const noexcept {
    using TFoldFunction = std::string (*)(std::string_view);
    // The target is null when the stored callable is of another type, so a lambda that merely
    // calls DefaultFold counts as a custom fold and takes the slower path in PrepareWord.
    const TFoldFunction* fold = Fold.target<TFoldFunction>();
    return fold != nullptr && *fold == &TAbstractDictionary::DefaultFold;
}

bool TAbstractDictionary::DefaultLikeness() const noexcept {
    using TLikenessFunction = std::string (*)(std::string_view);
    const TLikenessFunction* likeness = Likeness.target<TLikenessFunction>();
    return likeness != nullptr && *likeness == &LikenessCode;
}

// PrepareWord folds through this table in place of DefaultFold, so the two must give the same
// letters; otherwise a word would be stored under one form and sought under another.
const unsigned char* TAbstractDictionary::FoldingTable() noexcept {
    // The case table, copied once: every word of a build is folded through it.
    static const std::array<unsigned char, 256> upper = [] {
        std::array<unsigned char, 256> table{};
        for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = platform::AnsiUpperChar(static_cast<unsigned char>(c));
        return table;
    }();
    return upper.data();
}

// The quick form for builds: it folds into the caller's buffer without allocating. The result
// points into that buffer or into folded, so both must outlive it. False means the word is not to
// be indexed.
bool TAbstractDictionary::PrepareWord(std::string_view word, char (&buffer)[kWordBufferSize], std::string& folded,
                                      std::string_view& out) const {
    // The word is cut to what the Word column holds: with a column of 30 characters, a word of 45
    // is indexed by its first 30, and searches must cut it the same way to find it.
    const std::size_t size = std::min<std::size_t>(
        {word.size(), static_cast<std::size_t>(std::max(1, wordFieldSize_)), kWordBufferSize});
    if (!DefaultFolding()) {
        folded = PrepareWord(word);
        out = folded;
        return !folded.empty();
    }
    const unsigned char* upper = FoldingTable();
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == 0) return false;
        buffer[i] = static_cast<char>(upper[c]);
    }
    // The part cut off is searched for a zero byte too, so that this form refuses the same words
    // as the one below.
    if (word.size() > size && std::memchr(word.data() + size, 0, word.size() - size) != nullptr) return false;
    out = std::string_view(buffer, size);
    // A word equal to the key of the settings row would be confused with that row, so it is
    // refused.
    return !out.empty() && !IsPropertiesKey(out, wordFieldSize_);
}

// An empty result means the word is to be skipped. It is cut before folding, so Fold sees no more
// than the column can hold.
std::string TAbstractDictionary::PrepareWord(std::string_view word) const {
    if (word.find('\0') != std::string_view::npos) return {};
    const std::size_t size = static_cast<std::size_t>(std::max(1, wordFieldSize_));
    std::string folded = Fold(word.substr(0, std::min(word.size(), size)));
    if (IsPropertiesKey(folded, wordFieldSize_)) return {};
    return folded;
}

// ---- cache, lookups and records ----

std::int32_t TAbstractDictionary::EntryValue(const TwiDictNode& node) noexcept {
    const auto* block = reinterpret_cast<const std::uint8_t*>(node.Data());
    return block == nullptr ? 0 : engine::ReadI32(block + plainform::kValue);
}

void TAbstractDictionary::SetEntryValue(TwiDictNode& node, std::int32_t value) noexcept {
    auto* block = reinterpret_cast<std::uint8_t*>(node.Data());
    if (block != nullptr) engine::WriteI32(block + plainform::kValue, value);
}

// The old contents are lost, so the buffer must be sized before anything is packed into it.
void TAbstractDictionary::AllocPackBuffer(std::size_t size) {
    packBuffer_.assign(size, 0);
    packBuffer_.shrink_to_fit();
}

// Room for one bit per ordinal and 40 bytes more: a range of 99 gives 107 / 8 = 13, plus 40, so 53
// bytes. The sum is made in 64 bits so that a very wide range does not overflow.
std::size_t TAbstractDictionary::RangePackBufferSize() {
    return static_cast<std::size_t>((static_cast<std::int64_t>(OrdinalRange()) + 8) / 8 + 40);
}

std::int32_t TAbstractDictionary::WordCount() const { return cache_ ? cache_->Count() : 0; }

std::int64_t TAbstractDictionary::MemoryUsage() const {
    return static_cast<std::int64_t>(packBuffer_.size()) +
           (cache_ ? cache_->MemoryInUse() + cache_->FreeListMemory() : 0);
}

std::int64_t TAbstractDictionary::MaxMemory() const {
    return static_cast<std::int64_t>(packBuffer_.size()) + (cache_ ? cache_->PeakMemory() : 0);
}

// The three numbers are ordinals of the entries just released; kept on, they would make new
// entries look old.
void TAbstractDictionary::ClearCache() {
    if (cache_ && cache_->Count() > 0) {
        cache_->ReleaseAll();
        lastOrdinal_ = packCutOff_ = flushCutOff_ = 0;
    }
}

// Brings the cache back under its limit in two stages: older entries are packed in place, and when
// packing has caught up with most of the range, the oldest are written out and dropped. Age is the
// ordinal in the entry's value, measured against lastOrdinal_.
void TAbstractDictionary::CheckMemory() {
    if (memoryLimit_ <= 0 || !cache_ || cache_->MemoryInUse() <= memoryLimit_) return;
    BeforeMemoryReduction();
    // The buffer is made large enough before the packing starts, for a list over the whole range
    // as well as for the work bits.
    if (packBuffer_.size() < RangePackBufferSize()) AllocPackBuffer(RangePackBufferSize());
    if (workBits_ && packBuffer_.size() < workBits_->PackBufferSize()) AllocPackBuffer(workBits_->PackBufferSize());
    const std::int64_t before = cache_->MemoryInUse();
    // The cut-off moves half the remaining way to the newest ordinal: with 1000 as the newest it
    // goes from 0 to 500, then 750, then 875. Recent entries, the likeliest to change again, stay
    // unpacked longest.
    packCutOff_ = static_cast<std::int32_t>(packCutOff_ + (static_cast<std::int64_t>(lastOrdinal_) - packCutOff_) / 2);
    PackOldEntries();
    // When a pass frees less than a million bytes while reading, the limit itself grows by a
    // million, up to the largest 32-bit value. Otherwise the next calls would repeat the whole
    // pass for next to nothing.
    if (HasStatus(stReading) && before - cache_->MemoryInUse() < 1000000)
        memoryLimit_ = static_cast<std::int32_t>(std::min<std::int64_t>(2147483647, std::int64_t(memoryLimit_) + 1000000));
    if (HasStatus(stUpdating | stSearching)) {
        const std::int64_t last = lastOrdinal_;
        // Entries leave memory once the packing cut-off has passed three quarters of the way from
        // the flush cut-off to the newest ordinal. With 0 and 1000 as those ends, 750 is not
        // enough but 875 is, and the flush cut-off then moves up to 250.
        if (static_cast<double>(std::int64_t(packCutOff_) - flushCutOff_) > 0.75 * static_cast<double>(last - flushCutOff_)) {
            flushCutOff_ = static_cast<std::int32_t>(flushCutOff_ + (last - flushCutOff_) / 4);
            cache_->Iterate([this](TwiDictionary& dictionary, TwiDictNode& node) {
                // A node without data marks an omitted word and must stay, since LookupWord knows
                // omitted words by it.
                if (node.Data() == 0 || Abs64(EntryValue(node)) > Abs64(flushCutOff_)) return true;
                // The order matters: unsaved changes are written first, as the block is gone after
                // the release, and the node is cleared before its name is deleted so that it does
                // not keep pointing at the freed block.
                if (EntryValue(node) < 0) WriteCachedEntry(node);
                cache_->ReleaseEntry(node.Data());
                node.SetData(0);
                dictionary.Delete(node.Name());
                return true;
            });
        }
    }
    if (workBits_) workBits_->Detach();
    AfterMemoryReduction();
}

// Passes over omitted words, which have no block, and entries packed earlier. The sign of the
// value is left out of the comparison, so unsaved entries are packed too.
void TAbstractDictionary::PackOldEntries() {
    cache_->Iterate([this](TwiDictionary&, TwiDictNode& node) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(node.Data());
        if (block != nullptr && !TCacheBits::IsPacked(block) && Abs64(EntryValue(node)) <= Abs64(packCutOff_))
            cache_->PackEntry(&node, packBuffer_.data(), packBuffer_.size());
        return true;
    });
}

void TAbstractDictionary::BeforeMemoryReduction() { AddStatus(stMemory); }

void TAbstractDictionary::AfterMemoryReduction() { RemoveStatus(stMemory); }

// In a table with a WordSeg column the key has two fields. With withSegment the row of segment 0
// is asked for exactly; without it the search goes by the word alone.
bool TAbstractDictionary::FindWordKey(const std::string& word, bool withSegment) {
    if (wordSegPos_ >= 0 && withSegment)
        return wordsTable_->FindKey({platform::Variant(word), platform::Variant(0)});
    return wordsTable_->FindKey({platform::Variant(word)});
}

// Looks up a word as given, so the caller must have folded it with PrepareWord. On true the list
// is in the cache entry if inCache_ is set, and otherwise in workBits_. On false isOmitted_ tells
// an omitted word from one that is not in the index.
bool TAbstractDictionary::LookupWord(const std::string& word) {
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    TNodeData data = 0;
    if (memoryLimit_ > 0 && cache_) {
        inCache_ = cache_->Find(word, data);
        isOmitted_ = inCache_ && data == 0;
    } else {
        inCache_ = false;
        // Without a memory limit lists are not taken from the cache, but the marks of omitted
        // words still count.
        isOmitted_ = cache_ && cache_->Exists(word, data) && data == 0;
    }
    if (inCache_ && data != 0) {
        ++cacheHits_;
        return true;
    }
    if (isOmitted_) return false;
    if (IsPropertiesKey(word, wordFieldSize_)) return false;
    // The row found is tested as well as the word, so the settings row is never read as a word's
    // list.
    if (FindWordKey(word, false) && !IsPropertiesKey(wordsTable_->Fields()[wordPos_]->AsString(), wordFieldSize_)) {
        ReadWordBits();
        return true;
    }
    return false;
}

// Loads the list of the row the words table stands on into workBits_, so a successful FindWordKey
// must come first.
void TAbstractDictionary::ReadWordBits() {
    if (packBuffer_.size() < static_cast<std::size_t>(bytesFieldSize_)) AllocPackBuffer(static_cast<std::size_t>(bytesFieldSize_));
    // Reset before anything can fail or return, so that WriteChangedWord does not take the bytes
    // of an earlier list for this one's.
    listPacked_ = 0;
    platform::TField* sizeField = wordsTable_->Fields()[blobSizePos_];
    // The sign tells the form: 100 stands for a packed list of 100 bytes, -100 for a plain one of
    // 100 bytes.
    const std::int32_t size = sizeField->IsNull() ? 0 : sizeField->AsInteger();
    if (size == 0) return;
    TwiBits& work = *workBits_;
    // A packed list is BytesData (padded to its size) followed by the blob; a plain one the blob
    // alone. Both are read into one buffer kept from list to list.
    std::vector<std::uint8_t>& bytes = listBytes_;
    bytes.clear();
    if (size > 0 && bytesFieldSize_ > 0 && bytesDataPos_ >= 0) {
        const std::string head = wordsTable_->Fields()[bytesDataPos_]->AsString();
        // With a column of 64 bytes, a packed list of 100 has 64 here and 36 in the blob. One of
        // 20 is padded to 64, and Unpack is told to use just 20.
        bytes.assign(static_cast<std::size_t>(bytesFieldSize_), 0);
        std::memcpy(bytes.data(), head.data(), std::min(head.size(), bytes.size()));
    }
    platform::TField* blobData = wordsTable_->Fields()[blobDataPos_];
    // A word's list is read again by every search that names the word: the words table's blob
    // file keeps a list of several blocks read a second time in its cache whole, where later
    // searches read it from the cache alone.
    if (engine::TDataFile* handle = wordsTable_->Handle(); handle != nullptr && handle->BlobFile() != nullptr)
        if (engine::TBlobFile* values = handle->BlobFile()->ValueFile()) values->SetCachesShortValues(true);
    if (auto* blobField = dynamic_cast<platform::TBlobField*>(blobData)) {
        blobField->AppendTo(bytes);
    } else {
        const std::string value = blobData->AsString();
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    work.Detach();
    if (size > 0) {
        // The stored size must be what the fields hold (BytesData is padded to its size).
        if (static_cast<std::int64_t>(bytes.size()) < size ||
            (bytesFieldSize_ == 0 && static_cast<std::int64_t>(bytes.size()) != size))
            throw EStContainerError(wiInconsistentBlobSize);
        work.Unpack(bytes.data(), static_cast<std::size_t>(size));
        listPacked_ = size;
    } else {
        if (static_cast<std::int64_t>(bytes.size()) != -static_cast<std::int64_t>(size))
            throw EStContainerError(wiInconsistentBlobSize);
        work.LoadFromBytes(bytes.data(), bytes.size());
        // A plain list may have been stored when the range was different, so its size is brought
        // to the present one.
        if (work.Max() != OrdinalRange()) work.SetMax(std::max(0, OrdinalRange()));
    }
    ++listsRead_;
    bytesRead_ += size < 0 ? -size : size;
}

// Stores workBits_ as the list of the word. Without insert the words table must stand on that
// word's row already.
void TAbstractDictionary::WriteWord(const std::string& word, bool insert) {
    TwiBits& work = *workBits_;
    std::size_t need = std::max<std::size_t>(static_cast<std::size_t>(bytesFieldSize_), work.PackBufferSize());
    if (packBuffer_.size() < need) AllocPackBuffer(need);
    if (fileCompression_) {
        WritePacked(word, work.Pack(packBuffer_.data(), packBuffer_.size(), 0), work.Count(), insert);
        return;
    }
    std::vector<std::uint8_t> bytes;
    work.StoreToBytes(bytes);
    // The negative size marks the list as plain for ReadWordBits.
    PostWord(word, insert, work.Count(), -static_cast<std::int32_t>(bytes.size()), [&] {
        wordsTable_->Fields()[blobDataPos_]->SetAsString(std::string(bytes.begin(), bytes.end()));
    });
}

// A quicker WriteWord for a list that was just read and then changed at one ordinal. It reuses the
// packed bytes still in listBytes_, so no other list may have been read in between. When there are
// none, or RepackChanged answers with a negative size, the whole list is packed afresh.
void TAbstractDictionary::WriteChangedWord(const std::string& word, std::int32_t bit) {
    TwiBits& work = *workBits_;
    if (fileCompression_ && listPacked_ > 0 && static_cast<std::size_t>(listPacked_) <= listBytes_.size()) {
        const std::size_t need = std::max<std::size_t>(static_cast<std::size_t>(bytesFieldSize_), work.PackBufferSize());
        if (packBuffer_.size() < need) AllocPackBuffer(need);
        const std::int32_t size = work.RepackChanged(listBytes_.data(), static_cast<std::size_t>(listPacked_), bit,
                                                     packBuffer_.data(), packBuffer_.size(), 0);
        if (size >= 0) {
            WritePacked(word, size, work.Count(), false);
            return;
        }
    }
    WriteWord(word, false);
}

void TAbstractDictionary::WritePacked(const std::string& word, std::int32_t size, std::int32_t count, bool insert) {
    // Uses resize because the packed list is already in the buffer; AllocPackBuffer would wipe it.
    if (packBuffer_.size() < static_cast<std::size_t>(bytesFieldSize_)) packBuffer_.resize(static_cast<std::size_t>(bytesFieldSize_), 0);
    PostWord(word, insert, count, size, [&] {
        const char* packed = reinterpret_cast<const char*>(packBuffer_.data());
        std::size_t blobStart = 0;
        if (bytesFieldSize_ > 0 && bytesDataPos_ >= 0) {
            // The counterpart of ReadWordBits: the head goes to the fixed column, padded with
            // zeros, and the rest to the blob. With a column of 64, a list of 20 bytes gets 44
            // zeros and an empty blob.
            std::string bytes(packed, std::min<std::size_t>(static_cast<std::size_t>(bytesFieldSize_), static_cast<std::size_t>(size)));
            bytes.resize(static_cast<std::size_t>(bytesFieldSize_), '\0');
            wordsTable_->Fields()[bytesDataPos_]->SetAsString(bytes);
            blobStart = static_cast<std::size_t>(bytesFieldSize_);
        }
        const std::size_t total = static_cast<std::size_t>(size);
        wordsTable_->Fields()[blobDataPos_]->SetAsString(total > blobStart ? std::string(packed + blobStart, total - blobStart)
                                                                           : std::string());
    });
}

// The common end of both ways to store a list. Without insert it edits the current row, so the
// caller must have found the word first. The storeList callback fills just the list columns, while
// the table is in its edit state.
void TAbstractDictionary::PostWord(const std::string& word, bool insert, std::int32_t count, std::int32_t size,
                                   const std::function<void()>& storeList) {
    if (insert)
        wordsTable_->Append();
    else
        wordsTable_->Edit();
    try {
        storeList();
        wordsTable_->Fields()[wordPos_]->SetAsString(word);
        if (wordSegPos_ >= 0 && insert) wordsTable_->Fields()[wordSegPos_]->SetAsInteger(0);
        wordsTable_->Fields()[wordCountPos_]->SetAsInteger(count);
        wordsTable_->Fields()[blobSizePos_]->SetAsInteger(size);
        if (likenessPos_ >= 0) wordsTable_->Fields()[likenessPos_]->SetAsString(Likeness(word));
        wordsTable_->Post();
    } catch (...) {
        // Cancelling takes the table out of its edit state. An error while doing so is dropped, so
        // the caller gets the one that caused it.
        try {
            wordsTable_->Cancel();
        } catch (...) {
        }
        throw;
    }
    // Counted after a successful Post, so failed writes do not enter the statistics.
    if (insert)
        ++diskInserts_;
    else
        ++diskEdits_;
    bytesWritten_ += size < 0 ? -size : size;
}

// ---- the words table ----

void TAbstractDictionary::CheckWordsTable() {
    // Opens the words table if need be, puts it on the word key and finds its columns. It must
    // precede lookups and writes; an unsuitable table, or one that cannot be opened, raises
    // wiInvalidWordsTable.
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    bool valid = false;
    try {
        engine::TStrataTable& t = *wordsTable_;
        if (!t.Active()) t.Open();
        // Asked before every search: the fields and indexes found last time hold while the
        // table stayed open with the same definitions; only its index is chosen again.
        if (checkedTable_ == &t && checkedLayout_ == t.LayoutStamp() && checkedLayout_ != 0) {
            t.SetIndexFieldNames(wordKeyFields_);
            return;
        }
        // Forgotten first, so that a check that fails halfway is not taken for a good one next
        // time.
        checkedTable_ = nullptr;
        const bool hasSeg = t.FindField("WordSeg") != nullptr;
        // The leading columns have fixed places, shifted by one when WordSeg is there: BlobData is
        // at 3 without it and at 4 with it. Their names are verified further down.
        wordPos_ = 0;
        wordSegPos_ = hasSeg ? 1 : -1;
        wordCountPos_ = hasSeg ? 2 : 1;
        blobSizePos_ = hasSeg ? 3 : 2;
        blobDataPos_ = hasSeg ? 4 : 3;
        wordKeyFields_ = hasSeg ? "Word;WordSeg" : "Word";
        t.SetIndexFieldNames(wordKeyFields_);
        // BytesData and the likeness column are optional; a position of -1 and a size of 0 tell
        // the other methods to do without them.
        bytesDataPos_ = FieldNumber(&t, "BytesData");
        bytesFieldSize_ = bytesDataPos_ >= 0 ? t.Fields()[bytesDataPos_]->Size() : 0;
        likenessPos_ = FieldNumber(&t, likenessFieldName_);
        likeFieldSize_ = likenessPos_ >= 0 ? t.Fields()[likenessPos_]->Size() : 0;
        likenessIndexName_.clear();
        t.IndexDefs().Update();
        for (int i = 0; i < t.IndexDefs().Count(); ++i) {
            const auto fields = platform::SplitFieldNames(t.IndexDefs()[i]->Fields());
            // An index on the likeness column alone is wanted. The first one is taken, and the
            // name stays empty when there is none.
            if (fields.size() == 1 && platform::SameText(fields.front(), likenessFieldName_)) {
                likenessIndexName_ = t.IndexDefs()[i]->Name();
                break;
            }
        }
        auto named = [&t](std::int32_t pos, const char* name) {
            return pos >= 0 && pos < t.FieldCount() && platform::SameText(t.Fields()[pos]->FieldName(), name);
        };
        valid = named(wordPos_, "Word") && named(wordCountPos_, "WordCount") && named(blobSizePos_, "BlobSize") &&
                named(blobDataPos_, "BlobData") && (!hasSeg || named(wordSegPos_, "WordSeg"));
        if (valid) {
            // From here on words are cut to this length in PrepareWord, so the dictionary follows
            // the table's own column.
            wordFieldSize_ = t.Fields()[wordPos_]->Size();
            checkedTable_ = &t;
            checkedLayout_ = t.LayoutStamp();
        }
    } catch (...) {
        valid = false;
    }
    if (!valid) throw EDictionary(wiInvalidWordsTable);
}

// Stores the settings in the row with the properties key, adding it the first time. Nothing is
// written after an abort. The table's place is put back after success, and its controls are
// enabled again on either way out.
void TAbstractDictionary::WriteProperties() {
    if (HasStatus(stAbort) || wordsTable_ == nullptr) return;
    engine::TStrataTable& t = *wordsTable_;
    t.DisableControls();
    try {
        const platform::TBookmark bookmark = t.IsEmpty() ? platform::TBookmark() : t.GetBookmark();
        // The key depends on the width of the Word column, so it is built from the table at hand.
        const std::string key = PropertiesKey(t.Fields()[wordPos_]->Size());
        const std::vector<std::uint8_t> stream = WriteSettingsStream(Settings());
        if (FindWordKey(key, true)) {
            t.Edit();
        } else {
            t.Append();
            t.Fields()[wordPos_]->SetAsString(key);
            if (wordSegPos_ >= 0) t.Fields()[wordSegPos_]->SetAsInteger(0);
        }
        try {
            t.Fields()[blobDataPos_]->SetAsString(std::string(stream.begin(), stream.end()));
            t.Post();
        } catch (...) {
            try {
                t.Cancel();
            } catch (...) {
            }
            throw;
        }
        if (!bookmark.empty()) {
            try {
                t.GotoBookmark(bookmark);
            } catch (...) {
            }
        }
    } catch (...) {
        t.EnableControls();
        throw;
    }
    t.EnableControls();
}

// Replaces the settings by those stored with the index, which makes words fold, cut and number as
// they did when it was built. The cache goes first, as its lists belong to the old settings.
// Raises wiPropertiesNotFound when the row is absent or empty.
void TAbstractDictionary::ReadProperties() {
    CheckWordsTable();
    ClearCache();
    engine::TStrataTable& t = *wordsTable_;
    t.DisableControls();
    const platform::TBookmark bookmark = t.IsEmpty() ? platform::TBookmark() : t.GetBookmark();
    // Serves both ways out, so the table's place and its controls come back after a failure as
    // well.
    auto restore = [&] {
        if (!bookmark.empty()) {
            try {
                t.GotoBookmark(bookmark);
            } catch (...) {
            }
        }
        t.EnableControls();
    };
    try {
        const std::string key = PropertiesKey(t.Fields()[wordPos_]->Size());
        if (!FindWordKey(key, true)) throw EDictionary(wiPropertiesNotFound);
        const std::string blob = t.Fields()[blobDataPos_]->AsString();
        if (blob.empty()) throw EDictionary(wiPropertiesNotFound);
        const TDictionarySettings s =
            ReadSettingsStream(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size());
        fieldNames_ = s.FieldNames;
        fileCompression_ = s.FileCompression;
        // The order counts: strict checking governs the tests in the next two calls, and the mode
        // is tested against the index field name, so the name must be set before the mode.
        strictChecking_ = s.StrictChecking;
        SetIndexFieldName(s.IndexFieldName);
        SetIndexMode(static_cast<TIndexMode>(s.IndexMode));
        minOrdIndex_ = s.MinOrdIndex;
        minWordLen_ = s.MinWordLen;
        bitLimit_ = s.BitLimit;
        omitList_ = s.OmitList;
        wordDelims_.Set(s.WordDelims);
        // The field set is built from fieldNames_, so it follows their assignment.
        BuildFieldSet();
        RemoveStatus(stStaleProperties);
        ForgetRange();
        // Called for its errors and to have the range ready: a lower bound that does not fit the
        // texts fails here and not in the middle of a search.
        OrdinalRange();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Takes over the bindings and handlers, not the settings. A new words table marks those as stale,
// and ReadProperties has to fetch them.
void TAbstractDictionary::AssignFrom(TAbstractDictionary& source) {
    SetDataSource(source.DataSource());
    OnProcessField = source.OnProcessField;
    OnProcessText = source.OnProcessText;
    SetWordsTable(source.WordsTable());
}

// Tells whether a table is a word index with readable settings, without needing a dictionary. Any
// failure counts as no. The table may be left open and on the word key.
bool HasProperties(engine::TStrataTable& t) {
    try {
        if (!t.Active()) t.Open();
        const bool hasSeg = t.FindField("WordSeg") != nullptr;
        const int base = hasSeg ? 1 : 0;
        auto named = [&t](int pos, const char* name) {
            return pos < t.FieldCount() && platform::SameText(t.Fields()[pos]->FieldName(), name);
        };
        if (!named(0, "Word") || (hasSeg && !named(1, "WordSeg")) || !named(base + 1, "WordCount") ||
            !named(base + 2, "BlobSize") || !named(base + 3, "BlobData"))
            return false;
        t.SetIndexFieldNames(hasSeg ? "Word;WordSeg" : "Word");
        const std::string key = PropertiesKey(t.Fields()[0]->Size());
        const bool found = hasSeg ? t.FindKey({platform::Variant(key), platform::Variant(0)})
                                  : t.FindKey({platform::Variant(key)});
        if (!found) return false;
        const std::string blob = t.Fields()[base + 3]->AsString();
        if (blob.empty()) return false;
        // The result is dropped on purpose: an exception while reading the stream is what turns
        // the answer into no.
        ReadSettingsStream(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace search
