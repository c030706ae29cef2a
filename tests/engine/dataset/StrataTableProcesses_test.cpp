// The table component between processes: a second program (strata_table_peer, a real process
// holding its own TStrataTable on the same files) edits, holds locks, holds the table
// exclusively or dies in the middle of a change, and this process's table meets it.
// - Two tables editing one record: the second Edit gets 0x2812 and stays in browse state with
//   its buffers as they were; once the first posts or cancels, the second Edit succeeds and sees
//   the first's change.
// - A table held exclusively refuses the other process with the engine's sharing error, changes
//   nothing and leaves no lock behind; after the holder closes, the other opens.
// - Killing the holder of the header lock (also in the middle of a post, before and after every
//   write and every flush it makes) lets the others take the lock at once; the next process
//   rolls the victim's unfinished change back from the journal, and the table then passes the
//   checker with the victim's change whole or absent; a repair on a copy finds nothing to mend.
// - The table repair of a table another process holds open fails to open it and changes nothing.
// Every conversation with a peer waits a bounded time: a peer that stalls fails the test.

// GCC 12 sees a false "maybe uninitialized" inside <regex> when building with the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/files/BlobFile.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/db/Field.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/engine/support/TableChecker.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ReadFile.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;
using platform::Variant;

// How long a peer may take for one answer before the test counts it as stalled. Far below the
// header lock's own patience (about 82 seconds), so a lock that is not freed shows as a failure.
constexpr int kAnswerLimitMs = 10000;

// strata_table_peer in a process of its own.
class Peer : public engine_test::TPeerProcess {
public:
    Peer() : TPeerProcess("strata_table_peer", kAnswerLimitMs) {}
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

using testsupport::ReadFile;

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
    // The peer appends a row / deletes the row of id.
    static void PeerInsert(Peer& peer, int id, const std::string& name) {
        ASSERT_EQ(peer.Do("append"), "ok");
        ASSERT_EQ(peer.Do("set ID " + std::to_string(id)), "ok");
        ASSERT_EQ(peer.Do("set Name " + name), "ok");
        ASSERT_EQ(peer.Do("post"), "ok");
    }
    static void PeerRemove(Peer& peer, int id) {
        ASSERT_EQ(peer.Do("find " + std::to_string(id)), "ok 1");
        ASSERT_EQ(peer.Do("delete"), "ok");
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
    // The table repair on a copy of the diary mends whatever a kill tore: the checker finds the
    // copy sound, every record but the victims' reads back as expected, and a second repair
    // logs nothing.
    void ExpectRepairMends(const std::vector<TRow>& expected, const std::function<bool(int)>& isVictims) {
        const std::string copy = Path("repaired");
        std::filesystem::create_directories(copy);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(Path("diary") + extension, copy + "/diary" + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> lines;
        auto repairCopy = [&] {
            engine::TStrataTable table;
            table.SetDatabaseName(copy);
            table.SetTableName("diary");
            table.OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
            supervisor::repair::RepairTable(table);
        };
        ASSERT_EQ(EngineCode(repairCopy), 0);
        EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(copy + "/diary")), "");
        engine::TStrataTable table;
        table.SetDatabaseName(copy);
        table.SetTableName("diary");
        table.Open();
        std::vector<TRow> rows;
        for (table.First(); !table.Eof(); table.Next())
            if (!isVictims(table.FieldByName("ID")->AsInteger())) rows.push_back(RowOf(table));
        table.Close();
        EXPECT_EQ(rows, expected) << "after the repair";
        lines.clear();
        ASSERT_EQ(EngineCode(repairCopy), 0);
        EXPECT_EQ(lines, std::vector<std::string>{}) << "the second repair";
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
// its read lock and forgets the blocks it cached. Long memos (past 16 KB) are read past the
// cache, all but their first block, and held as the images read, and memos of a few blocks are
// read through the file's mapping: they too are read again.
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
        {3, std::string(20000, 'e')},  // long: read past the cache
        {3, std::string(20000, 'f')},  // the same blocks, rewritten
        {3, std::string(30000, 'g')},  // longer
        {3, std::string(17000, 'h')},  // shorter, still long
        {3, "short again"},
        // The blob file grown past the megabyte this process's mapping of it first covered, and
        // memos of a few blocks read through the mapping again wherever their blocks now lie.
        {1, std::string(1200000, 'i')},
        {2, std::string(4000, 'j')},
        {1, std::string(2500, 'k')},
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

// An Edit of a record another process deleted meanwhile fails with the engine's record-not-found
// error and edits nothing: the data set stays browsing, now on the record the cursor found in
// the deleted one's place (its successor, or its predecessor at the end), and holds no lock. A
// record put into the deleted one's slot under the same key is another record and is refused
// the same way. The next Edit works on the record shown.
TEST_F(StrataTableProcessesTest, EditOfARecordAnotherProcessDeletedFailsAndBrowsesAValidRecord) {
    const struct {
        int id;          // the record this process chose
        int shown;       // the record it browses after the refused Edit
        bool reinsert;   // the other process puts a new record with the same key in its place
    } cases[] = {{3, 4, false}, {5, 4, false}, {2, 2, true}};
    auto table = OpenDiary();
    auto other = OpenPeer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(table->FindKey({Variant(c.id)}));
        ASSERT_EQ(other->Do("find " + std::to_string(c.id)), "ok 1");
        ASSERT_EQ(other->Do("delete"), "ok");
        if (c.reinsert) {
            ASSERT_EQ(other->Do("append"), "ok");
            ASSERT_EQ(other->Do("set ID " + std::to_string(c.id)), "ok");
            ASSERT_EQ(other->Do("set Name Bruna"), "ok");
            ASSERT_EQ(other->Do("post"), "ok");
        }
        const std::vector<TRow> before = [&] {
            auto reader = OpenDiary();
            return Rows(*reader);
        }();

        EXPECT_EQ(EngineCode([&] { table->Edit(); }), engine::kErrRecordNotFound);
        EXPECT_EQ(table->State(), platform::dsBrowse);
        EXPECT_EQ(table->FieldByName("ID")->AsInteger(), c.shown);
        EXPECT_EQ(HeldLocks(*table), 0u);
        {
            auto reader = OpenDiary();
            EXPECT_EQ(Rows(*reader), before);  // nothing was edited
        }

        table->Edit();
        table->FieldByName("Amount")->SetAsInteger(1000 + c.shown);
        table->Post();
        EXPECT_EQ(HeldLocks(*table), 0u);
        ASSERT_EQ(other->Do("find " + std::to_string(c.shown)), "ok 1");
        EXPECT_EQ(other->Do("get Amount"), "ok " + std::to_string(1000 + c.shown));
    }
    EXPECT_EQ(other->Do("quit"), "");
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// What another process inserts, updates and deletes between two reads of this process is seen
// by the second read, on every road a read takes: key searches, range walks over a secondary
// index, and memos long enough to be read ahead block run by block run. The reads in between
// find everything cached, so the second read answers right only because the change counters
// are still compared on each read.
// A walk up the ID index that steps its cursor to the next ID sought (a search's rows found)
// meets the rows another process deleted and added between its steps as a key search would:
// a row gone is not found and the walk stays where it stood, a row put in its place or ahead of
// the walk is found, also where the walk's own row went.
TEST_F(StrataTableProcessesTest, AWalkThatStepsToItsKeysSeesRowsAnotherProcessDeletedAndAdded) {
    auto table = OpenDiary();
    auto other = OpenPeer();
    auto add = [&](int id, const std::string& name) { PeerInsert(*other, id, name); };
    auto remove = [&](int id) { PeerRemove(*other, id); };
    // Each step: the other process's changes, then the ID sought, the steps the walk is told it
    // lies within, and the name of the row found ("" for none: the walk stays on stays).
    const struct {
        std::function<void()> change;
        int id;
        std::uint32_t steps;
        const char* name;
        int stays;
    } walk[] = {
        {[] {}, 1, 0, "Ada", 0},
        {[&] { remove(2); }, 2, 1, "", 1},
        {[&] { add(2, "Bruna"); }, 2, 1, "Bruna", 0},
        {[&] { remove(4); add(7, "Gina"); }, 4, 2, "", 2},
        {[] {}, 5, 3, "Emil", 0},
        {[&] { remove(5); add(6, "Fritz"); }, 6, 1, "Fritz", 0},
        {[] {}, 7, 1, "Gina", 0},
        {[] {}, 8, 1, "", 7},
    };
    for (const auto& step : walk) {
        SCOPED_TRACE(step.id);
        step.change();
        table->Handle()->StepOnNextFind(step.steps);
        const bool found = table->FindIntegerKey(step.id);
        EXPECT_EQ(found, *step.name != 0);
        EXPECT_EQ(table->FieldByName("ID")->AsInteger(), found ? step.id : step.stays);
        if (found) {
            EXPECT_EQ(table->FieldByName("Name")->AsString(), step.name);
        }
    }
    EXPECT_EQ(other->Do("quit"), "");
}

TEST_F(StrataTableProcessesTest, ChangesAnotherProcessMakesBetweenTwoReadsAreSeen) {
    auto table = OpenDiary();
    auto other = OpenPeer();
    auto change = [&](int id, const std::string& field, const std::string& value) {
        ASSERT_EQ(other->Do("find " + std::to_string(id)), "ok 1");
        ASSERT_EQ(other->Do("edit"), "ok");
        ASSERT_EQ(other->Do("set " + field + " " + value), "ok");
        ASSERT_EQ(other->Do("post"), "ok");
    };
    auto insert = [&](int id, const std::string& name) { PeerInsert(*other, id, name); };
    auto remove = [&](int id) { PeerRemove(*other, id); };
    auto nameOf = [&](int id) {
        return table->FindKey({Variant(id)}) ? table->FieldByName("Name")->AsString() : std::string("(none)");
    };

    // Two key searches.
    EXPECT_EQ(nameOf(3), "Clara");
    EXPECT_EQ(nameOf(6), "(none)");
    change(3, "Name", "Cecil");
    EXPECT_EQ(nameOf(3), "Cecil");
    insert(6, "Fritz");
    EXPECT_EQ(nameOf(6), "Fritz");
    remove(3);
    EXPECT_EQ(nameOf(3), "(none)");
    insert(3, "Carla");
    EXPECT_EQ(nameOf(3), "Carla");
    // The record a key search hands to its own refetch serves that refetch only: a refresh
    // after another process's change reads the change.
    EXPECT_EQ(nameOf(4), "Dora");
    change(4, "Name", "Doris");
    table->Refresh();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Doris");

    // Two walks of one range of the name index.
    table->SetIndexName("ByName");
    auto walk = [&] {
        table->SetRange({Variant(std::string("B"))}, {Variant(std::string("D"))});
        std::vector<std::string> names;
        for (table->First(); !table->Eof(); table->Next()) names.push_back(table->FieldByName("Name")->AsString());
        return names;
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"Bruno", "Carla"}));
    insert(7, "Cora");
    EXPECT_EQ(walk(), (std::vector<std::string>{"Bruno", "Carla", "Cora"}));
    change(2, "Name", "Xaver");
    EXPECT_EQ(walk(), (std::vector<std::string>{"Carla", "Cora"}));
    remove(7);
    EXPECT_EQ(walk(), (std::vector<std::string>{"Carla"}));
    table->CancelRange();
    table->SetIndexName("");

    auto noteOf = [&](int id) {
        return table->FindKey({Variant(id)}) ? table->FieldByName("Note")->AsString() : std::string("(none)");
    };
    // Two reads of short memos lying side by side in the blob file (reading one brings the
    // blocks around it into the cache): one rewritten in its block, one emptied.
    EXPECT_EQ(noteOf(1), "first");
    EXPECT_EQ(noteOf(5), "fifth");
    change(5, "Note", "FIFTH");
    EXPECT_EQ(noteOf(5), "FIFTH");
    EXPECT_EQ(noteOf(1), "first");
    change(1, "Note", "");
    EXPECT_EQ(noteOf(1), "");
    EXPECT_EQ(noteOf(5), "FIFTH");

    // Two reads of long memos (dozens of blocks each, read ahead in runs): rewritten in the
    // same blocks, grown into new ones, and gone with their record.
    const std::string first(20000, 'p'), second(20000, 'q');
    change(1, "Note", first);
    change(5, "Note", second);
    EXPECT_EQ(noteOf(1), first);
    EXPECT_EQ(noteOf(5), second);
    const std::string same(20000, 'r'), longer(45000, 's');
    change(5, "Note", same);
    EXPECT_EQ(noteOf(1), first);
    EXPECT_EQ(noteOf(5), same);
    change(1, "Note", longer);
    EXPECT_EQ(noteOf(1), longer);
    EXPECT_EQ(noteOf(5), same);
    remove(5);
    EXPECT_EQ(noteOf(5), "(none)");
    EXPECT_EQ(noteOf(1), longer);
    EXPECT_EQ(other->Do("quit"), "");
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// While another process is half-way through a change (it holds the index and blob write locks,
// as a post does while it writes its files), a read that this process's caches answer whole
// (key searches, walks both ways, a refresh, a memo) answers at once, with the table as the last
// finished change left it: it takes no lock, and reads nothing the other process may be writing.
// A read that needs the files still takes the read lock (here it may try once, and gives up)
// and leaves the cursor where it stood. Once the other process's change is done, every read
// sees it.
TEST_F(StrataTableProcessesTest, ReadsTheCachesHoldNeedNoLockAndTheNextFinishedChangeIsSeen) {
    auto table = OpenDiary();
    auto other = OpenPeer();
    auto& index = dynamic_cast<engine::TIndexFileConnector&>(*table->Handle()->IndexFile()).File();
    auto& blobs = dynamic_cast<engine::TBlobFile&>(*table->Handle()->BlobFile());
    auto nameOf = [&](int id) {
        return table->FindKey({Variant(id)}) ? table->FieldByName("Name")->AsString() : std::string("(none)");
    };
    auto backwards = [&] {
        std::vector<int> ids;
        for (table->Last(); !table->Bof(); table->Prior()) ids.push_back(table->FieldByName("ID")->AsInteger());
        return ids;
    };
    // Everything read once, and so cached: records, index pages, memo blocks.
    ASSERT_EQ(Rows(*table), kRows);
    ASSERT_EQ(backwards(), (std::vector<int>{5, 4, 3, 2, 1}));
    ASSERT_EQ(nameOf(3), "Clara");

    ASSERT_EQ(other->Do("lockfiles"), "ok");
    index.SetLockAttempts(1);
    blobs.SetLockAttempts(1);
    EXPECT_EQ(Rows(*table), kRows);
    EXPECT_EQ(backwards(), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(nameOf(3), "Clara");
    EXPECT_EQ(nameOf(6), "(none)");
    ASSERT_EQ(nameOf(2), "Bruno");
    table->Refresh();
    EXPECT_EQ(RowOf(*table), kRows[1]);  // with its memo of several blocks
    // A place kept and put back (a bookmark) is read so too.
    const platform::TBookmark place = table->GetBookmark();
    table->Last();
    table->GotoBookmark(place);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);

    // With room for two records, a walk reads ahead two at a time: the third record is not
    // cached, and its read needs the lock the other process's change keeps it from.
    ASSERT_EQ(other->Do("unlockfiles"), "ok");
    table->Handle()->SetCacheCapacityLimit(2);
    table->Handle()->InvalidateRecords();
    table->First();
    table->Next();
    ASSERT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    ASSERT_EQ(other->Do("lockfiles"), "ok");
    EXPECT_THROW(table->Next(), engine::EStrataEngineError);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(HeldLocks(*table), 0u);
    ASSERT_EQ(other->Do("unlockfiles"), "ok");
    table->Next();
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 3);

    // The other process's changes, each after reads that found everything cached.
    index.SetLockAttempts(engine::kIndexLockAttempts);
    blobs.SetLockAttempts(engine::kBlobLockAttempts);
    table->Handle()->SetCacheCapacityLimit(0);
    ASSERT_EQ(Rows(*table), kRows);
    ASSERT_EQ(other->Do("find 3"), "ok 1");
    ASSERT_EQ(other->Do("edit"), "ok");
    ASSERT_EQ(other->Do("set Name Cecil"), "ok");
    ASSERT_EQ(other->Do("set Note rewritten"), "ok");
    ASSERT_EQ(other->Do("post"), "ok");
    EXPECT_EQ(nameOf(3), "Cecil");
    EXPECT_EQ(table->FieldByName("Note")->AsString(), "rewritten");
    std::vector<TRow> after = kRows;
    after[2].Name = "Cecil";
    after[2].Note = "rewritten";
    EXPECT_EQ(Rows(*table), after);
    ASSERT_EQ(other->Do("find 5"), "ok 1");
    ASSERT_EQ(other->Do("delete"), "ok");
    EXPECT_EQ(backwards(), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(nameOf(5), "(none)");
    EXPECT_EQ(other->Do("quit"), "");
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// A transaction sees what another process changed before its first change; from its first
// change until it ends the other process cannot change the table (the header lock the
// transaction holds refuses it), so the transaction's reads need no fresh look at the headers;
// after the commit the other's change goes through and is seen.
TEST_F(StrataTableProcessesTest, ATransactionSeesChangesMadeBeforeItsFirstChangeAndRefusesOthersUntilItEnds) {
    auto table = OpenDiary();
    auto other = OpenPeer();
    auto amountOf = [&](int id) {
        return table->FindKey({Variant(id)}) ? table->FieldByName("Amount")->AsInteger() : -1;
    };
    EXPECT_EQ(amountOf(4), 40);
    table->Database()->StartTransaction();
    ASSERT_EQ(other->Do("find 4"), "ok 1");
    ASSERT_EQ(other->Do("edit"), "ok");
    ASSERT_EQ(other->Do("set Amount 44"), "ok");
    ASSERT_EQ(other->Do("post"), "ok");  // the transaction holds no lock yet
    EXPECT_EQ(amountOf(4), 44);
    table->Append();
    table->FieldByName("ID")->SetAsInteger(8);
    table->FieldByName("Name")->SetAsString("Hanna");
    table->Post();  // the first change: the header lock is held from here to the end
    EXPECT_EQ(amountOf(4), 44);

    ASSERT_EQ(other->Do("find 5"), "ok 1");
    ASSERT_EQ(other->Do("edit"), "ok");
    ASSERT_EQ(other->Do("set Amount 55"), "ok");
    EXPECT_EQ(other->Do("post"), "err " + std::to_string(engine::kErrLockFailure));
    EXPECT_EQ(amountOf(5), 50);
    EXPECT_EQ(amountOf(8), 0);
    table->Database()->Commit();

    EXPECT_EQ(other->Do("post"), "ok");
    EXPECT_EQ(amountOf(5), 55);
    ASSERT_EQ(other->Do("find 8"), "ok 1");
    EXPECT_EQ(other->Do("get Name"), "ok Hanna");
    EXPECT_EQ(other->Do("quit"), "");
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
}

// An Edit that meets another process's short edit waits it out within its retries: the other
// posts while this process retries, and the Edit then goes through with the other's change.
TEST_F(StrataTableProcessesTest, EditWaitsOutAnotherProcessesShortEditWithinItsRetries) {
    auto first = OpenPeer();
    auto second = OpenDiary();
    second->SetLockRetryCount(100);  // up to 5 seconds: far more than the other's 200 ms
    second->SetLockWaitTime(50);
    ASSERT_TRUE(second->FindKey({Variant(2)}));
    ASSERT_EQ(first->Do("find 2"), "ok 1");
    ASSERT_EQ(first->Do("edit"), "ok");
    ASSERT_EQ(first->Do("set Amount 222"), "ok");
    // Queued: the other posts 200 ms from now, while this process is inside Edit.
    ASSERT_EQ(first->Do("sleep 200", 0), "");
    first->Send("post");
    EXPECT_EQ(EngineCode([&] { second->Edit(); }), 0);
    EXPECT_EQ(first->Answer(), "ok");  // the sleep
    EXPECT_EQ(first->Answer(), "ok");  // the post
    EXPECT_EQ(second->State(), platform::dsEdit);
    EXPECT_EQ(second->FieldByName("Amount")->AsInteger(), 222);
    second->Cancel();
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

// One change a victim makes and is killed in: the commands that prepare it, the command that
// writes it, the records it touches, and the rows when it went through whole.
struct TVictimChange {
    const char* What;
    std::vector<std::string> Prepare;
    std::string Write;
    std::vector<int> Ids;
    std::vector<TRow> Whole;
};

std::vector<TRow> With(std::vector<TRow> rows, const TRow& row) {
    for (TRow& r : rows)
        if (r.Id == row.Id) return r = row, rows;
    rows.push_back(row);
    return rows;
}
std::vector<TRow> Without(std::vector<TRow> rows, int id) {
    std::erase_if(rows, [id](const TRow& r) { return r.Id == id; });
    return rows;
}

// The repair needs the table to itself: while another process holds it open, shared or
// exclusively, the repair fails with the sharing error and the three files stay as they were;
// once the other closes it, the repair runs.
TEST_F(StrataTableProcessesTest, TheRepairOfATableAnotherProcessHoldsChangesNothing) {
    for (const char* mode : {"shared", "exclusive"}) {
        SCOPED_TRACE(mode);
        auto holder = std::make_unique<Peer>();
        ASSERT_EQ(holder->Do(std::string("open ") + mode + " " + Path("diary")), "ok");
        const auto files = TableFiles();
        engine::TStrataTable table;
        table.SetDatabaseName(Path(""));
        table.SetTableName("diary");
        EXPECT_EQ(EngineCode([&] { supervisor::repair::RepairTable(table); }), engine::kErrAccessDenied);
        EXPECT_EQ(TableFiles(), files);
        ASSERT_EQ(holder->Do("close"), "ok");
        EXPECT_EQ(EngineCode([&] { supervisor::repair::RepairTable(table); }), 0);
        holder->Do("quit");
    }
}

// The victim is killed in the middle of its change, just before and just after each write and
// each flush to the disk the change makes in turn (journal, record, index pages, memo blocks,
// headers, emptying the journal), for an edit's post, an insert, a delete, the commit of a
// database transaction that edited two records, the same not durable, and the commit of a run of
// inserts in key order that filled index pages as they came, also into indexes it emptied first.
// Each time the others go on at once: a peer opens the table (rolling back what the victim left
// in the journal), takes the header lock and posts a change of another record, this process
// takes a victim's record for editing. The
// checker then finds the table sound, every index walk equal to the physical one, and every
// record reads back as stored, the victim's change either whole or absent. Killed before its
// first write the victim leaves nothing at all; when its change needs fewer steps than k, the
// change is there whole.
TEST_F(StrataTableProcessesTest, AVictimKilledAtEveryWriteOfItsChangeLeavesTheOthersGoingOn) {
    const std::string victimNote(2000, 'v');
    const TRow edited{2, "Victim", 2222, victimNote};
    const TRow inserted{6, "Fiona", 60, victimNote};
    const TRow third{3, "Clara", 3333, "third"};
    // A run of inserts in key order (as a build fills its new table) past the end of a leaf of
    // the ID and record-ID indexes (510 keys) and of several of the name index, in one commit.
    std::vector<int> filledIds;
    std::vector<TRow> filled = kRows;
    for (int id = 6; id < 6 + 520; ++id) {
        char name[21] = {};
        std::snprintf(name, sizeof name, "Fill%06d", id);
        filledIds.push_back(id);
        filled.push_back({id, name, id, ""});
    }
    // The same into a table whose records the transaction deleted first: the ID and name
    // indexes are empty when the run begins, and are made from its keys.
    std::vector<std::string> emptyAndFill = {"begin"};
    for (const TRow& row : kRows) {
        emptyAndFill.push_back("find " + std::to_string(row.Id));
        emptyAndFill.push_back("delete");
    }
    emptyAndFill.push_back("fill 1 520");
    std::vector<int> refilledIds;
    std::vector<TRow> refilled;
    for (int id = 1; id <= 520; ++id) {
        char name[21] = {};
        std::snprintf(name, sizeof name, "Fill%06d", id);
        refilledIds.push_back(id);
        refilled.push_back({id, name, id, ""});
    }
    const TVictimChange changes[] = {
        {"edit and post",
         {"find 2", "edit", "set Name Victim", "set Amount 2222", "set Note " + victimNote}, "post", {2}, With(kRows, edited)},
        {"insert",
         {"append", "set ID 6", "set Name Fiona", "set Amount 60", "set Note " + victimNote}, "post", {6}, With(kRows, inserted)},
        {"delete", {"find 3"}, "delete", {3}, Without(kRows, 3)},
        {"commit",
         {"begin", "find 2", "edit", "set Name Victim", "set Amount 2222", "set Note " + victimNote, "post",
          "find 3", "edit", "set Amount 3333", "post"},
         "commit", {2, 3}, With(With(kRows, edited), third)},
        // Not durable: nothing is forced, and the memo is rewritten in its own blocks.
        {"unit",
         {"beginunit", "find 2", "edit", "set Name Victim", "set Amount 2222", "set Note " + victimNote, "post",
          "find 3", "edit", "set Amount 3333", "post"},
         "commitunit", {2, 3}, With(With(kRows, edited), third)},
        {"fill", {"begin", "fill 6 520"}, "commit", filledIds, filled},
        {"fill emptied", emptyAndFill, "commit", refilledIds, refilled},
    };
    const std::string pristine = Path("pristine");
    std::filesystem::create_directory(pristine);
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        std::filesystem::copy_file(Path("diary") + extension, pristine + "/diary" + extension);
    engine::SetHeaderLockRetries(0);
    const TRow dora{4, "Dora", 44, ""};

    for (const TVictimChange& change : changes) {
        for (const char* step : {"killat", "killafter", "killatsync", "killaftersync"}) {
            bool finished = false;
            int k = 1;
            for (; !finished && k <= 200; ++k) {
                SCOPED_TRACE(std::string(change.What) + ", " + step + " " + std::to_string(k));
                std::filesystem::remove(Path("diary.JNL"));
                for (const char* extension : {".DAT", ".IDX", ".BLB"})
                    std::filesystem::copy_file(pristine + "/diary" + extension, Path("diary") + extension,
                                               std::filesystem::copy_options::overwrite_existing);
                auto victim = OpenPeer();
                for (const std::string& command : change.Prepare)
                    ASSERT_EQ(victim->Do(command).substr(0, 2), "ok") << command;
                ASSERT_EQ(victim->Do(std::string(step) + " " + std::to_string(k)), "ok");
                const std::string answer = victim->Do(change.Write);
                if (answer == "ok") {
                    finished = true;  // the change needs fewer steps: every tear point has been seen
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
                EXPECT_EQ(survivor->Do("set Name Dora"), "ok");  // a refilled record 4 has another
                EXPECT_EQ(survivor->Do("set Amount 44"), "ok");
                EXPECT_EQ(survivor->Do("post"), "ok");
                EXPECT_EQ(survivor->Do("held"), "ok 0");
                survivor->Do("quit");

                // Sound, with no repair.
                EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");

                // The victim's record locks went with it: this process edits its records at once.
                auto table = OpenDiary();
                table->SetLockRetryCount(0);
                for (const int id : change.Ids) {
                    if (!table->FindKey({Variant(id)})) continue;  // an insert that did not get this far
                    EXPECT_EQ(EngineCode([&] { table->Edit(); }), 0) << id;
                    table->Cancel();
                }
                // Every record reads back as stored, through the primary and the name index;
                // the victim's change is there whole or not at all.
                const std::vector<TRow> rows = Rows(*table);
                const std::vector<TRow> whole = With(change.Whole, dora);
                const std::vector<TRow> absent = With(kRows, dora);
                if (finished || (k == 1 && std::string(step) == "killat"))
                    EXPECT_EQ(rows, finished ? whole : absent);
                else
                    EXPECT_TRUE(rows == whole || rows == absent) << testing::PrintToString(rows);
                table->SetIndexName("ByName");
                std::vector<TRow> byName = Rows(*table);
                std::vector<TRow> sorted = rows;
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
                std::stable_sort(byName.begin(), byName.end(),
                                 [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
                EXPECT_EQ(byName, sorted);
                table->Close();
                const auto isVictims = [&](int id) {
                    return std::find(change.Ids.begin(), change.Ids.end(), id) != change.Ids.end();
                };
                std::vector<TRow> others;
                for (const TRow& row : rows)
                    if (!isVictims(row.Id)) others.push_back(row);
                ExpectRepairMends(others, isVictims);
            }
            EXPECT_TRUE(finished) << change.What << ": the change did not finish within " << k << " steps";
        }
    }
}

// Power loss, simulated: a victim commits a transaction (records 2 and 3), changes record 5
// outside a transaction and commits a second transaction (records 1, with a memo, and 4); the
// machine "loses power" before and after each write and each flush, that is every write not yet
// forced to the disk by a flush of its file is undone (platform::DiscardUnsyncedWrites), and
// the process is gone. The next opener then finds the table sound, every committed transaction
// whole, the one in the middle of its commit whole or absent, and the change outside a
// transaction there or lost, never half there (here its writes are all lost or all kept).
TEST_F(StrataTableProcessesTest, APowerLossKeepsEveryCommittedTransactionWhole) {
    const std::string note(2000, 'p');
    const std::vector<std::vector<std::string>> steps = {
        {"begin", "find 2", "edit", "set Amount 2222", "post", "find 3", "edit", "set Amount 3333", "post", "commit"},
        {"find 5", "edit", "set Amount 5555", "post"},
        {"begin", "find 1", "edit", "set Name Victim", "set Note " + note, "post", "find 4", "edit",
         "set Amount 4444", "post", "commit"},
    };
    const std::string pristine = Path("pristine");
    std::filesystem::create_directory(pristine);
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        std::filesystem::copy_file(Path("diary") + extension, pristine + "/diary" + extension);
    const std::string log = Path("unsynced.log");

    for (const char* step : {"killat", "killafter", "killatsync", "killaftersync"}) {
        bool finished = false;
        int k = 1;
        for (; !finished && k <= 300; ++k) {
            SCOPED_TRACE(std::string("power lost at ") + step + " " + std::to_string(k));
            std::filesystem::remove(Path("diary.JNL"));
            std::filesystem::remove(log);
            for (const char* extension : {".DAT", ".IDX", ".BLB"})
                std::filesystem::copy_file(pristine + "/diary" + extension, Path("diary") + extension,
                                           std::filesystem::copy_options::overwrite_existing);
            auto victim = OpenPeer();
            ASSERT_EQ(victim->Do(std::string("powerloss ") + step + " " + std::to_string(k) + " " + log), "ok");
            std::vector<bool> acknowledged;
            bool alive = true;
            for (const auto& commands : steps) {
                bool ok = alive;
                for (const std::string& command : commands) {
                    if (!ok) break;
                    ok = victim->Do(command).substr(0, 2) == "ok";
                }
                alive = ok;
                acknowledged.push_back(ok);
            }
            if (alive) {
                finished = true;
                victim->Do("quit");
            } else {
                ASSERT_EQ(victim->Wait(), -SIGKILL);
            }
            ASSERT_TRUE(platform::DiscardUnsyncedWrites(log).Ok());

            auto table = OpenDiary();
            std::map<int, TRow> rows;
            for (const TRow& row : Rows(*table)) rows[row.Id] = row;
            table->Close();
            EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("diary"))), "");
            ASSERT_EQ(rows.size(), 5u);
            const bool first = rows[2].Amount == 2222;
            EXPECT_EQ(rows[3].Amount, first ? 3333 : 30);
            EXPECT_EQ(rows[2].Amount, first ? 2222 : 20);
            if (acknowledged[0]) {
                EXPECT_TRUE(first);
            }
            EXPECT_TRUE(rows[5].Amount == 50 || rows[5].Amount == 5555) << rows[5];
            const bool second = rows[4].Amount == 4444;
            EXPECT_EQ(rows[1], (second ? TRow{1, "Victim", 10, note} : kRows[0]));
            EXPECT_EQ(rows[4].Amount, second ? 4444 : 40);
            if (acknowledged[2]) {
                EXPECT_TRUE(second);
                EXPECT_EQ(rows[5].Amount, 5555);  // forced to the disk by the later commit
            }
        }
        EXPECT_TRUE(finished) << step << ": the steps did not finish within " << k;
    }
    std::filesystem::remove(log);
}

}  // namespace
