#pragma once
// TDataSet: the generic data set. It keeps a ring of record buffers around the current record,
// the state machine (browse, edit, insert, key editing and the temporary states), the fields,
// the Before/After events and the data sources that controls watch. A descendant supplies the
// records: it allocates and lays out the buffers, reads records into them (GetRecord), moves its
// own cursor (InternalFirst/Last, bookmarks) and stores changes (InternalPost, InternalDelete).
//
// The ring. BufferCount buffers (the largest BufferCount of the links, at least 1) hold
// consecutive records in cursor order; ActiveRecord is the ring position of the current record;
// the buffers 0..RecordCountInRing-1 are filled. One more buffer lies beyond the ring for reading
// ahead, and TempBuffer/CalcBuffer are separate. The descendant's cursor may stand elsewhere:
// CursorPosChanged forgets where it is, and UpdateCursorPos puts it back on the active buffer's
// record (InternalSetToRecord) before the next move that depends on it.
//
// Link windows. Each data link sees BufferCount consecutive ring buffers. When the ring moves, a
// window moves only as far as needed to keep the active record inside, and the link hears the
// distance it moved (TDataLink::DataSetScrolled).
//
// A descendant's destructor must call Destroying() and CloseOnDestroy() first: buffers are freed
// through its own FreeRecordBuffer, which the base destructor can no longer reach.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/base/Component.h"
#include "platform/db/base/DBTypes.h"
#include "platform/db/base/DatabaseError.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/base/Variant.h"

namespace platform {

class TDataSource;
class TDataSet;
class TStream;

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TDataSetErrorEvent = std::function<void(TDataSet*, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    // ---- opening and closing ----
    bool Active() const noexcept { return state_ != dsInactive; }
    // While loading only the wish is recorded; Loaded() applies it.
    void SetActive(bool active);
    // BeforeOpen, opening the cursor, the first records, browse state, AfterOpen, AfterScroll.
    // A failure before browse state leaves the data set closed with nothing allocated.
    void Open() { SetActive(true); }
    // BeforeClose; a pending edit or key edit is cancelled; links see the data set inactive;
    // the cursor closes; default fields are freed; AfterClose.
    void Close() { SetActive(false); }
    void Loaded() override;
    // Changes (to a value no data set had before) whenever the data set opens or closes or its
    // field or index definitions may have changed: what a user of the data set worked out from
    // its fields and indexes still holds while the stamp stays the same.
    std::uint64_t LayoutStamp() const noexcept { return layoutStamp_; }
    TDataSetState State() const noexcept { return state_; }
    // A field of the edited record (or key) changed since the edit began.
    bool Modified() const noexcept { return modified_; }

    // ---- moving ----
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` records (negative: back); answers how many it moved. Stops at either
    // end, setting Eof or Bof.
    int MoveBy(int distance);
    bool Bof() const noexcept;
    bool Eof() const noexcept;
    // No record to show (and none being inserted).
    bool IsEmpty() const noexcept;
    // Re-reads the records around the cursor (InternalRefresh first).
    void Refresh();
    // Refills the ring around the cursor's record: rmExact requires it to exist (SRecordNotFound),
    // rmCenter puts it in the middle; otherwise it keeps its ring position where possible.
    void Resync(TResyncMode mode);
    // 1-based position of the current record, -1 when the data set cannot tell.
    int RecNo() const { return const_cast<TDataSet*>(this)->GetRecNo(); }
    // Moves to that position; nothing here.
    virtual void SetRecNo(int value);
    // Number of records the data set shows, -1 when it cannot tell.
    int RecordCount() const { return const_cast<TDataSet*>(this)->GetRecordCount(); }
    // True when RecNo and RecordCount describe the whole data set.
    virtual bool IsSequenced() { return true; }

    // ---- changing ----
    // Browse: BeforeEdit, InternalEdit, edit state, AfterEdit; on an empty data set: Insert.
    // A failure (or BeforeEdit raising) leaves the data set in browse state.
    void Edit();
    // A new record before the current one / after the last one.
    void Insert();
    void Append();
    // Edit, insert: UpdateRecord, BeforePost, InternalPost, browse state, AfterPost.
    // Key editing: UpdateRecord only (a descendant finishes the key).
    virtual void Post();
    // Edit, insert: BeforeCancel, InternalCancel (edit), browse state, AfterCancel.
    // Key editing: nothing (a descendant restores the key).
    virtual void Cancel();
    // Deletes the current record (cancels an insert). SDataSetEmpty on an empty data set.
    void Delete();
    // Edit or insert: UpdateRecord, then Post when modified else Cancel; key editing: Post.
    void CheckBrowseMode();
    // Asks the controls to write pending edits into the fields. SNotEditing outside the edit
    // states.
    void UpdateRecord();
    // Appends or inserts a record with the values given in field order and posts it.
    void AppendRecord(const std::vector<Variant>& values);
    void InsertRecord(const std::vector<Variant>& values);

    // ---- bookmarks ----
    // The active record's bookmark; empty when there is none.
    TBookmark GetBookmark();
    TBookmark Bookmark() { return GetBookmark(); }
    // Moves to the bookmarked record (centred in the ring); SRecordNotFound when it is gone.
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) noexcept { bookmark.clear(); }
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // Empty bookmarks stand for "none": both none 0, first none -1, second none 1.
    virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

    // ---- searching ----
    virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields);
    bool FindFirst() { return SetFoundResult(FindRecord(true, true)); }
    bool FindLast() { return SetFoundResult(FindRecord(true, false)); }  // test hook
    bool FindNext() { return SetFoundResult(FindRecord(false, true)); }
    bool FindPrior() { return SetFoundResult(FindRecord(false, false)); }  // test hook
    bool Found() const noexcept { return found_; }

    // ---- fields ----
    TFields& Fields() noexcept { return fields_; }
    const TFields& Fields() const noexcept { return fields_; }
    int FieldCount() const noexcept { return fields_.Count(); }
    TFieldDefs& FieldDefs() noexcept { return fieldDefs_; }
    TField* FindField(const std::string& name) const { return fields_.FindField(name); }
    TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
    // Appends to `list` the fields named in "A;B"; SFieldNotFound for an unknown name.
    void GetFieldList(std::vector<TField*>& list, const std::string& names) const;
    // The values of the fields named in "A;B": one value, or an array of them.
    Variant FieldValues(const std::string& names) const;
    // The fields were made from FieldDefs at open (and are freed at close).
    bool DefaultFields() const noexcept { return defaultFields_; }
    // Reads the field definitions unless they are up to date.
    void UpdateFieldDefs();
    // Fills FieldDefs: through the open cursor, or by opening the cursor just for that.
    virtual void InitFieldDefs();
    // Fills the index definitions the data set offers; nothing here.
    virtual void UpdateIndexDefs() {}

    // Native bytes of a field of the active record (see Field.h); false when null.
    virtual bool GetFieldData(TField* field, void* buffer);
    // Stores native bytes (nullptr: null) into the active record. Nothing here.
    virtual void SetFieldData(TField* field, const void* buffer);
    // A stream over a blob field of the active record. None here.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    // Converts text between the data set's storage and the system's character set (toOem: toward
    // storage). A plain copy here.
    virtual std::string Translate(const std::string& source, bool toOem);
    // Reads the current record into `buffer`; false here.
    virtual bool GetCurrentRecord(TRecordBuffer buffer);
    // True when the field is a key field of the current index.
    virtual bool GetIsIndexField(TField* field);
    // The data set's 8-byte decimal form of a BCD field to and from an amount; false when the
    // value does not convert. Here the form is the amount's own ten-thousandths.
    virtual bool BCDToCurr(const void* bcd, Currency& value);
    virtual bool CurrToBCD(Currency value, void* bcd, int precision, int decimals);
    // The edited record's blob field is dropped back to its stored value; nothing here.
    virtual void CloseBlob(TField* field);
    bool CanModify() { return GetCanModify(); }
    // SDataSetClosed / SDataSetOpen naming the data set.
    void CheckActive() const;
    void CheckInactive() const;

    // ---- filters ----
    const std::string& Filter() const noexcept { return filterText_; }
    void SetFilter(const std::string& text) { SetFilterText(text); }
    bool Filtered() const noexcept { return filtered_; }
    virtual void SetFiltered(bool value);
    TFilterOptions FilterOptions() const noexcept { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions value);
    virtual void SetFilterText(const std::string& value);
    const TFilterRecordEvent& OnFilterRecord() const noexcept { return onFilterRecord_; }
    virtual void SetOnFilterRecord(const TFilterRecordEvent& value);

    // ---- controls ----
    // Nested; while disabled, links hear nothing but update-record and check-browse-mode
    // requests. The last EnableControls sends update-state when the state changed, then one
    // data-set-changed (layout-changed after a close or reopen).
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const noexcept { return disableCount_ > 0; }  // test hook
    // True when `source` is this data set's master source, or the master source of its master...
    bool IsLinkedTo(TDataSource* source) const;
    // The master data source; none here.
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // Tells the data sources (and through them the links) of an event; records what it implies
    // for the data set itself (Modified after a field change, stale definitions after a property
    // change). info: see TDataEvent.
    virtual void DataEvent(TDataEvent event, std::intptr_t info);

    // ---- the ring, for links and descendants ----
    int BufferCount() const noexcept { return bufferCount_; }
    int ActiveRecord() const noexcept { return activeRecord_; }
    int RecordCountInRing() const noexcept { return recordCount_; }  // test hook
    // The active buffer; nullptr when the ring is empty and nothing is being inserted.
    TRecordBuffer ActiveBuffer() const noexcept;
    // Test hook: the buffer at a ring position.
    TRecordBuffer Buffers(int index) const;
    // The buffer past the filled ones, into which Resync and the moves fetch a record first;
    // nullptr while the ring has no buffers.
    TRecordBuffer SpareBuffer() const noexcept { return ring_.empty() ? nullptr : ring_[static_cast<std::size_t>(recordCount_)]; }
    TRecordBuffer TempBuffer() const noexcept { return tempBuffer_; }
    // The buffer whose calculated fields are being computed.
    TRecordBuffer CalcBuffer() const noexcept { return calcBuffer_; }
    // Forgets where the descendant's cursor stands.
    void CursorPosChanged() noexcept { currentRecord_ = -1; }
    // Puts the descendant's cursor on the active record when it may have moved.
    void UpdateCursorPos();

    // ---- temporary states (nobody is told) ----
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);

    // ---- events ----
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

protected:
    // Takes a layout stamp no data set had before (see LayoutStamp).
    void NewLayoutStamp() noexcept;

    // ---- what a descendant supplies ----
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    // Reads the current, next or prior record into `buffer` (bookmark, flag, calculated fields
    // included). grBOF/grEOF at the ends; grError or an exception (when doCheck) on failure.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual int GetRecordSize() = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalFirst() = 0;  // before the first record
    virtual void InternalLast() = 0;   // after the last record
    virtual void InternalOpen() = 0;
    // Must also cope with an InternalOpen that failed half-way.
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalHandleException();
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}

    // ---- what a descendant may change ----
    // Opens the cursor: with infoQuery only the field definitions are read
    // (InternalInitFieldDefs), otherwise InternalOpen runs.
    virtual void OpenCursor(bool infoQuery);
    // Frees the ring, runs InternalClose and frees default fields.
    virtual void CloseCursor();
    virtual bool GetCanModify() { return true; }
    virtual int GetRecNo() { return -1; }
    virtual int GetRecordCount() { return -1; }
    virtual bool FindRecord(bool restart, bool goForward);
    // Prepares a new record: InternalInitRecord, calculated fields cleared, flag inserted.
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer buffer);
    // Computes lookup fields, then OnCalcFields (in the calculating state).
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();

    // ---- helpers for descendants ----
    // Closes for a destructor: Close, and when an event handler refuses, closes the cursor
    // anyway; never raises.
    void CloseOnDestroy() noexcept;
    // Default fields from FieldDefs (owned by the data set).
    virtual void CreateFields();
    // Binds the fields to the definitions (field numbers, calculated-field offsets and size) or
    // unbinds them. SFieldNotFound / SFieldTypeMismatch for a persistent field that does not fit.
    virtual void BindFields(bool binding);
    // Frees the default fields.
    void DestroyFields();
    // Computes the calculated fields of `buffer` when there are any.
    void GetCalcFields(TRecordBuffer buffer);
    // What a lookup answers once its record is in `buffer`: the values of `resultFields` (names
    // separated by ";"), read after the calculated fields of `buffer` are computed, all in the
    // calculating state over `buffer`. The state and CalcBuffer are restored, also on failure.
    Variant LookupResult(TRecordBuffer buffer, const std::string& resultFields);
    int CalcFieldsSize() const noexcept { return calcFieldsSize_; }
    int BookmarkSize() const noexcept { return bookmarkSize_; }
    void SetBookmarkSize(int size) noexcept { bookmarkSize_ = size; }
    // Empties the ring (the buffers stay allocated).
    void ClearBuffers() noexcept;
    // Reallocates every buffer for a changed layout: `size` is the ring plus the read-ahead
    // buffer (BufferCount + 1); 0 frees them all, also TempBuffer and CalcBuffer.
    void SetBufListSize(int size);
    // Changes the ring to `count` buffers keeping the records around the active one.
    void SetBufferCount(int count);
    // The largest BufferCount of the links (at least 1).
    void UpdateBufferCount();
    void SetState(TDataSetState state);
    void SetModified(bool value) noexcept { modified_ = value; }
    void CheckCanModify();
    // Stores the filter properties without acting on them (for overriding setters).
    void StoreFilterText(const std::string& v) { filterText_ = v; }
    void StoreFiltered(bool v) noexcept { filtered_ = v; }
    void StoreFilterOptions(TFilterOptions v) noexcept { filterOptions_ = v; }
    void StoreOnFilterRecord(const TFilterRecordEvent& v) { onFilterRecord_ = v; }
    // The name messages use for this data set.
    std::string DataSetName() const;

private:
    friend class TDataSource;
    friend class TDataLink;
    friend class TField;
    friend class TFields;

    void DoOpen();
    void DoClose();
    // Runs `work` in the calculating state over `buffer` (fields read and write `buffer`); the
    // state and CalcBuffer are restored afterwards, also when `work` throws.
    void InCalcState(TRecordBuffer buffer, const std::function<void()>& work);
    bool SetFoundResult(bool found) noexcept { found_ = found; return found; }
    void FreeAllBuffers();
    void SetCurrentRecord(int index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void BeginInsertAppend();
    void EndInsertAppend();
    void CloseModifiedBlobs();
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
    void NotifySources(TDataEvent event, std::intptr_t info);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void SetRecordFields(const std::vector<Variant>& values);

    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    bool bof_ = false;
    bool eof_ = false;
    bool found_ = false;
    bool streamedActive_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool internalOpenComplete_ = false;

    TFields fields_;
    TFieldDefs fieldDefs_;
    int calcFieldsSize_ = 0;
    int bookmarkSize_ = 0;

    std::vector<TRecordBuffer> ring_;  // bufferCount_ + 1 buffers once allocated
    int bufferCount_ = 0;
    int recordCount_ = 0;              // filled ring buffers
    int activeRecord_ = 0;
    int currentRecord_ = -1;           // ring position of the descendant's cursor, -1 unknown
    int ringShift_ = 0;                // records dropped from the ring's front since the last scroll event
    TRecordBuffer tempBuffer_ = nullptr;
    TRecordBuffer calcBuffer_ = nullptr;
    TRecordBuffer ownCalcBuffer_ = nullptr;

    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_ = 0;
    TFilterRecordEvent onFilterRecord_;

    std::vector<TDataSource*> dataSources_;
    int disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    bool reopenedWhileDisabled_ = false;
    std::uint64_t layoutStamp_ = 0;
    int tempStateDepth_ = 0;
    std::vector<bool> tempModified_;
};

}  // namespace platform
