/*
 * Serves rows from a vector of slots to the data set framework through a sorted map from key bytes
 * to slot number. Reading runs from the cursor to a map entry, copies the row into a record
 * buffer, applies the filter and computes calculated fields; the field accessors then work on
 * whichever buffer the current state selects. Posting copies the buffer back into the slot and
 * files the row under its new key. Notes bypass the buffer: a blob stream edits a pending string
 * that the post stores. The current order decides key length and content, so the index, bookmark
 * size and cursor must change together with it.
 */
#pragma once
// A small data set over rows kept in memory, built like the engine's table: it keeps the rows in
// a switchable key order, uses the key bytes of the current order as bookmarks (row slot numbers
// in physical order), keeps its own cursor as "the key it stands on" (so a deleted or re-keyed
// row leaves the cursor in a gap), and moves that cursor in lookups. Header-only so that the
// benchmark can use it too.
//
// Columns: ID (integer, assigned on insert when null), Name (string of 10), Amount (float),
// Born (date), Flag (Boolean), Notes (memo).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/files/Streams.h"
#include "platform/db/BlobField.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/StdFields.h"

namespace dbtest {

using namespace platform;

// An absent optional is a null column. An ID of 0 means not yet assigned, and both ways of adding
// a row replace it with the next free number.
struct TRow {
    std::int32_t ID = 0;
    std::optional<std::string> Name;
    std::optional<double> Amount;
    std::optional<std::int32_t> Born;  // day number
    std::optional<bool> Flag;
    std::string Notes;
};

enum TOrder { orderPhysical, orderById, orderByName };

// What the in-memory test data sets share: a record buffer holds the record image (imageSize
// bytes, zero for a new record), the calculated fields, one byte of bookmark flag and a bookmark
// of at most maxBookmark bytes, of which BookmarkSize() are in use. The view grid's tests build
// their data set on it too.
class TRecordImageDataSet : public TDataSet {
public:
    // maxBookmark must cover the longest bookmark the descendant will ever set, because buffers
    // are sized by it and not by the current BookmarkSize(). That keeps the buffer size the same
    // across an order change.
    TRecordImageDataSet(TComponent* owner, int imageSize, int maxBookmark)
        : TDataSet(owner), imageSize_(imageSize), maxBookmark_(maxBookmark) {}

    // The buffer the fields read and write in the current state: the active record while browsing
    // or editing, the calculated fields' record, the record the filter looks at; nullptr otherwise.
    TRecordBuffer ActiveRecBuf() const {
        switch (State()) {
        case dsBrowse:
        case dsEdit:
        case dsInsert: return ActiveBuffer();
        case dsCalcFields: return CalcBuffer();
        // Valid only while the state is dsFilter; whoever enters that state must set filterBuffer_
        // before any field is read.
        case dsFilter: return filterBuffer_;
        default: return nullptr;
        }
    }

protected:
    TRecordBuffer AllocRecordBuffer() override {
        auto* b = new std::uint8_t[static_cast<std::size_t>(RecBufSize())];
        // Zeroing makes every column and calculated field start as null, since a presence byte of
        // 0 means no value.
        std::memset(b, 0, static_cast<std::size_t>(RecBufSize()));
        return b;
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override {
        delete[] buffer;
        buffer = nullptr;
    }
    int GetRecordSize() override { return imageSize_; }
    void GetBookmarkData(TRecordBuffer buffer, void* data) override {
        std::memcpy(data, buffer + BookmarkOffset(), static_cast<std::size_t>(BookmarkSize()));
    }
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override {
        std::memcpy(buffer + BookmarkOffset(), data, static_cast<std::size_t>(BookmarkSize()));
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
        // The flag sits in the single byte just before the bookmark, which is why BookmarkOffset()
        // adds 1.
        return static_cast<TBookmarkFlag>(buffer[BookmarkOffset() - 1]);
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
        buffer[BookmarkOffset() - 1] = static_cast<std::uint8_t>(flag);
    }
    // Going to a buffer's record is going to the bookmark stored in it, so the buffer must have
    // had its bookmark set before.
    void InternalSetToRecord(TRecordBuffer buffer) override { InternalGotoBookmark(buffer + BookmarkOffset()); }
    // Clears the image alone; the calculated fields, the flag and the bookmark behind it keep
    // their bytes.
    void InternalInitRecord(TRecordBuffer buffer) override { std::memset(buffer, 0, static_cast<std::size_t>(imageSize_)); }

    // With a 40 byte image and no calculated fields the flag is byte 40 and the bookmark starts at
    // 41; with 9 bytes of calculated fields they move to 49 and 50. The offset therefore depends
    // on the fields being bound.
    int BookmarkOffset() const { return imageSize_ + CalcFieldsSize() + 1; }

    TRecordBuffer filterBuffer_ = nullptr;  // the record a record filter is looking at

private:
    int RecBufSize() const { return BookmarkOffset() + maxBookmark_; }

    int imageSize_;
    int maxBookmark_;
};

class TTestDataSet;

// A stream over the Notes of the active record: reads the stored text, writes a pending copy
// that the post stores.
class TTestBlobStream : public TStream {
public:
    TTestBlobStream(TTestDataSet* dataSet, TField* field, TBlobStreamMode mode);
    ~TTestBlobStream() override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;

private:
    TTestDataSet* dataSet_;
    TField* field_;
    // Points either at the data set's PendingNotes or at the Notes inside a stored row, and is not
    // owned. Null means there is no text to read, as for a new record without pending Notes.
    std::string* data_ = nullptr;
    std::int64_t position_ = 0;
    // Tells the destructor to announce a change; a stream that was merely read stays silent.
    bool modified_ = false;
};

class TTestDataSet : public TRecordImageDataSet {
public:
    // Record image layout.
    static constexpr int kNullFlags = 0;  // one byte per column, 1 = a value is present
    // The six presence bytes take 0 to 5, then ID takes 8 to 11, Name 12 to 22, Amount 24 to 31,
    // Born 32 to 35 and Flag 36 to 37. Notes has no place in the image.
    static constexpr int kIdOffset = 8;
    static constexpr int kNameOffset = 12;  // 11 bytes
    static constexpr int kAmountOffset = 24;
    static constexpr int kBornOffset = 32;
    static constexpr int kFlagOffset = 36;
    static constexpr int kImageSize = 40;
    static constexpr int kNameSize = 10;
    // The longest key is the one by name, 10 + 4 = 14 bytes, so it fits. A longer key needs this
    // raised first.
    static constexpr int kMaxKey = 16;

    explicit TTestDataSet(TComponent* owner = nullptr) : TRecordImageDataSet(owner, kImageSize, kMaxKey) {}
    ~TTestDataSet() override {
        // Closing has to happen here, while the overrides of this class can still be reached; in
        // the base destructor virtual calls no longer arrive at InternalClose.
        Destroying();
        CloseOnDestroy();
    }

    // ---- the table behind the data set ----
    int AddRow(TRow row) {
        if (row.ID == 0) row.ID = nextId_++;
        else nextId_ = std::max(nextId_, row.ID + 1);
        slots_.push_back(row);
        const int slot = static_cast<int>(slots_.size()) - 1;
        // While closed the row just waits in its slot, and InternalOpen indexes it. The
        // framework's buffers are not refreshed here, so an open data set shows the row only after
        // it reads again.
        if (open_) index_.emplace(KeyOf(slot), slot);
        return slot;
    }
    // Counts index entries, so it is 0 while the data set is closed, whatever the slots hold.
    int RowCount() const { return static_cast<int>(index_.size()); }
    // The IDs in the current order.
    std::vector<int> IdsInOrder() const {
        std::vector<int> ids;
        for (const auto& [k, slot] : index_) ids.push_back(slots_[static_cast<std::size_t>(slot)]->ID);
        return ids;
    }
    // Searches the slots and not the index, so it also works on a closed data set. The pointer
    // lasts until a row is added or this one is deleted.
    const TRow* RowById(int id) const {
        for (const auto& r : slots_)
            if (r && r->ID == id) return &*r;
        return nullptr;
    }
    TOrder Order() const { return order_; }

    // Switches the key order like an index switch: the ring is rebuilt for the new bookmark size
    // and resynchronised on the same row.
    void SetOrder(TOrder order) {
        if (!Active()) {
            order_ = order;
            return;
        }
        CheckBrowseMode();
        UpdateCursorPos();
        // The row is remembered by slot because its key is about to change form; the slot number
        // is the same in every order. It is empty when the cursor stands in a gap, and the cursor
        // then goes before the first row.
        std::optional<int> slot = CursorSlot();
        order_ = order;
        RebuildIndex();
        // Must follow the change of order_, since BookmarkBytes() and KeyOf() both read it: 4
        // bytes by ID become 14 by name.
        SetBookmarkSize(BookmarkBytes());
        cursor_ = slot ? TCursor{TCursor::OnKey, KeyOf(*slot)} : TCursor{TCursor::BeforeFirst, {}};
        const int count = BufferCount();
        ClearBuffers();
        // Shrinking to nothing and growing again drops the buffers that still carry bookmarks of
        // the old order; Resync then refills them around the new cursor.
        SetBufListSize(0);
        SetBufListSize(count + 1);
        Resync(0);
    }

    // Moves the cursor to the row with that ID behind the framework's back, as a lookup on
    // another index would, and says so (CursorPosChanged).
    void MoveCursorBehindTheScenes(int id) {
        // An unknown ID leaves the cursor where it was, yet the framework is still told that it
        // moved.
        for (const auto& [k, slot] : index_)
            if (slots_[static_cast<std::size_t>(slot)]->ID == id) cursor_ = {TCursor::OnKey, k};
        CursorPosChanged();
    }

    // Key editing as the engine's table enters and leaves it: Post and Cancel finish it here.
    void SetKey() {
        CheckBrowseMode();
        SetState(dsSetKey);
    }
    void Post() override {
        // Read before the inherited call, which may change the state. The same holds in Cancel.
        const bool key = State() == dsSetKey;
        TDataSet::Post();
        if (key) {
            ++PostedKeys;
            SetState(dsBrowse);
        }
    }
    void Cancel() override {
        const bool key = State() == dsSetKey;
        TDataSet::Cancel();
        if (key) SetState(dsBrowse);
    }
    int PostedKeys = 0;

    // A master source, as a detail table has one; refused when it would close a circle.
    TDataSource* GetDataSource() const override { return master_; }
    void SetMasterSource(TDataSource* source) {
        // The check comes before the assignment, so a refused source leaves the former master in
        // place. Null detaches the data set from its master.
        if (source != nullptr && source->IsLinkedTo(this)) DatabaseError(SCircularDataLink);
        master_ = source;
    }

    // Fault injection and counters for tests.
    bool FailNextEdit = false;
    bool ReadOnlyTable = false;
    int GetRecordCalls = 0;
    std::string PendingNotes;  // a Notes value written through a stream, until post or cancel
    bool NotesPending = false;
    int CloseBlobCalls = 0;

    // ---- overrides (public where a test reads them) ----
    bool GetFieldData(TField* field, void* buffer) override {
        TRecordBuffer rec = ActiveRecBuf();
        if (rec == nullptr) return false;
        if (field->FieldNo() > 0) {
            // Field numbers start at 1 and columns at 0: Amount is field 3, so its presence byte
            // is 2 and its bytes start at ColumnOffset(2) = 24.
            const int col = field->FieldNo() - 1;
            if (rec[kNullFlags + col] == 0) return false;
            // A null buffer merely asks whether a value is present; nothing is copied.
            if (buffer != nullptr) std::memcpy(buffer, rec + ColumnOffset(col), static_cast<std::size_t>(field->DataSize()));
            return true;
        }
        // Fields without a positive field number live behind the image, each at its own offset, as
        // one presence byte followed by the value.
        std::uint8_t* area = rec + kImageSize + field->Offset();
        if (area[0] == 0) return false;
        if (buffer != nullptr) std::memcpy(buffer, area + 1, static_cast<std::size_t>(field->DataSize()));
        return true;
    }

    void SetFieldData(TField* field, const void* buffer) override {
        const TDataSetState s = State();
        // dsFilter is let through so that values can be written into the record a filter is
        // looking at. Outside these four states there may be no buffer to write to.
        if (s != dsEdit && s != dsInsert && s != dsCalcFields && s != dsFilter) DatabaseError(SNotEditing);
        TRecordBuffer rec = ActiveRecBuf();
        if (field->FieldNo() > 0) {
            // While calculated fields are being computed, stored columns must stay as they are.
            if (s == dsCalcFields) DatabaseError(SNotEditing);
            if (field->ReadOnly() && s != dsFilter) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
            // Runs before the buffer is touched, so a validation that throws leaves the old value
            // and its presence byte intact.
            field->Validate(buffer);
            const int col = field->FieldNo() - 1;
            // Setting null just clears the presence byte; the old value bytes remain but are not
            // read any more.
            rec[kNullFlags + col] = buffer != nullptr ? 1 : 0;
            if (buffer != nullptr) std::memcpy(rec + ColumnOffset(col), buffer, static_cast<std::size_t>(field->DataSize()));
        } else {
            std::uint8_t* area = rec + kImageSize + field->Offset();
            area[0] = buffer != nullptr ? 1 : 0;
            if (buffer != nullptr) std::memcpy(area + 1, buffer, static_cast<std::size_t>(field->DataSize()));
        }
        // Writes during calculation or filtering are part of reading a record, so they are not
        // announced as edits.
        if (s != dsCalcFields && s != dsFilter) DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    }

    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override {
        return std::make_unique<TTestBlobStream>(this, field, mode);
    }

    void CloseBlob(TField*) override {
        ++CloseBlobCalls;
        // Forgets the pending text. After a post it has already been copied by StoreBuffer; after
        // a cancel this is what discards it.
        NotesPending = false;
        PendingNotes.clear();
    }

    bool GetIsIndexField(TField* field) override {
        if (order_ == orderById) return field->FieldNo() == 1;
        // ID counts as an index field by name too, because it is the tail of that key and tells
        // equal names apart.
        if (order_ == orderByName) return field->FieldNo() == 2 || field->FieldNo() == 1;
        return false;
    }

    bool BookmarkValid(const TBookmark& bookmark) override {
        // The length test rejects a bookmark taken in an order with another key size; the lookup
        // rejects rows that were deleted or re-keyed since.
        return bookmark.size() == static_cast<std::size_t>(BookmarkBytes()) && index_.count(bookmark) > 0;
    }

    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
        if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
        // Uses the same byte comparison that sorts the index, so the result agrees with the order
        // of the rows.
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) override {
        CheckBrowseMode();
        DoBeforeScroll();
        const std::optional<TBookmark> key = Search(keyFields, keyValues, options);
        // On a miss the buffers keep showing the old record although Search has moved the cursor
        // after the last row; Search reported the move, so the framework knows they differ.
        if (!key) return false;
        cursor_ = {TCursor::OnKey, *key};
        Resync(rmExact | rmCenter);
        DoAfterScroll();
        return true;
    }

    // Like the engine's filtered lookup: the data set's own cursor moves to the match.
    Variant Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields) override {
        CheckBrowseMode();
        const std::optional<TBookmark> key = Search(keyFields, keyValues, 0);
        if (!key) return Variant::Null();
        cursor_ = {TCursor::OnKey, *key};
        // Search may have been the last user of the temporary buffer, but it is filled again so
        // that the result does not rest on what Search left there.
        FillBuffer(TempBuffer(), index_.at(*key), *key);
        return LookupResult(TempBuffer(), resultFields);
    }

    void SetFiltered(bool value) override {
        if (Active()) CheckBrowseMode();
        StoreFiltered(value);
        // The old position may be a row the filter now hides, so the data set starts again at the
        // first record.
        if (Active()) First();
    }

    void SetOnFilterRecord(const TFilterRecordEvent& value) override {
        if (Active()) CheckBrowseMode();
        StoreOnFilterRecord(value);
        if (Active() && Filtered()) First();
    }

    // Record numbers count all rows in the index, filtered out or not, so under a filter the
    // visible ones are not consecutive.
    bool IsSequenced() override { return !Filtered(); }

    // Like the engine: the record filter applies for the search even when the data set is not
    // filtered; a match is resynchronised centred.
    bool FindRecord(bool restart, bool goForward) override {
        CheckBrowseMode();
        DoBeforeScroll();
        // Puts the cursor on the active record first, so that a search without restart continues
        // from what the user sees and not from the last row fetched into the buffers.
        UpdateCursorPos();
        CursorPosChanged();
        const bool wasFiltered = Filtered();
        StoreFiltered(true);
        // The start is outside the rows, so the first or last row can itself be the match.
        if (restart) cursor_ = {goForward ? TCursor::BeforeFirst : TCursor::AfterLast, {}};
        TGetResult r = grError;
        try {
            r = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true);
        } catch (...) {
            // The filter switch is restored on both ways out; otherwise a failing search would
            // leave the data set filtered.
            StoreFiltered(wasFiltered);
            throw;
        }
        StoreFiltered(wasFiltered);
        if (r != grOK) return false;
        Resync(rmExact | rmCenter);
        DoAfterScroll();
        return true;
    }

protected:
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
        // Counts calls and not rows: skipping three rejected rows within one call adds 1.
        ++GetRecordCalls;
        for (;;) {
            TIndex::const_iterator it;
            switch (mode) {
            case gmCurrent:
                if (cursor_.Kind == TCursor::BeforeFirst) return grBOF;
                if (cursor_.Kind == TCursor::AfterLast) return grEOF;
                // The current record needs its exact key; a cursor in a gap has none, and doCheck
                // decides between an exception and grError.
                it = index_.find(cursor_.Key);
                if (it == index_.end()) {
                    if (doCheck) DatabaseError(SRecordNotFound);
                    return grError;
                }
                break;
            case gmNext:
                if (cursor_.Kind == TCursor::AfterLast) return grEOF;
                // upper_bound works from a gap too: with keys 1, 2, 3 and row 2 deleted under the
                // cursor, next finds 3, and lower_bound below lets prior find 1.
                it = cursor_.Kind == TCursor::BeforeFirst ? index_.begin() : index_.upper_bound(cursor_.Key);
                if (it == index_.end()) {
                    cursor_ = {TCursor::AfterLast, {}};
                    return grEOF;
                }
                break;
            case gmPrior:
                if (cursor_.Kind == TCursor::BeforeFirst) return grBOF;
                it = cursor_.Kind == TCursor::AfterLast ? index_.end() : index_.lower_bound(cursor_.Key);
                // Also covers an empty index, where begin and end are equal, and must be tested
                // before the decrement.
                if (it == index_.begin()) {
                    cursor_ = {TCursor::BeforeFirst, {}};
                    return grBOF;
                }
                --it;
                break;
            }
            // The cursor moves before the filter is asked, so a rejected row becomes the starting
            // point of the next round and the loop makes progress.
            cursor_ = {TCursor::OnKey, it->first};
            FillBuffer(buffer, it->second, it->first);
            if (Accepted(buffer)) {
                GetCalcFields(buffer);
                return grOK;
            }
            // A rejected current record has no neighbour to fall back on; trying again would test
            // the same row for ever.
            if (mode == gmCurrent) return grError;
        }
    }

    void InternalGotoBookmark(const void* bookmark) override {
        const auto* p = static_cast<const std::uint8_t*>(bookmark);
        // Takes as many bytes as the current order uses and does not look the key up, so the
        // cursor may land in a gap that GetRecord then handles.
        cursor_ = {TCursor::OnKey, TBookmark(p, p + BookmarkBytes())};
    }
    void InternalFirst() override { cursor_ = {TCursor::BeforeFirst, {}}; }
    void InternalLast() override { cursor_ = {TCursor::AfterLast, {}}; }

    void InternalOpen() override {
        InternalInitFieldDefs();
        // Fields that already exist are kept and just bound; default ones are created from the
        // definitions filled in above, which must therefore come first.
        if (FieldCount() == 0) CreateFields();
        BindFields(true);
        SetBookmarkSize(BookmarkBytes());
        // Picks up rows added while closed and any order chosen meanwhile.
        RebuildIndex();
        open_ = true;
        cursor_ = {TCursor::BeforeFirst, {}};
    }
    void InternalClose() override {
        open_ = false;
        // The slots keep the rows, so the data survives closing and opening again.
        index_.clear();
        if (DefaultFields()) DestroyFields();
        else BindFields(false);
    }
    bool IsCursorOpen() const override { return open_; }

    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        // The closing numbers 1 to 6 must follow the order of the presence bytes and of the table
        // in ColumnOffset, which are indexed by field number minus 1.
        FieldDefs().Add("ID", ftInteger, 0, false, 1);
        FieldDefs().Add("Name", ftString, kNameSize, false, 2);
        FieldDefs().Add("Amount", ftFloat, 0, false, 3);
        FieldDefs().Add("Born", ftDate, 0, false, 4);
        FieldDefs().Add("Flag", ftBoolean, 0, false, 5);
        FieldDefs().Add("Notes", ftMemo, 0, false, 6);
    }


    void InternalEdit() override {
        if (FailNextEdit) {
            // Reset before throwing, so exactly one edit fails and the next attempt goes through.
            FailNextEdit = false;
            DatabaseError("Record locked by another user");
        }
        if (CursorSlot() == std::nullopt) DatabaseError(SRecordNotFound);
    }

    void InternalPost() override {
        if (State() == dsEdit) {
            const std::optional<int> slot = CursorSlot();
            if (!slot) DatabaseError(SRecordNotFound);
            // The old entry goes first, while cursor_ still holds the old key; after StoreBuffer,
            // KeyOf yields the new one. By name, changing Ann to Zoe moves the row, and the cursor
            // follows it.
            index_.erase(cursor_.Key);
            StoreBuffer(ActiveBuffer(), *slot);
            const TBookmark key = KeyOf(*slot);
            index_.emplace(key, *slot);
            cursor_ = {TCursor::OnKey, key};
        } else {
            InternalAddRecord(ActiveBuffer(), false);
        }
    }

    void InternalAddRecord(TRecordBuffer buffer, bool) override {
        slots_.push_back(TRow{});
        const int slot = static_cast<int>(slots_.size()) - 1;
        StoreBuffer(buffer, slot);
        TRow& row = *slots_.back();
        // A record posted without an ID arrives here as 0 and gets its number before the key is
        // built, since the key contains it.
        if (row.ID == 0) row.ID = nextId_++;
        else nextId_ = std::max(nextId_, row.ID + 1);
        const TBookmark key = KeyOf(slot);
        if (index_.count(key) > 0) {
            // Takes the new slot back, so a refused record leaves neither a row nor an index
            // entry.
            slots_.pop_back();
            DatabaseError("Key violation");
        }
        index_.emplace(key, slot);
        cursor_ = {TCursor::OnKey, key};
    }

    void InternalDelete() override {
        const std::optional<int> slot = CursorSlot();
        if (!slot) DatabaseError(SRecordNotFound);
        index_.erase(cursor_.Key);
        // The slot is emptied but not removed: erasing it would shift later slots and break the
        // numbers held in the index and in physical bookmarks. The cursor keeps the deleted key
        // and so stands in a gap.
        slots_[static_cast<std::size_t>(*slot)].reset();
    }

    void InternalCancel() override {}
    bool GetCanModify() override { return !ReadOnlyTable; }

    int GetRecNo() override {
        CheckActive();
        TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
        // A record being inserted has no place in the index yet and reports -1, as does one whose
        // bookmark is gone.
        if (b == nullptr || GetBookmarkFlag(b) != bfCurrent) return -1;
        TBookmark key(b + BookmarkOffset(), b + BookmarkOffset() + BookmarkBytes());
        auto it = index_.find(key);
        if (it == index_.end()) return -1;
        return static_cast<int>(std::distance(index_.begin(), it)) + 1;
    }

    int GetRecordCount() override {
        CheckActive();
        return static_cast<int>(index_.size());
    }

public:
    void SetRecNo(int value) override {
        CheckBrowseMode();
        if (value == RecNo() || index_.empty()) return;
        DoBeforeScroll();
        auto it = index_.begin();
        // Out of range values go to the nearest end: among 5 rows, 0 leads to the first and 99 to
        // the fifth.
        std::advance(it, std::clamp(value, 1, static_cast<int>(index_.size())) - 1);
        cursor_ = {TCursor::OnKey, it->first};
        Resync(rmCenter);
        DoAfterScroll();
    }

    // The stored Notes of the active record.
    std::string* StoredNotes() {
        TRecordBuffer b = ActiveBuffer();
        if (b == nullptr || GetBookmarkFlag(b) != bfCurrent) return nullptr;
        TBookmark key(b + BookmarkOffset(), b + BookmarkOffset() + BookmarkBytes());
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[static_cast<std::size_t>(it->second)]->Notes;
    }
    bool IsEditing() const { return State() == dsEdit || State() == dsInsert; }

private:
    struct TCursor {
        enum TKind { BeforeFirst, OnKey, AfterLast } Kind = BeforeFirst;
        // Has a meaning only with OnKey, and need not exist in the index.
        TBookmark Key;
    };
    using TIndex = std::map<TBookmark, int>;

    // Must equal the length of what KeyOf builds in the same order, because bookmarks are copied
    // by this count.
    int BookmarkBytes() const { return order_ == orderByName ? kNameSize + 4 : 4; }

    static int ColumnOffset(int col) {
        static const int offsets[] = {kIdOffset, kNameOffset, kAmountOffset, kBornOffset, kFlagOffset, 0};
        return offsets[col];
    }

    static void PutBigEndian(TBookmark& key, std::uint32_t v) {
        // The highest byte goes first so that comparing bytes gives the numeric order: 1 is 00 00
        // 00 01 and 256 is 00 00 01 00.
        for (int i = 3; i >= 0; --i) key.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    TBookmark KeyOf(int slot) const {
        const TRow& r = *slots_[static_cast<std::size_t>(slot)];
        TBookmark key;
        if (order_ == orderByName) {
            std::string name = r.Name.value_or("");
            // A fixed width keeps the ID at the same place in every key: a shorter name is padded
            // with zeros and so sorts before its extensions, a longer one is cut to 10.
            name.resize(kNameSize, '\0');
            key.assign(name.begin(), name.end());
        }
        if (order_ == orderPhysical) PutBigEndian(key, static_cast<std::uint32_t>(slot));
        else PutBigEndian(key, static_cast<std::uint32_t>(r.ID) ^ 0x80000000u);
        return key;
    }

    void RebuildIndex() {
        index_.clear();
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i]) index_.emplace(KeyOf(static_cast<int>(i)), static_cast<int>(i));
    }

    std::optional<int> CursorSlot() const {
        if (cursor_.Kind != TCursor::OnKey) return std::nullopt;
        auto it = index_.find(cursor_.Key);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }

    void FillBuffer(TRecordBuffer b, int slot, const TBookmark& key) {
        const TRow& r = *slots_[static_cast<std::size_t>(slot)];
        // Besides setting every column to null, this supplies the zero that ends the name: at most
        // 10 of its 11 bytes are copied over.
        std::memset(b, 0, static_cast<std::size_t>(kImageSize));
        b[0] = 1;
        std::memcpy(b + kIdOffset, &r.ID, 4);
        if (r.Name) {
            b[1] = 1;
            std::memcpy(b + kNameOffset, r.Name->data(), std::min<std::size_t>(r.Name->size(), kNameSize));
        }
        if (r.Amount) {
            b[2] = 1;
            std::memcpy(b + kAmountOffset, &*r.Amount, 8);
        }
        if (r.Born) {
            b[3] = 1;
            std::memcpy(b + kBornOffset, &*r.Born, 4);
        }
        if (r.Flag) {
            b[4] = 1;
            // The Boolean column is two bytes wide in the image, and StoreBuffer reads it back
            // with the same width.
            const std::uint16_t f = *r.Flag ? 1 : 0;
            std::memcpy(b + kFlagOffset, &f, 2);
        }
        SetBookmarkFlag(b, bfCurrent);
        SetBookmarkData(b, key.data());
    }

    // The reverse of FillBuffer. Every column is reset first, so a cleared presence byte turns
    // into null instead of keeping the old value.
    void StoreBuffer(TRecordBuffer b, int slot) {
        TRow& r = *slots_[static_cast<std::size_t>(slot)];
        r.ID = 0;
        if (b[0]) std::memcpy(&r.ID, b + kIdOffset, 4);
        r.Name.reset();
        if (b[1]) r.Name = std::string(reinterpret_cast<const char*>(b + kNameOffset),
                                       strnlen(reinterpret_cast<const char*>(b + kNameOffset), kNameSize));
        r.Amount.reset();
        if (b[2]) {
            double v = 0;
            std::memcpy(&v, b + kAmountOffset, 8);
            r.Amount = v;
        }
        r.Born.reset();
        if (b[3]) {
            std::int32_t v = 0;
            std::memcpy(&v, b + kBornOffset, 4);
            r.Born = v;
        }
        r.Flag.reset();
        if (b[4]) {
            std::uint16_t v = 0;
            std::memcpy(&v, b + kFlagOffset, 2);
            r.Flag = v != 0;
        }
        // Without a pending text the stored Notes stay, so editing other columns does not lose
        // them.
        if (NotesPending) r.Notes = PendingNotes;
    }

    bool Accepted(TRecordBuffer b) {
        if (!Filtered() || !OnFilterRecord()) return true;
        const TDataSetState saved = SetTempState(dsFilter);
        // Makes the field accessors read this candidate row, since the handler looks at the data
        // set's fields and not at a buffer.
        filterBuffer_ = b;
        bool accept = true;
        try {
            OnFilterRecord()(this, accept);
        } catch (...) {
            // A failing handler is reported and the scan goes on, with accept as the handler left
            // it; the saved state is restored either way.
            InternalHandleException();
        }
        RestoreState(saved);
        return accept;
    }

    // The key of the first row in the current order whose fields match, reading each row
    // through the temporary buffer.
    std::optional<TBookmark> Search(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
        CursorPosChanged();
        std::vector<TField*> fields;
        GetFieldList(fields, keyFields);
        std::optional<TBookmark> found;
        // In dsFilter the fields read the row under test from filterBuffer_ instead of the active
        // record.
        const TDataSetState saved = SetTempState(dsFilter);
        try {
            for (const auto& [key, slot] : index_) {
                FillBuffer(TempBuffer(), slot, key);
                filterBuffer_ = TempBuffer();
                bool all = true;
                for (std::size_t i = 0; i < fields.size() && all; ++i) {
                    // A single field takes the value itself; several fields take the items of an
                    // array, in the order of the field list.
                    const Variant want = fields.size() == 1 ? keyValues : keyValues.Item(static_cast<int>(i));
                    const Variant have = fields[i]->Value();
                    if (fields[i]->DataType() == ftString && !have.IsClear() && !want.IsClear()) {
                        std::string a = have.AsString(), b = want.AsString();
                        if (options & loCaseInsensitive) {
                            a = AnsiUpperCase(a);
                            b = AnsiUpperCase(b);
                        }
                        // A partial match applies to the last field alone: Sm matches Smith, as
                        // the first 2 characters are compared, while Smith does not match Sm.
                        if ((options & loPartialKey) && i + 1 == fields.size()) all = a.compare(0, b.size(), b) == 0;
                        else all = a == b;
                    } else {
                        // Also takes strings when either side is empty, so a null is compared as a
                        // variant and not as an empty text.
                        all = have == want;
                    }
                }
                if (all) {
                    found = key;
                    break;
                }
            }
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        // Like the engine's filtered scan, the cursor ends on the match or after the last row.
        cursor_ = found ? TCursor{TCursor::OnKey, *found} : TCursor{TCursor::AfterLast, {}};
        return found;
    }

    // A slot number is the row's identity across orders; an empty optional marks a deleted row.
    std::vector<std::optional<TRow>> slots_;
    TIndex index_;
    TOrder order_ = orderById;
    TCursor cursor_;
    bool open_ = false;
    std::int32_t nextId_ = 1;
    TDataSource* master_ = nullptr;
};

inline TTestBlobStream::TTestBlobStream(TTestDataSet* dataSet, TField* field, TBlobStreamMode mode)
    : dataSet_(dataSet), field_(field) {
    if (mode != bmRead) {
        if (!dataSet->IsEditing()) DatabaseError(SNotEditing);
        // The first writing stream of an edit prepares the pending text, and later ones go on with
        // it. bmReadWrite starts from the stored Notes, or from nothing for a new record.
        if (!dataSet->NotesPending) {
            const std::string* stored = dataSet->StoredNotes();
            dataSet->PendingNotes = stored != nullptr && mode == bmReadWrite ? *stored : std::string();
            dataSet->NotesPending = true;
        }
        if (mode == bmWrite) {
            dataSet->PendingNotes.clear();
            // Opening for writing already empties the text, so it counts as a change even when
            // nothing is written.
            modified_ = true;
        }
        data_ = &dataSet->PendingNotes;
    } else {
        // A reader during an edit sees the pending text, so it agrees with what was just written.
        data_ = dataSet->NotesPending ? &dataSet->PendingNotes : dataSet->StoredNotes();
    }
}

inline TTestBlobStream::~TTestBlobStream() {
    if (modified_) {
        if (auto* blob = dynamic_cast<TBlobField*>(field_)) blob->SetModified(true);
        // The change is announced once, when the stream goes away. Listeners may throw, and an
        // exception leaving a destructor would end the program, so it is handled here.
        try {
            dataSet_->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field_));
        } catch (...) {
            HandleCurrentException();
        }
    }
}

inline std::int64_t TTestBlobStream::Read(void* buffer, std::int64_t count) {
    if (data_ == nullptr || count <= 0 || position_ >= static_cast<std::int64_t>(data_->size())) return 0;
    // Gives what is left when less than count remains: with 10 bytes and position 8, asking for 5
    // yields 2.
    const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(data_->size()) - position_);
    std::memcpy(buffer, data_->data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

inline std::int64_t TTestBlobStream::Write(const void* buffer, std::int64_t count) {
    // Refuses a stream opened on the stored Notes, so a row changes through a post and not
    // directly.
    if (data_ == nullptr || data_ != &dataSet_->PendingNotes || count <= 0) return 0;
    // Grows the text but does not shrink it: writing 4 bytes at position 8 of 10 makes it 12 long.
    // After a seek past the end the gap is filled with zeros.
    if (data_->size() < static_cast<std::size_t>(position_ + count)) data_->resize(static_cast<std::size_t>(position_ + count));
    std::memcpy(data_->data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    modified_ = true;
    return count;
}

inline std::int64_t TTestBlobStream::Seek(std::int64_t offset, int origin) {
    // Any other origin counts from the end: offset -2 on 10 bytes gives 8. The position may pass
    // the end, where Read returns 0.
    const std::int64_t size = data_ == nullptr ? 0 : static_cast<std::int64_t>(data_->size());
    if (origin == soFromBeginning) position_ = offset;
    else if (origin == soFromCurrent) position_ += offset;
    else position_ = size + offset;
    return position_;
}

}  // namespace dbtest
