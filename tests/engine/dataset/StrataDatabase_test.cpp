// Tables served by their session's databases: sharing a folder's database, folder names with
// blanks and letter case, table passwords through the session, and transactions (of a database,
// and of one table alone).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/TableTransaction.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/engine/support/TableChecker.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;

// Tables with an integer key ID and a text Name, on a session list of their own.
class StrataDatabaseTest : public StrataTableTest {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }  // what earlier tests left ends here
        engine_ = std::make_unique<engine::TStrataEngine>();
        StrataTableTest::SetUp();
    }
    void TearDown() override {
        engine::DefaultSession().OnPassword = nullptr;
        engine_.reset();
        StrataTableTest::TearDown();
        engine::EndEngineSession();
    }
    engine::TStrataSession& Default() { return engine::DefaultSession(); }

    void CreateNames(const std::string& folder, const std::string& name, bool scrambled = false) {
        engine::TTableDefinition definition =
            MakeTableDefinition({{"ID", FT::Integer}, {"Name", FT::String, 20}}, {1}, {});
        definition.Encrypted = scrambled;
        definition.Password = scrambled ? "Lucid" : "";
        engine::TDataFile maker;
        maker.SetFileName(folder + "/" + name);
        maker.SetExclusive(true);
        maker.CreateTable(definition);
    }
    std::unique_ptr<engine::TStrataTable> Table(const std::string& folder, const std::string& name) {
        auto table = std::make_unique<engine::TStrataTable>();
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        return table;
    }
    // Opens table; false (and the test skipped) while the data file has no cursor yet.
    bool OpenOrSkip(engine::TStrataTable& table) {
        return EngineCode([&] { table.Open(); }) != engine::kErrNotInitialized;
    }
    void AddName(engine::TStrataTable& table, int id, const std::string& name) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
        table.FieldByName("Name")->SetAsString(name);
        table.Post();
    }

    std::unique_ptr<engine::TStrataEngine> engine_;
};

#define OPEN_OR_SKIP(table)                                                                    \
    if (!OpenOrSkip(table)) GTEST_SKIP() << "the data file's cursor operations are not in this build yet"

TEST_F(StrataDatabaseTest, TablesOfOneFolderShareATemporaryDatabaseUntilBothClose) {
    CreateNames(folder_, "First");
    CreateNames(folder_, "Second");
    auto first = Table(folder_, "First");
    auto second = Table(folder_, "Second");
    OPEN_OR_SKIP(*first);
    second->Open();
    ASSERT_NE(first->Database(), nullptr);
    EXPECT_EQ(first->Database(), second->Database());
    EXPECT_EQ(first->Database()->RefCount(), 2);
    EXPECT_EQ(first->Database()->Directory(), folder_);
    first->Close();
    EXPECT_EQ(Default().DatabaseCount(), 1);
    second->Close();
    EXPECT_EQ(Default().DatabaseCount(), 0);
    first->Open();
    EXPECT_EQ(first->Database()->RefCount(), 1);  // a fresh one
}

TEST_F(StrataDatabaseTest, FolderNamesKeepTheirBlanksAndLetterCase) {
    const std::string upper = folder_ + "/My Dreams";
    const std::string lower = folder_ + "/my dreams";
    std::filesystem::create_directory(upper);
    std::filesystem::create_directory(lower);
    CreateNames(upper, "Journal");
    CreateNames(lower, "Journal");
    auto a = Table(upper, "Journal");
    auto b = Table(lower, "Journal");
    OPEN_OR_SKIP(*a);
    b->Open();
    AddName(*a, 1, "upper");
    AddName(*b, 1, "lower");
    EXPECT_NE(a->Database(), b->Database());
    a->Close();
    b->Close();
    a->Open();
    b->Open();
    EXPECT_EQ(a->FieldByName("Name")->AsString(), "upper");
    EXPECT_EQ(b->FieldByName("Name")->AsString(), "lower");
}

TEST_F(StrataDatabaseTest, PasswordMatrixOnAScrambledTable) {
    CreateNames(folder_, "Secret", true);
    auto table = Table(folder_, "Secret");
    int asked = 0;
    struct Case {
        const char* what;
        std::function<void(bool&)> handler;
        std::uint16_t code;
        int asks;
    };
    const Case cases[] = {
        {"refused", [](bool& go) { go = false; }, engine::kErrPasswordRequired, 1},
        {"confirmed without a change", [](bool& go) { go = true; }, engine::kErrPasswordRequired, 1},
        {"a wrong password, then the right one",
         [&](bool& go) {
             Default().AddPassword(asked == 1 ? "lucid" : "Lucid");
             go = true;
         },
         0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked = 0;
        Default().OnPassword = [&](platform::TComponent* sender, bool& go) {
            EXPECT_EQ(sender, &Default());
            ++asked;
            c.handler(go);
        };
        const int descriptors = OpenDescriptorCount();
        const std::uint16_t code = EngineCode([&] { table->Open(); });
        if (code == engine::kErrNotInitialized) GTEST_SKIP() << "the data file's cursor operations are not in this build yet";
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(asked, c.asks);
        EXPECT_EQ(table->Active(), c.code == 0);
        if (c.code != 0) {
            EXPECT_EQ(table->Database(), nullptr);
            EXPECT_EQ(Default().DatabaseCount(), 0);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
        }
    }
    // Known now: reopening asks nobody.
    table->Close();
    asked = 0;
    table->Open();
    EXPECT_EQ(asked, 0);
}

TEST_F(StrataDatabaseTest, CommitPostsAPendingEditOnlyWhereTheFileChanged) {
    CreateNames(folder_, "Changed");
    CreateNames(folder_, "Untouched");
    auto changed = Table(folder_, "Changed");
    auto untouched = Table(folder_, "Untouched");
    OPEN_OR_SKIP(*changed);
    untouched->Open();
    AddName(*untouched, 1, "before");
    engine::TStrataDatabase& database = *changed->Database();
    database.StartTransaction();
    EXPECT_EQ(DatabaseMessage([&] { database.StartTransaction(); }),
              "Database " + folder_ + " already has an active transaction.");
    AddName(*changed, 1, "first");
    changed->Edit();
    changed->FieldByName("Name")->SetAsString("pending");
    untouched->Edit();
    untouched->FieldByName("Name")->SetAsString("still pending");
    database.Commit();
    EXPECT_EQ(changed->State(), platform::dsBrowse);
    EXPECT_EQ(untouched->State(), platform::dsEdit);
    untouched->Cancel();
    EXPECT_EQ(DatabaseMessage([&] { database.Commit(); }), "Database " + folder_ + " has no active transaction.");
    changed->Close();
    changed->Open();
    EXPECT_EQ(changed->FieldByName("Name")->AsString(), "pending");
    EXPECT_EQ(untouched->FieldByName("Name")->AsString(), "before");
}

TEST_F(StrataDatabaseTest, RollbackDiscardsTheTransactionsChanges) {
    CreateNames(folder_, "Names");
    auto table = Table(folder_, "Names");
    OPEN_OR_SKIP(*table);
    AddName(*table, 1, "kept");
    engine::TStrataDatabase& database = *table->Database();
    database.StartTransaction();
    AddName(*table, 2, "discarded");
    table->First();
    table->Edit();
    table->FieldByName("Name")->SetAsString("edited");
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
    EXPECT_EQ(table->State(), platform::dsBrowse);
    EXPECT_EQ(table->RecordCount(), 1);
    table->Close();
    table->Open();
    EXPECT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "kept");
}

// Whether another handle on the table takes its header lock at once: nobody holds it.
bool HeaderLockFree(const std::string& path) {
    engine::SetHeaderLockRetries(0);
    engine::TDataFile probe;
    probe.SetFileName(path);
    probe.Open();
    const bool free = EngineCode([&] { probe.LockHeader(); }) == 0;
    if (free) probe.UnlockHeader();
    probe.Close();
    engine::SetHeaderLockRetries(engine::kHeaderLockRetries);
    return free;
}

// A commit across two tables whose second table fails (its pending edit's post is refused, or
// any one write of the commit fails) raises the failure and ends the transaction on both files:
// no header lock stays held, both tables pass the checker, both data sets browse, and the
// database can start the next transaction. The table that failed keeps none of the
// transaction's changes.
TEST_F(StrataDatabaseTest, ACommitWhoseSecondTableFailsEndsTheTransactionOnBothAndRaises) {
    CreateNames(folder_, "First");
    CreateNames(folder_, "Second");
    auto first = Table(folder_, "First");
    auto second = Table(folder_, "Second");
    OPEN_OR_SKIP(*first);
    second->Open();
    AddName(*second, 1, "kept");
    engine::TStrataDatabase& database = *first->Database();
    auto ended = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(database.InTransaction());
        EXPECT_EQ(first->State(), platform::dsBrowse);
        EXPECT_EQ(second->State(), platform::dsBrowse);
        for (const char* name : {"First", "Second"}) {
            EXPECT_TRUE(HeaderLockFree(Path(name))) << name;
            EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path(name))), "") << name;
        }
    };

    // The second table's pending edit repeats a key: its post fails, after the first committed.
    database.StartTransaction();
    AddName(*first, 10, "committed");
    AddName(*second, 2, "forgotten");
    second->First();
    second->Edit();
    second->FieldByName("ID")->SetAsInteger(2);  // record 1 takes record 2's key
    EXPECT_EQ(EngineCode([&] { database.Commit(); }), engine::kErrDuplicateKey);
    ended("duplicate key");
    EXPECT_EQ(first->RecordCount(), 1);
    EXPECT_EQ(second->RecordCount(), 1);
    EXPECT_EQ(second->FieldByName("Name")->AsString(), "kept");

    // Every write of the commit fails once in turn.
    int id = 100;
    for (std::uint64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        database.StartTransaction();
        AddName(*first, ++id, "first");
        AddName(*second, ++id, "second");
        const int firstCount = first->RecordCount(), secondCount = second->RecordCount();
        std::uint16_t code = 0;
        {
            platform::TFileFaults faults;
            faults.FailWriteAt = failAt;
            platform::TFileFaultScope scope(faults);
            code = EngineCode([&] { database.Commit(); });
        }
        ended("failed write");
        if (code == 0) {
            EXPECT_EQ(first->RecordCount(), firstCount);
            EXPECT_EQ(second->RecordCount(), secondCount);
            break;
        }
        EXPECT_EQ(code, engine::kErrWrite);
        ASSERT_LT(failAt, 200u);
    }
}

// A transaction of one table: its changes reach the file only at Commit and go when the scope
// is left without it; the other tables of the folder write as always meanwhile; inside a
// transaction of the database it only joins, and the database decides.
TEST_F(StrataDatabaseTest, ATableTransactionTakesInItsTableAloneAndRollsBackWhenLeftUncommitted) {
    CreateNames(folder_, "Names");
    CreateNames(folder_, "Others");
    auto table = Table(folder_, "Names");
    auto others = Table(folder_, "Others");
    OPEN_OR_SKIP(*table);
    others->Open();
    AddName(*table, 1, "one");
    // What the file holds, through a data file of its own.
    auto onDisk = [&] {
        auto reader = Table(folder_, "Names");
        reader->Open();
        std::vector<std::string> names;
        for (reader->First(); !reader->Eof(); reader->Next()) names.push_back(reader->FieldByName("Name")->AsString());
        return names;
    };
    {
        engine::TTableTransaction transaction(*table);
        AddName(*table, 2, "two");
        table->First();
        table->Edit();
        table->FieldByName("Name")->SetAsString("uno");
        AddName(*others, 1, "written at once");
        EXPECT_EQ(onDisk(), (std::vector<std::string>{"one"}));
        EXPECT_FALSE(HeaderLockFree(Path("Names")));
        EXPECT_TRUE(HeaderLockFree(Path("Others")));
        transaction.Commit();  // posts the pending edit
    }
    EXPECT_EQ(table->State(), platform::dsBrowse);
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"uno", "two"}));
    EXPECT_TRUE(HeaderLockFree(Path("Names")));
    EXPECT_EQ(others->RecordCount(), 1);

    try {
        engine::TTableTransaction transaction(*table);
        AddName(*table, 3, "three");
        table->First();
        table->Edit();
        table->FieldByName("Name")->SetAsString("pending");
        throw std::runtime_error("left");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(table->State(), platform::dsBrowse);
    EXPECT_EQ(table->RecordCount(), 2);
    table->First();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "uno");
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"uno", "two"}));
    EXPECT_TRUE(HeaderLockFree(Path("Names")));

    engine::TStrataDatabase& database = *table->Database();
    database.StartTransaction();
    {
        engine::TTableTransaction joined(*table);
        AddName(*table, 4, "four");
        joined.Commit();
    }
    EXPECT_TRUE(database.InTransaction());
    EXPECT_EQ(table->RecordCount(), 3);
    database.Rollback();
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"uno", "two"}));
}

}  // namespace
