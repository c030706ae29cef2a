/*
 * Manages the process-wide list of sessions, each session's file session in the engine, and the
 * databases opened through it. Sessions() builds the list with a default session on first use;
 * activating another session activates the default one first. Work on the engine goes through the
 * current engine session, so MakeCurrent or LockSession must select a session before its handle is
 * used. OpenDatabase and CloseDatabase form a counted pair that makes and frees temporary
 * databases. Activation, deactivation and session locks share the list's one recursive mutex.
 */
#include "engine/dataset/StrataSession.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataDBDataSet.h"
#include "engine/dataset/StrataDatabase.h"
#include "platform/core/CodePage.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/base/DatabaseError.h"

namespace engine {

// The texts with %s are raised through DatabaseErrorFmt with the name concerned, those without it
// through DatabaseError.
const char* const SSessionNameInvalid = "Session name %s is not valid.";
const char* const SSessionNameExists = "Session name %s already exists.";
const char* const SSessionNameMissing = "Session name is missing.";
const char* const SSessionActive = "Cannot perform this operation on an active session.";
const char* const SDatabaseNameExists = "Database name %s already exists.";
const char* const SDatabaseNameMissing = "Database name is missing.";
const char* const SDatabaseNameInvalid = "Database name %s is not valid.";
const char* const SDatabaseOpen = "Cannot perform this operation on an open database.";
const char* const SDatabaseClosed = "Cannot perform this operation on a closed database.";
const char* const SInTransaction = "Database %s already has an active transaction.";
const char* const SNotInTransaction = "Database %s has no active transaction.";

namespace {

// The routine lives in a function-local static, so it is constructed by the first call, even one
// made while other statics are still being initialized.
TPasswordDialogRoutine& DialogRoutine() {
    static TPasswordDialogRoutine routine;
    return routine;
}

// The process's session list. An engine object makes and ends it; without one it is made on
// first use and lives until the process ends (it is never torn down at exit, when the engine's
// own statics may be gone already).
TStrataSessionList* gSessions = nullptr;
// Counts the living TStrataEngine objects; the list and the engine session are ended only when it
// falls back to 0.
int gEngineObjects = 0;

// The engine's own file session (the default session's), the engine started when needed.
TFileSession& StartedOwnSession() {
    StartEngineSession();
    return *EngineOwnSession();
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}

}  // namespace

void SetPasswordDialogRoutine(TPasswordDialogRoutine routine) { DialogRoutine() = std::move(routine); }

bool HasPasswordDialogRoutine() noexcept { return static_cast<bool>(DialogRoutine()); }

bool LooksLikePath(const std::string& name) noexcept {
    return name.find_first_of("/:\\") != std::string::npos;
}

// As examples, "Orders" and "ORDERS" are the same database, while "/data/a" and "/data/A" are two.
// One path among the two names is enough for the exact comparison.
bool SameDatabaseName(const std::string& a, const std::string& b) {
    // Folders on this system are told apart by letter case; a database component's name is not.
    if (LooksLikePath(a) || LooksLikePath(b)) return a == b;
    return SameNameIgnoringCase(a, b);
}

// ---- the session list ----

TStrataSessionList::TStrataSessionList() = default;

TStrataSessionList::~TStrataSessionList() { CloseAll(); }

// A session becomes the default only when the list is empty and no default is set. If the default
// session is removed while others remain, sessions added later do not take its place.
void TStrataSessionList::AddSession(TStrataSession* session) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (sessions_.empty() && !default_) {
        session->isDefault_ = true;
        default_ = session;
    }
    sessions_.push_back(session);
}

void TStrataSessionList::RemoveSession(TStrataSession* session) noexcept {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    if (default_ == session) default_ = nullptr;
}

// Deleting from the back frees the session added first last, so the default session made by
// Sessions() is still there when the others deactivate and hand the engine back to it.
void TStrataSessionList::CloseAll() {
    closing_ = true;
    while (!sessions_.empty()) delete sessions_.back();  // a session leaves the list as it goes
    closing_ = false;
}

// An empty name stands for the default session and may give null when that one is gone; other
// names are compared without regard to letter case.
TStrataSession* TStrataSessionList::FindSession(const std::string& name) const {
    if (name.empty()) return default_;
    for (TStrataSession* session : sessions_)
        if (SameNameIgnoringCase(session->SessionName(), name)) return session;
    return nullptr;
}

TStrataSession& TStrataSessionList::GetSession(const std::string& name) const {
    TStrataSession* session = FindSession(name);
    if (!session) platform::DatabaseErrorFmt(SSessionNameInvalid, {name});
    return *session;
}

// Hands out the lowest free number, so released ones are used again. With the slots true, false,
// true the result is 1; with true, true it is 2 and a new slot is appended.
int TStrataSessionList::TakeSessionNumber() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto free = std::find(sessionNumbers_.begin(), sessionNumbers_.end(), false);
    const auto number = static_cast<int>(free - sessionNumbers_.begin());
    if (free == sessionNumbers_.end())
        sessionNumbers_.push_back(true);
    else
        *free = true;
    return number;
}

void TStrataSessionList::ReleaseSessionNumber(int number) noexcept {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (number >= 0 && static_cast<std::size_t>(number) < sessionNumbers_.size())
        sessionNumbers_[static_cast<std::size_t>(number)] = false;
}

TStrataSessionList& Sessions() {
    if (!gSessions) {
        // gSessions has to be set before the session is constructed: the session's constructor
        // calls Sessions() to register itself, and a null pointer there would start this block
        // again without end.
        gSessions = new TStrataSessionList;
        auto* session = new TStrataSession(nullptr);  // the first one: the default session
        session->SetSessionName(kDefaultSessionName);
    }
    return *gSessions;
}

TStrataSession& DefaultSession() {
    TStrataSession* session = Sessions().DefaultSession();
    // The default session can have been freed while the list lives on, so this raises instead of
    // dereferencing null.
    if (!session) platform::DatabaseErrorFmt(SSessionNameInvalid, {kDefaultSessionName});
    return *session;
}

TStrataEngine::TStrataEngine() {
    ++gEngineObjects;
    Sessions();
}

TStrataEngine::~TStrataEngine() {
    // With two engine objects, ending the first brings the count to 1 and leaves everything
    // running; ending the second brings it to 0 and tears the list down.
    if (--gEngineObjects > 0) return;
    // The sessions reach the list while they are freed; it goes only after the last of them.
    delete gSessions;
    gSessions = nullptr;
    // Whatever a session left (a file session nobody ended), the engine ends with this object.
    EndEngineSession();
}

// ---- session ----

TStrataSession::TStrataSession(platform::TComponent* owner) : TComponent(nullptr) {
    if (owner) {
        // The check runs before the session is inserted or listed, so a refusal leaves the owner
        // and the session list as they were.
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            auto* other = dynamic_cast<TStrataSession*>(owner->Components(i));
            if (other && other->AutoSessionName())
                platform::DatabaseErrorFmt(platform::SAutoSessionExists, {other->SessionName()});
        }
        owner->InsertComponent(this);
    }
    Sessions().AddSession(this);
}

TStrataSession::~TStrataSession() {
    Destroying();
    Deactivate();
    // gSessions is tested directly because Sessions() would build a new list if there were none.
    if (autoSessionName_ && gSessions) gSessions->ReleaseSessionNumber(sessionNumber_);
    // Databases that outlive the session (owned by someone else) forget it; the ones the
    // session owns are freed by the component destructor after this.
    for (TStrataDatabase* database : std::vector<TStrataDatabase*>(databases_))
        database->session_ = nullptr;
    // The databases were detached by clearing session_ directly, so when they are destroyed later,
    // BindSession(nullptr) finds nothing to do and does not touch this freed session.
    databases_.clear();
    if (gSessions) gSessions->RemoveSession(this);
}

// The default session borrows the engine's own file session, which is replaced when the engine
// restarts. If engineStart_ holds 1 and the count is now 2, the stored pointer is out of date, so
// it is fetched anew and the private directory set again. Other sessions own their file session
// and return the pointer as it is, and an inactive session returns null.
TFileSession* TStrataSession::Handle() const {
    if (!handle_ || !isDefault_) return handle_;
    if (!EngineStarted() || EngineStartCount() != engineStart_) {
        handle_ = &StartedOwnSession();
        engineStart_ = EngineStartCount();
        if (!privateDir_.empty()) handle_->SetPrivateDirectory(privateDir_);
    }
    return handle_;
}

void TStrataSession::SetActive(bool value) {
    if (IsLoading()) {
        streamedActive_ = value;
        return;
    }
    if (Active() != value) StartSession(value);
}

void TStrataSession::Loaded() {
    TComponent::Loaded();
    // The name is made before activation, because StartSession refuses a session without one.
    if (autoSessionName_) MakeSessionName();
    if (streamedActive_) SetActive(true);
}

void TStrataSession::StartSession(bool value) {
    std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
    if (!value) {
        Deactivate();
        return;
    }
    // The handler runs before the name is checked, so it can still supply a missing name.
    if (OnStartup) OnStartup(this);
    if (sessionName_.empty()) platform::DatabaseError(SSessionNameMissing);
    // The default session is started first, so that it can become the current one again when this
    // session deactivates.
    if (!isDefault_) engine::DefaultSession().SetActive(true);
    if (isDefault_) {
        handle_ = &StartedOwnSession();
        engineStart_ = EngineStartCount();
    } else {
        ownFileSession_ = CreateFileSession();
        handle_ = ownFileSession_.get();
        SetEngineSession(handle_);
    }
    try {
        // handle_ is already set here, so on failure Deactivate does its full work and the session
        // does not stay half started.
        if (!privateDir_.empty()) Handle()->SetPrivateDirectory(privateDir_);
    } catch (...) {
        Deactivate();
        throw;
    }
}

// Does nothing on an inactive session, so the destructor may call it in any state. A database that
// fails to close is logged and the rest are still closed.
void TStrataSession::Deactivate() noexcept {
    if (!handle_) return;
    std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
    SetEngineSession(Handle());
    // Counts down by index because deleting a database shortens the list. With three databases
    // index 2 goes first, leaving 0 and 1; should closing one remove others as well, the size test
    // skips indexes that no longer exist.
    for (auto i = databases_.size(); i-- > 0;) {
        if (i >= databases_.size()) continue;
        TStrataDatabase* database = databases_[i];
        try {
            if (database->Temporary())
                delete database;
            else
                database->Close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Dravona engine: closing database %s failed: %s\n",
                         database->DatabaseName().c_str(), e.what());
        }
    }
    if (isDefault_) {
        EndEngineSession();
    } else {
        FreeFileSession(ownFileSession_);
        // The freed file session was the current one, so the default session takes over if it is
        // active.
        if (TStrataSession* first = Sessions().DefaultSession(); first && first->handle_)
            SetEngineSession(first->Handle());
    }
    // Cleared last: while the databases close, MakeCurrent must still find a handle, since with a
    // null one it would start the session again.
    handle_ = nullptr;
}

void TStrataSession::CheckInactive() const {
    if (Active()) platform::DatabaseError(SSessionActive);
}

void TStrataSession::SetSessionName(const std::string& name) {
    // The name of an automatically named session can change only through MakeSessionName, which
    // sets updatingAutoName_ for the duration of the call.
    if (autoSessionName_ && !updatingAutoName_) platform::DatabaseError(platform::SAutoSessionActive);
    CheckInactive();
    if (!name.empty()) {
        TStrataSession* other = Sessions().FindSession(name);
        // Finding this session itself is allowed, so a name may be changed in letter case alone.
        if (other && other != this) platform::DatabaseErrorFmt(SSessionNameExists, {name});
    }
    sessionName_ = name;
}

void TStrataSession::SetAutoSessionName(bool value) {
    if (value == autoSessionName_) return;
    if (value) {
        CheckInactive();
        // An automatically named session must be the only session of its owner, since its name is
        // handed to the databases and data sets beside it.
        if (Owner()) {
            for (int i = 0; i < Owner()->ComponentCount(); ++i) {
                auto* other = dynamic_cast<TStrataSession*>(Owner()->Components(i));
                if (other && other != this) platform::DatabaseError(platform::SAutoSessionExclusive);
            }
        }
        autoSessionName_ = true;
        sessionNumber_ = Sessions().TakeSessionNumber();
        MakeSessionName();
    } else {
        Sessions().ReleaseSessionNumber(sessionNumber_);
        sessionNumber_ = -1;
        autoSessionName_ = false;
    }
}

void TStrataSession::SetName(const std::string& name) {
    TComponent::SetName(name);
    // The session name is built from the component name, so a renamed component needs a new one.
    if (autoSessionName_) MakeSessionName();
}

// Joins the component name and the number plus one: "Main" with number 0 becomes "Main_1". The
// flag is reset on the error path too, or later calls from outside would get past the check in
// SetSessionName.
void TStrataSession::MakeSessionName() {
    if (sessionNumber_ < 0) sessionNumber_ = Sessions().TakeSessionNumber();
    updatingAutoName_ = true;
    try {
        SetSessionName(Name() + "_" + std::to_string(sessionNumber_ + 1));
    } catch (...) {
        updatingAutoName_ = false;
        throw;
    }
    updatingAutoName_ = false;
    GiveNameToSiblings();
}

// Passes the name on to databases and data sets of the same owner. Connected or active ones are
// skipped, because changing the session under an open database is refused with an error.
void TStrataSession::GiveNameToSiblings() {
    if (!Owner()) return;
    for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        TComponent* component = Owner()->Components(i);
        if (auto* database = dynamic_cast<TStrataDatabase*>(component)) {
            if (database->SessionName() != sessionName_ && !database->Connected())
                database->SetSessionName(sessionName_);
        } else if (auto* dataSet = dynamic_cast<TStrataDBBinding*>(component)) {
            if (dataSet->SessionName() != sessionName_ && !dataSet->BoundDataSet().Active())
                dataSet->SetSessionName(sessionName_);
        }
    }
}

// Covers components that join the owner after the session was named; those already there get the
// name from GiveNameToSiblings.
void TStrataSession::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != platform::opInsert || !autoSessionName_ || component == this) return;
    if (!Owner() || component->Owner() != Owner()) return;
    if (auto* database = dynamic_cast<TStrataDatabase*>(component)) {
        if (!database->Connected()) {
            // The fields are set directly because SetSessionName only stores the name while the
            // database is loading, whereas here it is to be bound to this session at once.
            database->sessionName_ = sessionName_;
            database->BindSession(this);
        }
    } else if (auto* dataSet = dynamic_cast<TStrataDBBinding*>(component)) {
        if (!dataSet->BoundDataSet().Active()) dataSet->SetSessionName(sessionName_);
    }
}

std::string TStrataSession::PrivateDir() {
    if (Active() && !IsLoading()) {
        TSessionLock lock(*this);
        return platform::AnsiUpperCase(Handle()->PrivateDirectory());
    }
    return platform::AnsiUpperCase(privateDir_);
}

void TStrataSession::SetPrivateDir(const std::string& folder) {
    // The folder is kept whole: cutting a long path would point the temporary files elsewhere.
    if (Active()) {
        TSessionLock lock(*this);
        // The running file session gets the folder first; if it raises, privateDir_ keeps its
        // former value. The stored copy is applied at the next activation.
        Handle()->SetPrivateDirectory(folder);
    }
    privateDir_ = folder;
}

void TStrataSession::AddPassword(const std::string& password) {
    TSessionLock lock(*this);
    CountPasswordChange([&] { Handle()->AddPassword(password); });
}

void TStrataSession::RemovePassword(const std::string& password) {
    TSessionLock lock(*this);
    CountPasswordChange([&] { Handle()->RemovePassword(password); });
}

void TStrataSession::RemoveAllPasswords() {
    TSessionLock lock(*this);
    CountPasswordChange([&] { Handle()->RemoveAllPasswords(); });
}

void TStrataSession::CountPasswordChange(const std::function<void()>& change) {
    // Adding always lengthens the list (duplicates are kept), removing shortens it: the length
    // tells whether the list changed.
    const std::int32_t before = Handle()->Passwords().Count();
    change();
    // Going from 2 passwords to 3, or from 3 to 2, counts as one change; an unchanged length
    // counts as none. PasswordRequest compares this counter before and after asking.
    if (Handle()->Passwords().Count() != before) ++passwordChanges_;
}

// OnPassword takes precedence, and the dialog routine is used only when no handler is set. With
// neither, the answer is false. If the counter goes from 4 to 5 and the handler asks to try again,
// the result is true; a wish to retry with the counter still at 4 gives false.
bool TStrataSession::PasswordRequest() {
    const std::uint64_t before = passwordChanges_;
    bool again = false;
    if (OnPassword) {
        OnPassword(this, again);
    } else if (const TPasswordDialogRoutine& dialog = DialogRoutine()) {
        again = dialog(*this);
    }
    // Trying an unchanged list again would give the same answer and ask again, for ever.
    return again && passwordChanges_ != before;
}

// Adapter for callers that pass an untyped context, which must be a TStrataSession pointer
// converted to void*; null means no retry.
bool TStrataSession::PasswordRequestRoutine(void* context) {
    return context && static_cast<TStrataSession*>(context)->PasswordRequest();
}

// Only the outermost call takes the mutex and makes the session current, starting it if it is
// inactive; nested calls just raise the count. If that fails, the mutex is released and the count
// stays 0, so no UnlockSession is due.
void TStrataSession::LockSession() {
    if (lockCount_ == 0) {
        Sessions().Lock().lock();
        try {
            MakeCurrent();
        } catch (...) {
            Sessions().Lock().unlock();
            throw;
        }
    }
    ++lockCount_;
}

// After two LockSession calls the first unlock lowers the count to 1 and keeps the mutex, and the
// second releases it. A call without a matching lock is ignored.
void TStrataSession::UnlockSession() noexcept {
    if (lockCount_ == 0) return;
    if (--lockCount_ == 0) Sessions().Lock().unlock();
}

void TStrataSession::MakeCurrent() {
    if (handle_)
        SetEngineSession(Handle());
    else
        SetActive(true);
}

void TStrataSession::RemoveDatabase(TStrataDatabase* database) noexcept {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

// Returns the first match in list order. An unnamed database that is not temporary is passed over,
// so an empty name finds only a temporary one.
TStrataDatabase* TStrataSession::FindDatabase(const std::string& name) const {
    for (TStrataDatabase* database : databases_) {
        if ((!database->DatabaseName().empty() || database->Temporary()) &&
            SameDatabaseName(database->DatabaseName(), name))
            return database;
    }
    return nullptr;
}

// A database of the given owner that shares its handle wins over the session's own list; without
// such a match the search falls back to FindDatabase.
TStrataDatabase* TStrataSession::DoFindDatabase(const std::string& name,
                                                platform::TComponent* owner) const {
    if (owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            auto* database = dynamic_cast<TStrataDatabase*>(owner->Components(i));
            if (database && database->HandleShared() && SameDatabaseName(database->DatabaseName(), name))
                return database;
        }
    }
    return FindDatabase(name);
}

// Each successful call must be matched by one CloseDatabase, as it adds one to refCount_. The
// count goes up only after opening, so a failed open leaves nothing to give back.
TStrataDatabase& TStrataSession::OpenDatabase(const std::string& name, platform::TComponent* owner) {
    MakeCurrent();
    TStrataDatabase* database = DoFindDatabase(name, owner);
    if (!database) {
        auto* fresh = new TStrataDatabase(this);
        try {
            // Must precede the name and Open: only a temporary database may be named by a folder
            // path or open without a name.
            fresh->SetTemporary(true);
            fresh->SetDatabaseName(name);
            fresh->SetKeepConnection(keepConnections_);
            fresh->Open();
        } catch (...) {
            delete fresh;
            throw;
        }
        database = fresh;
    } else {
        database->Open();
    }
    ++database->refCount_;
    return *database;
}

// With a refCount_ of 2 the first call only lowers it to 1; the second reaches 0 and, unless
// KeepConnection is on or Close is already running, closes the database. A temporary one is
// deleted instead, so the caller must not use the pointer afterwards.
void TStrataSession::CloseDatabase(TStrataDatabase* database) {
    if (!database) return;
    if (database->refCount_ > 0) --database->refCount_;
    if (database->refCount_ > 0 || database->KeepConnection() || database->closing_) return;
    if (!database->Temporary())
        database->Close();
    else if (!database->IsDestroying())
        delete database;
}

}  // namespace engine
