#pragma once
// Shared pieces of the shipped-data tests: a temporary folder with the engine started, a source
// data folder whose dictionaries come from a fixture, and tables opened for reading.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"

namespace datatest {

namespace fs = std::filesystem;

// The program folder the build made, the source data and the test fixtures.
inline std::string DistFolder() { return DRAVONA_DIST_DIR; }
inline std::string SourceData() { return std::string(DRAVONA_SOURCE_DIR) + "/data"; }
inline std::string Fixtures() { return std::string(DRAVONA_SOURCE_DIR) + "/tests/data/fixtures"; }

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below folder with its bytes, by relative path.
inline std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = ReadBytes(entry.path());
    return files;
}

// A table of folder opened for reading, on the index named (empty: primary).
inline std::unique_ptr<engine::TStrataTable> OpenRead(const std::string& folder, const std::string& path,
                                                      const std::string& index = {}) {
    engine::StartEngineSession();
    const fs::path full = fs::path(folder) / path;
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(full.parent_path().string());
    table->SetTableName(full.filename().string());
    table->SetReadOnly(true);
    table->SetIndexName(index);
    table->Open();
    return table;
}

inline std::string Text(engine::TStrataTable& table, const char* field) { return table.FieldByName(field)->AsString(); }
inline int Int(engine::TStrataTable& table, const char* field) { return table.FieldByName(field)->AsInteger(); }

// A temporary folder, removed afterwards; the engine started.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravona-data-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        engine::StartEngineSession();
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // A source data folder in the temporary folder: the real schema, norms and template, and the
    // dictionaries of fixtures/<dictionaries>.
    std::string MakeDataFolder(const std::string& dictionaries = "dictionary") const {
        const std::string data = Path("data");
        fs::create_directories(data);
        for (const char* part : {"schema", "norms", "template"}) fs::create_directory_symlink(SourceData() + "/" + part, data + "/" + part);
        fs::create_directory_symlink(Fixtures() + "/" + dictionaries, data + "/dictionary");
        return data;
    }

    std::string folder_;
};

}  // namespace datatest
