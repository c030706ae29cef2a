/*
 * Puts a single TIndexFile behind a connector and also answers questions about the data file that
 * index belongs to. Most calls pass straight through to file_, while the data file queries go to
 * dataFile_ and fall back to false or 0 when that pointer is null. The connector's own bookkeeping
 * is countChanged_, which the record count methods set and FlushAll and DiscardAll clear, so that
 * a changed count reaches the header even when no page was written.
 */
#include "engine/files/IndexFileConnector.h"

#include "engine/datafile/DataFile.h"
#include "engine/datafile/TableDefinition.h"

namespace engine {

TIndexFileConnector::TIndexFileConnector() : file_(std::make_unique<TIndexFile>(this)) {}

TIndexFileConnector::~TIndexFileConnector() = default;

// Passes on the modes and the name only; opening or creating the file is a separate call to Open
// or CreateFile.
void TIndexFileConnector::Attach(const std::string& dataFileName, bool exclusive, bool readOnly, bool inMemory) {
    file_->SetInMemory(inMemory);
    file_->SetExclusive(exclusive);
    file_->SetReadOnly(readOnly);
    file_->SetFileName(dataFileName);
}

void TIndexFileConnector::CreateFile() { file_->CreateFile(); }
void TIndexFileConnector::Open() { file_->Open(); }
void TIndexFileConnector::Close() { file_->Close(); }
bool TIndexFileConnector::Exists() { return file_->Exists(); }
void TIndexFileConnector::DeleteFile() { file_->DeleteFile(); }
void TIndexFileConnector::RenameFile(const std::string& newName) { file_->RenameFile(newName); }

bool TIndexFileConnector::FlushAll(bool trim) {
    // FlushPages has to stay on the left of the ||, since a true countChanged_ in front would
    // short-circuit and leave the pages unflushed.
    const bool wrote = file_->FlushPages() || countChanged_;
    if (wrote) file_->WriteHeader();
    // Cleared only after WriteHeader returns, so if that throws, the flag stays set and the next
    // flush tries the header again.
    countChanged_ = false;
    if (trim) file_->TrimPageCaches();
    return wrote;
}

// Counterpart of FlushAll that writes nothing: pending count changes are forgotten, and the header
// and index descriptors are loaded again after the pages are invalidated.
void TIndexFileConnector::DiscardAll(bool trim) {
    countChanged_ = false;
    file_->InvalidatePages();
    file_->ReadHeader();
    file_->LoadIndexDescriptor();
    if (trim) file_->TrimPageCaches();
}

void TIndexFileConnector::CheckHeaderChanged() { file_->CheckHeaderChanged(); }
void TIndexFileConnector::BeginWriteUndo() {
    if (file_->IsOpen()) file_->BeginUndo();
}
void TIndexFileConnector::EndWriteUndo() noexcept { file_->EndUndo(); }
void TIndexFileConnector::UndoWrites() noexcept { file_->RestoreUndo(); }

void TIndexFileConnector::DefinePrimaryIndex(const TIndexDef& d) {
    file_->DefinePrimaryIndex(d.KeySize, d.KeyFieldCount, d.FieldNumbers.data(), d.FieldDescending.data(),
                              d.CaseInsensitive, d.Descending);
}

void TIndexFileConnector::AddSecondaryIndex(const TIndexDef& d) {
    file_->AddSecondaryIndex(d.Name, d.KeySize, d.KeyFieldCount, d.FieldNumbers.data(), d.FieldDescending.data(),
                             d.Unique, d.CaseInsensitive, d.Descending);
}

// Index 0 is the primary one, and it counts as present only if the file isn't flagged as having
// none and its descriptor has a nonzero key size.
bool TIndexFileConnector::HasPrimaryIndex() const {
    return !file_->GetNoPrimaryIndex() && file_->GetDescriptor(0).KeySize > 0;
}

// Only direction 1 passes true; any other value passes false. A run of 0 is reported as 1, so
// callers always get at least 1.
std::uint32_t TIndexFileConnector::CountRun(std::uint32_t maximum, int direction) {
    const std::uint32_t run = file_->CountRun(maximum, direction == 1);
    return run > 0 ? run : 1;
}

void TIndexFileConnector::LockIndexRead() { file_->LockIndexRead(); }
void TIndexFileConnector::UnlockIndexRead() { file_->UnlockIndexRead(); }
void TIndexFileConnector::LockIndexFile() { file_->LockIndexFile(); }
void TIndexFileConnector::UnlockIndexFile() { file_->UnlockIndexFile(); }

// On false, the caller's definition is left untouched, because every check comes before the first
// assignment.
bool TIndexFileConnector::GetIndexDef(int indexNo, TIndexDef& definition) const {
    if (indexNo < 0 || indexNo >= kIndexDescriptorCount || !file_->IsOpen()) return false;
    if (indexNo == 0 && file_->GetNoPrimaryIndex()) return false;
    const TIndexDescriptor d = file_->GetDescriptor(indexNo);
    if (d.KeySize == 0 || d.KeySize > kMaxIndexKeySize) return false;
    // The record id index is exempt from the field count check, so its definition may come back
    // with a KeyFieldCount of 0.
    if (indexNo != kRecordIdIndex && (d.FieldCount == 0 || d.FieldCount > kMaxIndexKeyFields)) return false;
    definition = TIndexDef();
    definition.Name = d.Name;
    // The primary index is reported as unique whatever its descriptor says; DefinePrimaryIndex
    // passes no unique flag either.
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
void TIndexFileConnector::DeleteKey(const std::uint8_t* key) { file_->DeleteKey(key); }
void TIndexFileConnector::CheckDuplicateKey(const std::uint8_t* key) { file_->CheckDuplicateKey(key); }

void TIndexFileConnector::IncRecordCount() {
    file_->IncRecordCount();
    countChanged_ = true;
}

void TIndexFileConnector::DecRecordCount() {
    file_->DecRecordCount();
    countChanged_ = true;
}

bool TIndexFileConnector::IsEncrypted() const { return dataFile_ && dataFile_->IsEncrypted(); }
bool TIndexFileConnector::TransactionLocksHeld() const { return dataFile_ && dataFile_->TransactionLocksHeld(); }
bool TIndexFileConnector::RepairMode() const { return dataFile_ && dataFile_->RepairMode(); }
std::uint32_t TIndexFileConnector::GetSlotCount() const { return dataFile_ ? dataFile_->GetSlotCount() : 0; }

// Returning 0 for a null or closed data file makes the range checks in GetFieldType and
// GetFieldSize reject every number before they dereference dataFile_.
std::uint16_t TIndexFileConnector::GetFieldCount() const {
    return dataFile_ && dataFile_->IsOpen() ? dataFile_->GetFieldCount() : 0;
}

std::uint8_t TIndexFileConnector::GetFieldType(std::uint16_t fieldNo) const {
    // Field numbers start at 1: with 5 fields, 1 to 5 are accepted, while 0 and 6 return 0.
    if (fieldNo < 1 || fieldNo > GetFieldCount()) return 0;
    return dataFile_->FieldDef(kStoredFieldDefs, fieldNo).FieldType();
}

std::uint16_t TIndexFileConnector::GetFieldSize(std::uint16_t fieldNo) const {
    if (fieldNo < 1 || fieldNo > GetFieldCount()) return 0;
    return dataFile_->FieldDef(kStoredFieldDefs, fieldNo).PhysicalSize();
}

std::uint32_t TIndexFileConnector::GetLocale() const {
    if (!dataFile_ || !dataFile_->IsOpen() || dataFile_->GetLocaleLanguage() == 0) return 0;
    // Sort goes above bit 15 and language below it: sort 1 with language 0x0409 gives 0x00010409.
    // A language of 0 has already returned 0, whatever the sort.
    return (static_cast<std::uint32_t>(dataFile_->GetLocaleSort()) << 16) | dataFile_->GetLocaleLanguage();
}

}  // namespace engine
