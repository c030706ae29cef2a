// The table component under failing writes: an insert, an edit and post, a delete and a
// database transaction's commit, each met by the k-th write failing, the k-th write stored half
// with a full disk, the k-th flush failing, or a full disk for every write, for every k the
// operation makes. Each time the operation raises an engine error, the data set is back in
// browse state (after Cancel where a failed Post keeps the user's values and, for an edit, the
// record lock), no lock is left (a table probe in another process takes the header lock and the
// record's lock at once), no descriptor is left open,
// and every record stored before reads back whole from a table the checker finds sound.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/dataset/StrataDatabase.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/engine/support/TableChecker.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;

// The table probe in a process of its own, never waiting for a lock.
class Probe : public engine_test::TPeerProcess {
public:
    Probe() : TPeerProcess("engine_table_probe") { EXPECT_EQ(Do("retries 0"), "ok"); }
};

// One stored record: key, name and memo.
struct TRow {
    int Id = 0;
    std::string Name;
    std::string Memo;
    bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRow& row) {
    return out << row.Id << " " << row.Name << " (" << row.Memo.size() << " bytes of memo)";
}

const std::vector<TRow> kStored = {
    {1, "Anna", std::string(700, 'a')},
    {2, "Bert", std::string(1300, 'b')},
    {3, "Cleo", std::string(90, 'c')},
};

enum class Operation { Insert, EditPost, Delete, Commit };

struct TOperationCase {
    Operation What;
    const char* Name;
};

class StrataTableFaultsTest : public StrataTableTest, public ::testing::WithParamInterface<TOperationCase> {
protected:
    void SetUp() override {
        StrataTableTest::SetUp();
        CreateTable("base", {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Memo", FT::Blob, 0, ST::Memo}}, {1},
                    {{"ByName", {2}}});
        auto table = OpenTable("base");
        for (const TRow& row : kStored) Add(*table, row);
        table->Close();
    }
    void TearDown() override {
        platform::ClearFileFaults();
        StrataTableTest::TearDown();
    }

    static void Add(engine::TStrataTable& table, const TRow& row) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(row.Id);
        table.FieldByName("Name")->SetAsString(row.Name);
        table.FieldByName("Memo")->SetAsString(row.Memo);
        table.Post();
    }

    // A copy of the base table's files named name.
    void Copy(const std::string& name) {
        for (const char* ext : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("base") + ext, Path(name) + ext,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Every record in key order.
    static std::vector<TRow> Rows(engine::TStrataTable& table) {
        std::vector<TRow> rows;
        table.First();
        while (!table.Eof()) {
            rows.push_back({table.FieldByName("ID")->AsInteger(), table.FieldByName("Name")->AsString(),
                            table.FieldByName("Memo")->AsString()});
            table.Next();
        }
        return rows;
    }

    // The part of the operation made before the faults are set.
    static void Prepare(engine::TStrataTable& table, Operation what) {
        if (what == Operation::Commit) {
            table.Database()->StartTransaction();
            Add(table, {9, "Xena", std::string(900, 'x')});
            ASSERT_TRUE(table.FindKey({2}));
            table.Edit();
            table.FieldByName("Name")->SetAsString("Zoe");
            table.FieldByName("Memo")->SetAsString(std::string(2000, 'z'));
            table.Post();
        }
    }
    // The part of the operation the faults meet.
    static void Run(engine::TStrataTable& table, Operation what) {
        switch (what) {
        case Operation::Insert:
            Add(table, {9, "Xena", std::string(900, 'x')});
            return;
        case Operation::EditPost:
            if (!table.FindKey({2})) throw std::logic_error("record 2 not found");
            table.Edit();
            table.FieldByName("Name")->SetAsString("Zoe");
            table.FieldByName("Memo")->SetAsString(std::string(2000, 'z'));
            table.Post();
            return;
        case Operation::Delete:
            if (!table.FindKey({2})) throw std::logic_error("record 2 not found");
            table.Delete();
            return;
        case Operation::Commit:
            table.Database()->Commit();
            return;
        }
    }
};

TEST_P(StrataTableFaultsTest, AFailedOperationRaisesAnEngineErrorAndLeavesTheStoredRecordsWhole) {
    Probe probe;
    int number = 0;
    const TOperationCase& operation = GetParam();
    {
        // How many writes and flushes the operation makes when nothing fails.
        const std::string counted = "count" + std::to_string(++number);
        Copy(counted);
        platform::TFileCounters made;
        {
            auto table = OpenTable(counted);
            Prepare(*table, operation.What);
            platform::ResetFileCounters();
            Run(*table, operation.What);
            made = platform::FileCounters();
        }
        ASSERT_GT(made.Writes, 0u) << operation.Name;

        std::vector<std::pair<std::string, platform::TFileFaults>> faults;
        for (std::uint64_t k = 1; k <= made.Writes; ++k) {
            platform::TFileFaults failed;
            failed.FailWriteAt = k;
            faults.emplace_back("write " + std::to_string(k) + " fails", failed);
            platform::TFileFaults half;
            half.ShortWriteAt = k;
            faults.emplace_back("write " + std::to_string(k) + " half stored, disk full", half);
        }
        for (std::uint64_t k = 1; k <= made.Flushes; ++k) {
            platform::TFileFaults flush;
            flush.FailFlushAt = k;
            faults.emplace_back("flush " + std::to_string(k) + " fails", flush);
        }
        platform::TFileFaults full;
        full.DiskFull = true;
        faults.emplace_back("disk full", full);

        for (const auto& [fault, faults_] : faults) {
            const std::string where = std::string(operation.Name) + ", " + fault;
            const std::string name = "t" + std::to_string(++number);
            SCOPED_TRACE(where);
            Copy(name);
            auto table = OpenTable(name);
            Prepare(*table, operation.What);
            const int descriptors = OpenDescriptorCount();
            std::uint16_t code = 0;
            {
                platform::TFileFaultScope scope(faults_);
                code = EngineCode([&] { Run(*table, operation.What); });
            }
            EXPECT_NE(code, 0) << where;
            EXPECT_EQ(probe.Do("open shared " + Path(name)), "ok") << where;
            if (table->State() == platform::dsEdit) {
                // A failed post keeps the record locked: nobody else edits it meanwhile.
                EXPECT_EQ(probe.Do("lockrecord 2").substr(0, 3), "err") << where;
            }
            if (table->State() == platform::dsInsert || table->State() == platform::dsEdit) table->Cancel();
            if (table->Database()->InTransaction()) table->Database()->Rollback();
            EXPECT_EQ(table->State(), platform::dsBrowse) << where;
            EXPECT_EQ(OpenDescriptorCount(), descriptors) << where;
            EXPECT_EQ(probe.Do("lockheader"), "ok") << where;
            EXPECT_EQ(probe.Do("lockrecord 2"), "ok") << where;
            EXPECT_EQ(probe.Do("unlockrecord 2"), "ok") << where;
            EXPECT_EQ(probe.Do("unlockheader"), "ok") << where;
            EXPECT_EQ(probe.Do("close"), "ok") << where;
            EXPECT_EQ(Rows(*table), kStored) << where;
            table->Close();
            const auto problems = enginetest::CheckTable(Path(name));
            EXPECT_TRUE(problems.empty()) << where << "\n" << enginetest::Findings(problems);
            table->Open();
            EXPECT_EQ(Rows(*table), kStored) << where << " (reopened)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, StrataTableFaultsTest,
                         ::testing::Values(TOperationCase{Operation::Insert, "Insert"},
                                           TOperationCase{Operation::EditPost, "EditAndPost"},
                                           TOperationCase{Operation::Delete, "Delete"},
                                           TOperationCase{Operation::Commit, "Commit"}),
                         [](const ::testing::TestParamInfo<TOperationCase>& info) { return std::string(info.param.Name); });

}  // namespace
