// TDataFile: restructuring a table (in place, or by rebuilding it beside the old one and
// swapping the files), value conversion, version texts and the repair hooks.
//
// The rebuild itself is TTableRebuild (TableRebuild.h). In steps:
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
#include "engine/datafile/values/ConvertValue.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/values/FieldValue.h"
#include "engine/datafile/TableRebuild.h"
#include "engine/datafile/TableReplacement.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFormat.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/core/files/WinFile.h"

namespace engine {
namespace {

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

}  // namespace

using tablefiles::Quietly;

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
    if (fields_.Stored().size() != definition.Fields.size()) return true;
    for (std::size_t i = 0; i < fields_.Stored().size(); ++i)
        if (!SameStoredField(fields_.Stored()[i], definition.Fields[i])) return true;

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
    const std::vector<TFieldDef> savedDefs = fields_.Stored();
    // The definitions change in place below, and go back on failure.
    keys_.ForgetLayouts();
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
        for (std::size_t i = 0; i < fields_.Stored().size(); ++i) {
            const TFieldDef& wanted = definition.Fields[i];
            TFieldDef& def = fields_.Stored()[i];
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
        fields_.Stored() = savedDefs;
        fields_.Working() = savedDefs;
        keys_.ForgetLayouts();
        // Each write back is tried on its own: a failure of one must not keep the others from
        // restoring their part.
        if (indexWritten) Quietly([&] { indexFile_->RestoreIndexHeader(savedIndexHeader); });
        if (defsWritten) Quietly([&] { WriteFieldDefs(); });
        Quietly([&] { WriteAt(0, header_.Bytes(), kHeaderSize); });
        Quietly([&] { Flush(); });
        if (indexWritten && indexFile_->Handler() != nullptr) Quietly([&] { indexFile_->Handler()->Flush(); });
        throw;
    }
    fields_.Working() = fields_.Stored();
    keys_.ForgetLayouts();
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
        TTableRebuild rebuild(*this, definition);
        rebuild.Run();
    } catch (...) {
        CloseFiles();
        throw;
    }
    CloseFiles();
}

// ---- creating a table over an existing one ----

bool TDataFile::TableFilesExist() { return TTableReplacement::FilesExist(FileName()); }

void TDataFile::ReplaceTable(TTableDefinition& definition) {
    const std::string tableName = FileName();
    TTableReplacement(tableName).Run([&](const std::string& newName) {
        SetFileName(newName);
        try {
            CreateTable(definition);
        } catch (...) {
            SetFileName(tableName);
            Quietly([&] { AttachOwnedFiles(); });
            throw;
        }
        SetFileName(tableName);
        AttachOwnedFiles();
    });
}

}  // namespace engine
