// TDataFile: restructuring a table (in place, or by rebuilding it beside the old one and
// swapping the files), value conversion, version texts and the repair hooks.
//
// The rebuild in steps:
//   1. the new table is created under a temporary name in the session's private directory,
//      never over an existing file, with definitions already numbered by position;
//   2. every live record of the old table is copied in physical order onto the new table's
//      defaults, with its record ID, values converted field by field (matched by field number)
//      and blob values copied; each slot reports progress;
//   3. the new table's last record ID becomes the old one's, its files are written, synced and
//      closed, and their folder synced;
//   4. the swap: existing backups are deleted, the old files (still held exclusively) take their
//      backup names, the data file first; then the new files take the table's name, the data
//      file last. A failure in the swap moves every file back.
// Any failure or stop before step 4 deletes the new table's files and leaves the old ones as
// they were.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/ConvertValue.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/FieldValue.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"
#include "platform/core/CodePage.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinFile.h"

namespace engine {
namespace {

std::string Scrambled(std::string text, TSeedPair seeds) {
    ScrambleBuffer(text.data(), text.size(), seeds);
    return text;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}

// The definitions are equal for the data they hold: everything but the name and description.
bool SameStoredField(const TFieldDef& a, const TFieldDef& b) {
    return a.FieldNo() == b.FieldNo() && a.FieldType() == b.FieldType() &&
           a.SubType() == b.SubType() && a.PhysicalSize() == b.PhysicalSize() &&
           a.PhysicalScale() == b.PhysicalScale() && a.Required() == b.Required() &&
           a.Bytes()[FieldDefLayout::Reserved] == b.Bytes()[FieldDefLayout::Reserved] &&
           SameTextIgnoringCase(a.DefaultValue(), b.DefaultValue()) &&
           SameTextIgnoringCase(a.MinValue(), b.MinValue()) &&
           SameTextIgnoringCase(a.MaxValue(), b.MaxValue()) && a.NotStored() == b.NotStored() &&
           SameTextIgnoringCase(a.Expression(), b.Expression());
}

// The file name with its extension (after the last "." of the last path part) replaced.
std::string WithExtension(const std::string& name, const char* extension) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    std::string base = name;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base + extension;
}

std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

// Engine codes that say the new table's files failed (input and output, buffers, the operating
// system), as opposed to a record the new table refuses.
bool IsFileFailure(std::uint16_t code) noexcept {
    const std::uint8_t category = static_cast<std::uint8_t>(code >> 8);
    return category == 0x23 || category == 0x24 || category == 0x2B;
}

void Quietly(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
    }
}

}  // namespace

// ---- conversion, versions, repair hooks ----

bool TDataFile::ConvertValue(const TFieldDef& oldDef, const TFieldDef& newDef,
                             std::uint8_t* value) const {
    return ConvertFieldValue(oldDef, newDef, value) != TConversion::None;
}

std::string TDataFile::GetVersionInfo(int kind) {
    TDataHeader header = header_;
    if (!IsOpen()) {
        TFileHandler reader;
        reader.SetInMemory(InMemory());
        reader.SetReadOnly(true);
        reader.SetFileName(FileName());
        reader.Open();
        if (reader.Read(header.Bytes(), static_cast<std::int32_t>(kHeaderSize)) !=
            static_cast<std::int32_t>(kHeaderSize))
            Fail(kErrFileHeader);
        reader.Close();
    }
    switch (kind) {
        case 0: {
            if (InMemory()) return "1.08";
            static const char* const kVersions[] = {"1.00", "1.02", "1.04", "1.08"};
            const std::uint8_t version = header.Version();
            return version < 4 ? kVersions[version] : std::string();
        }
        case 1: return platform::IntToStr(int{header.UserMajorVersion()});
        case 2: return platform::IntToStr(int{header.UserMinorVersion()});
        default: return {};
    }
}

void TDataFile::LogRepairMessage(const std::string& message) {
    if (OnRepairLog) OnRepairLog(owner_, message);
}

void TDataFile::SetWorkBuffer(std::size_t size) {
    workBuffer_.assign(size, 0);
    if (size == 0) workBuffer_.shrink_to_fit();
}

// ---- the decision ----

bool TDataFile::NeedsRebuild(const TTableDefinition& definition) const {
    if (header_.Encrypted() != definition.Encrypted) return true;
    if (GetBlobBlockSize() != definition.BlobBlockSize) return true;
    if (header_.LocaleLanguage() != definition.LocaleLanguage ||
        header_.LocaleSort() != definition.LocaleSort)
        return true;
    if (storedDefs_.size() != definition.Fields.size()) return true;
    for (std::size_t i = 0; i < storedDefs_.size(); ++i)
        if (!SameStoredField(storedDefs_[i], definition.Fields[i])) return true;

    // The old indexes as the index file holds them; a table without an index file has none.
    const std::vector<std::uint8_t> image = indexFile_ ? indexFile_->IndexHeaderImage()
                                                       : std::vector<std::uint8_t>();
    const int oldSecondaries = image.empty() ? 0 : image[kHdrSecondaryCount];
    if (definition.Indexes.empty() ||
        static_cast<int>(definition.Indexes.size()) - 1 != oldSecondaries)
        return true;
    for (std::size_t n = 0; n < definition.Indexes.size(); ++n) {
        const TIndexDef& wanted = definition.Indexes[n];
        TIndexDescriptor old;
        if (!image.empty() && !(n == 0 && image[kHdrNoPrimaryIndex] != 0))
            old = DecodeDescriptor(DescriptorBytes(image.data(), static_cast<int>(n)));
        if (old.FieldCount != wanted.KeyFieldCount) return true;
        if (wanted.KeyFieldCount == 0) continue;  // no primary index, before and after
        // The primary index is unique whatever its definition says.
        const bool wantedUnique = n == 0 || wanted.Unique;
        const bool oldUnique = n == 0 || old.Unique;
        if (old.KeySize != wanted.KeySize || old.Descending != wanted.Descending ||
            old.CaseInsensitive != wanted.CaseInsensitive || oldUnique != wantedUnique)
            return true;
        // The per-field descending flags order the keys as much as the index's own flag does;
        // edited in place they would be lost.
        for (std::size_t k = 0; k < wanted.KeyFieldCount; ++k)
            if (old.FieldNumbers[k] != wanted.FieldNumbers[k] ||
                old.FieldDescending[k] != wanted.FieldDescending[k])
                return true;
    }
    return false;
}

// ---- in place ----

void TDataFile::RestructureInPlace(const TTableDefinition& definition) {
    // What the file holds now, to be put back exactly should a write of this pass fail.
    const TDataHeader savedHeader = header_;
    const std::vector<TFieldDef> savedDefs = storedDefs_;
    const std::vector<std::uint8_t> savedIndexHeader =
        indexFile_ ? indexFile_->IndexHeaderImage() : std::vector<std::uint8_t>();
    bool indexWritten = false;
    bool defsWritten = false;
    try {
        if (indexFile_ && !savedIndexHeader.empty()) {
            for (std::size_t n = 0; n < definition.Indexes.size(); ++n)
                indexFile_->UpdateIndexDefinition(static_cast<int>(n), definition.Indexes[n]);
            indexWritten = true;
            indexFile_->WriteIndexHeader();
        }
        for (std::size_t i = 0; i < storedDefs_.size(); ++i) {
            const TFieldDef& wanted = definition.Fields[i];
            TFieldDef& def = storedDefs_[i];
            def.SetFieldNo(wanted.FieldNo());
            def.SetName(wanted.Name());
            def.SetSubType(wanted.SubType());
            def.SetDescription(wanted.Description());
            def.SetRequired(wanted.Required());
            def.SetMinValue(wanted.MinValue());
            def.SetMaxValue(wanted.MaxValue());
            def.SetDefaultValue(wanted.DefaultValue());
        }
        defsWritten = true;
        WriteFieldDefs();
        if (definition.Encrypted) {
            header_.SetRawPassword(Scrambled(
                definition.Password.substr(0, HeaderLayout::PasswordCapacity), TextSeedPair));
            header_.SetRawDescription(Scrambled(
                definition.Description.substr(0, HeaderLayout::DescriptionCapacity),
                TextSeedPair));
        } else {
            header_.SetRawPassword("");
            header_.SetRawDescription(definition.Description);
        }
        header_.SetUserMajorVersion(definition.UserMajorVersion);
        header_.SetUserMinorVersion(definition.UserMinorVersion);
        WriteHeader();
        // The new definitions reach the disk before the restructure counts as done; a failed
        // flush fails it like a failed write.
        Flush();
        if (indexWritten && indexFile_->Handler() != nullptr) indexFile_->Handler()->Flush();
    } catch (...) {
        header_ = savedHeader;
        storedDefs_ = savedDefs;
        workingDefs_ = savedDefs;
        // Each write back is tried on its own: a failure of one must not keep the others from
        // restoring their part.
        if (indexWritten) Quietly([&] { indexFile_->RestoreIndexHeader(savedIndexHeader); });
        if (defsWritten) Quietly([&] { WriteFieldDefs(); });
        Quietly([&] { WriteAt(0, header_.Bytes(), kHeaderSize); });
        Quietly([&] { Flush(); });
        if (indexWritten && indexFile_->Handler() != nullptr) Quietly([&] { indexFile_->Handler()->Flush(); });
        throw;
    }
    workingDefs_ = storedDefs_;
}

// ---- the rebuild ----

// One rebuild: the new table, the copy, the swap and the clean-up. Its destructor removes the
// new table's files unless the swap took them, and a password it added to the session.
class TDataFile::TRebuild {
public:
    TRebuild(TDataFile& source, TTableDefinition& definition)
        : source_(source), definition_(definition) {}
    ~TRebuild() { Discard(); }
    TRebuild(const TRebuild&) = delete;
    TRebuild& operator=(const TRebuild&) = delete;

    // Builds, copies and swaps; returns normally also when the handler stopped the copy.
    void Run();

private:
    void CreateTarget();
    // Copies every live record; false when the handler stopped.
    bool CopyRecords();
    bool CopyRecord(const TRecord& record, std::vector<std::uint8_t>& buffer);
    void CopyBlob(const TFieldDef& from, const TFieldDef& to, const TRecord& record,
                  std::uint8_t* buffer);
    // Reports a loss; false when the restructure is to stop. Without a handler, raises: the
    // insert's own error (insertError) or 0x2710 naming the field.
    bool Lost(TDataLossCause cause, const std::string& fieldName,
              std::exception_ptr insertError = nullptr);
    void FinishTarget();
    void SyncTarget();
    void Swap();
    void Discard() noexcept;

    TDataFile& source_;
    TTableDefinition& definition_;
    std::vector<std::uint16_t> callerNumbers_;  // each new field's number before renumbering
    std::string addedPassword_;
    std::unique_ptr<TDataFile> target_;
    bool created_ = false;   // the new table's files exist
    bool swapped_ = false;   // they carry the table's name now
    bool stopAsking_ = false;
};

void TDataFile::TRebuild::CreateTarget() {
    TFileSession& session = GetEngineSession();
    if (definition_.Encrypted) {
        const std::string password =
            definition_.Password.substr(0, HeaderLayout::PasswordCapacity);
        if (!session.HasPassword(password)) {
            session.AddPassword(password);
            addedPassword_ = password;
        }
    }
    target_ = std::make_unique<TDataFile>(nullptr);
    target_->SetInMemory(source_.InMemory());
    target_->SetExclusive(true);
    target_->SetLockRetryCount(source_.LockRetryCount());
    target_->SetLockWaitTime(source_.LockWaitTime());
    target_->SetFileName(session.TempTableName(source_.InMemory(), source_.FileName()));
    // The name is free for a data file; its index and blob file must be free too, or creating
    // the new table would empty someone's file.
    for (const char* extension : {".IDX", ".BLB"}) {
        const std::string name = WithExtension(target_->FileName(), extension);
        TFileHandler probe;
        probe.SetInMemory(source_.InMemory());
        probe.SetFileName(name);
        if (probe.Exists()) RaiseEngineError(kErrFileInUse, name);
    }
    target_->SetRestructuring(true);
    created_ = true;  // CreateTable removes what it made when it fails; Discard the rest
    target_->CreateTable(definition_);
    target_->Open();
}

bool TDataFile::TRebuild::Lost(TDataLossCause cause, const std::string& fieldName,
                               std::exception_ptr insertError) {
    if (!source_.OnDataLost) {
        if (insertError) std::rethrow_exception(insertError);
        RaiseEngineError(kErrInvalidFieldDefinition, source_.FileName(), fieldName);
    }
    if (stopAsking_) return true;
    bool continueRestructure = true;
    source_.OnDataLost(source_.owner_, cause, continueRestructure, stopAsking_);
    return continueRestructure;
}

void TDataFile::TRebuild::CopyBlob(const TFieldDef& from, const TFieldDef& to,
                                   const TRecord& record, std::uint8_t* buffer) {
    std::uint8_t stored[kMaxFieldValueSize];
    if (GetFieldValue(from, record.GetBuffer(), stored, source_.ValueContext())) return;
    const std::uint32_t firstBlock = ReadU32(stored);
    auto* oldBlobs = dynamic_cast<TBlobFile*>(source_.blobFile_.get());
    auto* newBlobs = dynamic_cast<TBlobFile*>(target_->blobFile_.get());
    if (oldBlobs == nullptr || newBlobs == nullptr || firstBlock == 0) return;
    std::int32_t oldHandle = 0;
    CheckEngineResult(oldBlobs->OpenBlob(firstBlock, from.FieldNo(), oldHandle));
    const TBlobBuffer* value = oldBlobs->Buffer(oldHandle);
    std::int32_t newHandle = 0;
    CheckEngineResult(newBlobs->OpenBlob(0, to.FieldNo(), newHandle));
    if (value != nullptr && value->Size() > 0)
        CheckEngineResult(newBlobs->WriteBlob(newHandle, 0, value->Size(), value->Data()));
    // The record keeps an open value's handle negated until the insert stores its chain.
    std::uint8_t handle[kMaxFieldValueSize] = {};
    WriteI32(handle, -newHandle);
    target_->PutField(kStoredFieldDefs, to.FieldNo(), buffer, handle);
}

bool TDataFile::TRebuild::CopyRecord(const TRecord& record, std::vector<std::uint8_t>& buffer) {
    target_->InitRecord(buffer.data());
    const std::vector<TFieldDef>& newDefs = target_->storedDefs_;
    for (std::size_t i = 0; i < source_.storedDefs_.size(); ++i) {
        const TFieldDef& from = source_.storedDefs_[i];
        const auto match = std::find(callerNumbers_.begin(), callerNumbers_.end(), from.FieldNo());
        if (match == callerNumbers_.end()) {
            if (!Lost(TDataLossCause::FieldDropped, from.Name())) return false;
            continue;
        }
        const TFieldDef& to = newDefs[static_cast<std::size_t>(match - callerNumbers_.begin())];
        if (from.FieldType() == FieldType::Blob) {
            if (to.FieldType() != FieldType::Blob) {
                if (!Lost(TDataLossCause::ConversionLoss, from.Name())) return false;
                continue;
            }
            CopyBlob(from, to, record, buffer.data());
            continue;
        }
        std::uint8_t value[kMaxFieldValueSize];
        if (GetFieldValue(from, record.GetBuffer(), value, source_.ValueContext())) continue;
        if (ConvertFieldValue(from, to, value) != TConversion::Exact &&
            !Lost(TDataLossCause::ConversionLoss, from.Name()))
            return false;
        target_->PutField(kStoredFieldDefs, to.FieldNo(), buffer.data(), value);
    }
    WriteI32(buffer.data() + RecordLayout::RecordID, record.GetRecordID());
    try {
        target_->InsertRecord(buffer.data());
    } catch (const EStrataEngineError& e) {
        if (IsFileFailure(e.Code())) throw;
        const TDataLossCause cause =
            e.Code() == kErrDuplicateKey ? TDataLossCause::DuplicateKey
            : (e.Code() == kErrMinimumValue || e.Code() == kErrMaximumValue ||
               e.Code() == kErrRequiredValue)
                ? TDataLossCause::ValidityCheck
                : TDataLossCause::InsertFailed;
        if (!Lost(cause, {}, std::current_exception())) return false;
    }
    return true;
}

bool TDataFile::TRebuild::CopyRecords() {
    const std::uint32_t slots = source_.header_.NextRecordNo() - 1;
    std::vector<std::uint8_t> buffer(target_->GetRecordSize());
    auto* oldBlobs = dynamic_cast<TBlobFile*>(source_.blobFile_.get());
    auto* newBlobs = dynamic_cast<TBlobFile*>(target_->blobFile_.get());
    for (std::uint32_t slot = 1; slot <= slots; ++slot) {
        TRecord* record = source_.GetRecord(slot, true, false, 1);
        bool proceed = true;
        try {
            if (record->GetStatus() == kRecordLive) proceed = CopyRecord(*record, buffer);
        } catch (...) {
            source_.ReleaseRecord(record);
            if (oldBlobs) oldBlobs->FreeAllBlobs();
            if (newBlobs) newBlobs->FreeAllBlobs();
            throw;
        }
        source_.ReleaseRecord(record);
        if (oldBlobs) oldBlobs->FreeAllBlobs();
        if (newBlobs) newBlobs->FreeAllBlobs();
        if (!proceed) return false;
        if (source_.OnRestructureProgress)
            source_.OnRestructureProgress(
                source_.owner_, static_cast<std::int32_t>(slot),
                static_cast<std::uint16_t>(static_cast<std::uint64_t>(slot) * 100 / slots));
    }
    return true;
}

void TDataFile::TRebuild::FinishTarget() {
    TDataFile& target = *target_;
    target.FlushAll(true);
    target.header_.SetLastRecordID(source_.header_.LastRecordID());
    target.WriteHeader();
    target.Close();
}

void TDataFile::TRebuild::SyncTarget() {
    if (source_.InMemory()) return;
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        const std::string name = WithExtension(target_->FileName(), extension);
        if (!platform::FileExists(name)) continue;
        platform::TWinFile file;
        platform::TFileStatus status =
            file.Open(name, platform::TFileAccess::Read, platform::TFileShare::Exclusive);
        if (status.Ok()) status = file.Flush();
        if (status.Failed()) RaiseEngineError(kErrWrite, name);
    }
    if (platform::SyncFolder(FolderOf(target_->FileName())).Failed())
        RaiseEngineError(kErrWrite, target_->FileName());
}

void TDataFile::TRebuild::Swap() {
    const std::string tableName = source_.FileName();
    const std::string newName = target_->FileName();
    const bool oldHadBlobs = source_.header_.BlobFieldCount() > 0;

    if (source_.InMemory()) {
        // Nothing survives a crash in memory: no backups, the old files simply go.
        source_.CloseFiles();
        source_.DeleteFiles();
        target_->RenameFiles(tableName);
        swapped_ = true;
        return;
    }

    struct TMove {
        std::string From;
        std::string To;
    };
    std::vector<TMove> moved;  // done so far, to be undone should a later step fail
    auto plainMove = [&](const std::string& from, const std::string& to) {
        if (platform::RenameFile(from, to).Failed()) RaiseEngineError(kErrUnknownOSError, from);
        moved.push_back({from, to});
    };
    try {
        const std::string dataBackup = WithExtension(tableName, ".DBK");
        const std::string indexBackup = WithExtension(tableName, ".IBK");
        const std::string blobBackup = WithExtension(tableName, ".BBK");
        const std::string oldBlob = WithExtension(tableName, ".BLB");
        const bool strayBlob = !oldHadBlobs && platform::FileExists(oldBlob);
        // Renames never overwrite: backups of an earlier restructure go first.
        std::vector<std::string> backups = {dataBackup, indexBackup};
        if (oldHadBlobs || strayBlob) backups.push_back(blobBackup);
        for (const std::string& backup : backups)
            if (platform::FileExists(backup) && platform::DeleteFile(backup).Failed())
                RaiseEngineError(kErrDelete, backup);

        // The old files go to their backup names while this process still holds them; the data
        // file first, so that a crash in between leaves a set that refuses to open.
        source_.TFileHandler::RenameOpenFile(dataBackup);
        moved.push_back({tableName, dataBackup});
        if (source_.indexFile_) {
            source_.indexFile_->RenameOpenFile(indexBackup);
            moved.push_back({WithExtension(tableName, ".IDX"), indexBackup});
        }
        if (oldHadBlobs && source_.blobFile_) {
            source_.blobFile_->RenameOpenFile(blobBackup);
            moved.push_back({oldBlob, blobBackup});
        } else if (strayBlob) {
            // A blob file the old table did not use must not pass for the new one's.
            plainMove(oldBlob, blobBackup);
        }
        source_.CloseFiles();

        // The new files take the table's name, the data file last.
        for (const char* extension : {".BLB", ".IDX", ".DAT"}) {
            const std::string from = WithExtension(newName, extension);
            if (!platform::FileExists(from)) continue;
            plainMove(from, WithExtension(tableName, extension));
        }
        // Until the folder is synced the swap may not survive a power loss; a failure here
        // puts the old files back rather than report a restructure that is not on the disk.
        if (platform::SyncFolder(FolderOf(tableName)).Failed()) RaiseEngineError(kErrWrite, tableName);
        swapped_ = true;
    } catch (...) {
        source_.CloseFiles();
        // Back the way they came, the last move first.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            Quietly([&] { platform::RenameFile(it->To, it->From); });
        throw;
    }
}

void TDataFile::TRebuild::Discard() noexcept {
    if (target_) {
        target_->CloseFiles();
        // The three names were free when the new table was made: whatever carries them now is
        // the new table's, also a file a failed create left half made.
        if (created_ && !swapped_) {
            for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
                TFileHandler file;
                Quietly([&] {
                    file.SetInMemory(target_->InMemory());
                    file.SetFileName(WithExtension(target_->FileName(), extension));
                    if (file.Exists()) file.DeleteFile();
                });
            }
        }
        target_.reset();
    }
    if (!addedPassword_.empty())
        if (TFileSession* session = CurrentFileSession()) session->RemovePassword(addedPassword_);
}

void TDataFile::TRebuild::Run() {
    // The new table is made numbered by position; callerNumbers_ keeps the numbers that match
    // its fields with the old ones.
    for (TFieldDef& def : definition_.Fields) callerNumbers_.push_back(def.FieldNo());
    for (std::size_t i = 0; i < definition_.Fields.size(); ++i)
        definition_.Fields[i].SetFieldNo(static_cast<std::uint16_t>(i + 1));
    CreateTarget();
    if (!CopyRecords()) return;  // stopped: the destructor removes the new table
    FinishTarget();
    SyncTarget();
    Swap();
}

// ---- the operation ----

void TDataFile::RestructureTable(TTableDefinition definition) {
    if (IsOpen()) Fail(kErrFileInUse);
    if (!Exclusive()) Fail(kErrNeedExclusive);
    if (ReadOnly()) Fail(kErrAccessDenied);

    Open();
    try {
        ValidateTableDef(definition, true);
        // Index key fields come as field numbers; the comparison with the stored indexes and
        // the new table take positions.
        KeyFieldsToPositions(definition);
        if (!NeedsRebuild(definition)) {
            RestructureInPlace(definition);
            Close();
            return;
        }
        TRebuild rebuild(*this, definition);
        rebuild.Run();
    } catch (...) {
        CloseFiles();
        throw;
    }
    CloseFiles();
}

// ---- creating a table over an existing one ----

namespace {

// A name beside tableName (same folder, ".DAT") none of whose three files exists.
std::string FreeSiblingName(const std::string& tableName, const char* tag) {
    const std::string base = WithExtension(tableName, "");
    for (int n = 1;; ++n) {
        const std::string candidate = base + "~" + tag + std::to_string(n) + ".DAT";
        bool free = true;
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            if (platform::FileExists(WithExtension(candidate, extension))) free = false;
        if (free) return candidate;
    }
}

}  // namespace

bool TDataFile::TableFilesExist() {
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        if (platform::FileExists(WithExtension(FileName(), extension))) return true;
    return false;
}

void TDataFile::ReplaceTable(TTableDefinition& definition) {
    const std::string tableName = FileName();
    // The old files are held exclusively until they are out of the way: nobody opens the old
    // table meanwhile, and a table another handle holds is refused before anything is built.
    struct THeld {
        const char* Extension;
        std::unique_ptr<TFileHandler> Handler;
    };
    std::vector<THeld> held;
    auto closeHeld = [&]() noexcept {
        for (THeld& h : held) Quietly([&] { h.Handler->Close(); });
    };
    try {
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            const std::string name = WithExtension(tableName, extension);
            if (!platform::FileExists(name)) continue;
            auto handler = std::make_unique<TFileHandler>();
            handler->SetFileName(name);
            handler->SetExclusive(true);
            handler->Open();
            held.push_back({extension, std::move(handler)});
        }
    } catch (...) {
        closeHeld();
        throw;
    }

    // The new table is made whole under a name of its own; a failure there removes what it
    // made (CreateTable's own guarantee) and leaves the old table as it was.
    const std::string newName = FreeSiblingName(tableName, "new");
    SetFileName(newName);
    try {
        CreateTable(definition);
    } catch (...) {
        SetFileName(tableName);
        Quietly([&] { AttachOwnedFiles(); });
        closeHeld();
        throw;
    }
    SetFileName(tableName);
    AttachOwnedFiles();

    // The swap: the old files go to other names while still held, the data file first, so that
    // a crash in between leaves a set that refuses to open; the new files take the table's
    // name, the data file last; the folder is synced. Any failure puts everything back and
    // removes the new table. Only then do the old files go.
    const std::string oldName = FreeSiblingName(tableName, "old");
    std::vector<std::pair<std::string, std::string>> moved;  // from, to
    try {
        for (THeld& h : held) {
            const std::string to = WithExtension(oldName, h.Extension);
            h.Handler->RenameOpenFile(to);
            moved.emplace_back(WithExtension(tableName, h.Extension), to);
        }
        closeHeld();
        for (const char* extension : {".BLB", ".IDX", ".DAT"}) {
            const std::string from = WithExtension(newName, extension);
            if (!platform::FileExists(from)) continue;
            const std::string to = WithExtension(tableName, extension);
            if (platform::RenameFile(from, to).Failed()) RaiseEngineError(kErrUnknownOSError, from);
            moved.emplace_back(from, to);
        }
        if (platform::SyncFolder(FolderOf(tableName)).Failed()) RaiseEngineError(kErrWrite, tableName);
    } catch (...) {
        closeHeld();
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            Quietly([&] { platform::RenameFile(it->second, it->first); });
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            const std::string name = WithExtension(newName, extension);
            Quietly([&] {
                if (platform::FileExists(name)) platform::DeleteFile(name);
            });
        }
        throw;
    }
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        const std::string name = WithExtension(oldName, extension);
        Quietly([&] {
            if (platform::FileExists(name)) platform::DeleteFile(name);
        });
    }
}

}  // namespace engine
