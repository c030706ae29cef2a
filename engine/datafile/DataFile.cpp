// TDataFile: opening, closing, creating, renaming and deleting a table, and the header and
// definitions I/O. The record cache is in DataFileCache.cpp.

#include "engine/datafile/DataFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Scrambler.h"
#include "engine/files/BlobFile.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Locale.h"
#include "platform/core/text/SysUtils.h"

namespace engine {
namespace {

// The blob file a data file owns; its repair lines reach whoever follows the table's repair.
std::unique_ptr<TBlobFileLink> NewTableBlobFile(TDataFile& dataFile) {
    auto blob = std::make_unique<TBlobFile>(&dataFile);
    blob->OnRepairLog = [&dataFile](const std::string& message) { dataFile.LogRepairMessage(message); };
    return blob;
}

}  // namespace

// The index and blob files are made before the members that keep their addresses (the fields,
// the keys).
TDataFile::TDataFile(platform::TComponent* owner)
    : owner_(owner), indexFile_(NewTableIndexFile(*this)), blobFile_(NewTableBlobFile(*this)) {}

TDataFile::TDataFile(platform::TComponent* owner, std::unique_ptr<TIndexFileLink> indexFile,
                     std::unique_ptr<TBlobFileLink> blobFile)
    : owner_(owner), indexFile_(std::move(indexFile)), blobFile_(std::move(blobFile)) {}

TDataFile::~TDataFile() {
    try {
        Close();
    } catch (const std::exception& e) {
        // A destructor cannot report to anyone: the records that could not be written stay
        // unwritten, and the diagnostic output says why.
        std::fprintf(stderr, "Dravona engine: closing %s failed: %s\n", FileName().c_str(),
                     e.what());
        CloseFiles();
    }
}

std::string TDataFile::MakeFileName(const std::string& name) const {
    std::string full = platform::Trim(name);
    const std::size_t slash = full.rfind('/');
    const std::size_t dot = full.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) full.resize(dot);
    return full + ".DAT";
}

std::uint32_t TDataFile::GetBlobBlockSize() const {
    const std::uint32_t size = header_.StoredBlobBlockSize() & 0xFFFF;
    return size == 0 ? kDefaultBlobBlockSize : size;
}

std::string TDataFile::GetPassword() const { return IsOpen() ? password_ : std::string(); }

std::string TDataFile::GetDescription() const {
    std::string text = header_.RawDescription();
    if (header_.Encrypted()) UnscrambleBuffer(text.data(), text.size(), TextSeedPair);
    return text;
}

void TDataFile::SetPasswordHandler(void* context, TPasswordRoutine routine) {
    passwordContext_ = context;
    passwordRoutine_ = std::move(routine);
}

// ---- header and definitions ----

void TDataFile::ReadHeader() {
    records_.ForgetFileSize();
    ReadAt(0, header_.Bytes(), kHeaderSize, kErrFileHeader);
}

void TDataFile::WriteHeader() {
    header_.SetChangeCounter(header_.ChangeCounter() + 1);
    // The stamp keeps the format's odd origin: the date-time value less 693,594 days.
    header_.SetLastWriteTime(platform::Now() - platform::DateDelta);
    WriteAt(0, header_.Bytes(), kHeaderSize);
    records_.CountHeaderWrite();
}

void TDataFile::ReadFieldDefs() {
    fields_.Read();
    keys_.ForgetLayouts();
}

void TDataFile::WriteFieldDefs() { fields_.Write(); }

void TDataFile::CheckHeader() {
    if (locks_.HeaderLocked() || !IsOpen()) return;
    std::uint8_t counter[4];
    if (!PeekHead(HeaderLayout::ChangeCounter, counter, sizeof counter))
        ReadAt(HeaderLayout::ChangeCounter, counter, sizeof counter, kErrFileHeader);
    if (ReadU32(counter) == header_.ChangeCounter()) return;
    ForeignChangeSeen();
    // Outside a transaction every change was written before its header lock was released, so
    // a modified record here means the protocol was broken; forgetting it would lose it.
    if (!transaction_.LocksHeld() && cache_.AnyModified())
        Fail(kErrRecordBuffersCorrupt);
    ReadHeader();
    records_.ForgetRecords();
    // Another process changed the table: the record sets no longer tell its records.
    if (indexFile_) indexFile_->ForgetFilterSets();
}

void TDataFile::ValidateTableDef(TTableDefinition& definition, bool assignOffsets) const {
    engine::ValidateTableDef(definition, assignOffsets, FileName());
}

void TDataFile::CheckLayout(std::span<const TFieldDef> definitions) {
    if (CheckStoredLayout(header_, definitions).Any()) Fail(kErrFileHeader);
}

// ---- open and close ----

void TDataFile::AttachOwnedFiles() {
    if (indexFile_) indexFile_->Attach(FileName(), Exclusive(), ReadOnly(), InMemory());
    if (blobFile_) blobFile_->Attach(FileName(), Exclusive(), ReadOnly(), InMemory());
}

void TDataFile::AskForPassword() {
    std::string password = header_.RawPassword();
    UnscrambleBuffer(password.data(), password.size(), TextSeedPair);
    for (;;) {
        if (GetEngineSession().HasPassword(password)) break;
        if (!passwordRoutine_ || !passwordRoutine_(passwordContext_)) Fail(kErrPasswordRequired);
    }
    password_ = std::move(password);
}

void TDataFile::Open() {
    if (IsOpen()) return;
    locks_.Reset();
    transaction_.Reset();
    fields_.Clear();
    keys_.ForgetLayouts();
    TFileHandler::Open();
    try {
        journal_.RecoverOnOpen(JournalledFiles());
        if (repairMode_ && OnRepairOpen) {
            ReadHeader();
            if (header_.Encrypted()) AskForPassword();
            OnRepairOpen(*this);
        }
        ReadHeader();
        records_.SetRecordSizes(EffectiveRecordSize(header_), header_.ExtraSize());
        if (Exclusive() || ReadOnlyFile()) locks_.HoldHeaderWhileOpen();
        if (header_.Version() != kDataFileVersion) Fail(kErrVersion);
        CheckLayout({});
        if (header_.LocaleLanguage() != 0 &&
            !platform::IsLocaleInstalled(header_.LocaleLanguage(), header_.LocaleSort()))
            Fail(kErrLanguageDriver);
        if (header_.Encrypted()) AskForPassword();
        ReadFieldDefs();
        CheckLayout(fields_.Stored());
        fields_.Load();
        ResetCache(true);
        AttachOwnedFiles();
        if (indexFile_) indexFile_->Open();
        if (blobFile_ && header_.BlobFieldCount() > 0) blobFile_->Open();
    } catch (...) {
        CloseFiles();
        throw;
    }
}

void TDataFile::CloseFiles() noexcept {
    // Closing releases what the files hold; a failure of one close must not keep the others
    // open.
    auto quietly = [](auto&& close) {
        try {
            close();
        } catch (...) {
        }
    };
    quietly([&] { transaction_.FinishForce(); });
    if (blobFile_) quietly([&] { blobFile_->Close(); });
    if (indexFile_) quietly([&] { indexFile_->Close(); });
    current_.Forget();
    cache_.Clear();
    fields_.Clear();
    keys_.ForgetLayouts();
    locks_.Reset();
    transaction_.Reset();
    records_.ForgetFileSize();
    password_.clear();
    workBuffer_.clear();
    workBuffer_.shrink_to_fit();
    passwordContext_ = nullptr;
    passwordRoutine_ = nullptr;
    quietly([&] { TFileHandler::Close(); });
    journal_.Close();
}

void TDataFile::Close() {
    if (!IsOpen()) return;
    std::exception_ptr failure;
    if (transaction_.LocksHeld()) {
        // An unfinished transaction ends unwritten; the header lock goes with the file.
        try {
            Rollback();
        } catch (...) {
        }
    } else if (Exclusive() && !ReadOnly()) {
        try {
            UnpinAll();
            FlushAllAsUnit(true);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    locks_.ReleaseOnClose();
    CloseFiles();
    if (failure) std::rethrow_exception(failure);
}

void TDataFile::CreateFile() {
    TFileHandler::CreateFile();
    createdData_ = true;
    try {
        WriteHeader();
        AttachOwnedFiles();
        if (indexFile_) CreateOwnedFile(*indexFile_, createdIndex_);
        if (blobFile_ && header_.BlobFieldCount() > 0) CreateOwnedFile(*blobFile_, createdBlob_);
    } catch (...) {
        CloseFiles();
        throw;
    }
}

void TDataFile::CreateOwnedFile(TOwnedFileLink& file, bool& created) {
    // The file is this create's from the moment its create may have made or emptied it: a name
    // that was free before, or a file the create got open. When its header cannot be written,
    // what carries the name is half made and goes with the rest; a file the create could not
    // get at (another handle holds it) stays as it was.
    const bool existed = file.Exists();
    try {
        file.CreateFile();
        created = true;
    } catch (...) {
        const TFileHandler* handler = file.Handler();
        if (!existed || (handler != nullptr && handler->IsOpen())) created = true;
        throw;
    }
}

// ---- create, delete, rename ----

void TDataFile::CreateTable(TTableDefinition& definition) {
    if (!Exclusive()) Fail(kErrNeedExclusive);
    if (ReadOnly()) Fail(kErrAccessDenied);
    if (IsOpen()) Fail(kErrFileInUse);
    ValidateTableDef(definition, true);
    // Stored fields are numbered by position, and so are the key fields of stored indexes.
    NumberByPosition(definition);
    // Never lose a table to a create that fails: over existing files the new set is built
    // beside them and swapped in when complete. (A restructure's new table is made under a name
    // it claimed for itself with an empty data file: nothing there to keep.)
    if (!InMemory() && !Restructuring() && TableFilesExist()) {
        ReplaceTable(definition);
        return;
    }

    TDataHeader header;
    header.SetLocaleLanguage(definition.LocaleLanguage);
    header.SetLocaleSort(definition.LocaleSort);
    header.SetUserMajorVersion(definition.UserMajorVersion);
    header.SetUserMinorVersion(definition.UserMinorVersion);
    header.SetEncrypted(definition.Encrypted);
    std::string addedPassword;
    if (definition.Encrypted) {
        const std::string password =
            definition.Password.substr(0, HeaderLayout::PasswordCapacity);
        TFileSession& session = GetEngineSession();
        if (!session.HasPassword(password)) {
            session.AddPassword(password);
            addedPassword = password;
        }
        header.SetRawPassword(Scrambled(password, TextSeedPair));
        header.SetRawDescription(Scrambled(
            definition.Description.substr(0, HeaderLayout::DescriptionCapacity), TextSeedPair));
    } else {
        header.SetRawDescription(definition.Description);
    }
    // The password is in the session only for the time of the create.
    struct TPasswordGuard {
        std::string password;
        ~TPasswordGuard() {
            if (password.empty()) return;
            if (TFileSession* session = CurrentFileSession()) session->RemovePassword(password);
        }
    } passwordGuard{addedPassword};

    header.SetFieldCount(static_cast<std::uint16_t>(definition.Fields.size()));
    header.SetBlobBlockSize(definition.BlobBlockSize);
    const auto blobFields = static_cast<std::size_t>(
        std::count_if(definition.Fields.begin(), definition.Fields.end(),
                      [](const TFieldDef& f) { return f.FieldType() == FieldType::Blob; }));
    if (blobFields > kMaxBlobFieldCount) Fail(kErrBlobSettings);
    header.SetBlobFieldCount(static_cast<std::uint16_t>(blobFields));
    header.SetVersion(kDataFileVersion);
    header.SetFreeChainHead(0);
    header.SetNextRecordNo(1);
    header.SetLastRecordID(0);
    const TRecordSizes sizes = CalcRecordSizes(definition.Fields);
    if (sizes.Stored + sizes.Extra > kMaxRecordSize) Fail(kErrMaxRecordSize);
    header.SetRecordSize(static_cast<std::uint16_t>(sizes.Stored));
    header.SetExtraSize(static_cast<std::uint16_t>(sizes.Extra));
    header.SetChangeCounter(0);

    createdData_ = createdIndex_ = createdBlob_ = false;
    header_ = header;
    fields_.Stored() = definition.Fields;
    keys_.ForgetLayouts();
    records_.SetRecordSizes(sizes.Stored, sizes.Extra);
    try {
        CreateFile();
        WriteFieldDefs();
        Close();
        Open();
        if (indexFile_ && !definition.Indexes.empty()) {
            indexFile_->DefinePrimaryIndex(definition.Indexes[0]);
            for (std::size_t i = 1; i < definition.Indexes.size(); ++i)
                indexFile_->AddSecondaryIndex(definition.Indexes[i]);
        }
        Close();
    } catch (...) {
        CloseFiles();
        DeleteCreatedFiles();
        throw;
    }
}

void TDataFile::DeleteCreatedFiles() noexcept {
    auto quietly = [](auto&& remove) {
        try {
            remove();
        } catch (...) {
        }
    };
    if (createdData_) quietly([&] { TFileHandler::DeleteFile(); });
    quietly([&] { AttachOwnedFiles(); });
    if (indexFile_ && createdIndex_) quietly([&] { indexFile_->DeleteFile(); });
    if (blobFile_ && createdBlob_) quietly([&] { blobFile_->DeleteFile(); });
    createdData_ = createdIndex_ = createdBlob_ = false;
}

void TDataFile::DeleteFiles() {
    if (IsOpen()) Fail(kErrFileInUse);
    TFileHandler::DeleteFile();
    AttachOwnedFiles();
    if (indexFile_ && indexFile_->Exists()) indexFile_->DeleteFile();
    if (blobFile_ && blobFile_->Exists()) blobFile_->DeleteFile();
    // A journal left beside the table belongs to it and goes with it: a later table of the
    // same name must never be rolled back with it.
    if (!InMemory()) {
        const std::string journal = TRollbackJournal::NameFor(FileName());
        if (platform::FileExists(journal)) platform::DeleteFile(journal);
    }
}

void TDataFile::RenameFiles(const std::string& newName) {
    if (IsOpen()) Fail(kErrFileInUse);
    const std::string oldName = FileName();
    AttachOwnedFiles();
    // A journal with a unit a killed process left moves first, so that it always stays beside
    // the files it rolls back; an empty one goes.
    const std::string oldJournal = TRollbackJournal::NameFor(oldName);
    const std::string newJournal = TRollbackJournal::NameFor(MakeFileName(newName));
    bool journalMoved = false;
    if (!InMemory() && platform::FileExists(oldJournal)) {
        TRollbackJournal journal;
        journal.SetFileName(oldJournal);
        if (!journal.HasContent()) {
            platform::DeleteFile(oldJournal);
        } else {
            if (platform::RenameFile(oldJournal, newJournal).Failed()) Fail(kErrUnknownOSError);
            journalMoved = true;
        }
    }
    try {
        TFileHandler::RenameFile(newName);
    } catch (...) {
        if (journalMoved) platform::RenameFile(newJournal, oldJournal);
        throw;
    }
    // The three files move together: when the index or blob file cannot follow, the data file
    // goes back to its old name.
    bool indexMoved = false;
    try {
        if (indexFile_) {
            indexFile_->RenameFile(newName);
            indexMoved = true;
        }
        if (blobFile_ && blobFile_->Exists()) blobFile_->RenameFile(newName);
    } catch (...) {
        try {
            if (indexMoved) indexFile_->RenameFile(oldName);
            TFileHandler::RenameFile(oldName);
            if (journalMoved) platform::RenameFile(newJournal, oldJournal);
        } catch (...) {
        }
        AttachOwnedFiles();
        throw;
    }
    AttachOwnedFiles();
}

}  // namespace engine
