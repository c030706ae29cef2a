// TTableRebuild: the new table, the copy of every live record, the swap and the clean-up.

#include "engine/datafile/TableRebuild.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Quietly.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/values/ConvertValue.h"
#include "engine/datafile/values/FieldValue.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/core/files/WinFile.h"

namespace engine {

using tablefiles::FolderOf;
using tablefiles::IsFileFailure;
using tablefiles::WithExtension;

void TTableRebuild::CreateTarget() {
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

bool TTableRebuild::Lost(TDataLossCause cause, const std::string& fieldName,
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

void TTableRebuild::CopyBlob(const TFieldDef& from, const TFieldDef& to,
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

bool TTableRebuild::CopyRecord(const TRecord& record, std::vector<std::uint8_t>& buffer) {
    target_->InitRecord(buffer.data());
    const std::vector<TFieldDef>& newDefs = target_->fields_.Stored();
    for (std::size_t i = 0; i < source_.fields_.Stored().size(); ++i) {
        const TFieldDef& from = source_.fields_.Stored()[i];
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

bool TTableRebuild::CopyRecords() {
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

void TTableRebuild::FinishTarget() {
    TDataFile& target = *target_;
    target.FlushAll(true);
    target.header_.SetLastRecordID(source_.header_.LastRecordID());
    target.WriteHeader();
    target.Close();
}

void TTableRebuild::SyncTarget() {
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

void TTableRebuild::Swap() {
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

void TTableRebuild::Discard() noexcept {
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

void TTableRebuild::Run() {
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

}  // namespace engine
