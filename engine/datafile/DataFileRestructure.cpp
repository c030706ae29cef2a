// TDataFile: restructuring a table (in place, TInPlaceRestructure, or by rebuilding it beside the
// old one and swapping the files), value conversion, version texts and the repair hooks.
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
#include "engine/base/Quietly.h"
#include "engine/base/Scrambler.h"
#include "engine/datafile/values/ConvertValue.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/InPlaceRestructure.h"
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
        TInPlaceRestructure inPlace(*this, header_, fields_, keys_, indexFile_.get(), [this] { WriteHeader(); });
        if (inPlace.Fits(definition, GetBlobBlockSize())) {
            inPlace.Run(definition);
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
