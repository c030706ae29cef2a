/*
 * Ties a database to one session at a time and to the data sets attached to it, and drives
 * opening, closing and transactions through those two links. BindSession changes the session link,
 * and Open looks the session up by name again, so a name stored earlier takes effect there at the
 * latest. Open must come before StartTransaction, and StartTransaction before Commit or Rollback.
 * Data sets can leave the list while they are being closed, so the loops that close or end a
 * transaction work on a copy or look at the list afresh on each pass.
 */
#include "engine/dataset/StrataDatabase.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDBDataSet.h"
#include "engine/dataset/StrataSession.h"
#include "platform/db/DataSet.h"
#include "platform/db/base/DatabaseError.h"

namespace engine {

TStrataDatabase::TStrataDatabase(platform::TComponent* owner) : TComponent(owner) {
    auto* session = dynamic_cast<TStrataSession*>(owner);
    if (!session && owner) {
        // A database placed beside an automatically named session belongs to that session.
        for (int i = 0; i < owner->ComponentCount() && !session; ++i) {
            auto* sibling = dynamic_cast<TStrataSession*>(owner->Components(i));
            if (sibling && sibling->AutoSessionName()) session = sibling;
        }
    }
    // With neither a session as owner nor an automatically named sibling, the default session is
    // used, so sessionName_ can be read from a bound session on the next line.
    BindSession(session ? session : &DefaultSession());
    sessionName_ = session_->SessionName();
}

TStrataDatabase::~TStrataDatabase() {
    Destroying();
    try {
        Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Dravona engine: closing database %s failed: %s\n",
                     databaseName_.c_str(), e.what());
    }
    // The loop runs over a copy, so a data set that takes itself off dataSets_ meanwhile does not
    // invalidate the iteration.
    for (TStrataDBBinding* dataSet : std::vector<TStrataDBBinding*>(dataSets_)) dataSet->ForgetDatabase();
    dataSets_.clear();
    BindSession(nullptr);
}

// Keeps both sides in step: the database leaves the old session's list before it joins the new
// one, so it is not listed in two sessions. Binding to the current session again changes nothing
// and adds no second entry.
void TStrataDatabase::BindSession(TStrataSession* session) {
    if (session == session_) return;
    if (session_) session_->RemoveDatabase(this);
    session_ = session;
    if (session_) session_->AddDatabase(this);
}

void TStrataDatabase::RemoveDataSet(TStrataDBBinding* dataSet) noexcept {
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

void TStrataDatabase::CheckActive() const {
    if (!Connected()) platform::DatabaseError(SDatabaseClosed);
}

void TStrataDatabase::CheckInactive() const {
    if (Connected()) platform::DatabaseError(SDatabaseOpen);
}

void TStrataDatabase::SetConnected(bool value) {
    if (IsLoading()) {
        streamedConnected_ = value;
        return;
    }
    if (value)
        Open();
    else
        Close();
}

void TStrataDatabase::Loaded() {
    TComponent::Loaded();
    if (streamedConnected_) {
        // Open binds to the named session itself and raises when the name is unknown; the branch
        // below leaves the constructor's binding in place in that case.
        Open();
    } else if (TStrataSession* session = Sessions().FindSession(sessionName_)) {
        BindSession(session);
    }
}

void TStrataDatabase::Open() {
    if (Connected()) return;
    if (databaseName_.empty() && !temporary_) platform::DatabaseError(SDatabaseNameMissing);
    TStrataSession& session = Sessions().GetSession(sessionName_);
    BindSession(&session);
    session.SetActive(true);
    // The first other connected database of the session that also shares its handle and has the
    // same name supplies the connection value, and the steps after the loop are skipped.
    if (handleShared_) {
        for (int i = 0; i < session.DatabaseCount(); ++i) {
            TStrataDatabase* other = session.Databases(i);
            if (other != this && other->HandleShared() && other->Connected() &&
                SameDatabaseName(other->DatabaseName(), databaseName_)) {
                connection_ = other->connection_;
                return;
            }
        }
    }
    TSessionLock lock(session);
    connection_ = 1;
}

void TStrataDatabase::Close() {
    if (!Connected()) return;
    // While this is set, CloseDatabase returns before it could close or delete this object, which
    // would otherwise happen in the middle of the loop below.
    closing_ = true;
    try {
        while (!dataSets_.empty()) {
            TStrataDBBinding* dataSet = dataSets_.back();
            dataSet->Disconnect();
            // A data set that still holds a flag (maintenance running) is let go all the same.
            if (!dataSets_.empty() && dataSets_.back() == dataSet) dataSet->ForgetDatabase();
        }
    } catch (...) {
        closing_ = false;
        throw;
    }
    closing_ = false;
    connection_ = 0;
    refCount_ = 0;
    inTransaction_ = 0;
}

void TStrataDatabase::SetDatabaseName(const std::string& name) {
    if (IsLoading()) {
        databaseName_ = name;
        return;
    }
    if (name == databaseName_) return;
    CheckInactive();
    // Only a temporary database may be named by a folder path, so SetTemporary(true) has to come
    // before this call for names such as "/data/orders".
    if (!name.empty() && !temporary_ && LooksLikePath(name))
        platform::DatabaseErrorFmt(SDatabaseNameInvalid, {name});
    ValidateName(name);
    databaseName_ = name;
}

void TStrataDatabase::ValidateName(const std::string& name) {
    if (name.empty() || !session_) return;
    TStrataDatabase* other = session_->FindDatabase(name);
    if (!other || other == this) return;
    if (other->HandleShared() && handleShared_) return;
    // A temporary database that no one counts as opened gives up its name by being deleted; its
    // destructor takes it off the session's list. With a RefCount of 1 or more it stays, and the
    // name is refused.
    if (other->Temporary() && other->RefCount() == 0) {
        delete other;
        return;
    }
    platform::DatabaseErrorFmt(SDatabaseNameExists, {name});
}

std::string TStrataDatabase::Directory() const {
    if (temporary_ && (databaseName_.empty() || LooksLikePath(databaseName_))) return databaseName_;
    return directory_;
}

void TStrataDatabase::SetDirectory(const std::string& directory) {
    CheckInactive();
    directory_ = directory;
}

void TStrataDatabase::SetSessionName(const std::string& name) {
    if (IsLoading()) {
        sessionName_ = name;
        return;
    }
    CheckInactive();
    if (name == sessionName_) return;
    sessionName_ = name;
    // An unknown name is kept without an error and the old binding stays; Open raises later if the
    // session still does not exist.
    if (TStrataSession* session = Sessions().FindSession(name)) BindSession(session);
}

void TStrataDatabase::RebindToNamedSession() {
    TStrataSession& session = Sessions().GetSession(sessionName_);
    BindSession(&session);
    session.SetActive(true);
}

void TStrataDatabase::SetKeepConnection(bool value) {
    if (value == keepConnection_) return;
    keepConnection_ = value;
    if (!value && refCount_ == 0) Close();
}

void TStrataDatabase::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    // The default session is left out here; its destructor clears session_ in the databases still
    // on its list.
    if (operation == platform::opRemove && component == session_ && session_ &&
        !session_->IsDefault())
        BindSession(nullptr);
}

void TStrataDatabase::CheckInTransaction() const {
    if (!inTransaction_) platform::DatabaseErrorFmt(SNotInTransaction, {databaseName_});
}

void TStrataDatabase::StartTransaction() {
    CheckActive();
    if (inTransaction_) platform::DatabaseErrorFmt(SInTransaction, {databaseName_});
    for (TStrataDBBinding* dataSet : dataSets_)
        if (TDataFile* file = dataSet->BoundDataFile()) file->StartTransaction();
    inTransaction_ = 1;
}

void TStrataDatabase::Commit() {
    CheckActive();
    CheckInTransaction();
    // Holds the first failure until every file has ended its transaction. With files A, B and C
    // and a failing commit of B, A stays committed, C is rolled back, and B's error is raised at
    // the end.
    std::exception_ptr failure;
    for (TStrataDBBinding* dataSet : std::vector<TStrataDBBinding*>(dataSets_)) {
        TDataFile* file = dataSet->BoundDataFile();
        if (!file) continue;
        if (failure) {
            // Once one file failed, the others do not commit on their own: each ends its
            // transaction by forgetting it, and nothing stays locked.
            try {
                RollbackFile(*dataSet, *file);
            } catch (...) {
            }
            continue;
        }
        try {
            if (file->ModifiedInTransaction()) dataSet->BoundDataSet().CheckBrowseMode();
            file->Commit();
        } catch (...) {
            failure = std::current_exception();
            // A failed commit ended the file's transaction itself; a failed post did not.
            try {
                if (file->InTransaction()) RollbackFile(*dataSet, *file);
            } catch (...) {
            }
        }
    }
    inTransaction_ = 0;
    if (failure) std::rethrow_exception(failure);
}

// The order matters where the file changed: the pending edit is dropped first, then the file
// returns to its old state, and only then does the data set read again, so that it shows the
// restored records.
void TStrataDatabase::RollbackFile(TStrataDBBinding& dataSet, TDataFile& file) {
    if (file.ModifiedInTransaction()) {
        platform::TDataSet& set = dataSet.BoundDataSet();
        set.Cancel();
        file.Rollback();
        set.Refresh();
    } else {
        file.Rollback();
    }
}

void TStrataDatabase::Rollback() {
    CheckActive();
    CheckInTransaction();
    for (TStrataDBBinding* dataSet : std::vector<TStrataDBBinding*>(dataSets_)) {
        TDataFile* file = dataSet->BoundDataFile();
        if (!file) continue;
        RollbackFile(*dataSet, *file);
    }
    inTransaction_ = 0;
}

}  // namespace engine
