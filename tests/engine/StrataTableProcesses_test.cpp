// The table component between processes: a second program (strata_table_peer, a real process
// holding its own TStrataTable on the same files) edits, holds locks, holds the table
// exclusively or dies in the middle of a change, and this process's table meets it.
// - Two tables editing one record: the second Edit gets 0x2812 and stays in browse state with
//   its buffers as they were; once the first posts or cancels, the second Edit succeeds and sees
//   the first's change.
// - A table held exclusively refuses the other process with the engine's sharing error, changes
//   nothing and leaves no lock behind; after the holder closes, the other opens.
// - Killing the holder of the header lock (also in the middle of a post, at every write it
//   makes) lets the others take the lock at once; the table then passes the checker apart from
//   the victim's own torn record.
// Every conversation with a peer waits a bounded time: a peer that stalls fails the test.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/files/EngineError.h"
#include "platform/db/Field.h"
#include "tests/engine/StrataTableTestSupport.h"
#include "tests/engine/support/TableChecker.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;
using platform::Variant;

// How long a peer may take for one answer before the test counts it as stalled. Far below the
// header lock's own patience (about 82 seconds), so a lock that is not freed shows as a failure.
constexpr int kAnswerLimitMs = 10000;

// strata_table_peer in a process of its own.
class Peer {
public:
    Peer() : process_(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/strata_table_peer", {}) {
        EXPECT_EQ(process_.ReadLine(kAnswerLimitMs), "ready");
    }
    // Sends one command and returns its answer ("" when the peer gave none in time or died).
    std::string Do(const std::string& command, int limitMs = kAnswerLimitMs) {
        process_.WriteLine(command);
        return process_.ReadLine(limitMs);
    }
    // The answer to a command whose answer came later (after Do returned "").
    std::string Answer(int limitMs = kAnswerLimitMs) { return process_.ReadLine(limitMs); }
    void Kill() { process_.Kill(SIGKILL); }
    int Wait() { return process_.Wait(kAnswerLimitMs); }

private:
    testsupport::TChildProcess process_;
};

// One row of the diary table.
struct TRow {
    int Id = 0;
    std::string Name;
    int Amount = 0;
    std::string Note;
    bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRow& row) {
    return out << row.Id << " " << row.Name << " " << row.Amount << " \"" << row.Note.substr(0, 20) << "\" ("
               << row.Note.size() << " bytes)";
}

const std::vector<TRow> kRows = {
    {1, "Ada", 10, "first"},
    {2, "Bruno", 20, std::string(1500, 'b')},  // a memo of several blocks
    {3, "Clara", 30, "third"},
    {4, "Dora", 40, ""},
    {5, "Emil", 50, "fifth"},
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StrataTableProcessesTest : public StrataTableTest {
protected:
    void SetUp() override {
        StrataTableTest::SetUp();
        // Diary: ID (primary), Name (index ByName), Amount, Note (a memo).
        CreateTable("diary",
                    {{"ID", FT::Integer}, {"Name", FT::String, 20}, {"Amount", FT::Integer}, {"Note", FT::Blob, 0, ST::Memo}},
                    {1}, {{"ByName", {2}}});
        auto table = OpenTable("diary");
        for (const TRow& row : kRows) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(row.Id);
            table->FieldByName("Name")->SetAsString(row.Name);
            table->FieldByName("Amount")->SetAsInteger(row.Amount);
            table->FieldByName("Note")->SetAsString(row.Note);
            table->Post();
        }
        table->Close();
    }
    void TearDown() override {
        engine::SetHeaderLockRetries(engine::kHeaderLockRetries);
        StrataTableTest::TearDown();
    }

    // A table of this process that never waits long for a record lock.
    std::unique_ptr<engine::TStrataTable> OpenDiary() {
        auto table = MakeTable("diary");
        table->SetLockRetryCount(2);
        table->SetLockWaitTime(10);
        table->Open();
        return table;
    }
    // A peer with the diary open shared, never waiting for a lock.
    std::unique_ptr<Peer> OpenPeer() {
        auto peer = std::make_unique<Peer>();
        EXPECT_EQ(peer->Do("retries 0 0"), "ok");
        EXPECT_EQ(peer->Do("headerretries 0"), "ok");
        EXPECT_EQ(peer->Do("open shared " + Path("diary")), "ok");
        return peer;
    }

    static TRow RowOf(engine::TStrataTable& table) {
        return {table.FieldByName("ID")->AsInteger(), table.FieldByName("Name")->AsString(),
                table.FieldByName("Amount")->AsInteger(), table.FieldByName("Note")->AsString()};
    }
    static std::vector<TRow> Rows(engine::TStrataTable& table) {
        std::vector<TRow> rows;
        for (table.First(); !table.Eof(); table.Next()) rows.push_back(RowOf(table));
        return rows;
    }
    static std::size_t HeldLocks(engine::TStrataTable& table) {
        return table.Handle() != nullptr ? table.Handle()->DiskFile().HeldLocks().size() : 0;
    }
    std::map<std::string, std::string> TableFiles() const {
        std::map<std::string, std::string> files;
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) files[extension] = ReadFile(Path("diary") + extension);
        return files;
    }
};

// Another process edits record 2 and keeps it; this process's Edit of the same record is
// refused and leaves the data set browsing as it was; once the other posts or cancels, the Edit
// goes through and shows what the other left.
TEST_F(StrataTableProcessesTest, EditOfARecordAnotherProcessEditsIsRefusedUntilItPostsOrCancels) {
    for (const bool post : {true, false}) {
        SCOPED_TRACE(post ? "the first posts" : "the first cancels");
        const int id = post ? 2 : 3;
        const TRow stored = kRows[static_cast<std::size_t>(id - 1)];
        auto first = OpenPeer();
        auto second = OpenDiary();
        ASSERT_TRUE(second->FindKey({Variant(id)}));
        const int recNo = second->RecNo();
        ASSERT_EQ(first->Do("find " + std::to_string(id)), "ok 1");
        ASSERT_EQ(first->Do("edit"), "ok");
        ASSERT_EQ(first->Do("set Name Zelda"), "ok");
        ASSERT_EQ(first->Do("set Note changed by the first"), "ok");

        EXPECT_EQ(EngineCode([&] { second->Edit(); }), engine::kErrRecordLocked);
        EXPECT_EQ(second->State(), platform::dsBrowse);
        EXPECT_FALSE(second->Modified());
        EXPECT_EQ(RowOf(*second), stored);
        EXPECT_EQ(second->RecNo(), recNo);
        EXPECT_EQ(HeldLocks(*second), 0u);  // the refused lock is not counted as held
        EXPECT_NO_THROW(second->Cancel());
        EXPECT_EQ(second->State(), platform::dsBrowse);
        second->Next();
        EXPECT_EQ(second->FieldByName("ID")->AsInteger(), id + 1);
        second->Prior();
        EXPECT_EQ(RowOf(*second), stored);
        EXPECT_EQ(first->Do("state"), "ok edit");  // the other's edit goes on untouched

        ASSERT_EQ(first->Do(post ? "post" : "cancel"), "ok");
        ASSERT_EQ(first->Do("held"), "ok 0");
        TRow expected = stored;
        if (post) {
            expected.Name = "Zelda";
            expected.Note = "changed by the first";
        }
        ASSERT_EQ(EngineCode([&] { second->Edit(); }), 0);
        EXPECT_EQ(second->State(), platform::dsEdit);
        EXPECT_EQ(RowOf(*second), expected);
        second->FieldByName("Amount")->SetAsInteger(99);
        second->Post();
        EXPECT_EQ(HeldLocks(*second), 0u);

        // The first sees the second's change on its next read of the record.
        ASSERT_EQ(first->Do("find " + std::to_string(id)), "ok 1");
        EXPECT_EQ(first->Do("get Amount"), "ok 99");
        EXPECT_EQ(first->Do("get Name"), "ok " + expected.Name);
        EXPECT_EQ(first->Do("quit"), "");
    }
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// Memos another process rewrote read as rewritten on the next read, whether the new value
// reuses the old one's blocks or not: this process's blob file notices the changed header under
// its read lock and forgets the blocks it cached.
TEST_F(StrataTableProcessesTest, MemosAnotherProcessRewroteReadAsRewritten) {
    auto table = OpenDiary();
    auto other = OpenPeer();
    const struct {
        int id;
        std::string note;
    } cases[] = {
        {2, std::string(1500, 'c')},  // as long as before: the same blocks, rewritten
        {2, "short now"},
        {1, std::string(3000, 'd')},  // longer: more blocks
        {4, "was empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(table->FindKey({Variant(c.id)}));
        (void)table->FieldByName("Note")->AsString();  // cached here
        ASSERT_EQ(other->Do("find " + std::to_string(c.id)), "ok 1");
        ASSERT_EQ(other->Do("edit"), "ok");
        ASSERT_EQ(other->Do("set Note " + c.note), "ok");
        ASSERT_EQ(other->Do("post"), "ok");
        table->Refresh();
        EXPECT_EQ(table->FieldByName("Note")->AsString(), c.note);
    }
}

// The same meeting the other way round: this process edits first; the other process's Edit is
// refused with 0x2812, its data set stays browsing with its values, and its Cancel and moves
// work; once this process posts or cancels, the other's Edit goes through.
TEST_F(StrataTableProcessesTest, AnotherProcessesEditOfARecordThisProcessEditsIsRefused) {
    for (const bool post : {true, false}) {
        SCOPED_TRACE(post ? "the first posts" : "the first cancels");
        const int id = post ? 4 : 5;
        const TRow stored = kRows[static_cast<std::size_t>(id - 1)];
        auto first = OpenDiary();
        auto second = OpenPeer();
        ASSERT_EQ(second->Do("find " + std::to_string(id)), "ok 1");
        ASSERT_EQ(second->Do("recno"), "ok " + std::to_string(id));
        ASSERT_TRUE(first->FindKey({Variant(id)}));
        first->Edit();
        first->FieldByName("Name")->SetAsString("Yann");

        EXPECT_EQ(second->Do("edit"), "err " + std::to_string(engine::kErrRecordLocked));
        EXPECT_EQ(second->Do("state"), "ok browse");
        EXPECT_EQ(second->Do("get Name"), "ok " + stored.Name);
        EXPECT_EQ(second->Do("get Amount"), "ok " + std::to_string(stored.Amount));
        EXPECT_EQ(second->Do("recno"), "ok " + std::to_string(id));
        EXPECT_EQ(second->Do("held"), "ok 0");
        EXPECT_EQ(second->Do("cancel"), "ok");
        EXPECT_EQ(second->Do("prior"), "ok");
        EXPECT_EQ(second->Do("get ID"), "ok " + std::to_string(id - 1));
        EXPECT_EQ(second->Do("next"), "ok");
        EXPECT_EQ(second->Do("get Name"), "ok " + stored.Name);
        EXPECT_EQ(first->State(), platform::dsEdit);

        if (post)
            first->Post();
        else
            first->Cancel();
        EXPECT_EQ(HeldLocks(*first), 0u);
        ASSERT_EQ(second->Do("edit"), "ok");
        EXPECT_EQ(second->Do("state"), "ok edit");
        EXPECT_EQ(second->Do("get Name"), "ok " + std::string(post ? "Yann" : stored.Name));
        EXPECT_EQ(second->Do("set Amount 77"), "ok");
        EXPECT_EQ(second->Do("post"), "ok");
        EXPECT_EQ(second->Do("held"), "ok 0");

        first->Refresh();
        ASSERT_TRUE(first->FindKey({Variant(id)}));
        EXPECT_EQ(first->FieldByName("Amount")->AsInteger(), 77);
    }
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// A table this process holds exclusively refuses the other process, shared or exclusive; the
// refused process holds nothing; after this process closes, the other opens and locks at once.
TEST_F(StrataTableProcessesTest, AnExclusiveTableRefusesAnotherProcessUntilItCloses) {
    auto holder = MakeTable("diary");
    holder->SetExclusive(true);
    holder->Open();
    Peer other;
    ASSERT_EQ(other.Do("retries 0 0"), "ok");
    ASSERT_EQ(other.Do("headerretries 0"), "ok");
    for (const char* mode : {"shared", "exclusive"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(other.Do(std::string("open ") + mode + " " + Path("diary")),
                  "err " + std::to_string(engine::kErrAccessDenied));
        EXPECT_EQ(other.Do("state"), "ok inactive");
        EXPECT_EQ(other.Do("held"), "ok 0");
    }
    // The holder works on undisturbed.
    ASSERT_TRUE(holder->FindKey({Variant(1)}));
    holder->Edit();
    holder->FieldByName("Amount")->SetAsInteger(11);
    holder->Post();
    holder->Close();

    ASSERT_EQ(other.Do("open shared " + Path("diary")), "ok");
    EXPECT_EQ(other.Do("lockheader"), "ok");
    EXPECT_EQ(other.Do("unlockheader"), "ok");
    EXPECT_EQ(other.Do("find 1"), "ok 1");
    EXPECT_EQ(other.Do("get Amount"), "ok 11");
    EXPECT_EQ(other.Do("edit"), "ok");
    EXPECT_EQ(other.Do("cancel"), "ok");
}

// The other process holds the table exclusively: this process's open, shared or exclusive,
// fails with the sharing error, leaves the table closed, no descriptor open and the files as
// they were; once the holder closes, this process opens the table and a third takes its locks
// at once (the refused opens left none behind).
TEST_F(StrataTableProcessesTest, AnotherProcessesExclusiveTableRefusesThisProcessAndChangesNothing) {
    Peer holder;
    ASSERT_EQ(holder.Do("open exclusive " + Path("diary")), "ok");
    ASSERT_EQ(holder.Do("held"), "ok 0");  // an exclusive table takes no byte-range locks
    const auto files = TableFiles();
    const int descriptors = OpenDescriptorCount();
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        auto table = MakeTable("diary");
        table->SetExclusive(exclusive);
        EXPECT_EQ(EngineCode([&] { table->Open(); }), engine::kErrAccessDenied);
        EXPECT_FALSE(table->Active());
        EXPECT_EQ(table->Handle(), nullptr);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    EXPECT_EQ(TableFiles(), files);
    EXPECT_EQ(holder.Do("find 2"), "ok 1");  // the holder's table works on
    EXPECT_EQ(holder.Do("close"), "ok");

    auto table = OpenDiary();
    EXPECT_EQ(Rows(*table), kRows);
    auto third = OpenPeer();
    EXPECT_EQ(third->Do("lockheader"), "ok");
    EXPECT_EQ(third->Do("unlockheader"), "ok");
    EXPECT_EQ(third->Do("find 2"), "ok 1");
    EXPECT_EQ(third->Do("edit"), "ok");
    EXPECT_EQ(third->Do("post"), "ok");
    table->Close();
    holder.Do("quit");
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// The victim holds the header lock (and a record it edits) and is killed; a peer that was
// already waiting for the header lock gets it at once, and this process edits the victim's
// record at once: the system freed both locks with the process.
TEST_F(StrataTableProcessesTest, KillingTheHolderOfTheHeaderLockLetsTheOthersGoOnAtOnce) {
    auto victim = OpenPeer();
    ASSERT_EQ(victim->Do("find 2"), "ok 1");
    ASSERT_EQ(victim->Do("edit"), "ok");
    ASSERT_EQ(victim->Do("lockheader"), "ok");

    auto waiting = OpenPeer();
    ASSERT_EQ(waiting->Do("headerretries " + std::to_string(engine::kHeaderLockRetries)), "ok");
    // The waiting peer keeps trying while the victim lives...
    EXPECT_EQ(waiting->Do("lockheader", 300), "");
    victim->Kill();
    EXPECT_EQ(victim->Wait(), -SIGKILL);
    // ...and has the lock as soon as the victim is gone, long before its retries run out.
    EXPECT_EQ(waiting->Answer(), "ok");
    EXPECT_EQ(waiting->Do("unlockheader"), "ok");

    engine::SetHeaderLockRetries(0);
    auto table = OpenDiary();
    table->SetLockRetryCount(0);
    ASSERT_TRUE(table->FindKey({Variant(2)}));
    table->Edit();
    table->FieldByName("Amount")->SetAsInteger(21);
    table->Post();
    table->Close();
    std::vector<TRow> expected = kRows;
    expected[1].Amount = 21;
    table = OpenDiary();
    EXPECT_EQ(Rows(*table), expected);
    table->Close();
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// The victim is killed in the middle of its post, just before each write the post makes in
// turn (record, index pages, memo blocks, headers). Each time the others go on at once: a peer
// takes the header lock and posts a change of another record, this process takes the victim's
// record for editing; the checker then finds nothing but, at most, the victim's own record
// torn, and every other record reads back as stored.
TEST_F(StrataTableProcessesTest, AVictimKilledAtEveryWriteOfItsPostLeavesTheOthersGoingOn) {
    const std::string pristine = Path("pristine");
    std::filesystem::create_directory(pristine);
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        std::filesystem::copy_file(Path("diary") + extension, pristine + "/diary" + extension);
    engine::SetHeaderLockRetries(0);
    bool finished = false;
    int k = 1;
    for (; !finished && k <= 200; ++k) {
        SCOPED_TRACE("killed before write " + std::to_string(k));
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(pristine + "/diary" + extension, Path("diary") + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        auto victim = OpenPeer();
        ASSERT_EQ(victim->Do("find 2"), "ok 1");
        ASSERT_EQ(victim->Do("edit"), "ok");
        ASSERT_EQ(victim->Do("set Name Victim"), "ok");  // moves its ByName entry
        ASSERT_EQ(victim->Do("set Amount 2222"), "ok");
        ASSERT_EQ(victim->Do("set Note " + std::string(2000, 'v')), "ok");
        ASSERT_EQ(victim->Do("killat " + std::to_string(k)), "ok");
        const std::string answer = victim->Do("post");
        if (answer == "ok") {
            finished = true;  // the post needs fewer writes: every tear point has been seen
            victim->Do("quit");
        } else {
            ASSERT_EQ(answer, "");
            ASSERT_EQ(victim->Wait(), -SIGKILL);
        }

        // The others go on at once.
        auto survivor = OpenPeer();
        EXPECT_EQ(survivor->Do("lockheader"), "ok");
        EXPECT_EQ(survivor->Do("unlockheader"), "ok");
        EXPECT_EQ(survivor->Do("find 4"), "ok 1");
        EXPECT_EQ(survivor->Do("edit"), "ok");
        EXPECT_EQ(survivor->Do("set Amount 44"), "ok");
        EXPECT_EQ(survivor->Do("post"), "ok");
        EXPECT_EQ(survivor->Do("held"), "ok 0");
        survivor->Do("quit");

        // Only the victim's record (slot 2, its index entries and its memo) may be torn.
        const std::vector<std::string> problems = enginetest::CheckTable(Path("diary"));
        const std::regex victims("slot 2:|record 2([^0-9]|$)");
        std::vector<std::string> others;
        for (const std::string& p : problems)
            if (!std::regex_search(p, victims)) others.push_back(p);
        EXPECT_EQ(enginetest::Findings(others), "");
        if (!problems.empty()) std::printf("killed before write %d:\n%s", k, enginetest::Findings(problems).c_str());

        // The victim's record lock went with it: this process edits the record at once.
        auto table = OpenDiary();
        table->SetLockRetryCount(0);
        ASSERT_TRUE(table->FindKey({Variant(2)}));
        EXPECT_EQ(EngineCode([&] { table->Edit(); }), 0);
        table->Cancel();
        // Every other record reads back as stored (the victim's memo may not read at all).
        std::vector<TRow> expected = kRows;
        expected[3].Amount = 44;
        std::vector<TRow> rows;
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back(table->FieldByName("ID")->AsInteger() == 2 ? TRow{2, "", 0, ""} : RowOf(*table));
        expected[1] = TRow{2, "", 0, ""};
        EXPECT_EQ(rows, expected);
        table->Close();
        if (finished) {
            expected[1] = {2, "Victim", 2222, std::string(2000, 'v')};
            table = OpenDiary();
            EXPECT_EQ(Rows(*table), expected);
            table->Close();
            EXPECT_EQ(enginetest::Findings(problems), "");
        }
    }
    EXPECT_TRUE(finished) << "the post did not finish within " << k << " writes";
}

}  // namespace
