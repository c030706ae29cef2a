#pragma once
// Pieces of the restructure tests: a data file with its real index and blob files, a small
// table of three fields, and snapshots of a folder's files to prove they stayed byte-identical.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/files/RollbackJournal.h"

namespace restructure_test {

// A data file (with its own index and blob file) named and set exclusive or shared.
struct RealTable {
    std::unique_ptr<engine::TDataFile> File = std::make_unique<engine::TDataFile>();

    explicit RealTable(const std::string& name, bool exclusive = true) {
        File->SetFileName(name);
        File->SetExclusive(exclusive);
    }
    engine::TDataFile* operator->() const { return File.get(); }
};

inline engine::TFieldDef Field(std::uint16_t number, const std::string& name, std::uint8_t type,
                               std::uint8_t size = 0, std::uint8_t subType = 0) {
    engine::TFieldDef def;
    def.SetFieldNo(number);
    def.SetName(name);
    def.SetFieldType(type);
    def.SetSize(size);
    def.SetSubType(subType);
    return def;
}

// "Name" string of 20, "Count" 32-bit integer, "Stamp" date; no primary index, user version 1.0.
inline engine::TTableDefinition ThreeFields() {
    engine::TTableDefinition d;
    d.Fields = {Field(1, "Name", engine::FieldType::String, 20),
                Field(2, "Count", engine::FieldType::Integer),
                Field(3, "Stamp", engine::FieldType::Date)};
    d.Indexes.resize(1);
    d.UserMajorVersion = 1;
    d.UserMinorVersion = 0;
    return d;
}

// The folder's files by name; an empty rollback journal (no bytes or a zeroed header: a table
// some process holds open, with no change in the middle of being written) counts as no file.
inline std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        engine::TJournalContents contents;
        if (entry.path().extension() == ".JNL" &&
            engine::DecodeJournal(bytes.data(), bytes.size(), contents) == engine::TJournalState::Empty)
            continue;
        files[entry.path().filename().string()] = std::move(bytes);
    }
    return files;
}

inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace restructure_test
