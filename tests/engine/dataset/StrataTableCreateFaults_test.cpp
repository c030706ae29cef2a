// The table component's create and restructure under failing writes and syncs, and events that
// raise while a table opens or filters.
//
// CreateTable, a restructure that rebuilds the table (a field added) and one that edits it in
// place (a new description and user version), each met in turn by the k-th write failing, the
// k-th write stored half with a full disk, the k-th sync failing, and a full disk, for every k
// the operation makes. Each time the operation raises an engine error and leaves behind:
// - no descriptor, no temporary database of the session, no file in the private directory;
// - the table's folder as it was (a restructure, and a create over an existing table: the same
//   bytes, the old table whole; a create: no file of the table, so nothing half made can open
//   as if it were a table);
// - no lock: a table probe in another process opens the table and takes its header lock at once;
// - every stored record with its memo, and a table the checker finds sound.
// The same operation then works once the fault is gone.
//
// The syncs the file layer makes inside a rename of the swap are repeated by the swap's own sync
// of the folder at its end; a failure of one of them may therefore also end in a finished
// restructure, which is then checked to be complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/engine/support/TableChecker.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace datasettest;
namespace fs = std::filesystem;

// The table probe in a process of its own, never waiting for a lock.
class Probe : public engine_test::TPeerProcess {
public:
    Probe() : TPeerProcess("engine_table_probe") { EXPECT_EQ(Do("retries 0"), "ok"); }
    // Opens the table shared, takes and gives back its header lock, closes it: "ok" when all
    // of it went through at once.
    std::string TakeHeaderLock(const std::string& path) {
        for (const std::string& command : {"open shared " + path, std::string("lockheader"),
                                           std::string("unlockheader"), std::string("close")}) {
            const std::string answer = Do(command);
            if (answer != "ok") {
                Do("close");
                return command + ": " + answer;
            }
        }
        return "ok";
    }
};

// One stored record: key, title and memo.
struct TRow {
    int Id = 0;
    std::string Title;
    std::string Notes;
    bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRow& row) {
    return out << row.Id << " " << row.Title << " (" << row.Notes.size() << " bytes of notes)";
}

const std::vector<TRow> kStored = {
    {1, "Flying", std::string(700, 'f')},
    {2, "Falling", std::string(1300, 'g')},
    {3, "Water", std::string(90, 'w')},
};

// The regular files of a folder with their bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

// A rebuild across file systems: the private directory lies on another one, so the swap copies
// the files where it would rename them.
// CreateTable over a table whose files exist replaces it.
enum class Operation { Create, CreateOver, Rebuild, RebuildAcrossFileSystems, InPlace };

bool Creates(Operation what) { return what == Operation::Create || what == Operation::CreateOver; }
// The table the operation makes or changes.
std::string TableOf(Operation what) { return what == Operation::Create ? "Fresh" : "Dream"; }

struct TOperationCase {
    Operation What;
    const char* Name;
};

// One fault of the sweep.
struct TFault {
    std::string Name;
    platform::TFileFaults Faults;
    // A sync inside a rename of the swap: the restructure may also finish.
    bool MayFinish = false;
};

class TableFaultsFixture : public StrataTableTest {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }  // what earlier tests left ends here
        engine_ = std::make_unique<engine::TStrataEngine>();
        StrataTableTest::SetUp();
        private_ = Path("private");
        base_ = Path("base");
        fs::create_directories(private_);
        fs::create_directories(base_);
        engine::SetPrivateDirectory(private_);
        // The stored table, made through the component; its files are kept aside.
        {
            auto table = Define(MakeTable("Dream"));
            table->CreateTable();
            table->Open();
            for (const TRow& row : kStored) {
                table->Append();
                table->FieldByName("ID")->SetAsInteger(row.Id);
                table->FieldByName("Title")->SetAsString(row.Title);
                table->FieldByName("Notes")->SetAsString(row.Notes);
                table->Post();
            }
            table->Close();
        }
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            fs::rename(Path("Dream") + extension, base_ + "/Dream" + extension);
    }
    void TearDown() override {
        platform::ClearFileFaults();
        platform::SetApplicationExceptionHandler(nullptr);
        engine_.reset();
        StrataTableTest::TearDown();
        engine::EndEngineSession();
    }

    // ID (primary key), Title and Notes (a memo), and a case-insensitive index on Title.
    static std::unique_ptr<engine::TStrataTable> Define(std::unique_ptr<engine::TStrataTable> table) {
        table->FieldDefs().Add("ID", platform::ftInteger, 0, true);
        table->FieldDefs().Add("Title", platform::ftString, 30);
        table->FieldDefs().Add("Notes", platform::ftMemo);
        table->IndexDefs().Add("", "ID", platform::ixPrimary);
        table->IndexDefs().Add("ByTitle", "Title", platform::ixCaseInsensitive);
        return table;
    }

    // The stored table, as it was made, in the folder again (its backups gone).
    void PutBack() {
        for (const char* extension : {".DAT", ".IDX", ".BLB", ".DBK", ".IBK", ".BBK"})
            fs::remove(Path("Dream") + extension);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            fs::copy_file(base_ + "/Dream" + extension, Path("Dream") + extension);
    }

    // Every record in key order.
    static std::vector<TRow> Rows(engine::TStrataTable& table) {
        std::vector<TRow> rows;
        table.First();
        while (!table.Eof()) {
            rows.push_back({table.FieldByName("ID")->AsInteger(), table.FieldByName("Title")->AsString(),
                            table.FieldByName("Notes")->AsString()});
            table.Next();
        }
        return rows;
    }

    static std::vector<TRow> Sorted(std::vector<TRow> rows) {
        std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Id < b.Id; });
        return rows;
    }

    // A component ready for the operation: everything it reads before it writes is read here.
    std::unique_ptr<engine::TStrataTable> Prepare(Operation what) {
        if (Creates(what)) return Define(MakeTable(TableOf(what)));
        auto table = MakeTable("Dream");
        table->UpdateIndexDefs();
        table->RestructureFieldDefs().Update();
        if (what != Operation::InPlace)
            table->RestructureFieldDefs().Add("Mood", platform::ftSmallint, 0, false, "", "", "", "", 4);
        settings_ = table->GetTableSettings();
        return table;
    }
    // The part of the operation that the faults meet.
    void Run(engine::TStrataTable& table, Operation what) {
        if (Creates(what)) {
            table.CreateTable();
            return;
        }
        const std::string description = what == Operation::InPlace ? "Dreams since 2020" : settings_.Description;
        table.RestructureTable(settings_.LocaleLanguage, settings_.LocaleSort, settings_.UserMajorVersion,
                               static_cast<std::uint16_t>(settings_.UserMinorVersion + 1), settings_.Encrypted,
                               settings_.Password, description, settings_.BlobBlockSize);
    }

    // The operation's result, checked once it said it succeeded: the table opens with its new
    // definition and every record, and another process takes its header lock at once.
    void ExpectDone(Operation what, Probe& probe, const std::string& where) {
        const std::string name = TableOf(what);
        auto table = MakeTable(name);
        EXPECT_EQ(table->GetUserMinorVersion(), Creates(what) ? "0" : "1") << where;
        table->Open();
        switch (what) {
        case Operation::Create:
        case Operation::CreateOver:
            table->UpdateIndexDefs();
            EXPECT_EQ(table->FieldCount(), 3) << where;
            EXPECT_EQ(table->IndexDefs().Count(), 2) << where;
            EXPECT_EQ(table->RecordCount(), 0) << where;
            break;
        case Operation::Rebuild:
        case Operation::RebuildAcrossFileSystems:
            EXPECT_EQ(table->FieldCount(), 4) << where;
            EXPECT_EQ(Rows(*table), kStored) << where;
            EXPECT_TRUE(table->FieldByName("Mood")->IsNull()) << where;
            for (const char* backup : {".DBK", ".IBK", ".BBK"})
                EXPECT_TRUE(fs::exists(Path(name) + backup)) << where << ": no " << backup;
            break;
        case Operation::InPlace:
            EXPECT_EQ(table->GetTableSettings().Description, "Dreams since 2020") << where;
            EXPECT_EQ(Rows(*table), kStored) << where;
            break;
        }
        table->Close();
        EXPECT_EQ(probe.TakeHeaderLock(Path(name)), "ok") << where;
        const auto problems = enginetest::CheckTable(Path(name));
        EXPECT_TRUE(problems.empty()) << where << "\n" << enginetest::Findings(problems);
    }

    // The faults of the sweep for an operation that made made.Writes writes and made.Flushes
    // syncs, the swap's renames beginning before write swap.Writes and sync swap.Flushes. Across
    // file systems only the swap differs from a plain rebuild, and only its faults are met.
    static std::vector<TFault> Faults(const platform::TFileCounters& made, const platform::TFileCounters& swap,
                                      bool crossDevice) {
        std::vector<TFault> faults;
        const std::uint64_t renameSyncsFrom = swap.Flushes;
        for (std::uint64_t k = crossDevice ? swap.Writes : 1; k <= made.Writes; ++k) {
            TFault failed{"write " + std::to_string(k) + " fails", {}};
            failed.Faults.FailWriteAt = k;
            faults.push_back(failed);
            TFault half{"write " + std::to_string(k) + " half stored, disk full", {}};
            half.Faults.ShortWriteAt = k;
            faults.push_back(half);
        }
        for (std::uint64_t k = crossDevice ? swap.Flushes : 1; k <= made.Flushes; ++k) {
            TFault flush{"sync " + std::to_string(k) + " fails", {}};
            flush.Faults.FailFlushAt = k;
            flush.MayFinish = renameSyncsFrom != 0 && k >= renameSyncsFrom && k < made.Flushes;
            faults.push_back(flush);
        }
        TFault full{"disk full", {}};
        full.Faults.DiskFull = true;
        faults.push_back(full);
        for (TFault& fault : faults) fault.Faults.CrossDevice = crossDevice;
        return faults;
    }

    std::unique_ptr<engine::TStrataEngine> engine_;
    std::string private_;
    std::string base_;
    engine::TStrataTable::TTableSettings settings_;
};

class StrataTableCreateFaultsTest : public TableFaultsFixture, public ::testing::WithParamInterface<TOperationCase> {};

TEST_P(StrataTableCreateFaultsTest, AFailedOperationLeavesNothingHalfMadeAndWorksOnceTheFaultIsGone) {
    const Operation what = GetParam().What;
    const std::string name = TableOf(what);
    Probe probe;

    // How many writes and syncs the operation makes when nothing fails, and from which sync on
    // the swap renames.
    platform::TFileCounters made;
    platform::TFileCounters swap;  // the first write and sync the swap may make
    {
        PutBack();
        auto table = Prepare(what);
        platform::TFileFaults watch;
        watch.CrossDevice = what == Operation::RebuildAcrossFileSystems;
        watch.BeforeRename = [&](const std::string&, const std::string&) {
            if (swap.Flushes != 0) return;
            swap = platform::FileCounters();
            ++swap.Writes;
            ++swap.Flushes;
        };
        platform::ResetFileCounters();
        {
            platform::TFileFaultScope scope(watch);
            Run(*table, what);
        }
        made = platform::FileCounters();
        ASSERT_GT(made.Writes, 0u);
        ExpectDone(what, probe, "without faults");
        if (what == Operation::Create) MakeTable(name)->DeleteTable();
    }

    for (const TFault& fault : Faults(made, swap, what == Operation::RebuildAcrossFileSystems)) {
        const std::string where = std::string(GetParam().Name) + ", " + fault.Name;
        SCOPED_TRACE(where);
        PutBack();
        auto table = Prepare(what);
        const auto before = Snapshot(folder_);
        const int descriptors = OpenDescriptorCount();
        const int databases = engine::DefaultSession().DatabaseCount();
        std::uint16_t code = 0;
        {
            platform::TFileFaultScope scope(fault.Faults);
            code = EngineCode([&] { Run(*table, what); });
        }
        EXPECT_FALSE(table->Active()) << where;
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << where;
        EXPECT_EQ(engine::DefaultSession().DatabaseCount(), databases) << where;
        EXPECT_EQ(Joined(Names(Snapshot(private_))), "") << where;
        if (code == 0 && fault.MayFinish) {
            ExpectDone(what, probe, where);
            continue;
        }
        EXPECT_NE(code, 0) << where;
        const auto after = Snapshot(folder_);
        if (what == Operation::Create) {
            EXPECT_EQ(Joined(Names(after)), Joined(Names(before))) << where;
            EXPECT_EQ(EngineCode([&] { MakeTable(name)->Open(); }), engine::kErrInvalidPath) << where;
        } else {
            // A restructure, or a create over the stored table: the old table is whole, byte for
            // byte, and nothing of the new one is left beside it.
            EXPECT_EQ(Joined(Names(after)), Joined(Names(before))) << where;
            EXPECT_TRUE(after == before) << where << ": the table's files changed";
            EXPECT_EQ(probe.TakeHeaderLock(Path(name)), "ok") << where;
            auto reopened = MakeTable(name);
            reopened->Open();
            EXPECT_EQ(reopened->FieldCount(), 3) << where;
            EXPECT_EQ(Rows(*reopened), kStored) << where;
            reopened->Close();
            const auto problems = enginetest::CheckTable(Path(name));
            EXPECT_TRUE(problems.empty()) << where << "\n" << enginetest::Findings(problems);
        }
        // The same operation, now without the fault (and on one file system, which the swap's
        // copies do not need to show again).
        Run(*table, what);
        ExpectDone(what, probe, where + ", then again without it");
        if (what == Operation::Create) MakeTable(name)->DeleteTable();
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, StrataTableCreateFaultsTest,
                         ::testing::Values(TOperationCase{Operation::Create, "CreateTable"},
                                           TOperationCase{Operation::CreateOver, "CreateTableOverAnother"},
                                           TOperationCase{Operation::Rebuild, "RestructureRebuilding"},
                                           TOperationCase{Operation::RebuildAcrossFileSystems,
                                                          "RestructureRebuildingAcrossFileSystems"},
                                           TOperationCase{Operation::InPlace, "RestructureInPlace"}),
                         [](const ::testing::TestParamInfo<TOperationCase>& info) { return std::string(info.param.Name); });

// ---- events that raise ----

using StrataTableEventFaultsTest = TableFaultsFixture;

// The record the probe's "lockrecord" names for ID 2: the second record appended.
constexpr int kSlotOfId2 = 2;

struct TAfterOpenCase {
    const char* Name;
    bool Exclusive;
    // What AfterOpen does while it is set to fail; it must raise.
    std::function<void(engine::TStrataTable&, Probe&)> Fail;
    // The message that reaches the caller (an engine error: its code instead).
    std::string Message;
    std::uint16_t Code;
    // The table's state after the failed open.
    bool StaysOpen;
};

// AfterOpen raising: the error reaches the caller of Open; the table is either open and browsing
// (the framework's rule: the open itself succeeded) or closed when the handler closed it; once
// closed, nothing of it is left (descriptor, temporary database, lock); and opening again works.
TEST_F(StrataTableEventFaultsTest, AnAfterOpenThatRaisesLeavesASoundTable) {
    Probe probe;
    const std::vector<TAfterOpenCase> cases = {
        {"raises", false,
         [](engine::TStrataTable&, Probe&) { throw platform::Exception("the years list cannot be built"); },
         "the years list cannot be built", 0, true},
        {"raises on an exclusive table", true,
         [](engine::TStrataTable&, Probe&) { throw platform::Exception("the years list cannot be built"); },
         "the years list cannot be built", 0, true},
        {"edits a record another process holds", false,
         [](engine::TStrataTable& table, Probe& peer) {
             EXPECT_EQ(peer.Do("open shared " + table.TableFileName()), "ok");
             EXPECT_EQ(peer.Do("lockrecord " + std::to_string(kSlotOfId2)), "ok");
             table.Last();
             table.Prior();
             table.Edit();
         },
         "", engine::kErrRecordLocked, true},
        {"closes the table, then raises", false,
         [](engine::TStrataTable& table, Probe&) {
             table.Close();
             throw platform::Exception("closed on the way");
         },
         "closed on the way", 0, false},
        {"opens the table again on another index, which raises", false,
         [](engine::TStrataTable& table, Probe&) {
             // As a guest login does: the first AfterOpen reopens on the other index, and the
             // second one fails.
             if (table.IndexName().empty()) {
                 table.Close();
                 table.SetIndexName("ByTitle");
                 table.Open();
                 return;
             }
             throw platform::Exception("the second open failed");
         },
         "the second open failed", 0, true},
    };
    for (const TAfterOpenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PutBack();
        const auto before = Snapshot(folder_);
        const int descriptors = OpenDescriptorCount();
        const int databases = engine::DefaultSession().DatabaseCount();
        auto table = MakeTable("Dream");
        table->SetExclusive(c.Exclusive);
        table->SetLockRetryCount(0);
        bool failing = true;
        int opened = 0;
        table->AfterOpen = [&](platform::TDataSet*) {
            ++opened;
            if (failing) c.Fail(*table, probe);
        };
        std::string message;
        std::uint16_t code = 0;
        try {
            table->Open();
        } catch (const engine::EStrataEngineError& e) {
            code = e.Code();
        } catch (const platform::Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.Message);
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(table->Active(), c.StaysOpen);
        if (code != 0) {
            EXPECT_EQ(probe.Do("close"), "ok");  // the peer's record lock goes
        }
        if (table->Active()) {
            EXPECT_EQ(table->State(), platform::dsBrowse);
            EXPECT_EQ(Sorted(Rows(*table)), kStored);
            // An open table holds no lock between operations, unless it holds the files.
            EXPECT_EQ(probe.TakeHeaderLock(Path("Dream")).substr(0, 2), c.Exclusive ? "op" : "ok");
            table->Close();
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_EQ(engine::DefaultSession().DatabaseCount(), databases);
        EXPECT_EQ(probe.TakeHeaderLock(Path("Dream")), "ok");
        EXPECT_TRUE(Snapshot(folder_) == before) << "the table's files changed";
        // Opening again, now without the failure.
        failing = false;
        opened = 0;
        table->SetIndexName("");
        table->Open();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(Rows(*table), kStored);
        table->Close();
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

struct TFilterFailure {
    const char* Name;
    std::function<void()> Raise;
    std::string Reported;
};

// OnFilterRecord raising, on every road that runs it (opening filtered, moving, finding, a post
// under the filter, Locate on a field no index covers): the application's handler gets the error
// and filtering goes on with each record judged as Accept stood; the table stays browsing with no
// lock left, and the same handler without the failure filters as before.
TEST_F(StrataTableEventFaultsTest, AnOnFilterRecordThatRaisesGoesToTheApplicationsHandler) {
    Probe probe;
    const std::vector<TFilterFailure> failures = {
        {"a class library exception", [] { throw platform::Exception("cannot judge"); }, "cannot judge"},
        {"an engine error", [] { engine::RaiseEngineError(engine::kErrRead, "Dream.DAT"); }, ""},
        {"something that is no exception class", [] { throw 42; }, "Unknown exception"},
    };
    for (const TFilterFailure& failure : failures) {
        SCOPED_TRACE(failure.Name);
        PutBack();
        const int descriptors = OpenDescriptorCount();
        const int databases = engine::DefaultSession().DatabaseCount();
        std::vector<std::string> reported;
        platform::SetApplicationExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
        bool failing = true;
        auto table = MakeTable("Dream");
        // Record 3 never passes; record 2 is refused and then fails, record 4 is accepted and
        // then fails, so the outcome shows Accept as it stood.
        table->SetOnFilterRecord([&](platform::TDataSet* dataSet, bool& accept) {
            const int id = dataSet->FieldByName("ID")->AsInteger();
            accept = id != 3;
            if (id == 2 && failing) {
                accept = false;
                failure.Raise();
            }
            if (id == 4 && failing) failure.Raise();
        });
        table->SetFiltered(true);
        auto ids = [&] {
            std::vector<int> seen;
            for (const TRow& row : Rows(*table)) seen.push_back(row.Id);
            return seen;
        };
        table->Open();
        EXPECT_EQ(ids(), (std::vector<int>{1}));
        table->Last();
        EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);
        EXPECT_TRUE(table->FindFirst());
        EXPECT_FALSE(table->FindNext());
        // A post under the filter runs the handler inside the change.
        table->Append();
        table->FieldByName("ID")->SetAsInteger(4);
        table->FieldByName("Title")->SetAsString("Teeth");
        table->Post();
        EXPECT_EQ(ids(), (std::vector<int>{1, 4}));
        EXPECT_TRUE(table->Locate("Title", platform::Variant("Teeth"), 0));
        EXPECT_EQ(table->State(), platform::dsBrowse);
        EXPECT_EQ(probe.TakeHeaderLock(Path("Dream")), "ok");
        ASSERT_FALSE(reported.empty());
        if (!failure.Reported.empty()) {
            for (const std::string& text : reported) EXPECT_EQ(text, failure.Reported);
        }
        // The same handler, no longer failing.
        failing = false;
        reported.clear();
        table->SetFiltered(false);
        table->SetFiltered(true);
        EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4}));
        EXPECT_TRUE(reported.empty());
        table->Close();
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_EQ(engine::DefaultSession().DatabaseCount(), databases);
        const auto problems = enginetest::CheckTable(Path("Dream"));
        EXPECT_TRUE(problems.empty()) << enginetest::Findings(problems);
        platform::SetApplicationExceptionHandler(nullptr);
    }
}

}  // namespace
