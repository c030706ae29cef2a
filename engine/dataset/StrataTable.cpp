// TStrataTable: the open road, index selection and definitions, key searches, ranges,
// master-detail, locks and the second cursor of Locate.

#include "engine/dataset/StrataTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "engine/files/IndexFormat.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace engine {

using namespace platform;

// ---- TStrataMasterDataLink ----

void TStrataMasterDataLink::SetFieldNames(const std::string& names) {
    if (names == fieldNames_) return;
    fieldNames_ = names;
    ActiveChanged();
}

TDataSet* TStrataMasterDataLink::GetDetailDataSet() const { return dataSet_; }

void TStrataMasterDataLink::ActiveChanged() {
    fields_.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(fields_, fieldNames_);
        } catch (...) {
            fields_.clear();
            throw;
        }
    }
    if (!dataSet_->Active() || dataSet_->IsDestroying()) return;
    if (Active() && !fields_.empty()) {
        if (OnMasterChange) OnMasterChange(dataSet_);
    } else if (OnMasterDisable) {
        OnMasterDisable(dataSet_);
    }
}

void TStrataMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TStrataMasterDataLink::CheckBrowseMode() {
    if (dataSet_->Active()) dataSet_->CheckBrowseMode();
}

void TStrataMasterDataLink::RecordChanged(TField* field) {
    if (DataSet() == nullptr || DataSet()->State() == dsSetKey || !dataSet_->Active() || fields_.empty()) return;
    if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
    if (OnMasterChange) OnMasterChange(dataSet_);
}

// ---- construction ----

TStrataTable::TStrataTable(TComponent* owner)
    : TStrataDBDataSet(owner), indexDefs_(this), masterLink_(std::make_unique<TStrataMasterDataLink>(this)) {
    masterLink_->OnMasterChange = [this](TComponent*) { MasterChanged(); };
    masterLink_->OnMasterDisable = [this](TComponent*) { MasterDisabled(); };
}

TStrataTable::~TStrataTable() {
    Destroying();
    try {
        Close();
    } catch (const std::exception& e) {
        // Nobody can be told from a destructor: the diagnostic output says why the table did not
        // close cleanly (its data file is freed all the same).
        std::fprintf(stderr, "Dravona engine: closing table %s failed: %s\n", tableName_.c_str(), e.what());
    }
    CloseOnDestroy();
    masterLink_.reset();
}

// ---- settings ----

void TStrataTable::SetTableName(const std::string& name) {
    CheckInactive();
    if (name == tableName_) return;
    tableName_ = name;
    DataEvent(dePropertyChange, 0);
}

void TStrataTable::SetExclusive(bool value) {
    CheckInactive();
    exclusive_ = value;
}

void TStrataTable::SetReadOnly(bool value) {
    CheckInactive();
    readOnly_ = value;
}

void TStrataTable::SetInMemory(bool value) {
    CheckInactive();
    inMemory_ = value;
}

void TStrataTable::SetLockRetryCount(std::uint8_t value) {
    lockRetryCount_ = value;
    if (Handle() != nullptr) Handle()->SetLockRetryCount(value);
}

void TStrataTable::SetLockWaitTime(std::uint16_t value) {
    lockWaitTime_ = value;
    if (Handle() != nullptr) Handle()->SetLockWaitTime(value);
}

bool TStrataTable::GetCanModify() { return TStrataDataSet::GetCanModify() && !readOnly_; }

void TStrataTable::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == dePropertyChange) indexDefs_.SetUpdated(false);
    TStrataDataSet::DataEvent(event, info);
}

std::string TStrataTable::TableFileName() const {
    std::string folder = Trim(Database() != nullptr ? Database()->Directory() : DatabaseName());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + tableName_;
}

// ---- data files ----

std::unique_ptr<TDataFile> TStrataTable::MakeDataFile(bool exclusive) const {
    auto file = std::make_unique<TDataFile>(const_cast<TStrataTable*>(this));
    file->SetFileName(TableFileName());
    file->SetExclusive(exclusive);
    file->SetReadOnly(readOnly_);
    file->SetInMemory(inMemory_);
    file->SetLockRetryCount(lockRetryCount_);
    file->SetLockWaitTime(lockWaitTime_);
    return file;
}

void TStrataTable::OpenDataFile(TDataFile& file) const {
    // The password routine of the session serves this open only.
    if (Database() != nullptr && Database()->Session() != nullptr)
        file.SetPasswordHandler(Database()->Session(), &TStrataSession::PasswordRequestRoutine);
    try {
        file.Open();
    } catch (...) {
        file.SetPasswordHandler(nullptr, nullptr);
        throw;
    }
    file.SetPasswordHandler(nullptr, nullptr);
}

std::unique_ptr<TDataFile> TStrataTable::OpenTemporaryFile() const {
    if (tableName_.empty()) DatabaseError("Missing table name.");
    std::unique_ptr<TDataFile> file = MakeDataFile(false);
    OpenDataFile(*file);
    return file;
}

std::unique_ptr<TDataFile> TStrataTable::CreateHandle() {
    if (tableName_.empty()) DatabaseError("Missing table name.");
    indexDefs_.SetUpdated(false);
    NewLayoutStamp();
    // The index definitions that name the chosen index are read from the handle itself, not
    // from a data file opened (all three files, their locks and headers) and closed just before.
    // The field definitions those need, when not known yet, come from it too (a second open
    // of a table opened exclusively is refused).
    std::unique_ptr<TDataFile> file = MakeDataFile(exclusive_);
    OpenDataFile(*file);
    std::string indexName;
    if (!indexName_.empty()) {
        struct TOpening {
            TDataFile*& Slot;
            ~TOpening() { Slot = nullptr; }
        } opening{opening_};
        opening_ = file.get();
        GetIndexParams(indexName_, fieldsIndex_, indexName);
    }
    readOnly_ = file->ReadOnly();
    file->SetCurrentIndexByName(indexName);
    return file;
}

void TStrataTable::DestroyHandle() {
    DestroyLookupCursor();
    TStrataDataSet::DestroyHandle();
}

void TStrataTable::PrepareCursor() { CheckMasterRange(); }

// ---- definitions ----

namespace {

// Holds a database flag for the length of a scope; clearing it never raises past the scope's
// own failure.
class TDBFlagScope {
public:
    TDBFlagScope(TStrataDBBinding& binding, int flag) : binding_(binding), flag_(flag) {
        binding_.SetDBFlag(flag_, true);
    }
    ~TDBFlagScope() {
        try {
            binding_.SetDBFlag(flag_, false);
        } catch (...) {
            // Leaving the database only frees a temporary one; nothing to report here.
        }
    }
    TDBFlagScope(const TDBFlagScope&) = delete;
    TDBFlagScope& operator=(const TDBFlagScope&) = delete;

private:
    TStrataDBBinding& binding_;
    int flag_;
};

}  // namespace

void TStrataTable::InitFieldDefs() {
    TDBFlagScope flag(*this, kDBFlagFieldDefs);
    if (tableName_.empty()) DatabaseError("Missing table name.");
    NewLayoutStamp();
    FieldDefs().Clear();
    if (TDataFile* open = Handle() != nullptr ? Handle() : opening_; open != nullptr) {
        AddFieldDefsFrom(*open);
        return;
    }
    std::unique_ptr<TDataFile> file = OpenTemporaryFile();
    AddFieldDefsFrom(*file);
    file->Close();
}

void TStrataTable::UpdateIndexDefs() {
    if (indexDefs_.Updated()) return;
    TDBFlagScope flag(*this, kDBFlagIndexDefs);
    FieldDefs().Update();
    if (TDataFile* open = Handle() != nullptr ? Handle() : opening_; open != nullptr) {
        ReadIndexDefs(*open);
    } else {
        std::unique_ptr<TDataFile> file = OpenTemporaryFile();
        ReadIndexDefs(*file);
        file->Close();
    }
    indexDefs_.SetUpdated(true);
}

void TStrataTable::ReadIndexDefs(TDataFile& file) {
    NewLayoutStamp();
    indexDefs_.Clear();
    auto* connector = dynamic_cast<TIndexFileConnector*>(file.IndexFile());
    if (connector == nullptr || !connector->File().IsOpen()) return;
    TIndexFile& index = connector->File();
    for (int number = 0; number <= index.GetIndexCount(); ++number) {
        const TIndexDescriptor descriptor = index.GetDescriptor(number);
        // Without key fields the primary index is physical order, not an index one can choose.
        if (number == 0 && descriptor.FieldCount == 0) continue;
        std::string fields;
        for (std::size_t i = 0; i < descriptor.FieldNumbers.size() && i < descriptor.FieldCount; ++i) {
            const int fieldNo = descriptor.FieldNumbers[i];
            if (fieldNo == 0) break;
            std::string name;
            for (int d = 0; d < FieldDefs().Count(); ++d)
                if (FieldDefs()[d]->FieldNo() == fieldNo) name = FieldDefs()[d]->Name();
            if (!fields.empty()) fields += ';';
            fields += name;
        }
        TIndexOptions options = 0;
        if (number == 0) options |= ixPrimary;
        if (descriptor.Descending) options |= ixDescending;
        if (descriptor.CaseInsensitive) options |= ixCaseInsensitive;
        if (descriptor.Unique) options |= ixUnique;
        indexDefs_.Add(descriptor.Name, fields, options);
    }
}

// ---- index selection ----

void TStrataTable::GetIndexParams(const std::string& indexName, bool fieldsIndex, std::string& indexedName) {
    indexedName.clear();
    if (indexName.empty()) return;
    UpdateIndexDefs();
    if (!fieldsIndex) indexedName = indexName;
    else indexedName = indexDefs_.FindIndexForFields(indexName)->Name();
}

void TStrataTable::SetIndex(const std::string& value, bool fieldsIndex) {
    if (Active()) CheckBrowseMode();
    if (value != indexName_ || fieldsIndex != fieldsIndex_) {
        if (Active()) {
            std::string indexName;
            GetIndexParams(value, fieldsIndex, indexName);
            SwitchToIndex(indexName);
            CheckMasterRange();
        }
        indexName_ = value;
        fieldsIndex_ = fieldsIndex;
        if (Active()) Resync(0);
    }
}

// ---- key searches ----

bool TStrataTable::FindKey(const std::vector<Variant>& keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues);
    // Setting the key fields left the table in browse mode: nothing is left for a second
    // browse-mode check to post.
    return GotoLookupKey();
}

void TStrataTable::FindNearest(const std::vector<Variant>& keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues);
    GotoNearest();
}

void TStrataTable::SetKey() { SetKeyBuffer(kiLookup, true); }

void TStrataTable::EditKey() { SetKeyBuffer(kiLookup, false); }

bool TStrataTable::GotoKey() {
    CheckBrowseMode();
    return GotoLookupKey();
}

bool TStrataTable::GotoLookupKey() {
    const std::uint8_t* lookup = GetKeyBuffer(kiLookup);
    return GotoBuiltKey(KeyFieldCount(lookup), [&](TDataFile& file, std::uint8_t* key) {
        return file.BuildKey(lookup + kKeyHeaderSize, key);
    });
}

bool TStrataTable::FindIntegerKey(std::int32_t value) {
    // A walk asks for key after key on the same index: whether its first field is an integer
    // field is worked out once, and holds while the fields and the index stay as they were.
    if (!integerKey_.Holds(*this)) {
        integerKey_.Forget();
        platform::TField* field = GetIndexFieldCount() > 0 ? GetIndexField(0) : nullptr;
        integerKey_.Keep(*this, field != nullptr && field->FieldKind() == platform::fkData && field->FieldNo() > 0 &&
                                    File().FieldDef(kWorkingFieldDefs, field->FieldNo()).FieldType() == FieldType::Integer);
    }
    if (!integerKey_.Answer()) return FindKey({Variant(static_cast<int>(value))});
    CheckBrowseMode();
    return GotoBuiltKey(1, [&](TDataFile& file, std::uint8_t* key) {
        std::uint8_t bytes[4];
        WriteI32(bytes, value);
        return file.BuildLeadingKey(bytes, key);
    });
}

std::uint32_t TStrataTable::CurrentRecordNumber() {
    CheckActive();
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return 0;
    UpdateCursorPos();
    TDataFile& file = File();
    // A change may have let the data file's current record go: it is fetched again.
    if (file.CurrentRecord() == nullptr) CheckEngineResult(file.GetCurrentRecord(nullptr));
    return file.CurrentRecord() != nullptr ? file.CurrentRecord()->RecordNo() : 0;
}

void TStrataTable::SetIntegerOfRecords(std::span<const std::uint32_t> recordNos, TField& field, std::int32_t value,
                                       const std::function<void()>& afterEach) {
    CheckBrowseMode();
    if (field.FieldKind() != fkData || field.FieldNo() <= 0) DatabaseErrorFmt(SFieldTypeMismatch, {field.DisplayName()});
    if (field.ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()});
    // The value as the field stores it in a record buffer (platform/db/Field.h).
    std::uint8_t bytes[4] = {};
    switch (field.DataType()) {
    case ftSmallint: WriteI16(bytes, static_cast<std::int16_t>(value)); break;
    case ftWord: WriteU16(bytes, static_cast<std::uint16_t>(value)); break;
    case ftInteger: WriteI32(bytes, value); break;
    default: DatabaseErrorFmt(SFieldTypeMismatch, {field.DisplayName()});
    }
    if (recordNos.empty()) return;
    TDataFile& file = File();
    DoBeforeScroll();
    CursorPosChanged();
    const int fieldNo = field.FieldNo();
    try {
        file.ModifyRecords(recordNos, fieldNo, bytes, afterEach);
    } catch (...) {
        // Nothing changed; the data set goes back to where it stood.
        try {
            Resync(0);
        } catch (...) {
        }
        throw;
    }
    First();
}

template <typename Build>
bool TStrataTable::GotoBuiltKey(int fieldCount, Build&& build) {
    if (GetIndexFieldCount() == 0) DatabaseError(SNoFieldIndexes);
    DoBeforeScroll();
    CursorPosChanged();
    TDataFile& file = File();
    // On the stack: a key search is asked for far too often to allocate its key. The key is
    // built over its whole size; only an index that cannot build one leaves it to be cleared.
    std::array<std::uint8_t, kMaxIndexKeySize> key;
    if (build(file, key.data()) == 0) key.fill(0);
    if (!file.FindKey(key.data(), true, fieldCount, 0, false, SearchedRecord())) return false;
    // The record found is the one Resync fetches first: handed over, not read again.
    HandSearchedRecord();
    try {
        Resync(rmExact | rmCenter);
    } catch (...) {
        DropSearchedRecord();
        throw;
    }
    DropSearchedRecord();
    DoAfterScroll();
    return true;
}

void TStrataTable::GotoNearest() {
    CheckBrowseMode();
    if (GetIndexFieldCount() == 0) DatabaseError(SNoFieldIndexes);
    CursorPosChanged();
    TDataFile& file = File();
    const std::uint8_t* lookup = GetKeyBuffer(kiLookup);
    std::array<std::uint8_t, kMaxIndexKeySize> key;
    if (file.BuildKey(lookup + kKeyHeaderSize, key.data()) == 0) key.fill(0);
    file.FindKey(key.data(), true, KeyFieldCount(lookup), 0, true, nullptr);
    Resync(rmCenter);
}

// ---- ranges ----

void TStrataTable::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
    CheckBrowseMode();
    SetKeyFields(kiRangeStart, startValues);
    SetKeyFields(kiRangeEnd, endValues);
    ApplyRange();
}

void TStrataTable::ApplyRange() {
    CheckBrowseMode();
    if (SetCursorRange()) First();
}

void TStrataTable::CancelRange() {
    CheckBrowseMode();
    UpdateCursorPos();
    if (ResetCursorRange()) Resync(0);
}

// ---- master-detail ----

TDataSource* TStrataTable::MasterSource() const { return masterLink_->DataSource(); }

void TStrataTable::SetMasterSource(TDataSource* source) {
    if (source != nullptr && source->IsLinkedTo(this)) DatabaseError(SCircularDataLink);
    masterLink_->SetDataSource(source);
}

TDataSource* TStrataTable::GetDataSource() const { return masterLink_->DataSource(); }

void TStrataTable::DoOnNewRecord() {
    if (masterLink_->Active() && !masterLink_->Fields().empty()) {
        const std::vector<TField*>& master = masterLink_->Fields();
        const int count = std::min(static_cast<int>(master.size()), GetIndexFieldCount());
        for (int i = 0; i < count; ++i) GetIndexField(i)->SetValue(master[static_cast<std::size_t>(i)]->Value());
    }
    TStrataDataSet::DoOnNewRecord();
}

void TStrataTable::CheckMasterRange() {
    if (masterLink_->Active() && !masterLink_->Fields().empty()) {
        SetLinkRanges(masterLink_->Fields());
        SetCursorRange();
    }
}

void TStrataTable::MasterChanged() {
    CheckBrowseMode();
    SetLinkRanges(masterLink_->Fields());
    ApplyRange();
}

void TStrataTable::MasterDisabled() { CancelRange(); }

// ---- locks and positioning ----

void TStrataTable::LockTable() {
    CheckActive();
    File().LockTable();
}

void TStrataTable::UnlockTable() {
    CheckActive();
    File().UnlockTable();
}

void TStrataTable::GotoCurrent(TStrataTable& table) {
    CheckActive();
    CheckBrowseMode();
    table.CheckBrowseMode();
    // A folder path is compared exactly (two folders differing in case are two tables here);
    // database names and table names ignore case, as the file lookup inside a folder does.
    const bool samePlace = DatabaseName().find('/') != std::string::npos
                               ? Trim(DatabaseName()) == Trim(table.DatabaseName())
                               : SameText(DatabaseName(), table.DatabaseName());
    if (!samePlace || !SameText(tableName_, table.tableName_))
        DatabaseError("Source and destination tables are incompatible.");
    table.UpdateCursorPos();
    CheckEngineResult(File().GotoCursor(table.File()));
    Resync(rmExact | rmCenter);
}

// ---- second cursor ----

void TStrataTable::DestroyLookupCursor() {
    lookupHandle_.reset();
    lookupKeyFields_.clear();
}

TDataFile* TStrataTable::GetLookupCursor(const std::string& keyFields, bool caseInsensitive) {
    if (keyFields == lookupKeyFields_ && caseInsensitive == lookupCaseInsensitive_) return lookupHandle_.get();
    DestroyLookupCursor();
    UpdateIndexDefs();
    const platform::TIndexDef* index = indexDefs_.GetIndexForFields(keyFields, caseInsensitive);
    const std::uint8_t* start = GetKeyBuffer(kiCurRangeStart);
    const std::uint8_t* end = GetKeyBuffer(kiCurRangeEnd);
    const bool rangeActive = start != nullptr && (KeyModified(start) || KeyModified(end));
    // An exclusive table's files cannot be opened a second time: no clone, and the search falls
    // back to the filtered scan.
    if (index != nullptr && !rangeActive && !File().Exclusive()) {
        lookupHandle_ = File().CloneCursor();
        lookupHandle_->SetCurrentIndexByName(index->Name());
    }
    lookupKeyFields_ = keyFields;
    lookupCaseInsensitive_ = caseInsensitive;
    return lookupHandle_.get();
}

}  // namespace engine
