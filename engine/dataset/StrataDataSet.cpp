// TStrataDataSet: opening and closing, record buffers, field definitions and values, navigation,
// editing, bookmarks. Keys, ranges, index switching and Locate are in StrataDataSetKeys.cpp,
// the blob hooks in StrataDataSetBlobs.cpp.

#include "engine/dataset/StrataDataSet.h"

#include <cstring>
#include <utility>

#include "engine/base/Bcd.h"
#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataBlobStream.h"
#include "platform/core/files/Streams.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/Field.h"

namespace engine {

using namespace platform;

namespace {

// Size of the record information in front of the bookmark: record number, bookmark flag, spare.
constexpr std::uint32_t kRecInfoSize = 8;
// The flag byte follows the int32 record number at bytes 0 to 3; bytes 5 to 7 stay spare.
constexpr std::uint32_t kRecInfoFlag = 4;

}  // namespace

// The subtype matters only for blobs, integers and floats; an unlisted blob subtype becomes a
// plain ftBlob. A result of ftUnknown makes AddFieldDefsFrom skip the field.
TFieldType MapFieldType(const TFieldDef& def) {
    switch (def.FieldType()) {
    case FieldType::String: return ftString;
    case FieldType::Date: return ftDate;
    case FieldType::Blob:
        switch (def.SubType()) {
        case FieldSubType::Memo: return ftMemo;
        case FieldSubType::FormattedMemo: return ftFmtMemo;
        case FieldSubType::Graphic: return ftGraphic;
        case FieldSubType::TypedBinary: return ftTypedBinary;
        default: return ftBlob;
        }
    case FieldType::Boolean: return ftBoolean;
    case FieldType::SmallInt: return ftSmallint;
    case FieldType::Integer: return def.SubType() == FieldSubType::AutoIncrement ? ftAutoInc : ftInteger;
    case FieldType::Float: return def.SubType() == FieldSubType::Currency ? ftCurrency : ftFloat;
    case FieldType::BCD: return ftBCD;
    case FieldType::Bytes: return ftBytes;
    case FieldType::Time: return ftTime;
    case FieldType::TimeStamp: return ftDateTime;
    case FieldType::Word: return ftWord;
    case FieldType::Cardinal: return ftInteger;
    case FieldType::VarBytes: return ftVarBytes;
    default: return ftUnknown;
    }
}

TStrataDataSet::TStrataDataSet(TComponent* owner) : TDataSet(owner) {}

// A close started here reaches the overrides of this class only, since derived parts are already
// gone. A derived class that needs its own closing steps must close in its own destructor.
TStrataDataSet::~TStrataDataSet() {
    Destroying();
    CloseOnDestroy();
}

TDataFile& TStrataDataSet::File() const {
    if (!handle_) DatabaseErrorFmt(SDataSetClosed, {DataSetName()});
    return *handle_;
}

bool TStrataDataSet::IsCursorOpen() const { return handle_ != nullptr; }

// ---- new virtual operations ----

std::unique_ptr<TDataFile> TStrataDataSet::CreateHandle() { return nullptr; }

// Moving the pointer out first leaves handle_ null whatever happens; if Close raises, the local
// owner still frees the data file during unwinding.
void TStrataDataSet::DestroyHandle() {
    // The data file is freed even when closing its files fails.
    std::unique_ptr<TDataFile> file = std::move(handle_);
    if (file) file->Close();
}

void TStrataDataSet::DestroyLookupCursor() {}

TDataFile* TStrataDataSet::GetLookupCursor(const std::string&, bool) { return nullptr; }

void TStrataDataSet::PrepareCursor() {}

// ---- opening and closing ----

void TStrataDataSet::OpenCursor(bool infoQuery) {
    // The handle has to be in place before the inherited call, because InternalOpen gets its data
    // file through File(), which raises on a null handle.
    handle_ = CreateHandle();
    if (!handle_) DatabaseError("Error creating table handle.");
    TDataSet::OpenCursor(infoQuery);
}

void TStrataDataSet::CloseCursor() {
    // The inherited close runs while the data file still exists. If it fails, a second failure
    // from DestroyHandle is swallowed, the handle is dropped in either case, and the final throw
    // passes on the first exception.
    try {
        TDataSet::CloseCursor();
    } catch (...) {
        try {
            if (handle_) DestroyHandle();
        } catch (...) {
            // The first failure is the one to report.
        }
        handle_.reset();
        throw;
    }
    if (handle_) DestroyHandle();
}

// The steps build on each other: record and bookmark sizes come first, then definitions and
// fields, then the buffer layout that adds these sizes up, then key buffers sized from
// recordSize_. PrepareCursor runs with the file at its first record and the key buffers ready, and
// the filters come last.
void TStrataDataSet::InternalOpen() {
    TDataFile& file = File();
    recordSize_ = static_cast<std::uint32_t>(file.GetRecordSize());
    SetBookmarkSize(file.GetBookmarkSize());
    canModifyFlag_ = true;
    InternalInitFieldDefs();
    GetIndexInfo();
    if (FieldCount() == 0) CreateFields();
    BindFields(true);
    ComputeBufferLayout();
    AllocKeyBuffers();
    file.First();
    PrepareCursor();
    OpenFilters();
}

void TStrataDataSet::InternalClose() {
    // The filter handles are only forgotten, not removed one by one, as they belong to the data
    // file that goes away with this close.
    exprFilter_ = 0;
    funcFilter_ = 0;
    FreeKeyBuffers();
    // Fields made by CreateFields are destroyed, while fields the user defined are only unbound
    // and serve the next open.
    if (DefaultFields()) DestroyFields();
    else BindFields(false);
    // A fresh stamp tells holders of results worked out from the old index that these no longer
    // apply.
    NewIndexStamp();
    indexFieldCount_ = 0;
    keySize_ = 0;
    canModifyFlag_ = false;
    indexCaseInsensitive_ = false;
}

// With a 100-byte record, 9 bytes of calculated fields and a 4-byte bookmark, the record
// information starts at 109, the bookmark at 117, and the buffer is 121 bytes long. Any change to
// one of the three sizes requires this to run again before buffers are allocated.
void TStrataDataSet::ComputeBufferLayout() {
    recInfoOfs_ = recordSize_ + static_cast<std::uint32_t>(CalcFieldsSize());
    bookmarkOfs_ = recInfoOfs_ + kRecInfoSize;
    recBufSize_ = bookmarkOfs_ + static_cast<std::uint32_t>(BookmarkSize());
}

void TStrataDataSet::InternalInitFieldDefs() { AddFieldDefsFrom(File()); }

// Rebuilds the definitions from scratch under a new layout stamp. Skipped types leave gaps in the
// numbers: if definition 2 of 3 is unknown, the fields added carry numbers 1 and 3.
void TStrataDataSet::AddFieldDefsFrom(TDataFile& file) {
    NewLayoutStamp();
    FieldDefs().Clear();
    const int count = static_cast<int>(file.GetWorkingFieldCount());
    for (int i = 1; i <= count; ++i) {
        TFieldDef def;
        file.GetFieldDef(kWorkingFieldDefs, i, def);
        const TFieldType type = MapFieldType(def);
        if (type == ftUnknown) continue;
        std::string name = def.Name();
        // A name already taken gets the first free suffix: three definitions called Name become
        // Name, Name_1 and Name_2.
        if (FieldDefs().IndexOf(name) >= 0) {
            for (int n = 1;; ++n) {
                std::string candidate = name + "_" + std::to_string(n);
                if (FieldDefs().IndexOf(candidate) < 0) {
                    name = std::move(candidate);
                    break;
                }
            }
        }
        // Only text and byte types pass a length. For ftBCD the size slot carries the number of
        // decimals instead, and the other types pass 0.
        int size = 0;
        if (type == ftString || type == ftBytes || type == ftVarBytes) size = def.Size();
        else if (type == ftBCD) size = def.Scale();
        // A definition's number is its position in the working set; the field routines address
        // it by that number.
        platform::TFieldDef* added = FieldDefs().Add(name, type, size, def.Required(), i);
        if (type == ftBCD) added->SetPrecision(20);
    }
}

bool TStrataDataSet::GetCanModify() { return canModifyFlag_; }

// ---- record buffers ----

TRecordBuffer TStrataDataSet::AllocRecordBuffer() {
    // The size is 0 until ComputeBufferLayout has run; one byte is then allocated so that the
    // caller still gets a real, zeroed buffer. FreeRecordBuffer must release it, as it matches
    // this new[] with delete[].
    auto* buffer = new std::uint8_t[recBufSize_ == 0 ? 1 : recBufSize_];
    std::memset(buffer, 0, recBufSize_ == 0 ? 1 : recBufSize_);
    return buffer;
}

void TStrataDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

int TStrataDataSet::GetRecordSize() { return static_cast<int>(recordSize_); }

std::int32_t& TStrataDataSet::RecInfoRecNo(TRecordBuffer buffer) const {
    return *reinterpret_cast<std::int32_t*>(buffer + recInfoOfs_);
}

// The caller's memory must hold BookmarkSize() bytes; the length is neither passed nor checked.
void TStrataDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    std::memcpy(data, buffer + bookmarkOfs_, static_cast<std::size_t>(BookmarkSize()));
}

void TStrataDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(buffer + bookmarkOfs_, data, static_cast<std::size_t>(BookmarkSize()));
}

TBookmarkFlag TStrataDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(buffer[recInfoOfs_ + kRecInfoFlag]);
}

void TStrataDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[recInfoOfs_ + kRecInfoFlag] = static_cast<std::uint8_t>(flag);
}

// Zeroing the area also clears the flag byte in front of each value, so GetFieldData then reports
// every calculated field as having no value.
void TStrataDataSet::ClearCalcFields(TRecordBuffer buffer) {
    if (CalcFieldsSize() > 0) std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// A new record has no number or key yet: -1 stands in for the number, which GetRecNo then returns,
// and bfInserted makes GetCurrentRecord refuse it.
void TStrataDataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    std::int32_t recNo = -1;
    std::memcpy(buffer + recInfoOfs_, &recNo, sizeof recNo);
    SetBookmarkFlag(buffer, bfInserted);
}

void TStrataDataSet::InternalInitRecord(TRecordBuffer buffer) { File().InitRecord(buffer); }

bool TStrataDataSet::GetActiveRecBuf(TRecordBuffer& buffer) {
    buffer = nullptr;
    switch (State()) {
    case dsBrowse: buffer = IsEmpty() ? nullptr : ActiveBuffer(); break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsOldValue: buffer = ActiveBuffer(); break;
    // Field access expects a record image, so the 8-byte key header is skipped; without a key
    // buffer the result stays null rather than becoming a small offset.
    case dsSetKey: buffer = keyBuffer_ != nullptr ? keyBuffer_ + kKeyHeaderSize : nullptr; break;
    case dsCalcFields: buffer = CalcBuffer(); break;
    case dsFilter: buffer = filterBuffer_; break;
    default: break;
    }
    return buffer != nullptr;
}

// ---- reading records ----

std::uint8_t* TStrataDataSet::SearchedRecord() {
    // A new search cancels a hand-over left from an earlier one, so an old record can't pass for
    // the result of this search.
    searchedRecordHanded_ = false;
    // The search fills the record whole (cleared where it finds none) where the refetch would
    // read it to, so the hand-over copies nothing.
    searchedRecord_ = SpareBuffer();
    return searchedRecord_;
}

TGetResult TStrataDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    TDataFile& file = File();
    std::uint16_t code = 0;
    switch (mode) {
    case gmCurrent:
        // The exchange stands first in the condition so that each gmCurrent call uses up the
        // hand-over, even when the buffer turns out to be a different one. When flag and buffer
        // both match, no read happens and code stays 0, since the record is already there.
        if (!std::exchange(searchedRecordHanded_, false) || buffer != searchedRecord_ || buffer == nullptr)
            code = file.GetCurrentRecord(buffer, false);
        break;
    case gmNext: code = file.GetNextRecord(buffer); break;
    case gmPrior: code = file.GetPriorRecord(buffer); break;
    }
    switch (code) {
    case 0: {
        // A fetched image is completed with its flag, bookmark and number. Calculated fields come
        // last, so their handlers find a finished record.
        SetBookmarkFlag(buffer, bfCurrent);
        const auto recNo =
            static_cast<std::int32_t>(file.CopyBookmarkAndNumber(reinterpret_cast<std::uint8_t*>(buffer + bookmarkOfs_)));
        std::memcpy(buffer + recInfoOfs_, &recNo, sizeof recNo);
        GetCalcFields(buffer);
        return grOK;
    }
    // Running off either end is a normal answer and not raised, even with doCheck. Other codes
    // raise only with doCheck; otherwise the caller sees just grError.
    case kErrBeginningOfFile: return grBOF;
    case kErrEndOfFile: return grEOF;
    default:
        if (doCheck) CheckEngineResult(code);
        return grError;
    }
}

bool TStrataDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    // An inserted record that isn't stored yet has no counterpart in the file, so only a bfCurrent
    // record can be read again. UpdateCursorPos first brings the file's cursor to the active
    // record, as filling the other buffers may have left it elsewhere.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    UpdateCursorPos();
    return File().GetCurrentRecord(buffer, false) == 0;
}

// ---- moving ----

void TStrataDataSet::InternalFirst() { File().First(); }

void TStrataDataSet::InternalLast() { File().Last(); }

void TStrataDataSet::InternalGotoBookmark(const void* bookmark) { File().GotoBookmark(static_cast<const std::uint8_t*>(bookmark)); }

// The position comes from the bookmark stored in the buffer, so the buffer must have been filled
// by GetRecord or SetBookmarkData before.
void TStrataDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(buffer + bookmarkOfs_); }

void TStrataDataSet::InternalRefresh() { File().RefreshCurrent(); }

void TStrataDataSet::InternalHandleException() { HandleCurrentException(); }

int TStrataDataSet::GetRecordCount() {
    CheckActive();
    return static_cast<int>(File().GetRecordCount());
}

int TStrataDataSet::GetRecNo() {
    CheckActive();
    // While fields are being calculated, the record in question is the one in the calculation
    // buffer, which need not be the active one.
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (buffer == nullptr) return -1;
    std::int32_t recNo = 0;
    std::memcpy(&recNo, buffer + recInfoOfs_, sizeof recNo);
    return recNo;
}

void TStrataDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    // Asking for the number already shown returns before any scroll event. A negative value is
    // passed on as 0, since the data file takes an unsigned number.
    if (value == RecNo()) return;
    DoBeforeScroll();
    File().SetRecordNumber(static_cast<std::uint32_t>(value < 0 ? 0 : value));
    Resync(rmCenter);
    DoAfterScroll();
}

// With a filter on, record numbers still count the records it hides, so they don't tell a position
// among the visible ones.
bool TStrataDataSet::IsSequenced() { return !Filtered(); }


// ---- bookmarks ----

bool TStrataDataSet::BookmarkValid(const TBookmark& bookmark) {
    // A bookmark of another length, for example one taken under an index with a different key
    // size, is turned down before its bytes are used.
    if (!handle_ || bookmark.size() != static_cast<std::size_t>(BookmarkSize()) || bookmark.empty()) return false;
    TDataFile& file = File();
    // The check moves the file's cursor and doesn't move it back; this call makes the framework
    // reposition before it relies on that cursor again.
    CursorPosChanged();
    file.GotoBookmark(bookmark.data());
    // With a null buffer nothing is copied out; only the code matters, telling whether there is a
    // record at the landing place.
    if (file.GetCurrentRecord(nullptr, false) != 0) return false;
    // Going to a bookmark lands on the nearest record at or after its key: only the record
    // carrying exactly that key is the bookmarked one.
    TBookmark landed(bookmark.size());
    file.CopyBookmark(reinterpret_cast<std::uint8_t*>(landed.data()));
    return landed == bookmark;
}

// Empty bookmarks are left to the framework's rules. The data file's result is reduced to its
// sign, so -7 becomes -1 and 12 becomes 1.
int TStrataDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    if (bookmark1.empty() || bookmark2.empty()) return TDataSet::CompareBookmarks(bookmark1, bookmark2);
    if (!handle_) return 0;
    const int r = handle_->CompareBookmarks(bookmark1.data(), bookmark2.data());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// ---- editing ----

void TStrataDataSet::InternalEdit() {
    try {
        // The record is read again and locked in one step, so the edit starts from the stored
        // values and not from a copy that may have aged in the buffer.
        CheckEngineResult(File().GetCurrentRecord(ActiveBuffer(), true));
    } catch (const EStrataEngineError& e) {
        if (e.Code() != kErrRecordNotFound) throw;
        // Another process deleted the record shown: the edit fails and the data set goes on
        // browsing the record the cursor found in its place (or none when the table is empty).
        try {
            Resync(0);
        } catch (...) {
            // The edit's own failure is the one to report.
        }
        throw;
    }
}

void TStrataDataSet::DoBeforeCancel() {
    TDataSet::DoBeforeCancel();
    // A cancelled insert never reaches InternalCancel: its open blob values close here.
    if (State() == dsInsert) CloseBlobs(ActiveBuffer());
}

void TStrataDataSet::InternalCancel() {
    // Unstored blob values are dropped first, while the edited record is still locked.
    CloseBlobs(ActiveBuffer());
    File().UnlockRecord(0);
}

void TStrataDataSet::InternalPost() {
    if (State() == dsEdit) {
        // The record lock Edit took is released only once the change is stored: a failed
        // post leaves the record in edit state and still locked, so Post can be tried again
        // and Cancel has the lock to release.
        File().ModifyRecord(ActiveBuffer(), false);
        File().UnlockRecord(0);
    } else {
        File().InsertRecord(ActiveBuffer());
    }
    // This is reached only after the record was stored, as a failed write raises earlier. The open
    // blob values therefore survive a failed post and go along with the next try.
    CloseBlobs(ActiveBuffer());
}

void TStrataDataSet::InternalAddRecord(TRecordBuffer buffer, bool) { File().InsertRecord(buffer); }

void TStrataDataSet::InternalDelete() { File().DeleteRecord(); }

void TStrataDataSet::Post() {
    // The state is noted beforehand because the inherited Post may change it. PostKeyBuffer(true)
    // then keeps the edited key, where Cancel passes false to bring back the saved one.
    const bool keyEditing = State() == dsSetKey;
    TDataSet::Post();
    if (keyEditing) PostKeyBuffer(true);
}

void TStrataDataSet::Cancel() {
    const bool keyEditing = State() == dsSetKey;
    TDataSet::Cancel();
    if (keyEditing) PostKeyBuffer(false);
}

// ---- field values ----

bool TStrataDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer record = nullptr;
    if (!GetActiveRecBuf(record)) return false;
    // GetField answers true for a blank field, hence the negation: the result here means that a
    // value is present.
    if (field->FieldNo() > 0) return !File().GetField(kWorkingFieldDefs, field->FieldNo(), record, buffer);
    const TDataSetState s = State();
    // Key buffers end after the record image and have no calculated area, so reading one in
    // dsSetKey would run past the buffer. The states let through here use full record buffers.
    if (s != dsBrowse && s != dsEdit && s != dsInsert && s != dsCalcFields) return false;
    // With a 100-byte record and an offset of 5, byte 105 is the presence flag and the value
    // starts at 106. A null buffer merely asks whether there is a value.
    const std::uint8_t* area = record + recordSize_ + field->Offset();
    if (area[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, area + 1, static_cast<std::size_t>(field->DataSize()));
    return true;
}

void TStrataDataSet::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState s = State();
    if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter && s != dsNewValue)
        DatabaseError(SNotEditing);
    if (s == dsSetKey) {
        // When the current index has key fields, only those accept a key value, because a search
        // compares nothing else.
        if (field->FieldNo() < 0 || (indexFieldCount_ > 0 && !GetIsIndexField(field)))
            DatabaseErrorFmt(SNotIndexField, {field->DisplayName()});
    }
    TRecordBuffer record = nullptr;
    if (!GetActiveRecBuf(record)) DatabaseError(SNotEditing);
    if (field->FieldNo() > 0) {
        if (s == dsCalcFields) DatabaseError(SNotEditing);
        // Read-only protects the stored record. Key and filter values are search terms kept in
        // other buffers, so they may still be set.
        if (field->ReadOnly() && s != dsSetKey && s != dsFilter) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
        // Validation comes before the write, so a value it rejects by raising leaves the record
        // image untouched.
        field->Validate(buffer);
        if (field->FieldKind() != fkInternalCalc)
            File().PutField(kWorkingFieldDefs, field->FieldNo(), record, buffer, false);
    } else {
        std::uint8_t* area = record + recordSize_ + field->Offset();
        // Setting null only clears the flag. The old value bytes stay behind it, but GetFieldData
        // tests the flag before it copies them.
        area[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) std::memcpy(area + 1, buffer, static_cast<std::size_t>(field->DataSize()));
    }
    // Calculating, filtering and new-value states report no change, as these assignments are not
    // edits by the user.
    if (s != dsCalcFields && s != dsFilter && s != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

bool TStrataDataSet::GetIsIndexField(TField* field) {
    const int no = field->FieldNo();
    if (no <= 0) return false;
    // The second bound keeps the loop inside the 16-entry array whatever the count says.
    for (int i = 0; i < indexFieldCount_ && i < kMaxIndexFields; ++i)
        if (indexFields_[static_cast<std::size_t>(i)] == no) return true;
    return false;
}

bool TStrataDataSet::BCDToCurr(const void* bcd, Currency& value) {
    std::int64_t stored = 0;
    std::memcpy(&stored, bcd, sizeof stored);
    value = BCDToCurrency(stored);
    return true;
}

bool TStrataDataSet::CurrToBCD(Currency value, void* bcd, int, int decimals) {
    // A negative number of decimals is treated as 0 so that it doesn't wrap in the unsigned byte:
    // -1 would become 255. The precision argument is not used.
    const std::int64_t stored = CurrencyToBCD(static_cast<std::uint8_t>(decimals < 0 ? 0 : decimals), value);
    std::memcpy(bcd, &stored, sizeof stored);
    return true;
}

std::string TStrataDataSet::Translate(const std::string& source, bool) {
    // Stored text and the system's text share one code page: nothing to convert.
    return source;
}

// The three-argument constructor relies on the field belonging to this data set, which the test
// below establishes; the other one has to find out the data set's class itself.
std::unique_ptr<TStream> TStrataDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    // A field of this data set needs no look at its data set's class.
    if (field != nullptr && field->DataSet() == this) return std::make_unique<TStrataBlobStream>(this, field, mode);
    return std::make_unique<TStrataBlobStream>(field, mode);
}

// ---- Locate and Lookup ----

bool TStrataDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
    // The before-scroll event fires even if nothing is found, while the after-scroll event needs a
    // match. LocateRecord leaves the file on the found record, and Resync then rebuilds the
    // buffers around it; rmExact asks for that very record and not a neighbour.
    DoBeforeScroll();
    const bool found = LocateRecord(keyFields, keyValues, options, true);
    if (found) {
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return found;
}

Variant TStrataDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                               const std::string& resultFields) {
    // Nothing is resynchronised and no scroll event fires, so the shown record stays. The result
    // fields are read from TempBuffer, where LocateRecord put the match, and must be taken before
    // that buffer is used again.
    if (!LocateRecord(keyFields, keyValues, 0, false)) return Variant::Null();
    return LookupResult(TempBuffer(), resultFields);
}

}  // namespace engine
