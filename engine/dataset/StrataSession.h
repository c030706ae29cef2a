#pragma once
// Sessions of the engine's data-set layer.
//
// A TStrataSession owns what every table it serves shares: the engine's file session (Handle),
// with the list of table passwords and the private folder for temporary tables, and the list of
// databases (StrataDatabase.h) through which its tables reach their folders. It also decides how
// a missing table password is asked for (PasswordRequest): through its OnPassword handler, or,
// without one, through the password dialog that a windowed program registers
// (SetPasswordDialogRoutine); without either the answer is "give up".
//
// TStrataSessionList (Sessions()) holds every session of the process. Its first session is the
// default session "Default", which runs on the engine's own file session: activating it starts
// the engine, deactivating it ends it. Every other session keeps a file session of its own.
//
// Lifetime: a program owns one TStrataEngine for the whole run and ends it before the Qt
// application object; its end frees every session (last first), closing their databases and
// tables, and ends the engine. Code that asks for Sessions() without an engine object gets a list
// that lives until the process ends.
//
// Threads: one thread uses a session. The session list's recursive mutex guards session
// activation, the automatic session numbers and the first level of the session lock, which is
// taken around every password and private-folder access so that the engine's current file
// session is the session's own while the lower layers work.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/base/Component.h"

namespace engine {

class TFileSession;
class TStrataDatabase;
class TStrataSession;

// ---- the messages of sessions and databases ----
extern const char* const SSessionNameInvalid;        // %s: session name
extern const char* const SSessionNameExists;         // %s: session name
extern const char* const SSessionNameMissing;
extern const char* const SSessionActive;
extern const char* const SDatabaseNameExists;        // %s: database name
extern const char* const SDatabaseNameMissing;
extern const char* const SDatabaseNameInvalid;       // %s: database name
extern const char* const SDatabaseOpen;
extern const char* const SDatabaseClosed;
extern const char* const SInTransaction;             // %s: database name
extern const char* const SNotInTransaction;          // %s: database name

// The name of the process's first session.
inline constexpr const char* kDefaultSessionName = "Default";

// Asked when a table's password is missing: sender is the session; set Continue to true after
// changing the session's passwords to have the table try them again.
using TStrataPasswordEvent = std::function<void(platform::TComponent* sender, bool& Continue)>;
using TStrataNotifyEvent = std::function<void(platform::TComponent* sender)>;

// Shows the password dialog for session modally; true when it closed with OK.
using TPasswordDialogRoutine = std::function<bool(TStrataSession& session)>;
// Registers the dialog a windowed program offers (the engine itself shows no window); an empty
// routine removes it.
void SetPasswordDialogRoutine(TPasswordDialogRoutine routine);
bool HasPasswordDialogRoutine() noexcept;

// True when name names a folder rather than a database: it contains "/", ":" or "\".
bool LooksLikePath(const std::string& name) noexcept;
// Whether two database names name the same database: folder paths byte for byte (two folders
// that differ in letter case are two folders), other names ignoring case.
bool SameDatabaseName(const std::string& a, const std::string& b);

class TStrataSessionList {
public:
    TStrataSessionList();
    // Frees every session, last first.
    ~TStrataSessionList();
    TStrataSessionList(const TStrataSessionList&) = delete;
    TStrataSessionList& operator=(const TStrataSessionList&) = delete;

    // Joins session at the end; the first session of an empty list becomes the default.
    void AddSession(TStrataSession* session);
    void RemoveSession(TStrataSession* session) noexcept;
    // Frees every session, last first.
    void CloseAll();
    int Count() const noexcept { return static_cast<int>(sessions_.size()); }
    TStrataSession* Items(int index) const { return sessions_.at(static_cast<std::size_t>(index)); }
    // The session named name ignoring case; DefaultSession for an empty name; null when none.
    TStrataSession* FindSession(const std::string& name) const;
    // FindSession, or "Session name %s is not valid.".
    TStrataSession& GetSession(const std::string& name) const;
    TStrataSession* DefaultSession() const noexcept { return default_; }

    // The lowest automatic session number not taken, now taken; and its release.
    int TakeSessionNumber();
    void ReleaseSessionNumber(int number) noexcept;

    std::recursive_mutex& Lock() noexcept { return lock_; }

private:
    std::vector<TStrataSession*> sessions_;  // in creation order; CloseAll frees them
    std::vector<bool> sessionNumbers_;       // numbers taken by automatically named sessions
    TStrataSession* default_ = nullptr;
    std::recursive_mutex lock_;
    bool closing_ = false;
};

// The process's session list (made with the default session "Default" on first use).
TStrataSessionList& Sessions();
// Sessions().DefaultSession().
TStrataSession& DefaultSession();

// The engine's start and stop: a program makes one before it opens any table and destroys it
// before the Qt application object. Making it sets up the session list and the default session;
// destroying it frees every session (closing their databases and tables) and ends the engine.
// Nested engine objects share one list; the outermost ends it.
class TStrataEngine {
public:
    TStrataEngine();
    ~TStrataEngine();
    TStrataEngine(const TStrataEngine&) = delete;
    TStrataEngine& operator=(const TStrataEngine&) = delete;
};

class TStrataSession : public platform::TComponent {
public:
    // Refuses a second session on an owner that has an automatically named one
    // (SAutoSessionExists); joins Sessions(); inactive.
    explicit TStrataSession(platform::TComponent* owner);
    // Deactivates (closing and freeing databases as StartSession does), leaves Sessions().
    ~TStrataSession() override;

    // ---- activation ----
    bool Active() const noexcept { return handle_ != nullptr; }
    // While loading only the wish is kept; otherwise a change starts or stops the session.
    void SetActive(bool value);
    void Loaded() override;
    // The file session, null while inactive. The default session's is the engine's own: when
    // the engine was ended and started again behind the session's back, the session takes the
    // new one (with its PrivateDir; the passwords went with the old one).
    TFileSession* Handle() const;
    bool IsDefault() const noexcept { return isDefault_; }

    // ---- names ----
    const std::string& SessionName() const noexcept { return sessionName_; }
    // SAutoSessionActive with automatic naming; "Cannot perform this operation on an active
    // session." while active; "Session name %s already exists." for a name another session has.
    void SetSessionName(const std::string& name);
    bool AutoSessionName() const noexcept { return autoSessionName_; }
    void SetAutoSessionName(bool value);
    int SessionNumber() const noexcept { return sessionNumber_; }
    void SetName(const std::string& name) override;

    // ---- settings ----
    bool KeepConnections() const noexcept { return keepConnections_; }
    void SetKeepConnections(bool value) noexcept { keepConnections_ = value; }
    // The folder of temporary tables in capitals (the file session's while active). The engine
    // itself always uses the folder as it was given.
    std::string PrivateDir();
    // Keeps the folder and, while active, gives it to the file session.
    void SetPrivateDir(const std::string& folder);
    // Test hook: the folder as it was given.
    const std::string& StoredPrivateDir() const noexcept { return privateDir_; }

    // ---- passwords ----
    // Each activates the session when needed and works on its file session's list under the
    // session lock; an empty password is not added.
    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();
    // The password routine of the session's tables: asks OnPassword, else the registered dialog,
    // else gives up. True means "the list changed, try it again"; a handler that answers true
    // without changing the list gets false, so that the open ends (0x2902) instead of asking
    // forever.
    bool PasswordRequest();
    // PasswordRequest of the session that context points to; the form TDataFile's password
    // handler takes.
    static bool PasswordRequestRoutine(void* context);

    // ---- the session lock ----
    // Counted: the first level takes the session list's lock and makes the session current.
    void LockSession();
    void UnlockSession() noexcept;
    int LockCount() const noexcept { return lockCount_; }
    // Makes the file session the engine's current one; an inactive session is activated.
    void MakeCurrent();

    // ---- databases ----
    int DatabaseCount() const noexcept { return static_cast<int>(databases_.size()); }
    TStrataDatabase* Databases(int index) const { return databases_.at(static_cast<std::size_t>(index)); }
    // The database for name: a shared database of owner, or a database of the session of that
    // name, else a new temporary one (owned by the session, KeepConnection = KeepConnections);
    // opened, its RefCount raised. A failure frees a new database and propagates.
    TStrataDatabase& OpenDatabase(const std::string& name, platform::TComponent* owner);
    // Lowers RefCount; at 0 without KeepConnection a temporary database is freed, another one
    // closed.
    void CloseDatabase(TStrataDatabase* database);
    // The first database of the session of that name (see SameDatabaseName) that has a name or
    // is temporary; null when none.
    TStrataDatabase* FindDatabase(const std::string& name) const;
    TStrataDatabase* DoFindDatabase(const std::string& name, platform::TComponent* owner) const;

    // ---- events ----
    TStrataNotifyEvent OnStartup;
    TStrataPasswordEvent OnPassword;

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    friend class TStrataDatabase;
    friend class TStrataSessionList;

    void StartSession(bool value);
    void Deactivate() noexcept;
    void MakeSessionName();
    void CheckInactive() const;
    void CountPasswordChange(const std::function<void()>& change);
    void GiveNameToSiblings();
    void AddDatabase(TStrataDatabase* database) { databases_.push_back(database); }
    void RemoveDatabase(TStrataDatabase* database) noexcept;

    mutable TFileSession* handle_ = nullptr;        // the file session while active
    mutable std::uint64_t engineStart_ = 0;         // the engine start the default session's handle_ is of
    std::unique_ptr<TFileSession> ownFileSession_;  // a session other than the default owns one
    std::vector<TStrataDatabase*> databases_;       // owned by their component owners
    bool streamedActive_ = false;
    bool keepConnections_ = false;
    bool isDefault_ = false;
    bool autoSessionName_ = false;
    bool updatingAutoName_ = false;
    std::string sessionName_;
    int sessionNumber_ = -1;
    std::string privateDir_;
    int lockCount_ = 0;
    // The calls of AddPassword, RemovePassword and RemoveAllPasswords that changed the list (an
    // empty password added, or one removed that was not there, changes nothing); PasswordRequest
    // tells from it whether a handler changed the list.
    std::uint64_t passwordChanges_ = 0;
};

// Holds the session lock for a scope.
class TSessionLock {
public:
    explicit TSessionLock(TStrataSession& session) : session_(session) { session_.LockSession(); }
    ~TSessionLock() { session_.UnlockSession(); }
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

private:
    TStrataSession& session_;
};

}  // namespace engine
