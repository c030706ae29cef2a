#pragma once
// The engine's file sessions and its process-wide state.
//
// A TFileSession holds what the file layer shares between all tables of one data-set session:
// the private directory for temporary tables, the last-error record from which engine error
// messages are built (EngineError.h), the in-memory files (MemoryFile.h) and the table passwords.
// One file session is the engine's current one; file-layer operations that need session data use
// it.
//
// The engine is started and ended by explicit calls (StartEngineSession, EndEngineSession); before
// the start, asking for session data raises 0x2A06 "Strata engine not initialized".
//
// Threads: the engine is used by one thread. The engine lock (a recursive mutex) is taken around
// every in-memory file operation and the in-memory temporary-name search, so that the shared
// lists stay consistent; it exists for the whole life of the process, so a file handler that
// outlives the engine's end can still take it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/MemoryFile.h"

namespace engine {

// The details of the last engine error, from which its message is built.
struct TLastError {
    std::uint16_t Code = 0;
    std::string FieldName;
    std::string FileName;  // the full file name, as the file layer holds it
    std::string Extra;     // free text (SQL errors only)
    std::string IndexName;
};

// The table passwords a session knows. Passwords are compared byte for byte: a password that
// differs in letter case, or by a character a collation would ignore, is another password.
class TPasswordList {
public:
    // Appends the password (duplicates are kept); an empty password is ignored.
    void Add(const std::string& password);
    // Removes the first entry equal to password.
    void Remove(const std::string& password);
    void Clear();
    bool Contains(const std::string& password) const;
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(passwords_.size()); }

private:
    std::vector<std::string> passwords_;
};

class TFileSession {
public:
    TFileSession();
    ~TFileSession();
    TFileSession(const TFileSession&) = delete;
    TFileSession& operator=(const TFileSession&) = delete;

    // The folder of temporary tables; empty means a private folder beside each restructured table
    // (see TempTableName).
    const std::string& PrivateDirectory() const noexcept { return privateDirectory_; }
    void SetPrivateDirectory(std::string directory) { privateDirectory_ = std::move(directory); }

    TLastError& LastError() noexcept { return lastError_; }
    TMemoryFileList& MemoryFiles() noexcept { return *memoryFiles_; }
    TPasswordList& Passwords() noexcept { return passwords_; }

    // A data-file name (ending in ".DAT") in the private directory that no file uses yet: for an
    // in-memory table no file of the session's memory-file list, else no file on disk. The name
    // carries the calling thread's whole id, so other processes and threads get other names; two
    // calls without a file created in between give the same name.
    std::string TempTableName(bool inMemory);

    // The name under which a restructure builds the new version of the table tableFileName, with
    // its data file already claimed: created empty, 0600, exclusively and without following a link,
    // so nothing another program placed under the name is ever written. No entry of any kind (a
    // dangling symbolic link included) stands under the name's data, index or blob file name. The
    // folder is the private directory when one is set; otherwise the user's own folder
    // kPrivateFolderPrefix + the user id beside the table (made 0700, refused with 0x2B05 when it is
    // a link or another user's), so the new table reaches the table's name by a rename on the same
    // file system. An in-memory table gets the name of TempTableName(true) and nothing is claimed.
    // Raises the mapped file error when the name cannot be claimed.
    std::string TempTableName(bool inMemory, const std::string& tableFileName);

    static constexpr const char* kPrivateFolderPrefix = ".Dravona-";

    void AddPassword(const std::string& password) { passwords_.Add(password); }
    void RemovePassword(const std::string& password) { passwords_.Remove(password); }
    void RemoveAllPasswords() { passwords_.Clear(); }
    bool HasPassword(const std::string& password) const { return passwords_.Contains(password); }

private:
    std::string privateDirectory_;
    std::vector<std::string> madeFolders_;  // private folders made beside tables, removed when empty at the end
    TLastError lastError_;
    std::unique_ptr<TMemoryFileList> memoryFiles_;
    TPasswordList passwords_;
};

// ---- the engine ----

// Starts the engine when it is not started: creates the engine's own file session and makes it
// current; seeds the read-slot generator from the clock the first time. Otherwise nothing.
void StartEngineSession();
// Ends a started engine: frees the engine's own file session (with its in-memory files) and
// leaves no current session. Sessions made by CreateFileSession stay with their owners.
void EndEngineSession();
bool EngineStarted() noexcept;
// How often the engine was started in this process: a holder of the engine's own session tells
// from it that the engine was ended and started again since.
std::uint64_t EngineStartCount() noexcept;
// The engine's own file session, null when the engine is not started.
TFileSession* EngineOwnSession() noexcept;
// The current file session; raises 0x2A06 when the engine is not started.
TFileSession& GetEngineSession();
// The current file session, or null when the engine is not started.
TFileSession* CurrentFileSession() noexcept;
// Makes session current (null makes the engine's own session current again).
void SetEngineSession(TFileSession* session);
// A further file session, for a data-set session other than the default one.
std::unique_ptr<TFileSession> CreateFileSession();
// Frees the session (null allowed). When it is current, the engine's own session becomes current.
void FreeFileSession(std::unique_ptr<TFileSession>& session);
// The current file session's private directory; both raise 0x2A06 before the start.
void SetPrivateDirectory(const std::string& directory);
std::string GetPrivateDirectory();

// The engine lock. Hold it with std::lock_guard<std::recursive_mutex>.
std::recursive_mutex& EngineLock() noexcept;

// A number in [0, range) from the engine's generator (the read-lock slots of index and blob
// files); 0 when range <= 0.
std::int32_t EngineRandom(std::int32_t range);
// Makes the generator's sequence repeatable (tests).
void SeedEngineRandom(std::uint32_t seed);

}  // namespace engine
