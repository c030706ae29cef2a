#pragma once
// TStrataTable: a table as a data set, named by its folder (DatabaseName) and TableName. Opening
// makes the table's data file and selects the index chosen by IndexName or IndexFieldNames;
// key searches (FindKey, FindNearest, SetKey/EditKey with GotoKey/GotoNearest), ranges
// (SetRange, ApplyRange, CancelRange), master-detail linking through TStrataMasterDataLink,
// whole-table locks and GotoCurrent build on the engine data set.
//
// Guarantees:
// - A failed open leaves the table closed with no data file and no descriptor open.
// - The password routine of the session is set on the data file only while it opens.
// - ReadOnly takes the data file's read-only state at open: a table file that could only be
//   opened for reading makes the table read-only.
// - An exclusive table refuses every second open of its files, in this process too.
// - The destructor closes the table and reports a failure to close on the diagnostic output;
//   an explicit Close raises it.
// - IndexDefs is read from the index file once and kept until a property change or an open;
//   a closed table (also one without owner) reads it through a temporary data file.
// - Locate and Lookup on fields that another index starts with use a clone of the table's
//   cursor on that index, made once per field list and case rule and dropped by any range
//   change or close. An exclusive table has no clone (its files cannot be opened twice).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/dataset/IndexAnswer.h"
#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataDBDataSet.h"
#include "engine/datafile/RestructureEvents.h"
#include "platform/db/DataLink.h"
#include "platform/db/IndexDefs.h"

namespace engine {

class TStrataTable;

// TProgressEvent and TLogEvent come with the data file's restructure and repair events.
using TNotifyEvent = std::function<void(platform::TComponent* sender)>;

// The link from a detail table to its master's data source: it knows the master fields named
// in FieldNames and tells the detail when their values or the master's state change.
class TStrataMasterDataLink : public platform::TDataLink {
public:
    explicit TStrataMasterDataLink(TStrataTable* dataSet) : dataSet_(dataSet) {}

    TStrataTable* DetailTable() const noexcept { return dataSet_; }
    const std::string& FieldNames() const noexcept { return fieldNames_; }
    // A different value makes the link find its fields again.
    void SetFieldNames(const std::string& names);
    // The master's fields named in FieldNames (empty while the link is inactive).
    const std::vector<platform::TField*>& Fields() const noexcept { return fields_; }
    platform::TDataSet* GetDetailDataSet() const override;

    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(platform::TField* field) override;

private:
    TStrataTable* dataSet_;
    std::string fieldNames_;
    std::vector<platform::TField*> fields_;
};

class TStrataTable : public TStrataDBDataSet {
public:
    explicit TStrataTable(platform::TComponent* owner = nullptr);
    ~TStrataTable() override;

    // ---- settings (TableName, Exclusive, ReadOnly and InMemory only while closed) ----
    // DatabaseName (the table's folder) comes with the database binding.
    const std::string& TableName() const noexcept { return tableName_; }
    void SetTableName(const std::string& name);
    bool Exclusive() const noexcept { return exclusive_; }
    void SetExclusive(bool value);
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool value);
    bool InMemory() const noexcept { return inMemory_; }
    void SetInMemory(bool value);
    std::uint8_t LockRetryCount() const noexcept { return lockRetryCount_; }
    void SetLockRetryCount(std::uint8_t value);
    std::uint16_t LockWaitTime() const noexcept { return lockWaitTime_; }
    void SetLockWaitTime(std::uint16_t value);

    // ---- index selection ----
    // The name the index was chosen by (empty when chosen by fields); empty = primary index.
    std::string IndexName() const { return fieldsIndex_ ? std::string() : indexName_; }
    void SetIndexName(const std::string& value) { SetIndex(value, false); }
    // The field list the index was chosen by ("A;B"; empty when chosen by name).
    std::string IndexFieldNames() const { return fieldsIndex_ ? indexName_ : std::string(); }
    void SetIndexFieldNames(const std::string& value) { SetIndex(value, !value.empty()); }
    platform::TIndexDefs& IndexDefs() noexcept { return indexDefs_; }
    // Reads the index definitions from the index file unless they are up to date.
    void UpdateIndexDefs() override;
    // Reads the field definitions, through a temporary data file while closed.
    void InitFieldDefs() override;

    // ---- key searches (current index; values for the leading key fields) ----
    bool FindKey(const std::vector<platform::Variant>& keyValues);
    // FindKey({value}) where the current index starts with an integer field, without going
    // through the key buffer (SetKey, EditKey and GotoKey find there what the last FindKey or
    // SetKey left); for any other index FindKey itself.
    bool FindIntegerKey(std::int32_t value);
    void FindNearest(const std::vector<platform::Variant>& keyValues);
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();

    // ---- one value given to many records at once ----
    // The physical number of the current record, as SetIntegerOfRecords takes it; 0 when the
    // data set is empty.
    std::uint32_t CurrentRecordNumber();
    // Gives the integer field (smallint, word or integer; else SFieldTypeMismatch) value in
    // each live record numbered in recordNos, as one change of the data file
    // (TDataFile::ModifyRecords): a failure leaves every record as it was. afterEach (may be
    // empty) runs after each record changed. Field validation events do not run. The data set
    // then stands on its first record. REQUIRES browse mode (it is checked) and the table
    // locked by this process (TDataFile::ModifyRecords raises 0x2812 otherwise).
    void SetIntegerOfRecords(std::span<const std::uint32_t> recordNos, platform::TField& field, std::int32_t value,
                             const std::function<void()>& afterEach);

    // ---- ranges ----
    void SetRange(const std::vector<platform::Variant>& startValues, const std::vector<platform::Variant>& endValues);
    void ApplyRange();
    void CancelRange();

    // ---- master-detail ----
    platform::TDataSource* MasterSource() const;
    void SetMasterSource(platform::TDataSource* source);
    const std::string& MasterFields() const noexcept { return masterLink_->FieldNames(); }
    void SetMasterFields(const std::string& names) { masterLink_->SetFieldNames(names); }
    TStrataMasterDataLink& MasterLink() noexcept { return *masterLink_; }
    platform::TDataSource* GetDataSource() const override;

    // ---- locks and positioning ----
    void LockTable();
    void UnlockTable();
    // Moves to the record on which table (an open table over the same file) stands.
    void GotoCurrent(TStrataTable& table);

    void DataEvent(platform::TDataEvent event, std::intptr_t info) override;
    // The second cursor Locate and Lookup keep for their last field list; null when none.
    const TDataFile* LookupHandle() const noexcept { return lookupHandle_.get(); }

    // ---- events held for the repair and restructure paths ----
    TProgressEvent OnRepairProgress;
    TProgressEvent OnIndexProgress;
    TProgressEvent OnRestructureProgress;
    TLogEvent OnRepairLog;

    // The full name of the table's data file: the database's folder (blanks trimmed, "/"
    // appended unless empty or present) and TableName. Needs the database attached.
    std::string TableFileName() const;

    // ---- creating, deleting and restructuring (StrataTableRestructure.cpp) ----
    // Each needs the table closed, holds database flag 3 while it runs and frees the data file
    // it made whatever happens.

    // The table's own settings, which a restructure passes on unless it means to change them.
    struct TTableSettings {
        std::uint16_t LocaleLanguage = 0;
        std::uint16_t LocaleSort = 0;
        std::uint16_t UserMajorVersion = 0;
        std::uint16_t UserMinorVersion = 0;
        bool Encrypted = false;
        std::string Password;     // of a scrambled table; never shown or logged
        std::string Description;
        std::uint16_t BlobBlockSize = 512;
    };

    // Creates the table's files from FieldDefs (filled from the persistent data fields when
    // empty) and IndexDefs (the first is the primary index): user version 1.0, no locale, not
    // scrambled, blob block size 512. More than 1,024 fields (0x2514), no index definition or
    // more than 33 (0x250F) are refused before anything is built.
    void CreateTable();
    // The same with blob blocks of blobBlockSize bytes (64 to 65,535, else 0x251A before
    // anything is built): a new table gets its block size without a restructure.
    void CreateTable(std::uint16_t blobBlockSize);
    // Deletes the table's files (the session's password routine serves a scrambled table).
    void DeleteTable();
    // Rebuilds or edits the table to RestructureFieldDefs (matched with the old fields by field
    // number) and IndexDefs with the settings given; progress and lost data go to
    // OnRestructureProgress and OnDataLost. Password and description are cut to 255 characters
    // (the file keeps 15 and 50). A table whose index definitions start without a primary
    // index keeps having none.
    void RestructureTable(std::uint16_t localeLanguage, std::uint16_t localeSort,
                          std::uint16_t userMajorVersion, std::uint16_t userMinorVersion,
                          bool encrypted, const std::string& password,
                          const std::string& description, std::uint16_t blobBlockSize);
    // The maintenance entry of the table repair: with the table closed and database flag 3
    // held, makes an exclusive data file on the table (settings as for opening it, the session's
    // password routine, OnRepairProgress and OnRepairLog) without opening it, and runs pass on
    // it. Afterwards, also when pass raised, the routine and handlers are removed and the data
    // file freed.
    void RunMaintenance(const std::function<void(TDataFile& file)>& pass);
    // The header's user minor version in decimal; a closed table's header is read without
    // opening the table.
    std::string GetUserMinorVersion();
    // The table's settings: from the open table, or from a temporary data file (the session
    // asked for the password of a scrambled table).
    TTableSettings GetTableSettings();
    TRestructureFieldDefs& RestructureFieldDefs();
    // Refills RestructureFieldDefs from the table's definitions (RestructureFieldDefs().Update()).
    void UpdateRestructureFieldDefs();
    TDataLostEvent OnDataLost;

protected:
    std::unique_ptr<TDataFile> CreateHandle() override;
    void DestroyHandle() override;
    void DestroyLookupCursor() override;
    TDataFile* GetLookupCursor(const std::string& keyFields, bool caseInsensitive) override;
    void PrepareCursor() override;
    bool GetCanModify() override;
    void DoOnNewRecord() override;

    // A data file on the table, not opened: settings of the table, owned by it.
    std::unique_ptr<TDataFile> MakeDataFile(bool exclusive) const;
    // MakeDataFile opened (with the password routine of the session during the open).
    std::unique_ptr<TDataFile> OpenTemporaryFile() const;
    void GetIndexParams(const std::string& indexName, bool fieldsIndex, std::string& indexedName);
    void SetIndex(const std::string& value, bool fieldsIndex);
    void CheckMasterRange();

private:
    friend class TStrataMasterDataLink;
    void OpenDataFile(TDataFile& file) const;
    void MasterChanged();
    void MasterDisabled();
    void ReadIndexDefs(TDataFile& file);
    // GotoKey after its browse-mode check.
    bool GotoLookupKey();
    // The search of GotoKey for the key build(file, key) writes (answering its size, 0 when the
    // index builds none), of fieldCount key fields.
    template <typename Build>
    bool GotoBuiltKey(int fieldCount, Build&& build);

    platform::TIndexDefs indexDefs_;
    // The handle CreateHandle has opened and not yet handed over: the definitions are read from
    // it (null otherwise).
    TDataFile* opening_ = nullptr;
    std::unique_ptr<TStrataMasterDataLink> masterLink_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool inMemory_ = false;
    bool fieldsIndex_ = false;
    std::string tableName_;
    std::string indexName_;
    std::unique_ptr<TDataFile> lookupHandle_;
    std::string lookupKeyFields_;
    bool lookupCaseInsensitive_ = false;
    std::uint8_t lockRetryCount_ = 15;
    std::uint16_t lockWaitTime_ = 100;
    // Whether FindIntegerKey's index starts with an integer data field.
    TIndexAnswer integerKey_;
    // restructure (StrataTableRestructure.cpp)
    std::unique_ptr<TRestructureFieldDefs> restructureFieldDefs_;
};

}  // namespace engine
