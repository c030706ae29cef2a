/*
 * Keeps the engine's process-wide state and finds names for temporary tables. StartEngineSession
 * creates the engine's own session and makes it current, and the other functions reach session
 * data through that current pointer until EndEngineSession clears it. A session passed to
 * SetEngineSession is only pointed to, so its owner has to keep it alive while it is current;
 * FreeFileSession moves the pointer away first. The random generator has a lock of its own, while
 * the engine lock guards the in-memory file lists.
 */
#include "engine/base/FileSession.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "engine/base/EngineError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"

namespace engine {

namespace {

// Own is the owner of the default session; Current points either to it or to a session owned
// elsewhere. Seeded and Starts outlast EndEngineSession.
struct TEngineState {
    bool Started = false;
    std::unique_ptr<TFileSession> Own;  // the engine's own (default) file session
    TFileSession* Current = nullptr;
    bool Seeded = false;
    std::uint64_t Starts = 0;  // how often the engine was started
};

// Built on first use, so it is ready even when called during the static initialisation of another
// source file.
TEngineState& State() {
    static TEngineState state;
    return state;
}

// Callers hold GeneratorLock() while they use or seed the result.
std::mt19937& Generator() {
    static std::mt19937 generator;
    return generator;
}

std::mutex& GeneratorLock() {
    static std::mutex lock;
    return lock;
}

std::string CurrentDirectory() {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    // getcwd ends the path with a null character; without this cut the string would keep its full
    // 4096 characters.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return platform::FromSystemPath(buffer);
}

}  // namespace

// ---- TPasswordList ----

void TPasswordList::Add(const std::string& password) {
    if (!password.empty()) passwords_.push_back(password);
}

void TPasswordList::Remove(const std::string& password) {
    // Returns straight after the erase, which invalidates the iterator. A password added twice is
    // therefore still known after one Remove.
    for (auto it = passwords_.begin(); it != passwords_.end(); ++it)
        if (*it == password) {
            passwords_.erase(it);
            return;
        }
}

void TPasswordList::Clear() { passwords_.clear(); }

bool TPasswordList::Contains(const std::string& password) const {
    for (const std::string& entry : passwords_)
        if (entry == password) return true;
    return false;
}

// ---- TFileSession ----

TFileSession::TFileSession() : memoryFiles_(std::make_unique<TMemoryFileList>()) {}

TFileSession::~TFileSession() {
    // The private folders go when no temporary table is left in them; a busy one stays.
    for (const std::string& folder : madeFolders_) (void)platform::RemoveFolder(folder);
    passwords_.Clear();
    // The in-memory files are freed explicitly while the lock is held; left to the member's own
    // destruction, they would go after the guard had released it.
    std::lock_guard<std::recursive_mutex> guard(EngineLock());
    memoryFiles_.reset();
}

// Counts up from 0 until a name is free: thread 4711 tries 47110.DAT, then 47111.DAT. Nothing is
// reserved, so the caller has to create the file before it asks for another name.
std::string TFileSession::TempTableName(bool inMemory) {
    const std::string folder =
        platform::IncludeTrailingPathDelimiter(privateDirectory_.empty() ? CurrentDirectory() : privateDirectory_);
    // The whole thread id: the kernel's thread ids are unique across processes, so two programs
    // restructuring at once never build their new tables under one name.
    const long thread = static_cast<long>(::syscall(SYS_gettid));
    const std::string prefix = folder + std::to_string(std::labs(thread));
    for (std::int64_t n = 0;; ++n) {
        std::string candidate = prefix + std::to_string(n) + ".DAT";
        if (inMemory) {
            std::lock_guard<std::recursive_mutex> guard(EngineLock());
            if (!memoryFiles_->FileExists(candidate)) return candidate;
        } else if (!platform::FileExists(candidate)) {
            return candidate;
        }
    }
}

std::string TFileSession::TempTableName(bool inMemory, const std::string& tableFileName) {
    if (inMemory) return TempTableName(true);
    std::string folder = privateDirectory_;
    const bool ownFolder = folder.empty();
    // Works on folder by reference, so folder must be set before the call. The search keeps one
    // entry per folder for the destructor, even when several tables lie side by side.
    auto makeOwnFolder = [&] {
        if (platform::CreatePrivateFolder(folder).Failed()) RaiseEngineError(kErrAccessDenied, folder);
        if (std::find(madeFolders_.begin(), madeFolders_.end(), folder) == madeFolders_.end())
            madeFolders_.push_back(folder);
    };
    if (ownFolder) {
        folder = platform::ExtractFilePath(tableFileName) + kPrivateFolderPrefix + std::to_string(::geteuid());
        makeOwnFolder();
    }
    const long thread = static_cast<long>(::syscall(SYS_gettid));
    const std::string prefix = platform::IncludeTrailingPathDelimiter(folder) + std::to_string(std::labs(thread));
    bool madeAgain = false;
    for (std::int64_t n = 0;; ++n) {
        const std::string stem = prefix + std::to_string(n);
        // All three names have to be free although only the data file is claimed below, so that an
        // index or blob file left under the same stem is not mixed up with the new table.
        if (platform::NameTaken(stem + ".DAT") || platform::NameTaken(stem + ".IDX") ||
            platform::NameTaken(stem + ".BLB"))
            continue;
        // The test above and this creation are separate steps, so another program can take the
        // name in between; the exclusive creation decides, and a loser moves on to the next
        // number.
        const platform::TFileStatus claimed = platform::CreateNewFile(stem + ".DAT");
        if (claimed.Ok()) return stem + ".DAT";
        if (claimed.Kind() == platform::TFileErrorKind::AlreadyExists) continue;
        // Another program of the user's that ended just now may have removed the shared private
        // folder when it found it empty: it is made once more.
        if (ownFolder && !madeAgain && claimed.Kind() == platform::TFileErrorKind::NotFound) {
            // Allowed once only, so a folder that keeps disappearing ends in an error instead of
            // an endless loop.
            madeAgain = true;
            makeOwnFolder();
            // Cancels the loop's own increment, so the same number is tried again in the new
            // folder.
            --n;
            continue;
        }
        RaiseEngineError(MapOSError(claimed), stem + ".DAT");
    }
}

// ---- the engine ----

void StartEngineSession() {
    TEngineState& state = State();
    if (state.Started) return;
    state.Own = std::make_unique<TFileSession>();
    state.Current = state.Own.get();
    state.Started = true;
    ++state.Starts;
    std::lock_guard<std::mutex> guard(GeneratorLock());
    if (!state.Seeded) {
        // Skipped when SeedEngineRandom ran before the start, so a sequence chosen there is kept.
        Generator().seed(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        state.Seeded = true;
    }
}

std::uint64_t EngineStartCount() noexcept { return State().Starts; }

TFileSession* EngineOwnSession() noexcept { return State().Own.get(); }

void EndEngineSession() {
    TEngineState& state = State();
    if (!state.Started) return;
    // Cleared before the session is freed, so CurrentFileSession already gives null while the
    // session's destructor runs.
    state.Current = nullptr;
    state.Started = false;
    state.Own.reset();
}

bool EngineStarted() noexcept { return State().Started; }

TFileSession& GetEngineSession() {
    TEngineState& state = State();
    // In this state CurrentFileSession gives null too, so the raise records no details.
    if (!state.Started || state.Current == nullptr) RaiseEngineError(kErrNotInitialized, {});
    return *state.Current;
}

TFileSession* CurrentFileSession() noexcept {
    TEngineState& state = State();
    return state.Started ? state.Current : nullptr;
}

// Before the start the pointer is stored but has no effect: CurrentFileSession still gives null,
// and StartEngineSession replaces it.
void SetEngineSession(TFileSession* session) {
    TEngineState& state = State();
    state.Current = session != nullptr ? session : state.Own.get();
}

std::unique_ptr<TFileSession> CreateFileSession() { return std::make_unique<TFileSession>(); }

void FreeFileSession(std::unique_ptr<TFileSession>& session) {
    if (!session) return;
    TEngineState& state = State();
    // Has to come before the reset, or Current would point to a freed session. Once the engine has
    // ended, Own is empty and Current becomes null.
    if (state.Current == session.get()) state.Current = state.Own.get();
    session.reset();
}

void SetPrivateDirectory(const std::string& directory) { GetEngineSession().SetPrivateDirectory(directory); }

std::string GetPrivateDirectory() { return GetEngineSession().PrivateDirectory(); }

// Recursive because a thread may take it again while holding it, for example when it frees a
// TFileSession, whose destructor locks too.
std::recursive_mutex& EngineLock() noexcept {
    static std::recursive_mutex lock;
    return lock;
}

std::int32_t EngineRandom(std::int32_t range) {
    if (range <= 0) return 0;
    std::lock_guard<std::mutex> guard(GeneratorLock());
    // The distribution includes both ends, hence range - 1: a range of 5 gives 0 to 4. The test
    // for range <= 0 keeps the upper end from falling below the lower one.
    return std::uniform_int_distribution<std::int32_t>(0, range - 1)(Generator());
}

void SeedEngineRandom(std::uint32_t seed) {
    std::lock_guard<std::mutex> guard(GeneratorLock());
    Generator().seed(seed);
    // Keeps the next StartEngineSession from seeding again from the clock.
    State().Seeded = true;
}

}  // namespace engine
