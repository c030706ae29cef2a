#pragma once
// TIndexFileConnector: the index file as its data file sees it. It implements the data file's
// narrow index-file seam (TIndexFileLink) over a TIndexFile, and answers the index file's
// questions (TIndexOwner) from the data file: scrambling, transaction locks, repair, slot count,
// field types and sizes, and the locale.
//
// The data file is made with its links, so the connector learns its data file afterwards
// (SetDataFile). The connector also holds the cursor's filters and record sets (TFilterSet):
// the data file's filter operations reach them, and the index cursor's navigation questions are
// answered from them; without a data file every record is accepted and every slot is live.

#include <memory>
#include <vector>

#include "engine/files/IndexFile.h"
#include "engine/files/TableFileLinks.h"
#include "engine/recordset/FilterSet.h"

namespace engine {

class TDataFile;

class TIndexFileConnector : public TIndexFileLink, public TIndexOwner, public TFilterHost {
public:
    TIndexFileConnector();
    ~TIndexFileConnector() override;

    // The owning data file (null: plain answers, no fields known).
    void SetDataFile(TDataFile* dataFile) noexcept { dataFile_ = dataFile; }
    TIndexFile& File() noexcept { return *file_; }
    TFilterSet& Filters() noexcept { return *filters_; }

    // ---- TIndexFileLink ----
    void Attach(const std::string& dataFileName, bool exclusive, bool readOnly, bool inMemory) override;
    void CreateFile() override;
    void Open() override;
    void Close() override;
    bool Exists() override;
    void DeleteFile() override;
    void RenameFile(const std::string& newName) override;
    bool FlushAll(bool trim) override;
    void DiscardAll(bool trim) override;
    void CheckHeaderChanged() override;
    void BeginWriteUndo() override;
    void EndWriteUndo() noexcept override;
    void UndoWrites() noexcept override;
    TFileHandler* Handler() override;
    bool CounterUnchanged() override;
    void ReadCachesOnly(bool on) noexcept override;
    bool CursorFromCaches() override;
    void KeepCursor() override;
    void PutCursorBack() noexcept override;
    void ForgetKeptCursor() noexcept override;
    void BeginCachesOnly() override;
    void EndCachesOnly(bool putBack) noexcept override;
    void DefinePrimaryIndex(const TIndexDef& definition) override;
    void AddSecondaryIndex(const TIndexDef& definition) override;
    bool HasPrimaryIndex() const override;
    std::uint32_t CountRun(std::uint32_t maximum, TWalkDirection direction) override;
    void LockIndexRead() override;
    void UnlockIndexRead() override;
    void LockIndexFile() override;
    void UnlockIndexFile() override;
    // record changes
    bool GetIndexDef(int indexNo, TIndexDef& definition) const override;
    std::uint64_t DefinitionsVersion() const override { return file_->IsOpen() ? file_->DefinitionsVersion() : 0; }
    void SelectIndex(int indexNo) override;
    int SelectedIndex() const override;
    void InsertKey(const std::uint8_t* key, std::uint32_t recordNo) override;
    void InsertKeyLeavingCursor(const std::uint8_t* key, std::uint32_t recordNo) override;
    void FillPagesInOrder(bool fill) noexcept override;
    bool IndexEmpty() const override;
    void DeleteKey(const std::uint8_t* key) override;
    void DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count) override;
    void InsertKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNos,
                    std::size_t count) override;
    void SortKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count,
                  std::vector<std::uint32_t>& order) const override;
    void OrderKeys(std::uint8_t* keys, std::size_t stride, std::uint32_t* recordNos, std::size_t count) const override;
    void CheckDuplicateKey(const std::uint8_t* key) override;
    bool AboveLastAppended(const std::uint8_t* key, const std::uint8_t* lastInserted) const override;
    void IncRecordCount() override;
    void DecRecordCount() override;
    // cursor
    int GetIndexCount() const override;
    std::string GetIndexName(int indexNo) const override;
    bool PhysicalOrder() const override;
    TKeyShape SelectedKeyShape() const override;
    std::uint16_t KeySize() const override;
    bool Descending() const override;
    bool Unique() const override;
    std::vector<std::uint16_t> KeyFields() const override;
    int KeyFieldCount() const override;
    int CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2, std::uint16_t length) const override;
    void First() override;
    void Last() override;
    void MoveBy(std::int32_t distance) override;
    bool FindKey(const std::uint8_t* key, bool nearest, bool restoreEnds) override;
    bool StepToKey(const std::uint8_t* key, std::uint32_t steps) override;
    std::uint32_t LookupKey(const std::uint8_t* key) override;
    void EndLookups() noexcept override;
    void LookAhead(int recordAhead, int slotAhead, int entryAhead, std::uint32_t* numbers) noexcept override;
    bool StayOnInsertedEntry(std::uint32_t recordNo) override;
    void SetRecordNumber(std::uint32_t n) override;
    void GotoPhysicalRecord(std::uint32_t recordNo) override;
    bool AtBOF() const override;
    bool AtEOF() const override;
    std::uint32_t GetRecordNumber() override;
    std::uint32_t GetRecordCount() override;
    std::uint32_t GetPosition() const override;
    const std::uint8_t* CurrentKey() const override;
    std::uint32_t CopyBookmarkAndNumber(std::uint8_t* dest) override;
    void SetRange(const std::uint8_t* startKey, const std::uint8_t* endKey) override;
    void ClearRange() override;
    bool RangeActive() const override;
    std::vector<std::uint8_t> RangeStartKey() const override;
    std::vector<std::uint8_t> RangeEndKey() const override;
    void ComputeRangePositions() override;
    std::int32_t AddFilter(const TFilterSource& source) override;
    std::uint16_t RemoveFilter(std::int32_t handle) override;
    std::uint16_t ActivateFilter(std::int32_t handle) override;
    std::uint16_t DeactivateFilter(std::int32_t handle) override;
    int GetExpressionFilterCount() const override;
    std::vector<TFilterCopy> CopyFilters() const override;
    bool SetMode() const override;
    void BuildFilterSet(std::int32_t handle) override;
    void RebuildFilterSets() override;
    void CombineFilterSets() override;
    bool FollowRecordChange(std::uint32_t recordNo) override;
    void ForgetFilterSets() override;
    TFilterSet* FilterSet() override { return filters_.get(); }

    // restructure
    void RenameOpenFile(const std::string& fullName) override;
    std::vector<std::uint8_t> IndexHeaderImage() const override;
    void UpdateIndexDefinition(int indexNo, const TIndexDef& definition) override;
    void WriteIndexHeader() override;
    void RestoreIndexHeader(const std::vector<std::uint8_t>& image) override;

    // ---- TIndexOwner ----
    bool IsEncrypted() const override;
    bool TransactionLocksHeld() const override;
    bool RepairMode() const override;
    std::uint32_t GetSlotCount() const override;
    std::uint16_t GetFieldCount() const override;
    std::uint8_t GetFieldType(std::uint16_t fieldNo) const override;
    std::uint16_t GetFieldSize(std::uint16_t fieldNo) const override;
    std::uint32_t GetLocale() const override;
    void ReapplyFilters() override;
    void ForeignChangeSeen() override;
    void PositionOnCurrent() override;
    bool AcceptRecord(std::uint32_t recordNumber) override;
    bool IsLiveRecord(std::uint32_t recordNumber) override;
    void CheckOwnerHeader() override;
    bool InSetMode() override;
    std::uint32_t VisibleCount() override;
    bool NextVisibleRecord(std::uint32_t& pos) override;
    bool PriorVisibleRecord(std::uint32_t& pos) override;
    std::uint32_t VisiblePosition(std::uint32_t recordNumber) override;

    // ---- TFilterHost ----
    std::size_t GetRecordSize() const override;
    std::uint16_t GetLocaleLanguage() const override;
    std::uint16_t GetLocaleSort() const override;
    void VisitRecord(std::uint32_t recordNo, const TRecordVisitor& visit) override;
    void EncodeKeyValue(std::uint16_t fieldNo, const std::uint8_t* value, bool caseInsensitive,
                        std::uint8_t* dest) override;
    std::uint16_t BuildRecordKey(const std::uint8_t* record, int indexNo, std::uint8_t* key) override;
    bool FetchField(const std::uint8_t* record, TFilterValue& result) override;
    TCompiledTree Compile(std::span<const std::uint8_t> buffer) override;

private:
    // The data file is open: record sets can be read from it.
    bool HasRecords() const;

    TDataFile* dataFile_ = nullptr;
    std::unique_ptr<TIndexFile> file_;
    TIndexFile::TCursorMark keptCursor_;  // KeepCursor's copy
    // The record count changed since the header was last written: a table without any index
    // writes no page, and its count must still reach the file.
    bool countChanged_ = false;
    std::unique_ptr<TFilterSet> filters_;
};

}  // namespace engine
