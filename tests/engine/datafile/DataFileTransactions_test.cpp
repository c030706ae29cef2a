// File-level transactions: changes stay in memory until Commit (another process sees nothing
// before), Rollback and Close forget them, the header lock is held from the first change to the
// end and never outlives a failed commit, and a commit that fails at any write or flush leaves
// the table as it was before the transaction.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/files/IndexFile.h"
#include "engine/recordset/IndexFileConnector.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/engine/support/TableChecker.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace datafile_test {
namespace {

namespace FT = engine::FieldType;

// The cursor probe in a process of its own.
class CursorProbe : public engine_test::TPeerProcess {
public:
    CursorProbe() : TPeerProcess("engine_cursor_probe") {}
};

std::string Code(std::uint16_t code) { return "err " + std::to_string(code); }

// "People": 1 ID (integer, primary index), 2 Name (string 20, non-unique index "ByName"), with
// the records 1 Ash, 2 Birch, 3 Cedar.
class TransactionTest : public DataFileTest {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        MakePeople();
        engine::TDataFile& file = Open();
        Insert(file, 1, "Ash");
        Insert(file, 2, "Birch");
        Insert(file, 3, "Cedar");
        files_.clear();
    }
    // "People" made anew, without records.
    void MakePeople() {
        engine::TDataFile maker;
        maker.SetFileName(Path("People"));
        maker.SetExclusive(true);
        engine::TTableDefinition def = MakeDefinition({MakeField("ID", FT::Integer), MakeField("Name", FT::String, 20)});
        def.Indexes[0].FieldNumbers[0] = 1;
        engine::TIndexDef byName;
        byName.Name = "ByName";
        byName.FieldNumbers[0] = 2;
        def.Indexes.push_back(byName);
        def.LastIndexNumber = 1;
        maker.CreateTable(def);
    }
    void TearDown() override {
        platform::ClearFileFaults();
        engine::SetHeaderLockRetries(engine::kHeaderLockRetries);
        files_.clear();
        DataFileTest::TearDown();
    }
    engine::TDataFile& Open(bool exclusive = false) {
        files_.push_back(std::make_unique<engine::TDataFile>());
        engine::TDataFile& file = *files_.back();
        file.SetFileName(Path("People"));
        file.SetExclusive(exclusive);
        file.Open();
        return file;
    }
    std::unique_ptr<CursorProbe> StartProbe() {
        auto probe = std::make_unique<CursorProbe>();
        EXPECT_EQ(probe->Do("open shared " + Path("People")), "ok");
        EXPECT_EQ(probe->Do("headerretries 0"), "ok");
        return probe;
    }
    static std::vector<std::uint8_t> Record(engine::TDataFile& file, std::int32_t id, const std::string& name) {
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        file.InitRecord(record.data());
        file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &id);
        std::vector<char> text(256, 0);
        name.copy(text.data(), 255);
        file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
        return record;
    }
    static void Insert(engine::TDataFile& file, std::int32_t id, const std::string& name) {
        std::vector<std::uint8_t> record = Record(file, id, name);
        file.InsertRecord(record.data());
    }
    static bool GotoId(engine::TDataFile& file, std::int32_t id) {
        file.SetCurrentIndex(0);
        const std::vector<std::uint8_t> key = Record(file, id, "");
        return file.FindKey(key.data(), false, 0, 0, false, nullptr);
    }
    static void Rename(engine::TDataFile& file, std::int32_t id, const std::string& name) {
        ASSERT_TRUE(GotoId(file, id));
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        ASSERT_EQ(file.GetCurrentRecord(record.data(), true), 0);
        std::vector<char> text(256, 0);
        name.copy(text.data(), 255);
        file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
        file.ModifyRecord(record.data(), true);
    }
    static void Delete(engine::TDataFile& file, std::int32_t id) {
        ASSERT_TRUE(GotoId(file, id));
        file.DeleteRecord();
    }
    // "id name" of every record in primary order (or in the order of index), joined by commas.
    static std::string Contents(engine::TDataFile& file, int index = 0) {
        file.SetCurrentIndex(index);
        file.First();
        std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
        std::string text;
        while (file.GetNextRecord(record.data()) == 0) {
            std::int32_t id = 0;
            char name[32] = {};
            file.GetField(engine::kWorkingFieldDefs, 1, record.data(), &id);
            file.GetField(engine::kWorkingFieldDefs, 2, record.data(), name);
            text += (text.empty() ? "" : ",") + std::to_string(id) + " " + name;
        }
        return text;
    }
    // Whether any descriptor holds a byte-range lock on the data file.
    bool AnyLockOnDataFile() {
        const int fd = ::open(Path("People.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd, F_OFD_GETLK, &fl), 0);
        ::close(fd);
        return fl.l_type != F_UNLCK;
    }

    std::vector<std::unique_ptr<engine::TDataFile>> files_;
};

const char* kBefore = "1 Ash,2 Birch,3 Cedar";

TEST_F(TransactionTest, AnotherProcessSeesTheChangesOnlyAfterCommitAndNeverAfterRollback) {
    auto probe = StartProbe();
    engine::TDataFile& file = Open();
    file.StartTransaction();
    EXPECT_TRUE(file.InTransaction());
    EXPECT_FALSE(file.TransactionLocksHeld());  // nothing changed yet
    EXPECT_EQ(probe->Do("lockheader"), "ok");
    EXPECT_EQ(probe->Do("unlockheader"), "ok");

    Insert(file, 4, "Dogwood");
    Rename(file, 2, "Beech");
    Delete(file, 1);
    EXPECT_TRUE(file.TransactionLocksHeld());
    EXPECT_EQ(Contents(file), "2 Beech,3 Cedar,4 Dogwood");
    // Nothing of it is on disk: the other process reads the table as it was, and cannot
    // change it while the transaction holds the header lock.
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
    EXPECT_EQ(probe->Do("findname Beech"), "ok 0");
    EXPECT_EQ(probe->Do("findid 2"), "ok 1 Birch");
    EXPECT_EQ(probe->Do("lockheader"), Code(engine::kErrLockFailure));

    file.Commit();
    EXPECT_FALSE(file.InTransaction());
    EXPECT_FALSE(file.TransactionLocksHeld());
    EXPECT_EQ(probe->Do("list"), "ok 2,3,4");
    EXPECT_EQ(probe->Do("findname Beech"), "ok 1 2");
    EXPECT_EQ(probe->Do("findid 4"), "ok 1 Dogwood");

    file.StartTransaction();
    Insert(file, 5, "Elm");
    Rename(file, 3, "Cypress");
    EXPECT_EQ(probe->Do("list"), "ok 2,3,4");
    file.Rollback();
    EXPECT_EQ(Contents(file), "2 Beech,3 Cedar,4 Dogwood");
    EXPECT_EQ(probe->Do("list"), "ok 2,3,4");
    EXPECT_EQ(probe->Do("findname Cypress"), "ok 0");
    EXPECT_EQ(probe->Do("lockheader"), "ok");
    EXPECT_EQ(probe->Do("unlockheader"), "ok");
    EXPECT_FALSE(AnyLockOnDataFile());
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
}

TEST_F(TransactionTest, EachProcessFindsTheKeyTheOtherChanged) {
    auto probe = StartProbe();
    engine::TDataFile& file = Open();
    file.SetCurrentIndexByName("ByName");
    std::vector<std::uint8_t> key = Record(file, 0, "Beech");
    EXPECT_FALSE(file.FindKey(key.data(), false, 1, 0, false, nullptr));

    EXPECT_EQ(probe->Do("setname 2 Beech"), "ok");
    std::vector<std::uint8_t> found(file.GetRecordSize(), 0);
    ASSERT_TRUE(file.FindKey(key.data(), false, 1, 0, false, found.data()));
    std::int32_t id = 0;
    file.GetField(engine::kWorkingFieldDefs, 1, found.data(), &id);
    EXPECT_EQ(id, 2);

    Rename(file, 3, "Chestnut");
    EXPECT_EQ(probe->Do("findname Chestnut"), "ok 1 3");
    EXPECT_EQ(probe->Do("findname Cedar"), "ok 0");
    // Both see the other's inserts and deletes in their walks.
    EXPECT_EQ(probe->Do("insert 7 Gum"), "ok");
    EXPECT_EQ(probe->Do("delete 1"), "ok");
    EXPECT_EQ(Contents(file), "2 Beech,3 Chestnut,7 Gum");
}

// A reader of another process holds the index read lock, as it does while it walks the index.
// The transaction's changes stay in memory until the commit, so they neither wait for the
// reader nor keep other readers out, and every reader sees the table as it was. The commit
// writes under the index write lock and so still waits for the reader: while it holds on, the
// commit fails as any failed commit does, leaving the table as it was.
TEST_F(TransactionTest, ChangesInATransactionNeitherWaitForNorStopReadersOfAnotherProcess) {
    auto probe = StartProbe();
    engine_test::TPeerProcess reader("index_lock_probe");
    ASSERT_EQ(reader.Do("open " + Path("People.DAT")), "ok");
    engine::TDataFile& file = Open();
    // Three tries of the write lock: a change that waited for the reader would fail at once.
    dynamic_cast<engine::TIndexFileConnector&>(*file.IndexFile()).File().SetLockAttempts(3);
    auto change = [&] {
        Insert(file, 4, "Dogwood");
        Rename(file, 2, "Beech");
        Delete(file, 1);
    };

    ASSERT_EQ(reader.Do("lockread"), "ok");
    file.StartTransaction();
    change();
    EXPECT_EQ(Contents(file), "2 Beech,3 Cedar,4 Dogwood");
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
    EXPECT_EQ(probe->Do("findname Beech"), "ok 0");
    EXPECT_EQ(EngineErrorOf([&] { file.Commit(); }), engine::kErrLockFailure);
    EXPECT_FALSE(file.InTransaction());
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3");

    // Once the reader let go, the same transaction commits.
    file.StartTransaction();
    change();
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
    ASSERT_EQ(reader.Do("unlockread"), "ok");
    file.Commit();
    EXPECT_EQ(probe->Do("list"), "ok 2,3,4");
    EXPECT_EQ(probe->Do("findname Beech"), "ok 1 2");
    EXPECT_EQ(reader.Do("lockread"), "ok");
    EXPECT_EQ(reader.Do("unlockread"), "ok");
    EXPECT_FALSE(AnyLockOnDataFile());
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
}

TEST_F(TransactionTest, FailedCommitFreesTheHeaderLockForAnotherProcess) {
    auto probe = StartProbe();
    engine::TDataFile& file = Open();
    file.StartTransaction();
    Insert(file, 4, "Dogwood");
    EXPECT_EQ(probe->Do("lockheader"), Code(engine::kErrLockFailure));
    std::uint16_t code = 0;
    {
        platform::TFileFaults faults;
        faults.FailWriteAt = 2;
        platform::TFileFaultScope scope(faults);
        code = EngineErrorOf([&] { file.Commit(); });
    }
    EXPECT_EQ(code, engine::kErrWrite);
    EXPECT_EQ(probe->Do("lockheader"), "ok");
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
    EXPECT_EQ(probe->Do("insert 5 Elm"), "ok");
    EXPECT_EQ(probe->Do("unlockheader"), "ok");
    EXPECT_EQ(Contents(file), "1 Ash,2 Birch,3 Cedar,5 Elm");
}

TEST_F(TransactionTest, RollbackPutsTheCursorBackOnItsRecord) {
    engine::TDataFile& file = Open();
    ASSERT_TRUE(GotoId(file, 2));
    file.StartTransaction();
    Insert(file, 9, "Yew");
    ASSERT_TRUE(GotoId(file, 2));
    Rename(file, 2, "Bamboo");
    file.Rollback();
    std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
    ASSERT_EQ(file.GetCurrentRecord(record.data()), 0);
    char name[32] = {};
    file.GetField(engine::kWorkingFieldDefs, 2, record.data(), name);
    EXPECT_STREQ(name, "Birch");
    EXPECT_EQ(Contents(file), kBefore);
    // A rollback with nothing changed does nothing; outside a transaction neither does commit.
    file.StartTransaction();
    file.Rollback();
    file.Commit();
    EXPECT_EQ(Contents(file), kBefore);
}

TEST_F(TransactionTest, ClosingWithTheTransactionsLocksRollsBack) {
    auto probe = StartProbe();
    {
        engine::TDataFile& file = Open();
        file.StartTransaction();
        Insert(file, 4, "Dogwood");
        Delete(file, 3);
        file.Close();
        EXPECT_FALSE(file.InTransaction());
    }
    EXPECT_FALSE(AnyLockOnDataFile());
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
    EXPECT_EQ(probe->Do("lockheader"), "ok");
    EXPECT_EQ(probe->Do("unlockheader"), "ok");
    files_.clear();
    EXPECT_EQ(Contents(Open()), kBefore);
}

TEST_F(TransactionTest, RecordsChangedInATransactionStayLockedUntilItEnds) {
    // Another process that could lock such a record before the commit would read the values on
    // disk, wait for the header lock and then write its change over the transaction's: a lost
    // update. And a record deleted in the transaction may hold another record by then.
    auto probe = StartProbe();
    engine::TDataFile& file = Open();
    struct Round {
        bool commit;
        std::int32_t deleted, inserted;  // the inserted record takes the deleted one's slot, 3
        const char* after;
    } rounds[] = {{true, 3, 4, "ok 1,2,4"}, {false, 4, 5, "ok 1,2,4"}};
    for (const Round& round : rounds) {
        const bool commit = round.commit;
        SCOPED_TRACE(commit ? "commit" : "rollback");
        file.StartTransaction();
        Rename(file, 2, "Beech");
        Delete(file, round.deleted);
        Insert(file, round.inserted, "Dogwood");
        EXPECT_EQ(file.LockedRecords(), (std::vector<std::uint32_t>{2, 3}));
        // Refused at the record lock (0x2812), not at the header lock after it.
        EXPECT_EQ(probe->Do("setname 2 Birk"), Code(engine::kErrRecordLocked));
        if (commit)
            file.Commit();
        else
            file.Rollback();
        EXPECT_TRUE(file.LockedRecords().empty());
        EXPECT_FALSE(AnyLockOnDataFile());
        EXPECT_EQ(probe->Do("setname 2 Birk"), "ok");
        EXPECT_EQ(probe->Do("findid 2"), "ok 1 Birk");
        EXPECT_EQ(probe->Do("list"), round.after);
        EXPECT_EQ(probe->Do("held"), "ok 0");
    }
    // Records locked for editing outside a transaction still go with their change.
    Rename(file, 1, "Alder");
    EXPECT_TRUE(file.LockedRecords().empty());
    EXPECT_EQ(Contents(file), "1 Alder,2 Birk,4 Dogwood");
}

// At the end the transaction's record locks go together, a run of neighbouring numbers with one
// call; a record locked for editing in the middle of them, and not changed, stays locked.
// (The run is of records that existed before the transaction: slots it appends take no lock.)
TEST_F(TransactionTest, TheEndReleasesTheTransactionsRecordLocksAndNoOther) {
    auto probe = StartProbe();
    engine::TDataFile& file = Open();
    for (std::int32_t id = 4; id <= 9; ++id) Insert(file, id, "Sapling");
    file.StartTransaction();
    Rename(file, 2, "Beech");
    for (std::int32_t id = 4; id <= 9; ++id) Rename(file, id, "Shrub");
    file.LockRecord(3);  // an edit begun, not posted
    EXPECT_EQ(file.LockedRecords(), (std::vector<std::uint32_t>{2, 4, 5, 6, 7, 8, 9, 3}));
    file.Commit();
    EXPECT_EQ(file.LockedRecords(), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(probe->Do("setname 3 Cypress"), Code(engine::kErrRecordLocked));
    for (std::int32_t id : {2, 4, 6, 9}) EXPECT_EQ(probe->Do("setname " + std::to_string(id) + " Oak"), "ok") << id;
    file.UnlockRecord(3);
    EXPECT_FALSE(AnyLockOnDataFile());
    EXPECT_EQ(probe->Do("setname 3 Cypress"), "ok");
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3,4,5,6,7,8,9");
}

// A slot the transaction appends past the table's records takes no record lock: no other
// process can reach it before the commit (its header still counts the old records, and it cannot
// take the header lock to insert), and after the commit it can change the record at once. A
// deleted slot the transaction reuses, a record that existed before and an edit of an appended
// record lock as always.
TEST_F(TransactionTest, SlotsATransactionAppendsTakeNoLockAndStayOutOfReachUntilTheCommit) {
    auto probe = StartProbe();
    engine::TDataFile& file = Open();
    Delete(file, 3);  // slot 3 is free before the transaction
    file.StartTransaction();
    Insert(file, 4, "Dogwood");  // reuses slot 3
    Insert(file, 5, "Elm");      // appended: slot 4
    Insert(file, 6, "Fir");      // appended: slot 5
    Rename(file, 5, "Eucalyptus");
    Rename(file, 1, "Alder");
    EXPECT_EQ(file.LockedRecords(), (std::vector<std::uint32_t>{3, 4, 1}));

    EXPECT_EQ(probe->Do("list"), "ok 1,2");
    EXPECT_EQ(probe->Do("count"), "ok 2");
    EXPECT_EQ(probe->Do("findid 5"), "ok 0");
    EXPECT_EQ(probe->Do("findname Eucalyptus"), "ok 0");
    for (const char* command : {"setname 5 Oak", "delete 6"})
        EXPECT_EQ(probe->Do(command), Code(engine::kErrRecordNotFound)) << command;
    // Nor can it add a record of its own into those slots: every insert waits for the header lock.
    EXPECT_EQ(probe->Do("insert 7 Gum"), Code(engine::kErrLockFailure));
    EXPECT_EQ(probe->Do("setname 1 Oak"), Code(engine::kErrRecordLocked));

    file.Commit();
    EXPECT_TRUE(file.LockedRecords().empty());
    EXPECT_FALSE(AnyLockOnDataFile());
    EXPECT_EQ(probe->Do("list"), "ok 1,2,4,5,6");
    EXPECT_EQ(probe->Do("setname 5 Oak"), "ok");
    EXPECT_EQ(probe->Do("delete 6"), "ok");
    EXPECT_EQ(probe->Do("findid 5"), "ok 1 Oak");
    EXPECT_EQ(probe->Do("held"), "ok 0");
    EXPECT_EQ(Contents(file), "1 Alder,2 Birch,4 Dogwood,5 Oak");

    // A rolled-back transaction's appended slots leave nothing behind either.
    file.StartTransaction();
    Insert(file, 8, "Hazel");  // reuses slot 5, freed by the other process
    Insert(file, 9, "Ivy");    // appended: slot 6
    EXPECT_EQ(file.LockedRecords(), (std::vector<std::uint32_t>{5}));
    file.Rollback();
    EXPECT_FALSE(AnyLockOnDataFile());
    EXPECT_EQ(probe->Do("insert 8 Holly"), "ok");
    EXPECT_EQ(probe->Do("findid 8"), "ok 1 Holly");
    EXPECT_EQ(Contents(file), "1 Alder,2 Birch,4 Dogwood,5 Oak,8 Holly");
    EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
}

// A run of inserts inside a transaction is one change: what it inserts is there for the file
// (in both indexes), another process sees it only after the commit, and an insert refused
// before it changed anything (a duplicate key, also of the key the run put last) leaves the
// run's earlier inserts and the transaction going. Outside a transaction each insert of a run
// is written at once.
TEST_F(TransactionTest, ARunOfInsertsInATransactionIsOneChangeThatKeepsWhatItInserted) {
    struct Case {
        bool exclusive;
        std::vector<std::pair<int, std::string>> inserted;  // before the duplicate
        int duplicate;                                      // the ID refused
        std::pair<int, std::string> last;                   // after it
        const char* contents;
    };
    // The first run's IDs rise, so its duplicate is the key it put at the end of the index last.
    const Case cases[] = {
        {false, {{4, "Dogwood"}, {5, "Elm"}}, 5, {6, "Alder"}, "1 Ash,2 Birch,3 Cedar,4 Dogwood,5 Elm,6 Alder"},
        {true, {{8, "Hazel"}, {7, "Gum"}}, 2, {9, "Aspen"},
         "1 Ash,2 Birch,3 Cedar,4 Dogwood,5 Elm,6 Alder,7 Gum,8 Hazel,9 Aspen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclusive ? "exclusive" : "shared");
        engine::TDataFile& file = Open(c.exclusive);
        file.StartTransaction();
        {
            engine::TDataFile::TInsertRun run(file);
            for (const auto& [id, name] : c.inserted) {
                std::vector<std::uint8_t> record = Record(file, id, name);
                run.Insert(record.data());
            }
            std::vector<std::uint8_t> duplicate = Record(file, c.duplicate, "Bramble");
            EXPECT_EQ(EngineErrorOf([&] { run.Insert(duplicate.data()); }), engine::kErrDuplicateKey);
            EXPECT_TRUE(file.InTransaction());
            std::vector<std::uint8_t> record = Record(file, c.last.first, c.last.second);
            run.Insert(record.data());
            run.Finish();
            // The last record inserted is the current one.
            std::vector<std::uint8_t> current(file.GetRecordSize(), 0);
            ASSERT_EQ(file.GetCurrentRecord(current.data(), false), 0);
            std::int32_t id = 0;
            file.GetField(engine::kWorkingFieldDefs, 1, current.data(), &id);
            EXPECT_EQ(id, c.last.first);
        }
        if (!c.exclusive) {
            auto probe = StartProbe();
            EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
            file.Commit();
            EXPECT_EQ(probe->Do("list"), "ok 1,2,3,4,5,6");
            EXPECT_EQ(probe->Do("findname Alder"), "ok 1 6");
        } else {
            file.Commit();
        }
        EXPECT_EQ(Contents(file), c.contents);
        EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
        files_.clear();
        EXPECT_EQ(Contents(Open()), c.contents);
        files_.clear();
    }
    engine::TDataFile& file = Open();
    auto probe = StartProbe();
    engine::TDataFile::TInsertRun run(file);
    std::vector<std::uint8_t> record = Record(file, 10, "Fir");
    run.Insert(record.data());
    EXPECT_EQ(probe->Do("findid 10"), "ok 1 Fir");
}

// A run in key order (IDs rising) puts the names, which come in no order, into "ByName" sorted
// when its change ends, unless "ByName" is the cursor's index: either way the index then holds
// what inserts one by one leave there, equal names in the order of their inserts, among the
// names it held before; an insert refused half-way leaves the earlier ones' names in. Another
// process finds the first of two equal names after the commit.
TEST_F(TransactionTest, ARunInKeyOrderPutsTheKeysOfAnIndexInNoOrderInAsOneByOne) {
    const std::vector<std::pair<int, std::string>> before = {{10, "Rowan"}, {11, "Hawthorn2"}, {12, "Alder"}};
    const std::vector<std::pair<int, std::string>> after = {
        {13, "Hawthorn1"}, {14, "Rowan"}, {15, "Hawthorn2"}, {16, "Yew"}, {17, "Hawthorn2"}};
    const char* halfWay = "12 Alder,1 Ash,2 Birch,3 Cedar,11 Hawthorn2,10 Rowan";
    const char* byName = "12 Alder,1 Ash,2 Birch,3 Cedar,13 Hawthorn1,11 Hawthorn2,15 Hawthorn2,17 Hawthorn2,10 Rowan,14 Rowan,16 Yew";
    for (const int cursorIndex : {0, 1}) {
        SCOPED_TRACE("cursor on index " + std::to_string(cursorIndex));
        files_.clear();
        engine::TDataFile& file = Open();
        file.SetCurrentIndex(cursorIndex);
        file.StartTransaction();
        {
            engine::TDataFile::TInsertRun run(file, true);
            for (const auto& [id, name] : before) {
                std::vector<std::uint8_t> record = Record(file, id, name);
                run.Insert(record.data());
            }
            std::vector<std::uint8_t> duplicate = Record(file, 12, "Bramble");
            EXPECT_EQ(EngineErrorOf([&] { run.Insert(duplicate.data()); }), engine::kErrDuplicateKey);
            EXPECT_EQ(Contents(file, 1), halfWay);
            file.SetCurrentIndex(cursorIndex);
            for (const auto& [id, name] : after) {
                std::vector<std::uint8_t> record = Record(file, id, name);
                run.Insert(record.data());
            }
            run.Finish();
        }
        EXPECT_EQ(Contents(file, 1), byName);
        auto probe = StartProbe();
        file.Commit();
        EXPECT_EQ(probe->Do("findname Hawthorn2"), "ok 1 11");
        EXPECT_EQ(probe->Do("findname Rowan"), "ok 1 10");
        EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
        files_.clear();
        EXPECT_EQ(Contents(Open(), 1), byName);
        // Back to the three records for the next case.
        engine::TDataFile& cleaner = Open();
        for (int id = 10; id <= 17; ++id) Delete(cleaner, id);
        EXPECT_EQ(Contents(cleaner), kBefore);
    }
}

// A run in key order into indexes without keys (a new table, or one whose records were all
// deleted: its record-ID index keeps their entries and their slots are used again) makes them
// from its keys when its change ends. Keys out of order on the way (an ID below the last) and
// refused duplicates (of a key held back, of one put in) leave the indexes as inserts one by
// one leave them, the earlier inserts standing; the checker finds nothing; another process
// finds the records after the commit; reopened, the table holds them.
TEST_F(TransactionTest, ARunInKeyOrderMakesEmptyIndexesFromItsKeys) {
    const char* names[] = {"Rowan", "Hawthorn", "Alder", "Yew", "Elm", "Fir", "Hazel", "Ash"};
    for (const bool emptied : {false, true}) {
        for (const int cursorIndex : {0, 1}) {
            SCOPED_TRACE(std::string(emptied ? "emptied" : "new") + " table, cursor on index " + std::to_string(cursorIndex));
            files_.clear();
            for (const char* extension : {".DAT", ".IDX"}) std::remove(Path("People" + std::string(extension)).c_str());
            MakePeople();
            if (emptied) {
                engine::TDataFile& cleaner = Open();
                for (int id = 1; id <= 3; ++id) Insert(cleaner, id, "Sapling");
                for (int id = 1; id <= 3; ++id) Delete(cleaner, id);
                files_.clear();
            }
            engine::TDataFile& file = Open();
            file.SetCurrentIndex(cursorIndex);
            std::map<int, std::string> model;
            std::multimap<std::string, int> byNames;  // equal names in the order of their inserts
            auto joined = [](const auto& pairs) {
                std::string text;
                for (const auto& [a, b] : pairs) {
                    text += text.empty() ? "" : ",";
                    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, int>)
                        text += std::to_string(a) + " " + b;
                    else
                        text += std::to_string(b) + " " + a;
                }
                return text;
            };
            file.StartTransaction();
            {
                engine::TDataFile::TInsertRun run(file, true);
                auto insert = [&](int id) {
                    const std::string name = names[id % 8] + std::string(id % 3 == 0 ? "" : "2");
                    std::vector<std::uint8_t> record = Record(file, id, name);
                    run.Insert(record.data());
                    model[id] = name;
                    byNames.emplace(name, id);
                };
                for (int id = 20; id < 24; ++id) insert(id);
                std::vector<std::uint8_t> duplicate = Record(file, 22, "Bramble");
                EXPECT_EQ(EngineErrorOf([&] { run.Insert(duplicate.data()); }), engine::kErrDuplicateKey);
                EXPECT_EQ(Contents(file), joined(model));
                EXPECT_EQ(Contents(file, 1), joined(byNames));
                file.SetCurrentIndex(cursorIndex);
                // Past a leaf of each index, then one below the last.
                for (int id = 30; id < 1030; ++id) insert(id);
                insert(25);
                insert(1031);
                duplicate = Record(file, 1031, "Bramble");
                EXPECT_EQ(EngineErrorOf([&] { run.Insert(duplicate.data()); }), engine::kErrDuplicateKey);
                file.SetCurrentIndex(cursorIndex);
                insert(1030);
                run.Finish();
            }
            const std::string byId = joined(model), byName = joined(byNames);
            EXPECT_EQ(Contents(file), byId);
            EXPECT_EQ(Contents(file, 1), byName);
            EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
            auto probe = StartProbe();
            file.Commit();
            EXPECT_EQ(probe->Do("findid 25"), "ok 1 " + model[25]);
            EXPECT_EQ(probe->Do("findid 1030"), "ok 1 " + model[1030]);
            EXPECT_EQ(probe->Do("findname Alder"), "ok 1 " + std::to_string(byNames.find("Alder")->second));
            files_.clear();
            engine::TDataFile& reopened = Open();
            EXPECT_EQ(Contents(reopened), byId);
            EXPECT_EQ(Contents(reopened, 1), byName);
            EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(reopened)), "");
        }
    }
}

TEST_F(TransactionTest, ExclusiveFileKeepsWhatCameBeforeTheTransaction) {
    {
        engine::TDataFile& file = Open(true);
        Insert(file, 4, "Dogwood");  // exclusive: still only in the caches
        file.StartTransaction();
        Insert(file, 5, "Elm");
        Rename(file, 4, "Date");
        file.Rollback();
        EXPECT_EQ(Contents(file), "1 Ash,2 Birch,3 Cedar,4 Dogwood");
        file.StartTransaction();
        Insert(file, 6, "Fir");
        file.Commit();
    }
    files_.clear();
    EXPECT_EQ(Contents(Open()), "1 Ash,2 Birch,3 Cedar,4 Dogwood,6 Fir");
}

// An exclusive file's durable transaction forces what came before it (an insert still in the
// caches, written at the transaction's first change) while its changes are made, and every end
// of the transaction waits for that force: the data and index files are forced once each by the
// time a rollback or a close returns, and a commit forces them before its own unit.
TEST_F(TransactionTest, AnExclusiveFilesTransactionForcesWhatCameBeforeItHoweverItEnds) {
    struct Case {
        const char* end;
        std::uint64_t flushes;  // from the transaction's start to its end
        const char* contents;
    } const cases[] = {
        {"rollback", 2, "1 Ash,2 Birch,3 Cedar,4 Dogwood"},
        {"close", 2, "1 Ash,2 Birch,3 Cedar,4 Dogwood"},
        // Then the journal's folder, the journal, both files, the emptied journal.
        {"commit", 7, "1 Ash,2 Birch,3 Cedar,4 Dogwood,5 Elm"},
    };
    const std::vector<std::uint8_t> data = ReadWholeFile(Path("People.DAT"));
    const std::vector<std::uint8_t> index = ReadWholeFile(Path("People.IDX"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        files_.clear();
        WriteWholeFile(Path("People.DAT"), data);
        WriteWholeFile(Path("People.IDX"), index);
        engine::TDataFile& file = Open(true);
        Insert(file, 4, "Dogwood");
        platform::ResetFileCounters();
        file.StartTransaction();
        Insert(file, 5, "Elm");
        if (std::string(c.end) == "rollback") file.Rollback();
        if (std::string(c.end) == "close") file.Close();
        if (std::string(c.end) == "commit") file.Commit();
        EXPECT_EQ(platform::FileCounters().Flushes, c.flushes);
        files_.clear();
        EXPECT_EQ(Contents(Open()), c.contents);
    }
}

TEST_F(TransactionTest, ReadOnlyFileHasNoTransactions) {
    engine::TDataFile file;
    file.SetFileName(Path("People"));
    file.SetReadOnly(true);
    file.Open();
    file.StartTransaction();
    EXPECT_FALSE(file.InTransaction());
}

// The file layer fails the k-th write or flush, or stores half of the k-th write, or finds the
// disk full, during a commit of an insert, an update and a delete, for every k up to the first
// commit that succeeds. Each failure is an engine error, leaves no lock, and leaves the table as
// it was before the transaction, on disk and in memory; the next change works.
TEST_F(TransactionTest, FailedCommitLeavesTheTableAsItWasAndNoLock) {
    struct Kind {
        const char* name;
        platform::TFileFaults (*faults)(std::uint64_t k);
    } kinds[] = {
        {"failed write", [](std::uint64_t k) { platform::TFileFaults f; f.FailWriteAt = k; return f; }},
        {"short write", [](std::uint64_t k) { platform::TFileFaults f; f.ShortWriteAt = k; return f; }},
        {"failed flush", [](std::uint64_t k) { platform::TFileFaults f; f.FailFlushAt = k; return f; }},
        {"full disk", [](std::uint64_t) { platform::TFileFaults f; f.DiskFull = true; return f; }},
    };
    const std::vector<std::uint8_t> data = ReadWholeFile(Path("People.DAT"));
    const std::vector<std::uint8_t> index = ReadWholeFile(Path("People.IDX"));
    for (const Kind& kind : kinds) {
        bool committed = false;
        for (std::uint64_t k = 1; k <= 64 && !committed; ++k) {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(k));
            WriteWholeFile(Path("People.DAT"), data);
            WriteWholeFile(Path("People.IDX"), index);
            files_.clear();
            engine::TDataFile& file = Open();
            file.StartTransaction();
            for (std::int32_t id = 10; id < 40; ++id) Insert(file, id, "Sapling" + std::to_string(id));
            Rename(file, 2, "Beech");
            Delete(file, 1);
            std::uint16_t code = 0;
            {
                platform::TFileFaultScope faults(kind.faults(k));
                code = EngineErrorOf([&] { file.Commit(); });
            }
            if (code == 0) {
                committed = true;
                EXPECT_EQ(Contents(file).substr(0, 13), "2 Beech,3 Ced");
                EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(Path("People"))), "");
                break;
            }
            EXPECT_FALSE(file.InTransaction());
            EXPECT_FALSE(file.TransactionLocksHeld());
            EXPECT_FALSE(AnyLockOnDataFile());
            EXPECT_EQ(Contents(file), kBefore);
            EXPECT_EQ(ReadWholeFile(Path("People.DAT")), data);
            EXPECT_EQ(ReadWholeFile(Path("People.IDX")), index);
            EXPECT_EQ(enginetest::Findings(enginetest::CheckTable(file)), "");
            // The next change works and reaches the disk alone.
            Insert(file, 4, "Dogwood");
            files_.clear();
            EXPECT_EQ(Contents(Open()), std::string(kBefore) + ",4 Dogwood");
            if (kind.faults(k).DiskFull) break;
        }
        EXPECT_TRUE(committed || std::string(kind.name) == "full disk") << kind.name;
    }
}


// A change that fails after it began changing the caches (here: the index lacks the key the
// update removes) is forgotten together with the transaction's earlier changes, which lived only
// in those caches. The transaction must not go on as if they were there: every further change
// and the commit raise the failure, the commit stores nothing and ends the transaction, and the
// table then works as before. A rollback ends it quietly. A failure in the transaction's first
// change loses nothing else, and the transaction goes on.
TEST_F(TransactionTest, AChangeFailingAfterEarlierChangesEndsTheTransactionWithItsFailure) {
    {
        // Birch's entry leaves the name index, so renaming Birch fails after it began.
        engine::TDataFile& file = Open(true);
        ASSERT_TRUE(GotoId(file, 2));
        std::vector<std::uint8_t> key(engine::kMaxKeyBytes, 0);
        ASSERT_GT(file.BuildKey(file.CurrentRecord()->GetBuffer(), key.data(), 1), 0);
        file.IndexFile()->SelectIndex(1);
        file.IndexFile()->DeleteKey(key.data());
        file.IndexFile()->SelectIndex(0);
        files_.clear();
    }
    const std::vector<std::uint8_t> data = ReadWholeFile(Path("People.DAT"));
    auto probe = StartProbe();
    struct Case {
        const char* name;
        bool exclusive;
        bool commit;
    };
    const Case cases[] = {
        {"shared, commit", false, true},
        {"shared, rollback", false, false},
        {"exclusive, commit", true, true},
        {"exclusive, rollback", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exclusive) {
            ASSERT_EQ(probe->Do("close"), "ok");
        }
        engine::TDataFile& file = Open(c.exclusive);
        file.StartTransaction();
        Insert(file, 4, "Dogwood");
        EXPECT_EQ(EngineErrorOf([&] { Rename(file, 2, "Bramble"); }), engine::kErrKeyNotFound);
        EXPECT_TRUE(file.InTransaction());
        EXPECT_EQ(Contents(file), kBefore);
        EXPECT_EQ(EngineErrorOf([&] { Insert(file, 5, "Elm"); }), engine::kErrKeyNotFound);
        if (c.commit) {
            EXPECT_EQ(EngineErrorOf([&] { file.Commit(); }), engine::kErrKeyNotFound);
        } else {
            file.Rollback();
        }
        EXPECT_FALSE(file.InTransaction());
        EXPECT_FALSE(file.TransactionLocksHeld());
        EXPECT_EQ(Contents(file), kBefore);
        if (!c.exclusive) {
            // No lock outlives the transaction.
            EXPECT_EQ(probe->Do("lockheader"), "ok");
            EXPECT_EQ(probe->Do("unlockheader"), "ok");
        }
        files_.clear();
        EXPECT_EQ(ReadWholeFile(Path("People.DAT")), data);
        if (c.exclusive) {
            ASSERT_EQ(probe->Do("open shared " + Path("People")), "ok");
        }
        EXPECT_EQ(probe->Do("list"), "ok 1,2,3");
    }

    // The first change fails: nothing else was lost, and the transaction commits what follows.
    engine::TDataFile& file = Open();
    file.StartTransaction();
    EXPECT_EQ(EngineErrorOf([&] { Rename(file, 2, "Bramble"); }), engine::kErrKeyNotFound);
    Insert(file, 4, "Dogwood");
    file.Commit();
    EXPECT_EQ(Contents(file), std::string(kBefore) + ",4 Dogwood");
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3,4");
    // And a transaction after an ended one commits as usual.
    file.StartTransaction();
    Insert(file, 5, "Elm");
    file.Commit();
    EXPECT_EQ(probe->Do("list"), "ok 1,2,3,4,5");
}

}  // namespace
}  // namespace datafile_test
