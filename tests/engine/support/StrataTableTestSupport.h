#pragma once
// Shared pieces of the data-set and table tests: a started engine with a fixed clock and a
// temporary folder, tables made at file level from a compact description, and counters of the
// events a table fires.

#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/DataSet.h"

namespace datasettest {

// One field of a test table.
struct TFieldSpec {
    std::string Name;
    std::uint8_t Type = 0;
    std::uint8_t Size = 0;
    std::uint8_t SubType = 0;
    std::uint8_t Scale = 0;
    bool Required = false;
};

// One index: its name (empty for the primary index) and key field numbers.
struct TIndexSpec {
    std::string Name;
    std::vector<std::uint16_t> Fields;
    bool Unique = false;
    bool CaseInsensitive = false;
    bool Descending = false;
};

inline engine::TTableDefinition MakeTableDefinition(const std::vector<TFieldSpec>& fields,
                                                    const std::vector<std::uint16_t>& primary,
                                                    const std::vector<TIndexSpec>& secondaries) {
    engine::TTableDefinition definition;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        engine::TFieldDef def;
        def.SetFieldNo(static_cast<std::uint16_t>(i + 1));
        def.SetName(fields[i].Name);
        def.SetFieldType(fields[i].Type);
        def.SetSize(fields[i].Size);
        def.SetSubType(fields[i].SubType);
        def.SetScale(fields[i].Scale);
        def.SetRequired(fields[i].Required);
        definition.Fields.push_back(def);
    }
    engine::TIndexDef primaryIndex;
    for (std::size_t i = 0; i < primary.size(); ++i) primaryIndex.FieldNumbers[i] = primary[i];
    primaryIndex.Unique = true;
    definition.Indexes.push_back(primaryIndex);
    int number = 0;
    for (const TIndexSpec& spec : secondaries) {
        engine::TIndexDef index;
        index.Name = spec.Name;
        for (std::size_t i = 0; i < spec.Fields.size(); ++i) index.FieldNumbers[i] = spec.Fields[i];
        index.Unique = spec.Unique;
        index.CaseInsensitive = spec.CaseInsensitive;
        index.Descending = spec.Descending;
        definition.Indexes.push_back(index);
        ++number;
    }
    definition.LastIndexNumber = number;
    return definition;
}

// 14 December 2026 10:30 on the fixed clock.
inline platform::TDateTime FixedMoment() {
    return platform::EncodeDate(2026, 12, 14) + platform::EncodeTime(10, 30, 0, 0);
}

// The number of descriptors this process has open.
// The descriptors this process holds, less those of rollback journals: a table keeps its
// journal open from its first change until it closes.
inline int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            char target[4096] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            const std::string path(target, length > 0 ? static_cast<std::size_t>(length) : 0);
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".JNL") == 0) continue;
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// The code of the engine error action raises; 0 when none.
inline std::uint16_t EngineCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::EStrataEngineError& e) {
        return e.Code();
    }
    return 0;
}

// The message of the data-set error action raises; "" when none.
inline std::string DatabaseMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

// Counts the scroll events of a data set.
struct TScrollCounter {
    int Before = 0;
    int After = 0;
    void Attach(platform::TDataSet& dataSet) {
        dataSet.BeforeScroll = [this](platform::TDataSet*) { ++Before; };
        dataSet.AfterScroll = [this](platform::TDataSet*) { ++After; };
    }
    void Reset() { Before = After = 0; }
};

// Appends the six people of the small tables (fields ID, Name, Group): Alma, Bert, Cora, Dirk,
// Anton and, named sixth, the sixth in group 2.
inline void AppendPeople(engine::TStrataTable& table, const char* sixth = "Berta") {
    const struct {
        int id;
        const char* name;
        int group;
    } rows[] = {{1, "Alma", 2}, {2, "Bert", 1}, {3, "Cora", 2}, {4, "Dirk", 3}, {5, "Anton", 1}, {6, sixth, 2}};
    for (const auto& r : rows) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(r.id);
        table.FieldByName("Name")->SetAsString(r.name);
        table.FieldByName("Group")->SetAsInteger(r.group);
        table.Post();
    }
}

// A temporary folder, the engine started, the clock fixed.
class StrataTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravona-table-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        engine::StartEngineSession();
        platform::SetClock([] { return FixedMoment(); });
    }
    void TearDown() override {
        platform::ResetClock();
        std::filesystem::remove_all(folder_);
    }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // Makes table name in the folder.
    void CreateTable(const std::string& name, const std::vector<TFieldSpec>& fields,
                     const std::vector<std::uint16_t>& primary = {},
                     const std::vector<TIndexSpec>& secondaries = {}) {
        engine::TTableDefinition definition = MakeTableDefinition(fields, primary, secondaries);
        engine::TDataFile maker;
        maker.SetFileName(Path(name));
        maker.SetExclusive(true);
        maker.CreateTable(definition);
    }

    // A table component on name in the folder, not opened.
    std::unique_ptr<engine::TStrataTable> MakeTable(const std::string& name) const {
        auto table = std::make_unique<engine::TStrataTable>();
        table->SetDatabaseName(folder_);
        table->SetTableName(name);
        return table;
    }
    std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& name, const std::string& indexName = {}) const {
        auto table = MakeTable(name);
        table->SetIndexName(indexName);
        table->Open();
        return table;
    }

    std::string folder_;
};

}  // namespace datasettest
