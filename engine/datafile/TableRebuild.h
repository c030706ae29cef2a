#pragma once
// TTableRebuild: a restructure that cannot edit the definitions in place builds the table anew
// beside the old one, copies every live record across and swaps the files (the steps are listed
// in DataFileRestructure.cpp). One object is one rebuild; its destructor removes the new table's
// files unless the swap took them, and a password it added to the session.
//
// Guarantees (with TDataFile::RestructureTable): a rebuild that fails or is stopped leaves the
// old table's three files byte-identical and no file of the new table behind; at every moment
// the folder holds the old set, the new set with the backups, or a set without data file.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/RestructureEvents.h"
#include "engine/datafile/TableDefinition.h"

namespace engine {

// Helpers of the rebuild and of CreateTable over an existing table.
namespace tablefiles {

// The file name with its extension (after the last "." of the last path part) replaced.
inline std::string WithExtension(const std::string& name, const char* extension) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    std::string base = name;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base + extension;
}

inline std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

// Engine codes that say the new table's files failed (input and output, buffers, the operating
// system), as opposed to a record the new table refuses.
inline bool IsFileFailure(std::uint16_t code) noexcept {
    const std::uint8_t category = static_cast<std::uint8_t>(code >> 8);
    return category == 0x23 || category == 0x24 || category == 0x2B;
}

}  // namespace tablefiles

// One rebuild: the new table, the copy, the swap and the clean-up.
class TTableRebuild {
public:
    TTableRebuild(TDataFile& source, TTableDefinition& definition)
        : source_(source), definition_(definition) {}
    ~TTableRebuild() { Discard(); }
    TTableRebuild(const TTableRebuild&) = delete;
    TTableRebuild& operator=(const TTableRebuild&) = delete;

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

}  // namespace engine
