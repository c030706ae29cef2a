#include "engine/files/IndexFileConnector.h"

#include "engine/datafile/DataFile.h"
#include "engine/datafile/TableDefinition.h"

namespace engine {

TIndexFileConnector::TIndexFileConnector() : file_(std::make_unique<TIndexFile>(this)) {}

TIndexFileConnector::~TIndexFileConnector() = default;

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
    const bool wrote = file_->FlushPages();
    if (wrote) file_->WriteHeader();
    if (trim) file_->TrimPageCaches();
    return wrote;
}

void TIndexFileConnector::DiscardAll(bool trim) {
    file_->InvalidatePages();
    file_->ReadHeader();
    file_->LoadIndexDescriptor();
    if (trim) file_->TrimPageCaches();
}

void TIndexFileConnector::CheckHeaderChanged() { file_->CheckHeaderChanged(); }

void TIndexFileConnector::DefinePrimaryIndex(const TIndexDef& d) {
    file_->DefinePrimaryIndex(d.KeySize, d.KeyFieldCount, d.FieldNumbers.data(), d.FieldDescending.data(),
                              d.CaseInsensitive, d.Descending);
}

void TIndexFileConnector::AddSecondaryIndex(const TIndexDef& d) {
    file_->AddSecondaryIndex(d.Name, d.KeySize, d.KeyFieldCount, d.FieldNumbers.data(), d.FieldDescending.data(),
                             d.Unique, d.CaseInsensitive, d.Descending);
}

bool TIndexFileConnector::HasPrimaryIndex() const {
    return !file_->GetNoPrimaryIndex() && file_->GetDescriptor(0).KeySize > 0;
}

std::uint32_t TIndexFileConnector::CountRun(std::uint32_t maximum, int direction) {
    const std::uint32_t run = file_->CountRun(maximum, direction == 1);
    return run > 0 ? run : 1;
}

void TIndexFileConnector::LockIndexRead() { file_->LockIndexRead(); }
void TIndexFileConnector::UnlockIndexRead() { file_->UnlockIndexRead(); }
void TIndexFileConnector::LockIndexFile() { file_->LockIndexFile(); }
void TIndexFileConnector::UnlockIndexFile() { file_->UnlockIndexFile(); }

bool TIndexFileConnector::IsEncrypted() const { return dataFile_ && dataFile_->IsEncrypted(); }
bool TIndexFileConnector::TransactionLocksHeld() const { return dataFile_ && dataFile_->TransactionLocksHeld(); }
bool TIndexFileConnector::RepairMode() const { return dataFile_ && dataFile_->RepairMode(); }
std::uint32_t TIndexFileConnector::GetSlotCount() const { return dataFile_ ? dataFile_->GetSlotCount() : 0; }

std::uint16_t TIndexFileConnector::GetFieldCount() const {
    return dataFile_ && dataFile_->IsOpen() ? dataFile_->GetFieldCount() : 0;
}

std::uint8_t TIndexFileConnector::GetFieldType(std::uint16_t fieldNo) const {
    if (fieldNo < 1 || fieldNo > GetFieldCount()) return 0;
    return dataFile_->FieldDef(kStoredFieldDefs, fieldNo).FieldType();
}

std::uint16_t TIndexFileConnector::GetFieldSize(std::uint16_t fieldNo) const {
    if (fieldNo < 1 || fieldNo > GetFieldCount()) return 0;
    return dataFile_->FieldDef(kStoredFieldDefs, fieldNo).PhysicalSize();
}

std::uint32_t TIndexFileConnector::GetLocale() const {
    if (!dataFile_ || !dataFile_->IsOpen() || dataFile_->GetLocaleLanguage() == 0) return 0;
    return (static_cast<std::uint32_t>(dataFile_->GetLocaleSort()) << 16) | dataFile_->GetLocaleLanguage();
}

}  // namespace engine
