/*
 * Ties a data set to a named database for as long as at least one bit of its flag set is on. The
 * first bit makes SetDBFlag find the session by name, open the database there and join its list;
 * clearing the last bit undoes this in reverse. Opening and closing the cursor wrap the inherited
 * calls in flag 0, so the data file lives inside the attachment. Names can change only while the
 * data set is closed.
 */
#include "engine/dataset/StrataDBDataSet.h"

#include <cstdio>
#include <exception>

#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "platform/db/DataSet.h"
#include "platform/db/base/DatabaseError.h"

namespace engine {

// The list is left and the members are reset before the session is asked to close. A
// std::exception from that step is printed and dropped, because an exception leaving a destructor
// ends the program.
TStrataDBBinding::~TStrataDBBinding() {
    if (!database_) return;
    TStrataDatabase* database = database_;
    database->RemoveDataSet(this);
    database_ = nullptr;
    dbFlags_ = 0;
    try {
        if (TStrataSession* session = database->Session())
            session->CloseDatabase(database);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Dravona engine: leaving database %s failed: %s\n",
                     database->DatabaseName().c_str(), e.what());
    }
}

void TStrataDBBinding::SetDBFlag(int flag, bool value) {
    const auto bit = static_cast<std::uint16_t>(1u << flag);
    if (value == HasDBFlag(flag)) return;
    if (value) {
        // The bit is stored only after attaching worked, so a failed open leaves the mask at 0.
        // With flag 0 held (0x0001), setting flag 3 gives 0x0009 without a second attach; clearing
        // flag 0 then leaves 0x0008 and the database stays.
        if (dbFlags_ == 0) {
            CheckDBSessionName();
            TStrataSession& session = Sessions().GetSession(sessionName_);
            TStrataDatabase& database = session.OpenDatabase(databaseName_, dataSet_.Owner());
            database_ = &database;
            database.AddDataSet(this);
        }
        dbFlags_ = static_cast<std::uint16_t>(dbFlags_ | bit);
        return;
    }
    dbFlags_ = static_cast<std::uint16_t>(dbFlags_ & ~bit);
    if (dbFlags_ != 0 || !database_) return;
    // The pointer is kept locally because the member is cleared before CloseDatabase, which may
    // free a temporary database.
    TStrataDatabase* database = database_;
    database->RemoveDataSet(this);
    database_ = nullptr;
    if (TStrataSession* session = database->Session()) session->CloseDatabase(database);
}

void TStrataDBBinding::CheckDBSessionName() {
    // A database read before its session was bound to the default session; the data set naming
    // both finds it there and moves it to the session it names.
    if (sessionName_.empty() || databaseName_.empty()) return;
    TStrataSession* named = Sessions().FindSession(sessionName_);
    if (!named || named->FindDatabase(databaseName_)) return;
    TStrataSession* first = Sessions().DefaultSession();
    if (!first || first == named) return;
    if (TStrataDatabase* database = first->FindDatabase(databaseName_))
        database->RebindToNamedSession();
}

void TStrataDBBinding::SetDatabaseName(const std::string& name) {
    dataSet_.CheckInactive();
    if (database_) platform::DatabaseError(SDatabaseOpen);
    databaseName_ = name;
    dataSet_.DataEvent(platform::dePropertyChange, 0);
}

void TStrataDBBinding::SetSessionName(const std::string& name) {
    dataSet_.CheckInactive();
    sessionName_ = name;
    dataSet_.DataEvent(platform::dePropertyChange, 0);
}

void TStrataDBBinding::Disconnect() { dataSet_.Close(); }

TStrataDBDataSet::TStrataDBDataSet(platform::TComponent* owner)
    : TStrataDataSet(owner), TStrataDBBinding(static_cast<platform::TDataSet&>(*this)) {}

// Closing must happen in this destructor: the binding base is destroyed before TStrataDataSet,
// whose own destructor could no longer reach this class's CloseCursor.
TStrataDBDataSet::~TStrataDBDataSet() {
    Destroying();
    CloseOnDestroy();
}

void TStrataDBDataSet::LeaveQuietly() noexcept {
    // The failure being handled is the one to report.
    try {
        SetDBFlag(kDBFlagOpened, false);
    } catch (...) {
        ForgetDatabase();
    }
}

void TStrataDBDataSet::OpenCursor(bool infoQuery) {
    SetDBFlag(kDBFlagOpened, true);
    try {
        TStrataDataSet::OpenCursor(infoQuery);
    } catch (...) {
        LeaveQuietly();
        throw;
    }
}

void TStrataDBDataSet::CloseCursor() {
    try {
        TStrataDataSet::CloseCursor();
    } catch (...) {
        LeaveQuietly();
        throw;
    }
    SetDBFlag(kDBFlagOpened, false);
}

void TStrataDBBinding::ForgetDatabase() noexcept {
    if (database_) database_->RemoveDataSet(this);
    database_ = nullptr;
    dbFlags_ = 0;
}

}  // namespace engine
