// TStrataDataSet: index information and switching, key buffers, ranges and the search of Locate
// and Lookup.

#include <atomic>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDataSet.h"
#include "engine/files/IndexFormat.h"
#include "engine/filter/FilterBuffer.h"
#include "engine/filter/FilterExpr.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/Field.h"

namespace engine {

using namespace platform;

// ---- index information ----

void TStrataDataSet::NewIndexStamp() noexcept {
    // One counter serves all data sets, so no two stamps are alike; the first is 0 + 1 = 1.
    // Relaxed order is enough, since the number alone matters and no other data is published with
    // it.
    static std::atomic<std::uint64_t> last{0};
    indexStamp_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Caches what the current index is made of for MapsToIndex and SearchIndexField. Everything is
// reset first, so the early returns (no index file connector, file not open, physical order) leave
// a field count of 0, which means that no index can serve a search.
void TStrataDataSet::GetIndexInfo() {
    NewIndexStamp();
    indexFields_.fill(0);
    indexFieldCount_ = 0;
    keySize_ = 0;
    indexCaseInsensitive_ = false;
    auto* connector = dynamic_cast<TIndexFileConnector*>(File().IndexFile());
    if (connector == nullptr || !connector->File().IsOpen()) return;
    TIndexFile& index = connector->File();
    if (index.PhysicalOrder()) return;
    const TIndexDescriptor descriptor = index.GetDescriptor(index.CurrentIndex());
    indexCaseInsensitive_ = descriptor.CaseInsensitive;
    keySize_ = descriptor.KeySize;
    int count = 0;
    for (std::size_t i = 0; i < indexFields_.size() && i < descriptor.FieldNumbers.size(); ++i) {
        // The list ends at the descriptor's count or at the first 0, whichever comes first: a
        // count of 3 with the numbers 4, 2, 0 gives two index fields.
        if (i >= descriptor.FieldCount || descriptor.FieldNumbers[i] == 0) break;
        indexFields_[i] = descriptor.FieldNumbers[i];
        ++count;
    }
    indexFieldCount_ = count;
}

// Goes from a position in the index to a field number and from there to the field object. An index
// may use a table field for which the data set has no field object; that case ends in the error
// below.
TField* TStrataDataSet::SearchIndexField(int index) {
    if (index < 0 || index >= indexFieldCount_) DatabaseError(SFieldIndexError);
    const int fieldNo = indexFields_[static_cast<std::size_t>(index)];
    for (TField* field : Fields().List())
        if (field->FieldNo() == fieldNo) return field;
    // The message names the field by its definition, or by its bare number when no definition has
    // that number.
    std::string name = std::to_string(fieldNo);
    for (int i = 0; i < FieldDefs().Count(); ++i)
        if (FieldDefs()[i]->FieldNo() == fieldNo) name = FieldDefs()[i]->Name();
    DatabaseErrorFmt(SIndexFieldMissing, {name});
}

void TStrataDataSet::SetIndexField(int index, const Variant& value) { GetIndexField(index)->SetValue(value); }

// The order matters: the range is cancelled while the index its keys were built for is still
// current, and the record buffers are rebuilt afterwards because the bookmark size, and with it
// the buffer layout, can differ from index to index.
void TStrataDataSet::SwitchToIndex(const std::string& indexName) {
    ResetCursorRange();
    UpdateCursorPos();
    NewIndexStamp();
    File().SetCurrentIndexByName(indexName.substr(0, 255));
    // The cached facts of the old index are dropped at once, so a failure before GetIndexInfo does
    // not leave them behind.
    keySize_ = 0;
    indexCaseInsensitive_ = false;
    indexFieldCount_ = 0;
    const int count = BufferCount();
    ClearBuffers();
    try {
        SetBookmarkSize(File().GetBookmarkSize());
        ComputeBufferLayout();
        // Going down to no buffers first makes every buffer be allocated anew in the new layout.
        // BufferCount was read before the buffers were cleared.
        SetBufListSize(0);
        SetBufListSize(count + 1);
    } catch (...) {
        // Without buffers the data set cannot go on: it closes.
        SetState(dsInactive);
        CloseCursor();
        throw;
    }
    GetIndexInfo();
}

// The search fields must be the leading fields of the index, in index order. For an index on
// fields 3 and 5, a search on 3 or on 3, 5 fits, while 5 alone or 5, 3 does not.
bool TStrataDataSet::MapsToIndex(const std::vector<TField*>& fields, bool caseInsensitive) const {
    if (caseInsensitive && !indexCaseInsensitive_) return false;
    if (static_cast<int>(fields.size()) > indexFieldCount_) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->FieldNo() != indexFields_[i]) return false;
    // An index that ignores case holds its text keys in one case: it would take "cora" for
    // "Cora". A search that heeds case goes to an index of its rule or scans, as the second
    // cursor and the lookup filter do, so every path answers alike.
    if (!caseInsensitive && indexCaseInsensitive_)
        for (const TField* field : fields)
            if (field->DataType() == ftString) return false;
    return true;
}

// ---- key buffers ----

std::int32_t TStrataDataSet::KeyFieldCount(const std::uint8_t* keyBuffer) noexcept {
    // A key buffer is a header followed by a record image. Byte 0 of the header is the modified
    // flag and bytes 4 to 7 hold the field count, copied with memcpy so that alignment does not
    // matter.
    std::int32_t count = 0;
    std::memcpy(&count, keyBuffer + 4, sizeof count);
    return count;
}

// Bytes 1 to 3 are left alone. InitKeyBuffer zeroes them, which SetCursorRange needs because it
// compares whole buffers, header included.
void TStrataDataSet::SetKeyHeader(std::uint8_t* keyBuffer, bool modified, std::int32_t fieldCount) noexcept {
    keyBuffer[0] = modified ? 1 : 0;
    std::memcpy(keyBuffer + 4, &fieldCount, sizeof fieldCount);
}

// Either all key buffers exist or none: a failure part way frees those already made.
// ResetCursorRange relies on this when it tests one buffer for null and then uses two.
void TStrataDataSet::AllocKeyBuffers() {
    try {
        for (auto& buffer : keyBuffers_) {
            buffer.assign(KeyBufferSize(), 0);
            InitKeyBuffer(buffer.data());
        }
    } catch (...) {
        FreeKeyBuffers();
        throw;
    }
}

void TStrataDataSet::FreeKeyBuffers() noexcept {
    // Swapping with an empty vector gives the memory back, which clear() need not do. Afterwards
    // GetKeyBuffer returns null, and keyBuffer_ is reset because it may point into a freed buffer.
    for (auto& buffer : keyBuffers_) std::vector<std::uint8_t>().swap(buffer);
    keyBuffer_ = nullptr;
}

// Leaves an unmodified key with a field count of 0 and an initialised record image behind the
// header.
void TStrataDataSet::InitKeyBuffer(std::uint8_t* keyBuffer) {
    std::memset(keyBuffer, 0, KeyBufferSize());
    File().InitRecord(keyBuffer + kKeyHeaderSize);
}

std::uint8_t* TStrataDataSet::GetKeyBuffer(TKeyIndex index) const noexcept {
    auto& buffer = const_cast<std::vector<std::uint8_t>&>(keyBuffers_[static_cast<std::size_t>(index)]);
    return buffer.empty() ? nullptr : buffer.data();
}

// Starts the editing of a key buffer; PostKeyBuffer ends it.
void TStrataDataSet::SetKeyBuffer(TKeyIndex index, bool clear) {
    CheckBrowseMode();
    keyBuffer_ = GetKeyBuffer(index);
    // The copy is taken before the clearing, so a cancel brings back the key as it was before this
    // call.
    std::memcpy(GetKeyBuffer(kiSave), keyBuffer_, KeyBufferSize());
    if (clear) InitKeyBuffer(keyBuffer_);
    SetState(dsSetKey);
    // Carries the stored flag over, so that committing without a further change keeps a key
    // modified that was so before.
    SetModified(KeyModified(keyBuffer_));
    DataEvent(deDataSetChange, 0);
}

void TStrataDataSet::PostKeyBuffer(bool commit) {
    DataEvent(deCheckBrowseMode, 0);
    if (keyBuffer_ != nullptr) {
        // A commit updates the flag alone, as the values and field count are already in the
        // buffer. A cancel copies the whole saved buffer back, header included.
        if (commit) keyBuffer_[0] = Modified() ? 1 : 0;
        else std::memcpy(keyBuffer_, GetKeyBuffer(kiSave), KeyBufferSize());
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

// Fills a key buffer in one go, values[0] for the first index field and so on. The field count
// becomes the number of values, so two values on a three-field index make a key of two fields. The
// previous state returns on both paths, but keyBuffer_ goes on pointing to the buffer filled here.
void TStrataDataSet::SetKeyFields(TKeyIndex index, const std::vector<Variant>& values) {
    if (indexFieldCount_ == 0) DatabaseError(SNoFieldIndexes);
    const TDataSetState saved = SetTempState(dsSetKey);
    try {
        keyBuffer_ = GetKeyBuffer(index);
        InitKeyBuffer(keyBuffer_);
        for (std::size_t i = 0; i < values.size(); ++i) SetIndexField(static_cast<int>(i), values[i]);
        SetKeyHeader(keyBuffer_, Modified(), static_cast<std::int32_t>(values.size()));
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TStrataDataSet::CheckSetKeyMode() {
    if (State() != dsSetKey) DatabaseError(SNotEditing);
}

void TStrataDataSet::SetKeyFieldCount(int value) {
    CheckSetKeyMode();
    // Rewrites the header with its own flag, so changing the count does not mark the key as
    // modified.
    SetKeyHeader(keyBuffer_, KeyModified(keyBuffer_), value);
}

// ---- ranges ----

bool TStrataDataSet::SetCursorRange() {
    // The wanted bounds are compared with those last applied. If both are equal byte for byte,
    // nothing is done, and false tells the caller that the range did not change.
    const std::size_t size = KeyBufferSize();
    std::uint8_t* start = GetKeyBuffer(kiRangeStart);
    std::uint8_t* end = GetKeyBuffer(kiRangeEnd);
    if (std::memcmp(start, GetKeyBuffer(kiCurRangeStart), size) == 0 &&
        std::memcmp(end, GetKeyBuffer(kiCurRangeEnd), size) == 0)
        return false;
    TDataFile& file = File();
    // One allocation holds both built keys, the start in the first half and the end in the second.
    // A bound that was not modified keeps a null key pointer: with just the start set, SetRange
    // gets a start key and null for the end.
    std::vector<std::uint8_t> keys(kMaxIndexKeySize * 2, 0);
    std::uint8_t* startKey = nullptr;
    std::uint8_t* endKey = nullptr;
    if (KeyModified(start)) {
        startKey = keys.data();
        file.BuildKey(start + kKeyHeaderSize, startKey);
    }
    if (KeyModified(end)) {
        endKey = keys.data() + kMaxIndexKeySize;
        file.BuildKey(end + kKeyHeaderSize, endKey);
    }
    file.SetRange(startKey, endKey, true, KeyFieldCount(start), KeyFieldCount(end));
    // Recorded after SetRange, so if building a key or setting the range throws, the applied
    // bounds still describe the earlier range.
    std::memcpy(GetKeyBuffer(kiCurRangeStart), start, size);
    std::memcpy(GetKeyBuffer(kiCurRangeEnd), end, size);
    DestroyLookupCursor();
    return true;
}

// Cancels the applied range and returns true if there was one. Before the key buffers are
// allocated there is none. The wanted bounds in kiRangeStart and kiRangeEnd are kept, and since
// the applied ones are cleared here, a later SetCursorRange sees a difference and can set the same
// range again.
bool TStrataDataSet::ResetCursorRange() {
    std::uint8_t* curStart = GetKeyBuffer(kiCurRangeStart);
    std::uint8_t* curEnd = GetKeyBuffer(kiCurRangeEnd);
    if (curStart == nullptr || (!KeyModified(curStart) && !KeyModified(curEnd))) return false;
    File().CancelRange();
    InitKeyBuffer(curStart);
    InitKeyBuffer(curEnd);
    DestroyLookupCursor();
    return true;
}

// Makes both bounds the same key, taken from the master fields: a master value of 12 gives the
// range 12 to 12, the detail records with 12 in the first index field. This just prepares the
// bounds; SetCursorRange applies them.
void TStrataDataSet::SetLinkRanges(const std::vector<TField*>& masterFields) {
    const TDataSetState saved = SetTempState(dsSetKey);
    try {
        keyBuffer_ = GetKeyBuffer(kiRangeStart);
        InitKeyBuffer(keyBuffer_);
        for (std::size_t i = 0; i < masterFields.size(); ++i)
            SetIndexField(static_cast<int>(i), masterFields[i]->Value());
        // The flag is set outright, so the bound counts even if assigning the master values did
        // not mark anything as modified.
        SetKeyHeader(keyBuffer_, true, static_cast<std::int32_t>(masterFields.size()));
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    std::memcpy(GetKeyBuffer(kiRangeEnd), GetKeyBuffer(kiRangeStart), KeyBufferSize());
}

// ---- Locate and Lookup ----

bool TStrataDataSet::LocateRecord(const std::string& keyFields, const Variant& keyValues, TLocateOptions options,
                                  bool syncCursor) {
    // Three ways are tried in turn: the data set's own cursor if its index fits, a second cursor
    // on a fitting index, and last the scan by filter. The found record ends up in the temporary
    // buffer.
    CheckBrowseMode();
    CursorPosChanged();
    TRecordBuffer buffer = TempBuffer();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    const bool caseInsensitive = (options & loCaseInsensitive) != 0;
    // On a table with a locale the index orders text by its collation, under which the keys
    // that begin with a text need not follow the first key at or after it ("strand" lies
    // between "Str" and "Straw", accents and case weighing less than letters): a partial text
    // key is found reliably only by the scan.
    const bool partialText =
        (options & loPartialKey) != 0 && !fields.empty() && fields.back()->DataType() == ftString;
    const bool indexCanAnswer = !partialText || File().GetLocaleLanguage() == 0;
    TDataFile* cursor = nullptr;
    if (indexCanAnswer && MapsToIndex(fields, caseInsensitive)) cursor = &File();
    else if (indexCanAnswer) cursor = GetLookupCursor(keyFields, caseInsensitive);
    if (cursor == nullptr) return ScanForRecord(fields, keyValues, options, buffer);
    bool found = false;
    const TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedFilter = filterBuffer_;
    // During the search this buffer serves first as the key, filled through the fields' SetValue,
    // and then as the target of the found record.
    filterBuffer_ = buffer;
    try {
        File().InitRecord(buffer);
        int fieldCount = static_cast<int>(fields.size());
        int partialLength = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Variant& value = keyValues.IsArray() ? keyValues.Item(static_cast<int>(i)) : keyValues;
            fields[i]->SetValue(value);
        }
        if ((options & loPartialKey) != 0 && !fields.empty() && fields.back()->DataType() == ftString) {
            // The last field leaves the whole-field count and is matched by length instead: two
            // fields with the last value "Ber" give fieldCount 1 and partialLength 3. On a last
            // field that is not text, the partial option changes nothing here.
            --fieldCount;
            const Variant& last =
                keyValues.IsArray() ? keyValues.Item(static_cast<int>(fields.size()) - 1) : keyValues;
            partialLength = static_cast<int>(last.AsString().size());
        }
        found = cursor->FindKey(buffer, false, fieldCount, partialLength, partialLength > 0, buffer);
    } catch (...) {
        filterBuffer_ = savedFilter;
        RestoreState(saved);
        throw;
    }
    filterBuffer_ = savedFilter;
    RestoreState(saved);
    // The second cursor found the record, so the data set's own cursor must be moved to it. When
    // the search ran on File() itself, it already stands there.
    if (found && syncCursor && cursor != &File()) CheckEngineResult(File().GotoCursor(*cursor));
    return found;
}

// Builds "field = value" terms joined by and, for use by ScanForRecord, and returns the handle of
// a filter that is not yet active. The caller has to remove it.
std::int32_t TStrataDataSet::CreateLookupFilter(const std::vector<TField*>& fields, const Variant& values,
                                               TLocateOptions options) {
    TFilterOptions filterOptions = foNoPartialCompare;
    if ((options & loCaseInsensitive) != 0) filterOptions |= foCaseInsensitive;
    TFilterExpr expr(*this, filterOptions);
    TExprNode* root = nullptr;
    TExprNode* last = nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Variant& value = fields.size() == 1 ? values : values.Item(static_cast<int>(i));
        last = expr.AddComparison(*fields[i], opEqual, value);
        // The tree grows to the left: three fields give ((a and b) and c). A single field needs no
        // operator, its comparison being the root.
        root = root == nullptr ? last : expr.AddNode(TExprNodeKind::Operator, opAnd, Variant(), root, last);
    }
    if (last == nullptr) DatabaseError(SExprIncorrect);
    // Last is the comparison of the final field, not the operator above it, so the earlier fields
    // must still match in full.
    if ((options & loPartialKey) != 0) last->Partial = true;
    // The bytes are held by reference and the source points into them, so expr must stay alive
    // until AddFilter has returned.
    const std::vector<std::uint8_t>& bytes = expr.BuildBuffer(root);
    TFilterSource source;
    source.Buffer = bytes.data();
    source.BufferSize = bytes.size();
    return File().AddFilter(source);
}

bool TStrataDataSet::ScanForRecord(const std::vector<TField*>& fields, const Variant& keyValues,
                                   TLocateOptions options, TRecordBuffer buffer) {
    // No index answers: the lookup filter, together with the data set's own active filters and
    // range, selects the records and the first of them is the one found. The filter is active
    // before the cursor goes before the first record, so that the activation's repositioning
    // cannot leave the cursor past a matching record.
    TDataFile& file = File();
    // From here on the handle has to be removed on every path, or the lookup would go on narrowing
    // what the data set shows.
    const std::int32_t handle = CreateLookupFilter(fields, keyValues, options);
    std::uint16_t code = 0;
    try {
        CheckEngineResult(file.ActivateFilter(handle));
        file.First();
        code = file.GetNextRecord(buffer);
    } catch (...) {
        // The result is not checked here, so the exception already under way is the one that
        // reaches the caller.
        file.RemoveFilter(handle);
        throw;
    }
    CheckEngineResult(file.RemoveFilter(handle));
    // The record is already in the buffer, so removing the filter does not affect it. Any code
    // other than 0 counts as not found.
    return code == 0;
}

}  // namespace engine
