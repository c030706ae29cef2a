#pragma once
// TStrataDataSet: the engine's data set. It reads and writes one table through one open data
// file (TDataFile), turning the framework's cursor calls (TDataSet) into data-file operations,
// and offers the key buffers, ranges, index information, Locate and Lookup on which the table
// component (TStrataTable) builds its key searches. It is abstract in use: the data file comes
// from the virtual CreateHandle, which answers nothing here.
//
// Record buffer (RecBufSize() bytes, zero-filled when allocated):
//   0                  the record image, RecordSize() bytes, as the data file lays it out
//   RecordSize()       the calculated fields: per calculated or lookup field, at its Offset(),
//                      one flag byte (1 = a value is present) and the value
//   RecInfoOfs()       8 bytes: the record number (int32), then the bookmark flag (one byte)
//   BookmarkOfs()      the bookmark: BookmarkSize() bytes, the record's key in the current index
//                      (its 4-byte record number in physical order)
// Key buffer: an 8-byte header (Modified at byte 0, FieldCount as int32 at byte 4) followed by a
// record image of RecordSize() bytes. Six of them, in TKeyIndex order.
//
// Blob hooks (for TStrataBlobStream). A blob value is opened into the record buffer that
// GetActiveRecBuf gives: the record's blob field then holds the negated handle of an open value
// of the blob file, and every change stays in that open value until the record is posted (the
// data file stores open values when it inserts or modifies the record). The hooks answer engine
// codes (0 = success) and never raise for the codes of the blob file:
//   OpenBlob        opens the field's value in the buffer; nothing when it is open already;
//                   0x2A01 for a field that is not a blob field. Opened to be written whole
//                   (emptied), the value is not read: it starts empty
//   ReadBlob        copies up to count bytes from position; 0x2207 when the value ends before
//                   position + count (the bytes there were copied), 0x270E when position lies
//                   beyond the value
//   WriteBlob       writes count bytes at position (the value grows, a gap reads as zeros)
//   SetBlobSize     cuts or grows the value (0 empties it)
//   GetBlobSize     the value's length
//   CloseBlob       (the framework's) closes the active record's open value: changes not yet
//                   stored are dropped and the field holds its stored value again
// Posting or cancelling an edit closes every value still open in the edited record.
// ReadBlob, WriteBlob, SetBlobSize and GetBlobSize give 0x272E when the value is not open.
//
// One thread uses a data set. Failures raise EDatabaseError (the framework's messages) or
// EStrataEngineError (codes of the data file).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"

namespace engine {

class TDataFile;
class TFieldDef;

// The framework's field type of a stored field definition; ftUnknown when the table's type has
// none (the data set then leaves the field out).
platform::TFieldType MapFieldType(const TFieldDef& def);

class TStrataDataSet : public platform::TDataSet {
public:
    // The six key buffers, in this order.
    enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
    static constexpr int kKeyBufferCount = 6;
    static constexpr int kKeyHeaderSize = 8;
    static constexpr int kMaxIndexFields = 16;

    explicit TStrataDataSet(platform::TComponent* owner = nullptr);
    ~TStrataDataSet() override;

    // The open data file; null while closed.
    TDataFile* Handle() const noexcept { return handle_.get(); }

    // ---- framework overrides (public slots) ----
    bool GetFieldData(platform::TField* field, void* buffer) override;
    void SetFieldData(platform::TField* field, const void* buffer) override;
    std::unique_ptr<platform::TStream> CreateBlobStream(platform::TField* field,
                                                        platform::TBlobStreamMode mode) override;
    std::string Translate(const std::string& source, bool toOem) override;
    bool GetCurrentRecord(platform::TRecordBuffer buffer) override;
    bool GetIsIndexField(platform::TField* field) override;
    bool BCDToCurr(const void* bcd, platform::Currency& value) override;
    bool CurrToBCD(platform::Currency value, void* bcd, int precision, int decimals) override;
    void CloseBlob(platform::TField* field) override;
    void SetRecNo(int value) override;
    bool IsSequenced() override;
    // True only when the record the bookmark leads to has exactly the bookmark's key (a deleted
    // record's bookmark lands on its successor and is not valid).
    bool BookmarkValid(const platform::TBookmark& bookmark) override;
    int CompareBookmarks(const platform::TBookmark& bookmark1, const platform::TBookmark& bookmark2) override;
    bool Locate(const std::string& keyFields, const platform::Variant& keyValues,
                platform::TLocateOptions options) override;
    platform::Variant Lookup(const std::string& keyFields, const platform::Variant& keyValues,
                             const std::string& resultFields) override;
    // Key editing: the key buffer is kept (Post) or restored (Cancel), and browse state returns.
    void Post() override;
    void Cancel() override;

    // ---- filters ----
    // Filter and FilterOptions become the data file's expression filter (a malformed text
    // raises its error and changes nothing), OnFilterRecord its callback filter; Filtered
    // activates both. While filtered, every change moves to the first record, and so does
    // setting Filtered at all while open.
    void SetFiltered(bool value) override;
    void SetFilterOptions(platform::TFilterOptions value) override;
    void SetFilterText(const std::string& value) override;
    void SetOnFilterRecord(const platform::TFilterRecordEvent& value) override;

    // ---- the buffer that field access uses, by state ----
    // Browse: the active buffer (none on an empty data set); edit, insert, new and old value:
    // the active buffer; key editing: the image of the key buffer being edited; calculating:
    // the calculation buffer; filtering: FilterBuffer. False (and null) otherwise.
    bool GetActiveRecBuf(platform::TRecordBuffer& buffer);

    // ---- blob hooks (see above) ----
    std::uint16_t OpenBlob(platform::TField* field, platform::TRecordBuffer buffer, bool emptied = false);
    std::uint16_t ReadBlob(platform::TField* field, platform::TRecordBuffer buffer, std::uint32_t position,
                           std::uint32_t count, void* dest, std::uint32_t& countRead);
    std::uint16_t WriteBlob(platform::TField* field, platform::TRecordBuffer buffer, std::uint32_t position,
                            std::uint32_t count, const void* source);
    std::uint16_t SetBlobSize(platform::TField* field, platform::TRecordBuffer buffer, std::uint32_t size);
    std::uint16_t GetBlobSize(platform::TField* field, platform::TRecordBuffer buffer, std::uint32_t& size);

    // ---- index information ----
    // The field at 0-based position index of the current index: SFieldIndexError outside
    // 0..IndexFieldCount-1, SIndexFieldMissing when the data set has no field for it.
    platform::TField* GetIndexField(int index) {
        // Asked twice at every key search of a walk: the fields made from the definitions stand
        // in the order of their numbers (a data field's number is its own), where it is looked
        // for first.
        if (index >= 0 && index < indexFieldCount_) {
            const int fieldNo = indexFields_[static_cast<std::size_t>(index)];
            const std::vector<platform::TField*>& fields = Fields().List();
            if (fieldNo >= 1 && static_cast<std::size_t>(fieldNo) <= fields.size() &&
                fields[static_cast<std::size_t>(fieldNo - 1)]->FieldNo() == fieldNo)
                return fields[static_cast<std::size_t>(fieldNo - 1)];
        }
        return SearchIndexField(index);
    }
    void SetIndexField(int index, const platform::Variant& value);
    int GetIndexFieldCount() const noexcept { return indexFieldCount_; }
    // Changes (to a value no data set had before) whenever the current index's fields may have
    // changed: what a user worked out from them still holds while this and LayoutStamp stay.
    std::uint64_t IndexStamp() const noexcept { return indexStamp_; }
    bool IndexCaseInsensitive() const noexcept { return indexCaseInsensitive_; }
    std::uint16_t KeySize() const noexcept { return keySize_; }
    // In key editing: how many leading key fields a search or range compares (SNotEditing
    // otherwise).
    void SetKeyFieldCount(int value);

    // ---- layout ----
    std::uint32_t RecordSize() const noexcept { return recordSize_; }
    std::uint32_t RecInfoOfs() const noexcept { return recInfoOfs_; }
    std::uint32_t BookmarkOfs() const noexcept { return bookmarkOfs_; }
    std::uint32_t RecBufSize() const noexcept { return recBufSize_; }

protected:
    // ---- new virtual operations ----
    // The data file to read, opened; null here.
    virtual std::unique_ptr<TDataFile> CreateHandle();
    // Closes the data file's files and frees it.
    virtual void DestroyHandle();
    // Drops the second cursor of Locate and Lookup; nothing here.
    virtual void DestroyLookupCursor();
    // A second cursor on an index whose leading fields are keyFields, or null; null here.
    virtual TDataFile* GetLookupCursor(const std::string& keyFields, bool caseInsensitive);
    // Runs after the cursor opened (the table applies its index and master range here).
    virtual void PrepareCursor();

    // ---- framework overrides (protected slots) ----
    void ClearCalcFields(platform::TRecordBuffer buffer) override;
    void CloseCursor() override;
    void OpenCursor(bool infoQuery) override;
    bool FindRecord(bool restart, bool goForward) override;
    bool GetCanModify() override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void InitRecord(platform::TRecordBuffer buffer) override;
    void InternalCancel() override;
    void DoBeforeCancel() override;
    void InternalEdit() override;
    void InternalRefresh() override;
    platform::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(platform::TRecordBuffer& buffer) override;
    void GetBookmarkData(platform::TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(platform::TRecordBuffer buffer, const void* data) override;
    platform::TBookmarkFlag GetBookmarkFlag(platform::TRecordBuffer buffer) override;
    void SetBookmarkFlag(platform::TRecordBuffer buffer, platform::TBookmarkFlag flag) override;
    platform::TGetResult GetRecord(platform::TRecordBuffer buffer, platform::TGetMode mode, bool doCheck) override;
    int GetRecordSize() override;
    void InternalAddRecord(platform::TRecordBuffer buffer, bool append) override;
    void InternalClose() override;
    void InternalDelete() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(platform::TRecordBuffer buffer) override;
    void InternalHandleException() override;
    void InternalInitFieldDefs() override;
    void InternalInitRecord(platform::TRecordBuffer buffer) override;
    void InternalOpen() override;
    void InternalPost() override;
    bool IsCursorOpen() const override;

    // ---- index, keys and ranges (for the table) ----
    // Reads the current index's descriptor: key fields, case rule, key size.
    void GetIndexInfo();
    // Resets the range, selects the index by name (empty: primary) and rebuilds the ring for
    // the new bookmark size on the same record.
    void SwitchToIndex(const std::string& indexName);
    void AllocKeyBuffers();
    void FreeKeyBuffers() noexcept;
    // Zero header, image initialised with the defaults.
    void InitKeyBuffer(std::uint8_t* keyBuffer);
    std::uint8_t* GetKeyBuffer(TKeyIndex index) const noexcept;
    // Enters key editing on that buffer (cleared first with clear); its contents are saved so
    // that Cancel restores them.
    void SetKeyBuffer(TKeyIndex index, bool clear);
    // Leaves key editing: keeps the buffer (commit) or restores the saved copy.
    void PostKeyBuffer(bool commit);
    // Fills the cleared buffer of that index with values for the leading key fields
    // (SNoFieldIndexes when the current index has none).
    void SetKeyFields(TKeyIndex index, const std::vector<platform::Variant>& values);
    void CheckSetKeyMode();
    // Applies the range start and end buffers; false (and nothing done) when they equal the
    // range in force byte for byte.
    bool SetCursorRange();
    // Removes the range in force; false when there was none.
    bool ResetCursorRange();
    // Range start and end from the master fields' values on the leading key fields.
    void SetLinkRanges(const std::vector<platform::TField*>& masterFields);
    // The fields are the current index's leading key fields in order, and the index ignores
    // case when caseInsensitive is asked; a search that heeds case on text fields is never
    // answered by an index that ignores it.
    bool MapsToIndex(const std::vector<platform::TField*>& fields, bool caseInsensitive) const;
    // Searches the first record whose keyFields hold keyValues: through the current index when
    // it covers the fields, else through GetLookupCursor's cursor (neither for a partial text
    // key on a table with a locale, whose collation keeps no prefix together), else by
    // scanning the records the data set reaches (its range and active filters apply). The
    // found record is in
    // TempBuffer. The scan moves the data file's cursor (also when syncCursor is false); the
    // data set's records stay as they were until it resynchronises.
    bool LocateRecord(const std::string& keyFields, const platform::Variant& keyValues,
                      platform::TLocateOptions options, bool syncCursor);
    // Adds (not activates) an expression filter on the data file that passes the records whose
    // fields equal values (one value per field, an array for several), compared as Locate's
    // options say; returns its handle. Raises the filter's errors for values that do not fit.
    std::int32_t CreateLookupFilter(const std::vector<platform::TField*>& fields, const platform::Variant& values,
                                    platform::TLocateOptions options);

    // Key buffer header fields.
    static bool KeyModified(const std::uint8_t* keyBuffer) noexcept { return keyBuffer[0] != 0; }
    static std::int32_t KeyFieldCount(const std::uint8_t* keyBuffer) noexcept;
    static void SetKeyHeader(std::uint8_t* keyBuffer, bool modified, std::int32_t fieldCount) noexcept;
    std::uint8_t* KeyBuffer() const noexcept { return keyBuffer_; }
    platform::TRecordBuffer FilterBuffer() const noexcept { return filterBuffer_; }
    // The data file; SDataSetClosed while closed.
    TDataFile& File() const;
    // Fills FieldDefs from every working definition of file (the open one or a temporary one).
    void AddFieldDefsFrom(TDataFile& file);
    // Closes every blob value open in buffer (an edited record's values once it was stored or
    // cancelled), so that no open value outlives its edit.
    void CloseBlobs(platform::TRecordBuffer buffer);

    // A key search hands the record it fetched (inside its own read bracket) to the refetch of
    // the current record that follows at once within the same search, with no other data-file
    // operation and no handler in between: the search and its refetch then cost one read
    // bracket, and the record shown is the one the search found. SearchedRecord is the
    // search's destination, the ring's spare buffer into which the refetch fetches (nullptr
    // without a ring, where nothing is refetched); Hand makes what the search left there the
    // next gmCurrent fetch into that buffer, Drop forgets it.
    std::uint8_t* SearchedRecord();
    void HandSearchedRecord() noexcept { searchedRecordHanded_ = true; }
    void DropSearchedRecord() noexcept { searchedRecordHanded_ = false; }

private:
    // Takes an index stamp no data set had before (see IndexStamp).
    void NewIndexStamp() noexcept;
    // GetIndexField where the field does not stand at its number: searched, or the error.
    platform::TField* SearchIndexField(int index);
    void ComputeBufferLayout();
    std::int32_t CreateExprFilter(const std::string& text, platform::TFilterOptions options);
    std::int32_t CreateFuncFilter();
    // The callback filter's routine: OnFilterRecord in the filtering state over a copy of
    // record; a raising handler goes to the exception handler and the record is decided as
    // Accept stood.
    bool RecordFilter(const std::uint8_t* record);
    // Replaces the data file's filter in filter by value (0: none), activating it while
    // filtered.
    void SetFilterHandle(std::int32_t& filter, std::int32_t value);
    void SetFilterData(const std::string& text, platform::TFilterOptions options);
    // A filter whose activation fails is made again from the properties and activated once
    // more; that failure is raised.
    void ActivateFilters();
    void DeactivateFilters();
    // On open: the filters the properties describe, activated when Filtered.
    void OpenFilters();
    // LocateRecord's scan: the first record through the lookup filter, read into buffer.
    bool ScanForRecord(const std::vector<platform::TField*>& fields, const platform::Variant& keyValues,
                       platform::TLocateOptions options, platform::TRecordBuffer buffer);
    void CloseBlobIn(platform::TField* field, platform::TRecordBuffer buffer);
    std::size_t KeyBufferSize() const noexcept { return static_cast<std::size_t>(kKeyHeaderSize) + recordSize_; }
    std::int32_t& RecInfoRecNo(platform::TRecordBuffer buffer) const;

    std::unique_ptr<TDataFile> handle_;
    // Filter handles of the data file (expression filter, callback filter); 0 when none. The
    // filter properties fill them; closing forgets them with the data file.
    std::int32_t exprFilter_ = 0;
    std::int32_t funcFilter_ = 0;
    platform::TRecordBuffer filterBuffer_ = nullptr;
    std::vector<std::uint8_t> filterRecord_;  // the record the callback filter's handler sees
    std::uint8_t* searchedRecord_ = nullptr;  // where SearchedRecord had the search put its record
    bool searchedRecordHanded_ = false;
    std::array<std::uint16_t, kMaxIndexFields> indexFields_{};
    bool indexCaseInsensitive_ = false;
    bool canModifyFlag_ = false;
    std::uint16_t keySize_ = 0;
    std::array<std::vector<std::uint8_t>, kKeyBufferCount> keyBuffers_;
    std::uint8_t* keyBuffer_ = nullptr;  // the key buffer being edited
    int indexFieldCount_ = 0;
    std::uint64_t indexStamp_ = 0;
    // Kept wider than the 16 bits a record size needs: a record of nearly 65,535 bytes plus
    // calculated fields and bookmark must not wrap.
    std::uint32_t recordSize_ = 0;
    std::uint32_t bookmarkOfs_ = 0;
    std::uint32_t recInfoOfs_ = 0;
    std::uint32_t recBufSize_ = 0;
};

}  // namespace engine
