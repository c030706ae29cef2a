// Sessions, databases and the binding of data sets to databases by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDBDataSet.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "platform/db/base/DBConsts.h"
#include "tests/engine/support/DataFileTestSupport.h"
#include "tests/platform/db/TestDataSet.h"
#include "tests/support/TempFolder.h"

namespace {

using engine::Sessions;
using engine::TStrataDatabase;
using engine::TStrataSession;

// The test data set bound to a database the way the engine's tables are: opening sets flag 0,
// closing clears it.
class TBoundDataSet : public dbtest::TTestDataSet, public engine::TStrataDBBinding {
public:
    // The binding gets the data set it serves by reference. TTestDataSet comes first in the base
    // list, so it is already constructed at that point.
    explicit TBoundDataSet(platform::TComponent* owner = nullptr)
        : TTestDataSet(owner), TStrataDBBinding(static_cast<platform::TDataSet&>(*this)) {}
    // Closing has to happen here: after this body, virtual calls no longer reach the CloseCursor
    // below, and the opened flag would stay set.
    ~TBoundDataSet() override {
        Destroying();
        CloseOnDestroy();
    }
    engine::TDataFile* BoundDataFile() const override { return File; }

    // Not owned. It stays null unless a test points it at a data file that the test itself keeps
    // alive.
    engine::TDataFile* File = nullptr;  // what transactions work on

protected:
    // The flag goes first because setting it attaches the database. When the cursor then fails to
    // open, the flag is taken back before the exception goes on, so a failed open leaves no
    // database attached.
    void OpenCursor(bool infoQuery) override {
        SetDBFlag(engine::kDBFlagOpened, true);
        try {
            TTestDataSet::OpenCursor(infoQuery);
        } catch (...) {
            SetDBFlag(engine::kDBFlagOpened, false);
            throw;
        }
    }
    // The reverse order of opening: clearing the last flag detaches the database and may free it,
    // so the cursor has to be closed by then.
    void CloseCursor() override {
        TTestDataSet::CloseCursor();
        SetDBFlag(engine::kDBFlagOpened, false);
    }
};

// The message of the EDatabaseError that action raises; "" when none.
std::string DatabaseMessage(const std::function<void()>& action) {
    // Other exception types pass through and fail the test, so an empty result means that the
    // action raised nothing.
    try {
        action();
    } catch (const platform::EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

// Every test runs on a fresh engine: its own session list and default session, ended afterwards.
class SessionTest : public ::testing::Test {
protected:
    // The dialog routine is set globally rather than on a session, so it would otherwise carry
    // over into the next test.
    void TearDown() override {
        engine::SetPasswordDialogRoutine({});
        engine_.reset();
    }
    TStrataSession& Default() { return engine::DefaultSession(); }

    // Sessions another test left without an engine object end with a short-lived one first.
    struct TFreshSessions {
        TFreshSessions() { engine::TStrataEngine ending; }
    } fresh_;
    // Members are initialized in the order of their declaration, so the short-lived engine of
    // fresh_ is gone before this one is made.
    std::unique_ptr<engine::TStrataEngine> engine_ = std::make_unique<engine::TStrataEngine>();
    testsupport::TTempFolder folder_{"dravona-sessions"};
};

// ---- session list ----

TEST_F(SessionTest, DefaultSessionIsFirstAndFoundByEmptyOrAnyCaseName) {
    ASSERT_EQ(Sessions().Count(), 1);
    EXPECT_TRUE(Default().IsDefault());
    EXPECT_EQ(Default().SessionName(), "Default");
    // Merely looking at the default session must not activate it.
    EXPECT_FALSE(Default().Active());
    EXPECT_FALSE(Default().KeepConnections());
    EXPECT_EQ(Sessions().FindSession(""), &Default());
    EXPECT_EQ(Sessions().FindSession("dEFAULT"), &Default());
    // FindSession answers an unknown name with null, while GetSession raises for the same name.
    EXPECT_EQ(Sessions().FindSession("Other"), nullptr);
    EXPECT_EQ(DatabaseMessage([] { Sessions().GetSession("Other"); }), "Session name Other is not valid.");
}

TEST_F(SessionTest, SessionNameRules) {
    auto* second = new TStrataSession(nullptr);
    EXPECT_FALSE(second->IsDefault());
    // A session made in code starts without a name and cannot be activated until it has one.
    EXPECT_EQ(DatabaseMessage([&] { second->SetActive(true); }), "Session name is missing.");
    EXPECT_FALSE(second->Active());
    // Names are compared without regard to case, so this one clashes with "Default".
    EXPECT_EQ(DatabaseMessage([&] { second->SetSessionName("DEFAULT"); }),
              "Session name DEFAULT already exists.");
    second->SetSessionName("Night");
    second->SetActive(true);
    // "Day" is free; the name is refused only because the session is active.
    EXPECT_EQ(DatabaseMessage([&] { second->SetSessionName("Day"); }),
              "Cannot perform this operation on an active session.");
    // A second session runs on a file session of its own, and starts the default one first.
    EXPECT_TRUE(Default().Active());
    EXPECT_NE(second->Handle(), Default().Handle());
    // Passwords belong to one file session, so the default session must not know this one.
    second->AddPassword("moon");
    EXPECT_TRUE(second->Handle()->HasPassword("moon"));
    EXPECT_FALSE(Default().Handle()->HasPassword("moon"));
    delete second;
    EXPECT_EQ(Sessions().Count(), 1);
    // Deleting the second session makes the default session's file session the current one again.
    EXPECT_EQ(engine::CurrentFileSession(), Default().Handle());
}

TEST_F(SessionTest, AutomaticNamesAreNumberedPerOwnerAndExclusive) {
    platform::TComponent owner(nullptr);
    owner.SetName("Journal");
    auto* session = new TStrataSession(&owner);
    // The automatic name is built from the component's name and a number, so the component needs
    // its name first.
    session->SetName("Sess");
    session->SetAutoSessionName(true);
    EXPECT_EQ(session->SessionName(), "Sess_1");
    EXPECT_EQ(DatabaseMessage([&] { session->SetSessionName("Other"); }),
              platform::SAutoSessionActive);
    // An owner whose session is named automatically takes no second session. The constructor
    // throws, and the new expression releases the memory itself.
    EXPECT_NE(DatabaseMessage([&] { new TStrataSession(&owner); }), "");
    // A database placed beside it belongs to it.
    auto* database = new TStrataDatabase(&owner);
    EXPECT_EQ(database->Session(), session);
    platform::TComponent other(nullptr);
    auto* second = new TStrataSession(&other);
    second->SetName("Sess");
    second->SetAutoSessionName(true);
    // The component name is the same under another owner, but "Sess_1" is taken in the session
    // list, so the number goes up.
    EXPECT_EQ(second->SessionName(), "Sess_2");
}

TEST_F(SessionTest, EndingTheEngineFreesEverySessionAndEndsTheEngine) {
    // No pointer is kept: the session list holds this session, and ending the engine has to free
    // it.
    new TStrataSession(nullptr);
    Default().AddPassword("x");
    EXPECT_TRUE(engine::EngineStarted());
    engine_.reset();
    EXPECT_FALSE(engine::EngineStarted());
    engine_ = std::make_unique<engine::TStrataEngine>();
    // The new engine begins with a list of its own, holding just an inactive default session;
    // nothing of the old one is carried over.
    EXPECT_EQ(Sessions().Count(), 1);
    EXPECT_FALSE(Default().Active());
}

// ---- private folder ----

TEST_F(SessionTest, PrivateDirReadsInCapitalsButTheStoredFolderIsUsed) {
    // The name mixes letter case and has a blank, so a folder taken from the capitals of
    // PrivateDir would be a different one where file names are case-sensitive.
    const std::string stored = folder_.path + "Temp Files";
    std::filesystem::create_directory(stored);
    Default().SetPrivateDir(stored);  // inactive: kept
    EXPECT_EQ(Default().PrivateDir(), platform::AnsiUpperCase(stored));
    Default().SetActive(true);
    // The file session must get the folder as it was stored, although the property reads in
    // capitals.
    EXPECT_EQ(Default().Handle()->PrivateDirectory(), stored);
    EXPECT_EQ(Default().PrivateDir(), platform::AnsiUpperCase(stored));
    const std::string name = Default().Handle()->TempTableName(false);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // temporary name begins with the stored folder.
    EXPECT_EQ(name.rfind(stored + "/", 0), 0u) << name;
    // Changed while active: the file session follows.
    Default().SetPrivateDir(folder_.path + "lower");
    EXPECT_EQ(Default().Handle()->PrivateDirectory(), folder_.path + "lower");
    EXPECT_EQ(Default().StoredPrivateDir(), folder_.path + "lower");
}

// ---- passwords ----

TEST_F(SessionTest, PasswordRequestMatrix) {
    // The answer is true only when the handler or the dialog agrees and the password list has
    // changed as well. Agreement without a change counts as a refusal, since trying the same
    // passwords again could not succeed.
    struct Case {
        const char* what;
        std::function<void(TStrataSession&)> setUp;
        bool answer;
        bool listHasSecret;
    };
    const std::vector<Case> cases = {
        {"no handler and no dialog", [](TStrataSession&) {}, false, false},
        {"handler refuses",
         [](TStrataSession& s) { s.OnPassword = [](platform::TComponent*, bool& go) { go = false; }; },
         false, false},
        {"handler adds and goes on",
         [](TStrataSession& s) {
             s.OnPassword = [&s](platform::TComponent* sender, bool& go) {
                 EXPECT_EQ(sender, &s);
                 s.AddPassword("secret");
                 go = true;
             };
         },
         true, true},
        {"handler goes on without a change",
         [](TStrataSession& s) { s.OnPassword = [](platform::TComponent*, bool& go) { go = true; }; },
         false, false},
        {"handler adds but refuses",
         [](TStrataSession& s) {
             // Refusing decides the answer but does not undo the addition: the password stays in
             // the list.
             s.OnPassword = [&s](platform::TComponent*, bool& go) { s.AddPassword("secret"); go = false; };
         },
         false, true},
        {"dialog confirms after adding",
         [](TStrataSession&) {
             // The dialog cases leave OnPassword unset, so the request goes on to the dialog
             // routine.
             engine::SetPasswordDialogRoutine([](TStrataSession& s) { s.AddPassword("secret"); return true; });
         },
         true, true},
        {"dialog cancelled",
         [](TStrataSession&) { engine::SetPasswordDialogRoutine([](TStrataSession&) { return false; }); },
         false, false},
        {"dialog confirmed unchanged",
         [](TStrataSession&) { engine::SetPasswordDialogRoutine([](TStrataSession&) { return true; }); },
         false, false},
    };
    for (const Case& c : cases) {
        TStrataSession& session = Default();
        // All three settings outlast a case. A "secret" left in the list, for one, would make the
        // next addition no change at all.
        session.RemoveAllPasswords();
        session.OnPassword = nullptr;
        engine::SetPasswordDialogRoutine({});
        c.setUp(session);
        // The routine is static and receives its session as an argument, the form in which a data
        // file calls its password handler.
        EXPECT_EQ(TStrataSession::PasswordRequestRoutine(&session), c.answer) << c.what;
        EXPECT_EQ(session.Handle()->HasPassword("secret"), c.listHasSecret) << c.what;
    }
}

// The password routine on a scrambled table: the data file asks the session.
class SessionPasswordTest : public SessionTest {
protected:
    // The table is created through one data file and then reached through a second, unopened one.
    // That way the tests start with a file that has not yet been given the password.
    void SetUp() override {
        Default().SetActive(true);
        engine::TTableDefinition definition =
            datafile_test::MakeDefinition({datafile_test::MakeField("Name", 1, 20)});
        definition.Encrypted = true;
        definition.Password = "Lucid";
        datafile_test::TableUnderTest made = datafile_test::MakeTable(folder_.path + "Secret");
        made.File->CreateTable(definition);
        table_ = datafile_test::MakeTable(folder_.path + "Secret");
    }
    // Opens as a table does: the session's routine is the password handler during the open.
    std::uint16_t Open() {
        table_.File->SetPasswordHandler(&Default(), &TStrataSession::PasswordRequestRoutine);
        return datafile_test::EngineErrorOf([&] { table_.File->Open(); });
    }

    datafile_test::TableUnderTest table_;
};

TEST_F(SessionPasswordTest, RefusedOrUnchangedEndsTheOpenAndTheRightPasswordOpens) {
    int asked = 0;
    Default().OnPassword = [&](platform::TComponent*, bool& go) { ++asked; go = false; };
    EXPECT_EQ(Open(), engine::kErrPasswordRequired);
    EXPECT_FALSE(table_.File->IsOpen());
    EXPECT_EQ(asked, 1);

    // True without a change ends the open instead of asking for ever.
    asked = 0;
    Default().OnPassword = [&](platform::TComponent*, bool& go) { ++asked; go = true; };
    EXPECT_EQ(Open(), engine::kErrPasswordRequired);
    EXPECT_FALSE(table_.File->IsOpen());
    EXPECT_EQ(asked, 1);

    // A wrong password asks again; the right one opens.
    asked = 0;
    Default().OnPassword = [&](platform::TComponent*, bool& go) {
        // The two words differ only in their first letter: "lucid" changes the list but does not
        // fit, so the file asks again, and "Lucid" then opens it. Passwords are therefore
        // case-sensitive.
        Default().AddPassword(++asked == 1 ? "lucid" : "Lucid");
        go = true;
    };
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(table_.File->IsEncrypted());
    // Only a fresh open goes through the password check again; this time "Lucid" is already in the
    // session's list.
    table_.File->Close();

    // Known now: nobody is asked.
    asked = 0;
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(asked, 0);
}

// ---- databases and bound data sets ----

TEST_F(SessionTest, TwoDataSetsOfOneFolderShareATemporaryDatabaseUntilBothClose) {
    TBoundDataSet first, second;
    // This folder is never created. Attaching to a database only needs its name, and these data
    // sets open no files.
    const std::string folder = folder_.path + "Dreams";
    first.SetDatabaseName(folder);
    second.SetDatabaseName(folder);
    first.Open();
    ASSERT_NE(first.Database(), nullptr);
    TStrataDatabase* shared = first.Database();
    EXPECT_TRUE(shared->Temporary());
    EXPECT_TRUE(shared->Connected());
    // This is what lets the database go away with its last data set; a database component has true
    // here.
    EXPECT_FALSE(shared->KeepConnection());
    EXPECT_EQ(shared->Directory(), folder);
    EXPECT_EQ(shared->RefCount(), 1);
    // Nobody activated the session; opening the first data set did.
    EXPECT_TRUE(Default().Active());
    second.Open();
    EXPECT_EQ(second.Database(), shared);
    EXPECT_EQ(shared->RefCount(), 2);
    // The count is asserted because the next two lines index into the list. Data sets are listed
    // in the order they attached.
    ASSERT_EQ(shared->DataSetCount(), 2);
    EXPECT_EQ(shared->DataSets(0), &first);
    EXPECT_EQ(shared->DataSets(1), &second);

    first.Close();
    EXPECT_EQ(first.Database(), nullptr);
    EXPECT_EQ(first.DBFlags(), 0);
    EXPECT_EQ(Default().DatabaseCount(), 1);
    // The pointer may still be used here because the second data set holds the database. After the
    // second close it points to a freed object.
    EXPECT_EQ(shared->RefCount(), 1);
    second.Close();
    EXPECT_EQ(Default().DatabaseCount(), 0);  // freed

    first.Open();
    EXPECT_EQ(Default().DatabaseCount(), 1);
    EXPECT_EQ(first.Database()->RefCount(), 1);
}

TEST_F(SessionTest, FolderNamesMatchByteForByteOtherNamesIgnoringCase) {
    // The two folders differ in letter case alone, so the test needs a file system that tells them
    // apart.
    const std::string mixed = folder_.path + "My Dreams";
    const std::string lower = folder_.path + "my dreams";
    std::filesystem::create_directory(mixed);
    std::filesystem::create_directory(lower);
    TBoundDataSet a, b, c, d;
    a.SetDatabaseName(mixed);
    b.SetDatabaseName(lower);
    c.SetDatabaseName("Journal");
    d.SetDatabaseName("JOURNAL");
    for (TBoundDataSet* set : {&a, &b, &c, &d}) set->Open();
    EXPECT_NE(a.Database(), b.Database());
    EXPECT_EQ(a.Database()->Directory(), mixed);
    EXPECT_EQ(b.Database()->Directory(), lower);
    EXPECT_EQ(c.Database(), d.Database());
    EXPECT_EQ(c.Database()->Directory(), "");  // neither a folder nor a database component
    // Three databases for four data sets: one for each folder, and one shared by "Journal" and
    // "JOURNAL".
    EXPECT_EQ(Default().DatabaseCount(), 3);
}

TEST_F(SessionTest, DatabaseNameOfADataSetIsRefusedWhileOpenOrAttached) {
    TBoundDataSet set;
    set.SetDatabaseName(folder_.path);
    set.Open();
    // The data set's own inactive check.
    EXPECT_NE(DatabaseMessage([&] { set.SetDatabaseName("/elsewhere"); }).find("open data set"),
              std::string::npos);
    EXPECT_NE(DatabaseMessage([&] { set.SetSessionName("Default"); }).find("open data set"),
              std::string::npos);
    set.Close();
    // Closed but still attached while a maintenance job holds its flag.
    set.SetDBFlag(engine::kDBFlagMaintenance, true);
    EXPECT_NE(set.Database(), nullptr);
    EXPECT_EQ(DatabaseMessage([&] { set.SetDatabaseName("/elsewhere"); }),
              "Cannot perform this operation on an open database.");
    // This was the last flag, so the data set detaches and its name may change again.
    set.SetDBFlag(engine::kDBFlagMaintenance, false);
    EXPECT_EQ(set.Database(), nullptr);
    set.SetDatabaseName("/elsewhere");
    EXPECT_EQ(set.DatabaseName(), "/elsewhere");
}

TEST_F(SessionTest, FlagsAttachOnTheFirstAndDetachOnTheLast) {
    TBoundDataSet set;
    set.SetDatabaseName(folder_.path);
    // The first flag attaches the database, without any cursor being opened.
    set.SetDBFlag(engine::kDBFlagFieldDefs, true);
    TStrataDatabase* database = set.Database();
    ASSERT_NE(database, nullptr);
    set.SetDBFlag(engine::kDBFlagFieldDefs, true);   // already set: nothing
    set.SetDBFlag(engine::kDBFlagIndexDefs, false);  // not set: nothing
    set.SetDBFlag(engine::kDBFlagOpened, true);
    // Two flags are set now, but the database counts the data set once. Counting each flag would
    // make this 2 and keep the database after the last close.
    EXPECT_EQ(database->RefCount(), 1);
    EXPECT_EQ(database->DataSetCount(), 1);
    // The opened flag is still set, so the database stays attached until that one is cleared too.
    set.SetDBFlag(engine::kDBFlagFieldDefs, false);
    EXPECT_EQ(set.Database(), database);
    set.SetDBFlag(engine::kDBFlagOpened, false);
    EXPECT_EQ(set.Database(), nullptr);
    EXPECT_EQ(Default().DatabaseCount(), 0);
    // An unknown session attaches nothing.
    set.SetSessionName("Nowhere");
    // Attaching fails on the session name, and the flag must not stay set: otherwise the data set
    // would look attached while it has no database.
    EXPECT_EQ(DatabaseMessage([&] { set.SetDBFlag(engine::kDBFlagOpened, true); }),
              "Session name Nowhere is not valid.");
    EXPECT_EQ(set.DBFlags(), 0);
    EXPECT_EQ(set.Database(), nullptr);
}

TEST_F(SessionTest, DatabaseComponentNamesAndConnection) {
    auto* database = new TStrataDatabase(nullptr);
    // Without an owner that has a session, a database goes to the default one.
    EXPECT_EQ(database->Session(), &Default());
    EXPECT_TRUE(database->KeepConnection());
    EXPECT_EQ(DatabaseMessage([&] { database->Open(); }), "Database name is missing.");
    // A slash, a drive colon or a backslash makes a name read as a folder. Data sets may use such
    // names directly, but a component may not take one.
    for (const char* name : {"/home/dreams", "C:Journal", "Users\\Ann"})
        EXPECT_EQ(DatabaseMessage([&] { database->SetDatabaseName(name); }),
                  std::string("Database name ") + name + " is not valid.");
    database->SetDatabaseName("Journal");
    database->SetDirectory(folder_.path);
    auto* other = new TStrataDatabase(nullptr);
    // Database names, too, must be unique in their session without regard to case.
    EXPECT_EQ(DatabaseMessage([&] { other->SetDatabaseName("JOURNAL"); }),
              "Database name JOURNAL already exists.");
    delete other;
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(DatabaseMessage([&] { database->SetDatabaseName("Other"); }),
              "Cannot perform this operation on an open database.");
    // The folder is fixed while the database is open, just as the name is.
    EXPECT_EQ(DatabaseMessage([&] { database->SetDirectory("/x"); }),
              "Cannot perform this operation on an open database.");

    // A data set naming it uses the component and its folder; closing it keeps the component.
    TBoundDataSet set;
    // The lower-case spelling still finds the component "Journal", so no temporary database is
    // made.
    set.SetDatabaseName("journal");
    set.Open();
    EXPECT_EQ(set.Database(), database);
    EXPECT_EQ(database->Directory(), folder_.path);
    set.Close();
    // KeepConnection is true for the component, so losing its last data set does not close it.
    EXPECT_TRUE(database->Connected());
    // Closing the database closes its data sets.
    set.Open();
    // The data set is closed and detached first, which brings the reference count down to 0.
    database->Close();
    EXPECT_FALSE(set.Active());
    EXPECT_EQ(set.Database(), nullptr);
    EXPECT_EQ(database->RefCount(), 0);
    delete database;
    EXPECT_EQ(Default().DatabaseCount(), 0);
}

TEST_F(SessionTest, AnUnusedTemporaryDatabaseGivesWayToAComponentOfItsName) {
    // With this set, a temporary database stays in the list after its last data set has closed.
    Default().SetKeepConnections(true);
    TBoundDataSet set;
    set.SetDatabaseName("Journal");
    set.Open();
    set.Close();
    ASSERT_EQ(Default().DatabaseCount(), 1);  // kept: KeepConnections
    EXPECT_TRUE(Default().Databases(0)->Temporary());
    auto* database = new TStrataDatabase(nullptr);
    // Taking the name frees the temporary database that held it, since no data set uses that one
    // any more. The count stays at 1 and the entry is now the component; with a data set attached
    // the name would be in use.
    database->SetDatabaseName("Journal");
    EXPECT_EQ(Default().DatabaseCount(), 1);
    EXPECT_EQ(Default().Databases(0), database);
    delete database;
}

TEST_F(SessionTest, DeactivatingTheSessionClosesItsDataSetsAndFreesTemporaryDatabases) {
    TBoundDataSet set;
    set.SetDatabaseName(folder_.path);
    set.Open();
    // Closing runs from the top down: the session closes its data sets, whose detaching frees the
    // temporary database.
    Default().SetActive(false);
    EXPECT_FALSE(set.Active());
    EXPECT_EQ(set.Database(), nullptr);
    EXPECT_EQ(Default().DatabaseCount(), 0);
    EXPECT_FALSE(engine::EngineStarted());
    // Ending the engine with a data set open closes it too.
    set.Open();
    // The data set lives longer than the session and its databases, so it must be left without a
    // pointer to them.
    engine_.reset();
    EXPECT_FALSE(set.Active());
    EXPECT_EQ(set.Database(), nullptr);
}

TEST_F(SessionTest, TransactionStatesAndTheirTextsNameTheFolder) {
    const std::string folder = folder_.path + "Journal Folder";
    TBoundDataSet set;
    set.SetDatabaseName(folder);
    set.Open();
    // The reference holds only while the data set is open, because the database is a temporary
    // one.
    TStrataDatabase& database = *set.Database();
    EXPECT_EQ(DatabaseMessage([&] { database.Commit(); }),
              "Database " + folder + " has no active transaction.");
    EXPECT_EQ(DatabaseMessage([&] { database.Rollback(); }),
              "Database " + folder + " has no active transaction.");
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    // A second start is refused and leaves the first transaction running, which the Commit below
    // then ends.
    EXPECT_EQ(DatabaseMessage([&] { database.StartTransaction(); }),
              "Database " + folder + " already has an active transaction.");
    database.Commit();
    EXPECT_FALSE(database.InTransaction());
    database.StartTransaction();
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());

    TStrataDatabase closed(nullptr);
    closed.SetDatabaseName("Closed");
    // All three report the closed database, not the lack of a transaction: the connection is
    // checked first.
    for (auto action : {&TStrataDatabase::StartTransaction, &TStrataDatabase::Commit,
                        &TStrataDatabase::Rollback})
        EXPECT_EQ(DatabaseMessage([&] { (closed.*action)(); }),
                  "Cannot perform this operation on a closed database.");
}

}  // namespace

namespace {

// An engine data set whose data file cannot be opened (its files are missing).
class TMissingTable : public engine::TStrataDBDataSet {
public:
    using TStrataDBDataSet::TStrataDBDataSet;
    // Set before Open, as CreateHandle builds the file name from it.
    std::string Name;

protected:
    // Database() is used without a check, which relies on the data set being attached before its
    // handle is created. When Open throws, the unique_ptr frees the data file and the caller never
    // gets a handle.
    std::unique_ptr<engine::TDataFile> CreateHandle() override {
        auto file = std::make_unique<engine::TDataFile>(this);
        file->SetFileName(Database()->Directory() + "/" + Name);
        file->Open();
        return file;
    }
};

TEST_F(SessionTest, AFailedOpenLeavesNoDatabaseAttached) {
    TMissingTable table;
    table.SetDatabaseName(folder_.path + "Nowhere");
    table.Name = "Missing";
    // The exception reaches the caller, and everything done before it is undone: no flag, no
    // database and no data file remain.
    EXPECT_THROW(table.Open(), engine::EStrataEngineError);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.DBFlags(), 0);
    EXPECT_EQ(table.Database(), nullptr);
    EXPECT_EQ(Default().DatabaseCount(), 0);
    EXPECT_EQ(table.BoundDataFile(), nullptr);
}

}  // namespace

namespace {

TEST_F(SessionTest, TheDefaultSessionFollowsAnEngineEndedBehindItsBack) {
    Default().SetPrivateDir(folder_.path);
    Default().AddPassword("before");
    // The engine is ended and started without telling the session, so the file session it knew is
    // gone and a new one is current.
    engine::EndEngineSession();
    engine::StartEngineSession();
    // Using the session makes it take up the new file session; the private folder set earlier is
    // passed on to that one.
    Default().AddPassword("after");
    EXPECT_EQ(Default().Handle(), engine::CurrentFileSession());
    EXPECT_TRUE(Default().Handle()->HasPassword("after"));
    EXPECT_EQ(Default().Handle()->PrivateDirectory(), folder_.path);
    engine::EndEngineSession();
    // This time nothing has started the engine again, so reading the property has to do it.
    EXPECT_EQ(Default().PrivateDir(), platform::AnsiUpperCase(folder_.path));  // starts it again
    EXPECT_TRUE(engine::EngineStarted());
}

}  // namespace

namespace {

// A database's transactions on the data file of an attached data set: the file's changes are
// kept or discarded, and a pending edit is posted or cancelled only where the file changed.
TEST_F(SessionTest, TransactionsReachTheDataFilesOfAttachedDataSets) {
    engine::TTableDefinition definition =
        datafile_test::MakeDefinition({datafile_test::MakeField("Number", engine::FieldType::Integer)});
    {
        // The inner scope closes this exclusive handle before the shared one below opens the same
        // table.
        engine::TDataFile maker;
        maker.SetFileName(folder_.path + "Numbers");
        maker.SetExclusive(true);
        maker.CreateTable(definition);
    }
    engine::TDataFile file;
    file.SetFileName(folder_.path + "Numbers");
    file.Open();
    // Fills a blank record with the value in field 1 and inserts it directly through the data
    // file, so the data set's own state is not touched.
    auto insert = [&](std::int32_t value) {
        std::vector<std::uint8_t> record(file.GetRecordSize());
        file.InitRecord(record.data());
        file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &value);
        file.InsertRecord(record.data());
    };
    // Counts through a separate data file, so changes that the first one still holds back in its
    // transaction do not show up here.
    auto countOnDisk = [&] {
        engine::TDataFile reader;
        reader.SetFileName(folder_.path + "Numbers");
        reader.Open();
        return reader.GetRecordCount();
    };
    TBoundDataSet set;
    set.File = &file;
    // This row lives in the test data set and has nothing to do with the records of the file. The
    // edit and the file's changes can therefore be checked independently.
    set.AddRow({1, std::string("row"), {}, {}, {}, {}});
    set.SetDatabaseName(folder_.path);
    set.Open();
    TStrataDatabase& database = *set.Database();

    struct Case {
        const char* what;
        bool changeFile;
        bool commit;
        platform::TDataSetState stateAfter;
        const char* nameAfter;
        std::uint32_t countAfter;
    };
    // The cases build on one another: the first commits one record, and the count then stays at 1,
    // because the third inserts another but rolls it back and the remaining two insert nothing.
    const Case cases[] = {
        {"commit, file changed: the edit is posted", true, true, platform::dsBrowse, "posted", 1},
        {"commit, file unchanged: the edit stays", false, true, platform::dsEdit, "row", 1},
        {"rollback, file changed: the edit is cancelled", true, false, platform::dsBrowse, "row", 1},
        {"rollback, file unchanged: the edit stays", false, false, platform::dsEdit, "row", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database.StartTransaction();
        EXPECT_TRUE(file.InTransaction());
        // This insert is the only change to the file, and so the only thing that decides whether
        // the pending edit is touched at the end of the transaction.
        if (c.changeFile) insert(7);
        set.Edit();
        set.FieldByName("Name")->SetAsString(c.commit ? "posted" : "dropped");
        if (c.commit)
            database.Commit();
        else
            database.Rollback();
        EXPECT_FALSE(database.InTransaction());
        EXPECT_FALSE(file.InTransaction());
        EXPECT_EQ(set.State(), c.stateAfter);
        // An edit the transaction left alone is still pending. Cancelling it brings back "row",
        // which shows that it was never posted.
        if (set.State() == platform::dsEdit) set.Cancel();
        EXPECT_EQ(set.FieldByName("Name")->AsString(), c.nameAfter);
        EXPECT_EQ(file.GetRecordCount(), c.countAfter);
        EXPECT_EQ(countOnDisk(), c.countAfter);
        if (set.State() != platform::dsBrowse) set.Cancel();
        // Back to one row named "row" for the next case.
        set.Edit();
        set.FieldByName("Name")->SetAsString("row");
        set.Post();
    }
    set.Close();
}

}  // namespace
