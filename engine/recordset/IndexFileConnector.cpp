/*
 * Stands between a data file and its index: calls from the data file go on to a TIndexFile, which
 * holds the cursor, or to a TFilterSet, and what those two need to know about records, fields and
 * locale is answered here from dataFile_. Many methods pass one call through; the others add a
 * guard, fix an order of steps or convert a definition. The pointer dataFile_ is set after
 * construction, so many answers fall back to 0, false or "accept" when there is no data file or it
 * is closed. Two pieces of state live here: countChanged_, which makes FlushAll write the header,
 * and keptCursor_, the cursor saved around a move that may have to be undone.
 */
#include "engine/recordset/IndexFileConnector.h"

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/filter/FilterEval.h"
#include "engine/recordset/Filter.h"

namespace engine {

// Members are initialized in the order the class declares them, so file_ must be declared ahead of
// filters_, whose construction dereferences it.
TIndexFileConnector::TIndexFileConnector()
    : file_(std::make_unique<TIndexFile>(this)), filters_(std::make_unique<TFilterSet>(*file_, *this)) {}

TIndexFileConnector::~TIndexFileConnector() = default;

// Hands the three modes over before the file name. Opening or creating the file is a separate
// call, Open or CreateFile.
void TIndexFileConnector::Attach(const std::string& dataFileName, bool exclusive, bool readOnly, bool inMemory) {
    file_->SetInMemory(inMemory);
    file_->SetExclusive(exclusive);
    file_->SetReadOnly(readOnly);
    file_->SetFileName(dataFileName);
}

void TIndexFileConnector::CreateFile() { file_->CreateFile(); }
void TIndexFileConnector::Open() { file_->Open(); }
void TIndexFileConnector::Close() {
    // The filter set was built with a reference to the index file, so it is closed while that file
    // is still open.
    filters_->Close();
    file_->Close();
}
bool TIndexFileConnector::Exists() { return file_->Exists(); }
void TIndexFileConnector::DeleteFile() { file_->DeleteFile(); }
void TIndexFileConnector::RenameFile(const std::string& newName) { file_->RenameFile(newName); }

bool TIndexFileConnector::FlushAll(bool trim) {
    // FlushPages must stay on the left: were countChanged_ tested first, a true value would skip
    // the call and leave the pages unwritten. With no page to write but one IncRecordCount since
    // the last flush, the result is false || true, so the header is still written and the caller
    // gets true.
    const bool wrote = file_->FlushPages() || countChanged_;
    if (wrote) file_->WriteHeader();
    // Cleared only after the header is written: if a write throws, the flag stays set and the next
    // flush tries the header again.
    countChanged_ = false;
    if (trim) file_->TrimPageCaches();
    return wrote;
}

void TIndexFileConnector::DiscardAll(bool trim) {
    // The pending count change is dropped along with the pages, as the header is read again below;
    // a flag left set would make the next FlushAll write a header that has not changed.
    countChanged_ = false;
    // The records go back to what the files hold: the sets no longer tell them.
    filters_->ForgetSets();
    file_->InvalidatePages();
    file_->ReadHeader();
    file_->LoadIndexDescriptor();
    if (trim) file_->TrimPageCaches();
}

void TIndexFileConnector::CheckHeaderChanged() { file_->CheckHeaderChanged(); }
// Does nothing on a closed file, which has no writes to take back.
void TIndexFileConnector::BeginWriteUndo() {
    if (file_->IsOpen()) file_->BeginUndo();
}
void TIndexFileConnector::EndWriteUndo() noexcept { file_->EndUndo(); }
// Being noexcept, this can run while another exception is being handled; anything thrown out of it
// would end the program.
void TIndexFileConnector::UndoWrites() noexcept { file_->RestoreUndo(); }
TFileHandler* TIndexFileConnector::Handler() { return file_.get(); }

bool TIndexFileConnector::CounterUnchanged() { return file_->CounterUnchanged(); }

// Switches the mode alone. BeginCachesOnly also keeps the cursor, for a move that may have to be
// taken back.
void TIndexFileConnector::ReadCachesOnly(bool on) noexcept { file_->SetCacheOnly(on); }

bool TIndexFileConnector::CursorFromCaches() {
    // In physical order a move asks whether slots hold live records, and an active filter asks
    // its record sets or callback: those moves take the read lock as before.
    if (!file_->IsOpen() || file_->PhysicalOrder() || filters_->CallbackActive()) return false;
    // Only active filters count: with two filters added and both switched off, the loop falls
    // through and the counter decides.
    for (int i = 0; i < filters_->GetFilterCount(); ++i)
        if (filters_->GetFilter(i).Active()) return false;
    return file_->CounterUnchanged();
}

// There is one kept cursor, so a second call overwrites the first. Follow each call with
// PutCursorBack or ForgetKeptCursor, or the copy goes on pinning its page.
void TIndexFileConnector::KeepCursor() { file_->CopyCursor(keptCursor_); }

void TIndexFileConnector::PutCursorBack() noexcept {
    try {
        file_->ReturnToMark(keptCursor_);
    } catch (...) {
        // The index stayed the one kept, so putting the cursor back selects none and reads
        // nothing; should it fail, the cursor has no entry and the retry finds its place.
    }
    // Reached after success and after a caught exception alike, so the pin is dropped either way.
    keptCursor_.Page.Reset();
}

// Only the kept page's pin matters: the next KeepCursor fills every other member again.
void TIndexFileConnector::ForgetKeptCursor() noexcept { keptCursor_.Page.Reset(); }

// Pairs with EndCachesOnly. The cursor is copied before the mode changes, so if the copy throws,
// the file is still in its normal mode.
void TIndexFileConnector::BeginCachesOnly() {
    file_->CopyCursor(keptCursor_);
    file_->SetCacheOnly(true);
}

void TIndexFileConnector::EndCachesOnly(bool putBack) noexcept {
    // The mode ends before the cursor is put back, so ReturnToMark does not run under the
    // caches-only restriction. With putBack false the cursor stays where the move left it and only
    // the pin is given up.
    file_->SetCacheOnly(false);
    if (putBack) PutCursorBack();
    else keptCursor_.Page.Reset();
}

// The name and the Unique flag of the definition are not passed on, unlike in AddSecondaryIndex;
// GetIndexDef reports index 0 as unique in any case.
void TIndexFileConnector::DefinePrimaryIndex(const TIndexDef& d) {
    file_->DefinePrimaryIndex(d.KeySize, d.KeyFieldCount, d.FieldNumbers.data(), d.FieldDescending.data(),
                              d.CaseInsensitive, d.Descending);
}

void TIndexFileConnector::AddSecondaryIndex(const TIndexDef& d) {
    file_->AddSecondaryIndex(d.Name, d.KeySize, d.KeyFieldCount, d.FieldNumbers.data(), d.FieldDescending.data(),
                             d.Unique, d.CaseInsensitive, d.Descending);
}

bool TIndexFileConnector::HasPrimaryIndex() const {
    // Asked at every insert: the key size is read where it is stored, not from a whole copy of
    // the descriptor with its name.
    return !file_->GetNoPrimaryIndex() && file_->DescriptorKeySize(0) > 0;
}

// The result is at least 1, even when the file counts no run or maximum is 0: a run of 5 gives 5,
// a run of 0 gives 1. A caller that advances by the result therefore always makes progress.
std::uint32_t TIndexFileConnector::CountRun(std::uint32_t maximum, TWalkDirection direction) {
    const std::uint32_t run = file_->CountRun(maximum, direction);
    return run > 0 ? run : 1;
}

void TIndexFileConnector::LockIndexRead() { file_->LockIndexRead(); }
void TIndexFileConnector::UnlockIndexRead() { file_->UnlockIndexRead(); }
void TIndexFileConnector::LockIndexFile() { file_->LockIndexFile(); }
void TIndexFileConnector::UnlockIndexFile() { file_->UnlockIndexFile(); }

// On false, definition is left as the caller passed it, because it is first written after the last
// check. False covers a number out of range, a closed file, an absent primary index and an unused
// descriptor.
bool TIndexFileConnector::GetIndexDef(int indexNo, TIndexDef& definition) const {
    if (indexNo < 0 || indexNo >= kIndexDescriptorCount || !file_->IsOpen()) return false;
    if (indexNo == 0 && file_->GetNoPrimaryIndex()) return false;
    // Most descriptor numbers are unused: they are told apart before the whole descriptor is
    // decoded.
    const std::uint16_t keySize = file_->DescriptorKeySize(indexNo);
    if (keySize == 0 || keySize > kMaxIndexKeySize) return false;
    const std::uint8_t fieldCount = file_->DescriptorFieldCount(indexNo);
    // The record id index is exempt from the field count limits, so a count of 0 does not make it
    // unused. Every other index needs 1 to kMaxIndexKeyFields fields.
    if (indexNo != kRecordIdIndex && (fieldCount == 0 || fieldCount > kMaxIndexKeyFields)) return false;
    const TIndexDescriptor d = file_->GetDescriptor(indexNo);
    // The same limits are applied to the decoded copy, since its values are the ones handed to the
    // caller.
    if (d.KeySize == 0 || d.KeySize > kMaxIndexKeySize) return false;
    if (indexNo != kRecordIdIndex && (d.FieldCount == 0 || d.FieldCount > kMaxIndexKeyFields)) return false;
    // Starts from a fresh definition so that nothing the caller had in it survives in a member not
    // set below.
    definition = TIndexDef();
    definition.Name = d.Name;
    // The primary index is unique whatever the flag in its descriptor says.
    definition.Unique = indexNo == 0 || d.Unique;
    definition.Descending = d.Descending;
    definition.CaseInsensitive = d.CaseInsensitive;
    definition.FieldNumbers = d.FieldNumbers;
    definition.FieldDescending = d.FieldDescending;
    definition.KeyFieldCount = d.FieldCount;
    definition.KeySize = d.KeySize;
    return true;
}

void TIndexFileConnector::SelectIndex(int indexNo) { file_->SetCurrentIndex(indexNo); }
int TIndexFileConnector::SelectedIndex() const { return file_->CurrentIndex(); }
void TIndexFileConnector::InsertKey(const std::uint8_t* key, std::uint32_t recordNo) { file_->InsertKey(key, recordNo); }
void TIndexFileConnector::FillPagesInOrder(bool fill) noexcept { file_->FillPagesInOrder(fill); }
// A root offset of 0 means that the index has no root page yet. Physical order has no index to be
// empty, so it gives false.
bool TIndexFileConnector::IndexEmpty() const { return !file_->PhysicalOrder() && file_->GetRootOffset() == 0; }
// Differs from InsertKey only in the third argument, which asks the file to leave the cursor where
// it is.
void TIndexFileConnector::InsertKeyLeavingCursor(const std::uint8_t* key, std::uint32_t recordNo) {
    file_->InsertKey(key, recordNo, true);
}
void TIndexFileConnector::DeleteKey(const std::uint8_t* key) { file_->DeleteKey(key); }
// The keys lie in one block, stride bytes from one start to the next: with a stride of 12 the
// third key begins at byte 24. The stride may exceed the key size.
void TIndexFileConnector::DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count) {
    file_->DeleteKeys(keys, stride, count);
}
void TIndexFileConnector::InsertKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNos,
                                     std::size_t count) {
    file_->InsertKeys(keys, stride, recordNos, count);
}
// Leaves the keys as they are and reports the sorted sequence in order. OrderKeys instead takes
// the keys and their record numbers as writable arrays and rearranges both, so each number stays
// with its key.
void TIndexFileConnector::SortKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count,
                                   std::vector<std::uint32_t>& order) const {
    file_->SortKeys(keys, stride, count, order);
}
void TIndexFileConnector::OrderKeys(std::uint8_t* keys, std::size_t stride, std::uint32_t* recordNos,
                                    std::size_t count) const {
    file_->OrderKeys(keys, stride, recordNos, count);
}
void TIndexFileConnector::CheckDuplicateKey(const std::uint8_t* key) { file_->CheckDuplicateKey(key); }
bool TIndexFileConnector::AboveLastAppended(const std::uint8_t* key, const std::uint8_t* lastInserted) const {
    return file_->AboveLastAppended(key, lastInserted);
}

void TIndexFileConnector::IncRecordCount() {
    file_->IncRecordCount();
    // Tells FlushAll to write the header even if no page changed. It is set after the file has
    // taken the new count, so a failed call leaves it alone.
    countChanged_ = true;
}

void TIndexFileConnector::DecRecordCount() {
    file_->DecRecordCount();
    countChanged_ = true;
}

void TIndexFileConnector::RenameOpenFile(const std::string& fullName) { file_->RenameOpenFile(fullName); }

// Gives a copy of kIndexHeaderSize bytes that later header changes do not touch, so it can be
// passed to RestoreIndexHeader to go back. A closed file gives an empty vector.
std::vector<std::uint8_t> TIndexFileConnector::IndexHeaderImage() const {
    if (!file_->IsOpen()) return {};
    return std::vector<std::uint8_t>(file_->HeaderImage(), file_->HeaderImage() + kIndexHeaderSize);
}

// Only the name and the field numbers are taken from the definition; key size, flags and field
// count in it have no effect here. Writing the header is a separate step, WriteIndexHeader.
void TIndexFileConnector::UpdateIndexDefinition(int indexNo, const TIndexDef& definition) {
    TIndexDescriptor source;
    source.Name = definition.Name;
    source.FieldNumbers = definition.FieldNumbers;
    file_->UpdateIndexDescriptor(indexNo, source);
}

void TIndexFileConnector::WriteIndexHeader() { file_->WriteHeader(); }

void TIndexFileConnector::RestoreIndexHeader(const std::vector<std::uint8_t>& image) {
    file_->RestoreHeader(image);
}

bool TIndexFileConnector::IsEncrypted() const { return dataFile_ && dataFile_->IsEncrypted(); }
bool TIndexFileConnector::TransactionLocksHeld() const { return dataFile_ && dataFile_->TransactionLocksHeld(); }
bool TIndexFileConnector::RepairMode() const { return dataFile_ && dataFile_->RepairMode(); }
std::uint32_t TIndexFileConnector::GetSlotCount() const { return dataFile_ ? dataFile_->GetSlotCount() : 0; }

std::uint16_t TIndexFileConnector::GetFieldCount() const {
    return dataFile_ && dataFile_->IsOpen() ? dataFile_->GetFieldCount() : 0;
}

std::uint8_t TIndexFileConnector::GetFieldType(std::uint16_t fieldNo) const {
    // Field numbers start at 1: with 5 fields, 0 and 6 both give 0. The test also protects the
    // dereference below, because GetFieldCount is 0 when the data file is missing or closed, and
    // then no number passes.
    if (fieldNo < 1 || fieldNo > GetFieldCount()) return 0;
    return dataFile_->FieldDef(kStoredFieldDefs, fieldNo).FieldType();
}

std::uint16_t TIndexFileConnector::GetFieldSize(std::uint16_t fieldNo) const {
    if (fieldNo < 1 || fieldNo > GetFieldCount()) return 0;
    return dataFile_->FieldDef(kStoredFieldDefs, fieldNo).PhysicalSize();
}

std::uint32_t TIndexFileConnector::GetLocale() const {
    if (!dataFile_ || !dataFile_->IsOpen() || dataFile_->GetLocaleLanguage() == 0) return 0;
    // The sort goes into the upper 16 bits and the language into the lower: sort 1 with language
    // 0x0407 gives 0x00010407. The cast comes before the shift so that the sort is shifted as an
    // unsigned 32-bit value. A language of 0 gives 0 as a whole, whatever the sort is.
    return (static_cast<std::uint32_t>(dataFile_->GetLocaleSort()) << 16) | dataFile_->GetLocaleLanguage();
}

void TIndexFileConnector::CheckOwnerHeader() {
    if (dataFile_) dataFile_->CheckHeader();
}

// ---- record sets ----

bool TIndexFileConnector::HasRecords() const { return dataFile_ && dataFile_->IsOpen(); }

bool TIndexFileConnector::AcceptRecord(std::uint32_t recordNumber) {
    // With no open data file there are no records to judge, so every entry is accepted and the
    // index can be walked on its own. IsLiveRecord follows the same rule, while the set questions
    // below answer false or 0.
    return !HasRecords() || filters_->AcceptRecord(recordNumber);
}

bool TIndexFileConnector::IsLiveRecord(std::uint32_t recordNumber) {
    return !HasRecords() || filters_->IsLiveRecord(recordNumber);
}

bool TIndexFileConnector::InSetMode() { return HasRecords() && filters_->InSetMode(); }

std::uint32_t TIndexFileConnector::VisibleCount() { return HasRecords() ? filters_->CursorRecordCount() : 0; }

bool TIndexFileConnector::NextVisibleRecord(std::uint32_t& pos) {
    return HasRecords() && filters_->NextVisibleRecord(pos);
}

bool TIndexFileConnector::PriorVisibleRecord(std::uint32_t& pos) {
    return HasRecords() && filters_->PriorVisibleRecord(pos);
}

std::uint32_t TIndexFileConnector::VisiblePosition(std::uint32_t recordNumber) {
    return HasRecords() ? filters_->VisiblePosition(recordNumber) : 0;
}

std::size_t TIndexFileConnector::GetRecordSize() const { return dataFile_ ? dataFile_->GetRecordSize() : 0; }

std::uint16_t TIndexFileConnector::GetLocaleLanguage() const {
    return HasRecords() ? dataFile_->GetLocaleLanguage() : 0;
}

std::uint16_t TIndexFileConnector::GetLocaleSort() const { return HasRecords() ? dataFile_->GetLocaleSort() : 0; }

// The buffer is lent to the visitor for the length of the call only, as the record is released
// right after it; a visitor must copy what it wants to keep. Its second argument is false for a
// deleted record. A data file must be attached.
void TIndexFileConnector::VisitRecord(std::uint32_t recordNo, const TRecordVisitor& visit) {
    TRecord* record = dataFile_->GetRecord(recordNo);
    try {
        visit(record->GetBuffer(), record->GetStatus() != kRecordDeleted);
    } catch (...) {
        // The record is given back before the exception travels on; without this a throwing
        // visitor would leave it held.
        dataFile_->ReleaseRecord(record);
        throw;
    }
    dataFile_->ReleaseRecord(record);
}

// The field number goes to FieldDef without the range test GetFieldType makes, so the caller must
// pass an existing field, and dest must have room for its encoded value.
void TIndexFileConnector::EncodeKeyValue(std::uint16_t fieldNo, const std::uint8_t* value, bool caseInsensitive,
                                         std::uint8_t* dest) {
    dataFile_->EncodeKeyValue(dataFile_->FieldDef(kStoredFieldDefs, fieldNo), value, dest, caseInsensitive, false);
}

std::uint16_t TIndexFileConnector::BuildRecordKey(const std::uint8_t* record, int indexNo, std::uint8_t* key) {
    // A result of 0 means that there is no open data file and key was not written.
    return HasRecords() ? dataFile_->BuildKey(record, key, indexNo) : 0;
}

bool TIndexFileConnector::FetchField(const std::uint8_t* record, TFilterValue& result) {
    return FetchFieldValue(dataFile_, record, result);
}

TCompiledTree TIndexFileConnector::Compile(std::span<const std::uint8_t> buffer) {
    return CompileFilter(buffer, *dataFile_);
}

}  // namespace engine

// ---- the cursor, as the data file drives it ----

namespace engine {

int TIndexFileConnector::GetIndexCount() const { return file_->GetIndexCount(); }

std::string TIndexFileConnector::GetIndexName(int indexNo) const {
    // Physical order is not a descriptor number, so it is answered before the descriptor lookup,
    // with an empty name.
    if (indexNo == kPhysicalOrder) return {};
    return file_->GetDescriptor(indexNo).Name;
}

bool TIndexFileConnector::PhysicalOrder() const { return file_->PhysicalOrder(); }

TIndexFileLink::TKeyShape TIndexFileConnector::SelectedKeyShape() const {
    // Physical order has no key, hence size 0 and no fields; it counts as unique because a record
    // number stands for one record.
    if (file_->PhysicalOrder()) return {file_->CurrentIndex(), true, 0, 0, true};
    return {file_->CurrentIndex(), false, file_->KeySize(), file_->KeyFieldCount(), file_->Unique()};
}

std::uint16_t TIndexFileConnector::KeySize() const { return file_->KeySize(); }
bool TIndexFileConnector::Descending() const { return file_->Descending(); }
bool TIndexFileConnector::Unique() const { return file_->Unique(); }

std::vector<std::uint16_t> TIndexFileConnector::KeyFields() const {
    if (file_->PhysicalOrder()) return {};
    std::vector<std::uint16_t> fields = file_->GetKeyFields(file_->CurrentIndex());
    // Cuts the list to the fields the key uses, so a key of three fields gives exactly three
    // numbers even if the descriptor's list is longer.
    fields.resize(static_cast<std::size_t>(file_->KeyFieldCount()));
    return fields;
}

int TIndexFileConnector::KeyFieldCount() const { return file_->PhysicalOrder() ? 0 : file_->KeyFieldCount(); }

int TIndexFileConnector::CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2,
                                     std::uint16_t length) const {
    return file_->CompareKeys(key1, key2, length);
}

void TIndexFileConnector::First() { file_->First(); }
void TIndexFileConnector::Last() { file_->Last(); }
void TIndexFileConnector::MoveBy(std::int32_t distance) { file_->MoveBy(distance); }

bool TIndexFileConnector::StayOnInsertedEntry(std::uint32_t recordNo) {
    return file_->StayOnInsertedEntry(recordNo);
}

bool TIndexFileConnector::FindKey(const std::uint8_t* key, bool nearest, bool restoreEnds) {
    return file_->FindKey(key, nearest, restoreEnds);
}

bool TIndexFileConnector::StepToKey(const std::uint8_t* key, std::uint32_t steps) {
    return file_->StepToKey(key, steps);
}

std::uint32_t TIndexFileConnector::LookupKey(const std::uint8_t* key) { return file_->LookupKey(key); }
void TIndexFileConnector::EndLookups() noexcept { file_->EndLookups(); }
void TIndexFileConnector::LookAhead(int recordAhead, int slotAhead, int entryAhead, std::uint32_t* numbers) noexcept {
    file_->LookAhead(recordAhead, slotAhead, entryAhead, numbers);
}

void TIndexFileConnector::SetRecordNumber(std::uint32_t n) { file_->SetRecordNumber(n); }
void TIndexFileConnector::GotoPhysicalRecord(std::uint32_t recordNo) { file_->GotoPhysicalRecord(recordNo); }
bool TIndexFileConnector::AtBOF() const { return file_->AtBOF(); }
bool TIndexFileConnector::AtEOF() const { return file_->AtEOF(); }
std::uint32_t TIndexFileConnector::GetRecordNumber() { return file_->GetRecordNumber(); }
std::uint32_t TIndexFileConnector::GetRecordCount() { return file_->GetRecordCount(); }
std::uint32_t TIndexFileConnector::GetPosition() const { return file_->GetPosition(); }
const std::uint8_t* TIndexFileConnector::CurrentKey() const { return file_->CurrentKey(); }

// Writes 4 bytes in physical order and KeySize bytes under an index, so dest must have room for
// the larger of the two. The returned number differs as well: the record number in physical order,
// the cursor's position under an index.
std::uint32_t TIndexFileConnector::CopyBookmarkAndNumber(std::uint8_t* dest) {
    if (file_->PhysicalOrder()) {
        const std::uint32_t recordNo = file_->GetRecordNumber();
        WriteU32(dest, recordNo);
        return recordNo;
    }
    const std::size_t size = file_->KeySize();
    // A null key means that the cursor stands on no entry. The bookmark is then filled with zeros,
    // so that dest never keeps bytes from an earlier use.
    if (const std::uint8_t* key = file_->CurrentKey())
        std::memcpy(dest, key, size);
    else
        std::memset(dest, 0, size);
    return file_->GetPosition();
}

void TIndexFileConnector::SetRange(const std::uint8_t* startKey, const std::uint8_t* endKey) {
    // Physical order has no keys to compare, so the call is ignored without an error.
    if (file_->PhysicalOrder()) return;
    file_->SetRangeStartKey(startKey);
    file_->SetRangeEndKey(endKey);
    // Comes last, so that the range never becomes active with one new bound and one old one.
    file_->ActivateRange();
}

void TIndexFileConnector::ClearRange() { file_->ClearRange(); }
bool TIndexFileConnector::RangeActive() const { return file_->RangeActive(); }

// Returns a copy of KeySize bytes, which stays as it is when a later SetRange changes the bounds.
// It does not ask whether a range is active; RangeActive tells that.
std::vector<std::uint8_t> TIndexFileConnector::RangeStartKey() const {
    return std::vector<std::uint8_t>(file_->RangeStartKeyBytes(), file_->RangeStartKeyBytes() + file_->KeySize());
}

std::vector<std::uint8_t> TIndexFileConnector::RangeEndKey() const {
    return std::vector<std::uint8_t>(file_->RangeEndKeyBytes(), file_->RangeEndKeyBytes() + file_->KeySize());
}

void TIndexFileConnector::ComputeRangePositions() { file_->ComputeRangePositions(); }

// ---- filter handles (kept here until the filter layer keeps the filters) ----

// ---- filters: the cursor's filter set ----

std::int32_t TIndexFileConnector::AddFilter(const TFilterSource& source) {
    std::span<const std::uint8_t> buffer;
    if (source.Buffer != nullptr) {
        // A buffer shorter than its header, or than the size it claims, is refused by the
        // compilation (0x2743) and adds no filter.
        const std::size_t size = source.BufferSize != 0 ? source.BufferSize : ReadU16(source.Buffer + 2);
        // At least one byte is passed on, because an empty span is what a source without a buffer
        // gives. A buffer claiming size 0 thus still reaches the compilation and is refused there.
        buffer = std::span<const std::uint8_t>(source.Buffer, std::max<std::size_t>(size, 1));
    }
    // A buffer takes precedence: when one is given, the tree is passed as null even if the source
    // has both.
    return filters_->AddFilter(source.Context, buffer, source.Buffer != nullptr ? nullptr : source.Tree,
                               source.OwnsTree, source.Routine);
}

std::uint16_t TIndexFileConnector::RemoveFilter(std::int32_t handle) {
    // A handle may belong to an expression filter or a callback filter, so both lists are
    // searched. Handle 0 skips the search and goes to the filter set as it is. An unknown handle
    // is reported by the return value, not by an exception, and changes nothing; ActivateFilter
    // and DeactivateFilter use the same test.
    if (handle != 0 && !filters_->FindFilter(handle) && !filters_->FindCallbackFilter(handle))
        return kErrInvalidFilterHandle;
    filters_->RemoveFilter(handle);
    return 0;
}

std::uint16_t TIndexFileConnector::ActivateFilter(std::int32_t handle) {
    if (handle != 0 && !filters_->FindFilter(handle) && !filters_->FindCallbackFilter(handle))
        return kErrInvalidFilterHandle;
    filters_->ActivateFilter(handle);
    return 0;
}

std::uint16_t TIndexFileConnector::DeactivateFilter(std::int32_t handle) {
    if (handle != 0 && !filters_->FindFilter(handle) && !filters_->FindCallbackFilter(handle))
        return kErrInvalidFilterHandle;
    filters_->DeactivateFilter(handle);
    return 0;
}

// Callback filters are not counted here.
int TIndexFileConnector::GetExpressionFilterCount() const { return filters_->GetFilterCount(); }

// Expression filters come first, then callback filters, each group in its own order. Handles are
// not part of a copy, so filters added from these copies must be addressed by the handles
// AddFilter returns for them.
std::vector<TFilterCopy> TIndexFileConnector::CopyFilters() const {
    // Expression filters give a copy of their tree, which the clone's filter owns.
    std::vector<TFilterCopy> copies;
    for (int i = 0; i < filters_->GetFilterCount(); ++i) {
        const TFilter& filter = filters_->GetFilter(i);
        TFilterCopy copy;
        // From release() on, the tree is a plain pointer that nothing here deletes. OwnsTree tells
        // the filter made from this copy to take it over, so each copy should be added once and
        // only once.
        copy.Source.Tree = CopyCompiledTree(filter.Tree()).release();
        copy.Source.OwnsTree = true;
        copy.Active = filter.Active();
        copies.push_back(std::move(copy));
    }
    for (int i = 0; i < filters_->GetCallbackFilterCount(); ++i) {
        const TCallbackFilter& filter = filters_->GetCallbackFilter(i);
        TFilterCopy copy;
        // No tree is involved: the copy carries the routine and context the original filter
        // reports, so both filters call the same routine.
        copy.Source.Routine = filter.Routine();
        copy.Source.Context = filter.Context();
        copy.Active = filter.Active();
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Physical order counts as set mode here even when the filter set says otherwise. InSetMode, by
// contrast, asks the filter set alone and needs an open data file.
bool TIndexFileConnector::SetMode() const { return filters_->SetMode() || file_->PhysicalOrder(); }

void TIndexFileConnector::BuildFilterSet(std::int32_t handle) { filters_->BuildFilterSet(handle); }

void TIndexFileConnector::RebuildFilterSets() {
    // The current index may have changed since the mode was last decided.
    filters_->UpdateFilterMode();
    filters_->RebuildFilterSets();
}

void TIndexFileConnector::CombineFilterSets() { filters_->CombineFilterSets(); }

bool TIndexFileConnector::FollowRecordChange(std::uint32_t recordNo) {
    if (!HasRecords()) return false;
    // The mode is decided afresh first, as in RebuildFilterSets, so that the change is followed
    // under the index selected now.
    filters_->UpdateFilterMode();
    return filters_->FollowRecordChange(recordNo);
}

void TIndexFileConnector::ForgetFilterSets() { filters_->ForgetSets(); }

// ---- the index file's questions that the data file's cursor answers ----

void TIndexFileConnector::ReapplyFilters() {
    // The index file can ask this while no data file is attached or open; there is then no cursor
    // to act on and the request is dropped. The two methods below do the same.
    if (dataFile_ && dataFile_->IsOpen()) dataFile_->ReapplyFilters();
}

void TIndexFileConnector::ForeignChangeSeen() {
    if (dataFile_ && dataFile_->IsOpen()) dataFile_->ForeignChangeSeen();
}

void TIndexFileConnector::PositionOnCurrent() {
    if (dataFile_ && dataFile_->IsOpen()) dataFile_->PositionOnCurrent();
}

// The index keeps only the address of the data file, so dataFile must outlive the object returned.
// The address is set before the caller gets the object, which is why Compile, VisitRecord and
// EncodeKeyValue can use dataFile_ without a null test.
std::unique_ptr<TIndexFileLink> NewTableIndexFile(TDataFile& dataFile) {
    auto index = std::make_unique<TIndexFileConnector>();
    index->SetDataFile(&dataFile);
    return index;
}

}  // namespace engine
