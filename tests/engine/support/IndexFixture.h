#pragma once
// A fixture for index-file tests: a started engine, a scratch folder, a test owner and helpers
// that make keys and indexes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/IndexFile.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/IndexTestSupport.h"
#include "tests/platform/core/ScratchFolder.h"

namespace enginetest {

// A key of size bytes: value big-endian in the first four bytes (fewer when size < 4), the rest
// filled with fill.
inline std::vector<std::uint8_t> IntKey(std::uint32_t value, std::uint16_t size, std::uint8_t fill = 0) {
    std::vector<std::uint8_t> key(size, fill);
    for (int i = 0; i < 4 && i < size; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return key;
}

class IndexFixture : public EngineTest {
protected:
    IndexFixture() { owner_.Fields = {{6, 4}, {6, 4}, {1, 21}, {3, 4}}; }

    std::string Name(const std::string& table = "T") const { return folder_ / (table + ".DAT"); }

    // A new file, opened exclusively (so indexes can be defined).
    std::unique_ptr<engine::TIndexFile> Create(const std::string& table = "T") {
        auto file = std::make_unique<engine::TIndexFile>(&owner_);
        file->SetFileName(Name(table));
        file->SetExclusive(true);
        file->CreateFile();
        return file;
    }
    std::unique_ptr<engine::TIndexFile> OpenFile(bool exclusive, const std::string& table = "T") {
        auto file = std::make_unique<engine::TIndexFile>(&owner_);
        file->SetFileName(Name(table));
        file->SetExclusive(exclusive);
        file->Open();
        return file;
    }
    // A primary index over one field (plain leaves) or two (compressed leaves).
    static void DefinePrimary(engine::TIndexFile& file, std::uint16_t keySize, bool compressed,
                              bool descending = false) {
        const std::uint16_t fields[] = {1, 2};
        file.DefinePrimaryIndex(keySize, compressed ? 2 : 1, fields, nullptr, false, descending);
    }
    static void Insert(engine::TIndexFile& file, std::uint32_t value, std::uint32_t record, std::uint16_t keySize) {
        file.InsertKey(IntKey(value, keySize).data(), record);
        file.IncRecordCount();
    }
    static void Save(engine::TIndexFile& file) {
        file.FlushPages();
        file.WriteHeader();
    }
    static std::string Problems(engine::TIndexFile& file) {
        std::string text;
        for (const auto& p : CheckIndexFile(file)) text += p + "\n";
        return text;
    }

    TTestIndexOwner owner_;
    platform::testing::TScratchFolder folder_;
};

}  // namespace enginetest
