#pragma once
// Shared pieces of the data-file tests: stand-ins for the index and blob files, a temporary
// folder, a fixed clock and engine-error expectations.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/files/TableFileLinks.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"

namespace datafile_test {

// Records what the data file asks of its index file; answers as configured.
class StandInIndexFile : public engine::TIndexFileLink {
public:
    bool PrimaryIndex = false;
    std::uint32_t Run = 1;             // CountRun's answer (before the maximum)
    std::vector<std::string> Calls;    // in order
    std::string Name;
    bool Created = false;

    void Attach(const std::string& name, bool, bool, bool) override { Name = name; }
    void CreateFile() override { Created = true; Calls.push_back("create"); }
    void Open() override { Calls.push_back("open"); }
    void Close() override { Calls.push_back("close"); }
    bool Exists() override { return Created; }
    void DeleteFile() override { Created = false; Calls.push_back("delete"); }
    void RenameFile(const std::string& newName) override { Calls.push_back("rename " + newName); }
    bool FlushAll(bool) override { Calls.push_back("flush"); return false; }
    void DiscardAll(bool) override { Calls.push_back("discard"); }
    void CheckHeaderChanged() override {}
    void DefinePrimaryIndex(const engine::TIndexDef& d) override {
        PrimaryIndex = d.KeyFieldCount > 0;
        Calls.push_back("primary");
    }
    void AddSecondaryIndex(const engine::TIndexDef& d) override {
        Calls.push_back("secondary " + d.Name);
    }
    bool HasPrimaryIndex() const override { return PrimaryIndex; }
    std::vector<engine::TWalkDirection> RunDirections;  // of each CountRun, in order
    std::uint32_t CountRun(std::uint32_t maximum, engine::TWalkDirection direction) override {
        RunDirections.push_back(direction);
        return std::min(Run, maximum);
    }
    void LockIndexRead() override {}
    void UnlockIndexRead() override {}
    void LockIndexFile() override {}
    void UnlockIndexFile() override {}
};

class StandInBlobFile : public engine::TBlobFileLink {
public:
    std::vector<std::string> Calls;
    bool Created = false;
    std::uint32_t BufferSize = 0;  // size of every open blob buffer

    void Attach(const std::string&, bool, bool, bool) override {}
    void CreateFile() override { Created = true; Calls.push_back("create"); }
    void Open() override { Calls.push_back("open"); }
    void Close() override { Calls.push_back("close"); }
    bool Exists() override { return Created; }
    void DeleteFile() override { Created = false; Calls.push_back("delete"); }
    void RenameFile(const std::string& newName) override { Calls.push_back("rename " + newName); }
    bool FlushAll(bool) override { return false; }
    void DiscardAll(bool) override {}
    void CheckHeaderChanged() override {}
    std::uint32_t BlobBufferSize(std::int32_t) const override { return BufferSize; }
    void LockBlobRead() override {}
    void UnlockBlobRead() override {}
    void LockBlobFile() override {}
    void UnlockBlobFile() override {}
};

// A data file with stand-ins whose pointers the test keeps.
struct TableUnderTest {
    StandInIndexFile* Index = nullptr;
    StandInBlobFile* Blob = nullptr;
    std::unique_ptr<engine::TDataFile> File;
};

inline TableUnderTest MakeTable(const std::string& name, bool exclusive = true) {
    auto index = std::make_unique<StandInIndexFile>();
    auto blob = std::make_unique<StandInBlobFile>();
    TableUnderTest t;
    t.Index = index.get();
    t.Blob = blob.get();
    t.File = std::make_unique<engine::TDataFile>(nullptr, std::move(index), std::move(blob));
    t.File->SetFileName(name);
    t.File->SetExclusive(exclusive);
    return t;
}

// The code of the engine error fn raises; 0 when it raises none.
inline std::uint16_t EngineErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const engine::EStrataEngineError& e) {
        return e.Code();
    }
    return 0;
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// 14 December 2026 10:30 on the fixed clock.
inline platform::TDateTime FixedMoment() {
    return platform::EncodeDate(2026, 12, 14) + platform::EncodeTime(10, 30, 0, 0);
}

// A temporary folder, the engine started, the clock fixed.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravona-datafile-XXXXXX";
        folder_ = mkdtemp(pattern);
        engine::StartEngineSession();
        platform::SetClock([] { return FixedMoment(); });
    }
    void TearDown() override {
        platform::ResetClock();
        std::filesystem::remove_all(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

// The two regional settings every value test runs under: decimal point and decimal comma.
inline platform::TFormatSettings DecimalPoint() {
    platform::TFormatSettings s;  // "." decimals, M/d/yyyy
    return s;
}
inline platform::TFormatSettings DecimalComma() {
    platform::TFormatSettings s;
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    s.DateSeparator = '.';
    s.ShortDateFormat = "dd.MM.yyyy";
    s.LongTimeFormat = "HH:mm:ss";
    s.ShortTimeFormat = "HH:mm";
    return s;
}

}  // namespace datafile_test

namespace datafile_test {

inline engine::TFieldDef MakeField(const std::string& name, std::uint8_t type,
                                   std::uint8_t size = 0, std::uint8_t subType = 0,
                                   std::uint8_t scale = 0) {
    engine::TFieldDef def;
    def.SetName(name);
    def.SetFieldType(type);
    def.SetSize(size);
    def.SetSubType(subType);
    def.SetScale(scale);
    return def;
}

// A definition of the given fields, numbered by position, without primary index.
inline engine::TTableDefinition MakeDefinition(std::vector<engine::TFieldDef> fields) {
    engine::TTableDefinition definition;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].SetFieldNo(static_cast<std::uint16_t>(i + 1));
    definition.Fields = std::move(fields);
    definition.Indexes.resize(1);  // a primary index without key fields: none
    return definition;
}

// Appends a record through the file level: a slot, a new ID, the values put by fill.
inline std::uint32_t AppendRecord(engine::TDataFile& file,
                                  const std::function<void(std::uint8_t*)>& fill = {}) {
    engine::TRecord* record = file.AllocRecord();
    record->Clear(true);
    if (fill) fill(record->GetBuffer());
    record->SetModified(true);
    const std::uint32_t number = record->RecordNo();
    file.ReleaseRecord(record);
    return number;
}

}  // namespace datafile_test
