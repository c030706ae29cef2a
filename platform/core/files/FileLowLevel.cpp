#include "platform/core/files/FileLowLevel.h"
#include "platform/core/files/Descriptor.h"
#include "platform/core/files/FileModes.h"
#include "platform/core/files/UnsyncedLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::atomic<std::uint64_t> g_reads{0};
std::atomic<std::uint64_t> g_writes{0};
std::atomic<std::uint64_t> g_flushes{0};
std::atomic<std::uint64_t> g_locks{0};
std::atomic<std::uint64_t> g_unlocks{0};

// The injected faults. g_faultsActive lets the common path skip the mutex.
std::atomic<bool> g_faultsActive{false};
std::mutex g_faultMutex;
TFileFaults g_faults;
std::uint64_t g_writeNumber = 0;
std::uint64_t g_flushNumber = 0;

// How often an open tries again when the name was pointed at another file meanwhile.
constexpr int kIdentityAttempts = 8;

// What the faults say about the next write: 0 go on, an errno to fail with, or -1 for "store
// half, then report a full disk".
int NextWriteFault() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return 0;
    std::function<void(std::uint64_t)> hook;
    std::uint64_t number = 0;
    int fault = 0;
    {
        std::lock_guard lock(g_faultMutex);
        number = ++g_writeNumber;
        hook = g_faults.BeforeWrite;
        if (g_faults.DiskFull)
            fault = ENOSPC;
        else if (g_faults.FailWriteAt != 0 && number == g_faults.FailWriteAt)
            fault = EIO;
        else if (g_faults.ShortWriteAt != 0 && number == g_faults.ShortWriteAt)
            fault = -1;
    }
    // Outside the lock: the hook may set other faults, or end the process.
    if (hook) hook(number);
    return fault;
}

// The hook after a write or a flush, outside the lock (it may end the process).
void AfterWriteHook() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return;
    std::function<void(std::uint64_t)> hook;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(g_faultMutex);
        hook = g_faults.AfterWrite;
        number = g_writeNumber;
    }
    if (hook) hook(number);
}

void FlushHook(bool done) {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return;
    std::function<void(std::uint64_t, bool)> hook;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(g_faultMutex);
        hook = g_faults.AroundFlush;
        number = g_flushNumber;
    }
    if (hook) hook(number, done);
}

int NextFlushFault() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return 0;
    int fault = 0;
    {
        std::lock_guard lock(g_faultMutex);
        ++g_flushNumber;
        if (g_faults.FailFlushAt != 0 && g_flushNumber == g_faults.FailFlushAt) fault = EIO;
    }
    FlushHook(false);
    return fault;
}

void RunIdentityHook(const std::string& path) {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(g_faultMutex);
        hook = g_faults.BeforeIdentityCheck;
    }
    if (hook) hook(path);
}

}  // namespace

TFileCounters FileCounters() noexcept {
    TFileCounters c;
    c.Reads = g_reads.load();
    c.Writes = g_writes.load();
    c.Flushes = g_flushes.load();
    c.Locks = g_locks.load();
    c.Unlocks = g_unlocks.load();
    return c;
}

void ResetFileCounters() noexcept {
    g_reads = 0;
    g_writes = 0;
    g_flushes = 0;
    g_locks = 0;
    g_unlocks = 0;
}

void SetFileFaults(TFileFaults faults) {
    std::lock_guard lock(g_faultMutex);
    g_faults = std::move(faults);
    g_writeNumber = 0;
    g_flushNumber = 0;
    g_faultsActive = true;
}

void ClearFileFaults() {
    std::lock_guard lock(g_faultMutex);
    g_faults = TFileFaults{};
    g_faultsActive = false;
}

namespace lowlevel {

std::string UnsyncedLogPath() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return {};
    std::lock_guard lock(g_faultMutex);
    return g_faults.UnsyncedLog;
}

bool FaultCrossDevice() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(g_faultMutex);
    return g_faults.CrossDevice;
}

int FaultReplaceRename() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(g_faultMutex);
    return g_faults.FailReplaceRename ? EIO : 0;
}

int FaultLink() {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(g_faultMutex);
    return g_faults.FailLink ? EPERM : 0;
}

void RunRenameHook(const std::string& oldPath, const std::string& newPath) {
    if (!g_faultsActive.load(std::memory_order_relaxed)) return;
    std::function<void(const std::string&, const std::string&)> hook;
    {
        std::lock_guard lock(g_faultMutex);
        hook = g_faults.BeforeRename;
    }
    if (hook) hook(oldPath, newPath);
}

void CountLock() { ++g_locks; }
void CountUnlock() { ++g_unlocks; }

TSharedOpen OpenWithShareLock(const std::string& path, int flags, bool exclusive) {
    TSharedOpen result;
    for (int attempt = 0; attempt < kIdentityAttempts; ++attempt) {
        // A created file is the user's alone; a symbolic link at the name of a file being created
        // is refused, so a link planted there cannot send the table's contents elsewhere.
        const int noFollow = (flags & O_CREAT) != 0 ? O_NOFOLLOW : 0;
        TDescriptor file(::open(path.c_str(), flags | noFollow | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kPrivateFileMode));
        if (file.Fd < 0) {
            result.Error = errno;
            return result;
        }
        struct stat opened {};
        if (::fstat(file.Fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            result.Error = S_ISDIR(opened.st_mode) ? EISDIR : EACCES;
            return result;
        }
        if (::flock(file.Fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            result.Error = errno == EINTR ? EWOULDBLOCK : errno;
            return result;
        }
        RunIdentityHook(path);
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::fcntl(file.Fd, F_SETFL, ::fcntl(file.Fd, F_GETFL) & ~O_NONBLOCK);
            result.Fd = std::exchange(file.Fd, -1);
            return result;
        }
        // The name was moved to another file between the open and the share lock: the lock we
        // hold protects the wrong file, so start over on what the name denotes now.
    }
    result.Error = EWOULDBLOCK;
    return result;
}

int WriteAll(int fd, std::int64_t offset, const void* buffer, std::size_t count) {
    ++g_writes;
    RecordChange(fd, offset, count, false);
    int fault = NextWriteFault();
    bool shortWrite = false;
    if (fault > 0) return fault;
    if (fault < 0) {
        shortWrite = true;
        count /= 2;
    }
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = offset >= 0 ? ::pwrite(fd, p + done, count - done, offset + static_cast<std::int64_t>(done))
                                : ::write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;  // the disk took nothing: treat as full, never as success
        done += static_cast<std::size_t>(n);
    }
    if (shortWrite) return ENOSPC;
    AfterWriteHook();
    return 0;
}

int ReadAll(int fd, std::int64_t offset, void* buffer, std::size_t count, std::size_t& done) {
    ++g_reads;
    char* p = static_cast<char*>(buffer);
    done = 0;
    while (done < count) {
        ssize_t n = offset >= 0 ? ::pread(fd, p + done, count - done, offset + static_cast<std::int64_t>(done))
                                : ::read(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;  // end of file
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

bool FaultsActive() { return g_faultsActive.load(std::memory_order_relaxed); }

int SyncDescriptor(int fd, bool dataOnly) {
    ++g_flushes;
    if (int fault = NextFlushFault()) return fault;
    while ((dataOnly ? ::fdatasync(fd) : ::fsync(fd)) != 0) {
        if (errno != EINTR) return errno;
    }
    RecordSync(fd);
    FlushHook(true);
    return 0;
}

int SyncFileSystem(int fd) {
    ++g_flushes;
    if (int fault = NextFlushFault()) return fault;
    while (::syncfs(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    RecordFileSystemSync(fd);
    FlushHook(true);
    return 0;
}

void RecordCut(int fd, std::int64_t size) { RecordChange(fd, size, 0, true); }

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int SyncFolderPath(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = SyncDescriptor(fd);
    ::close(fd);
    return error;
}

int CopyInto(int source, const std::string& target, bool replace) {
    std::string folder = FolderOf(target);
    std::string temporary = folder + "/.dravona-copy-XXXXXX";
    TDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.Fd < 0) return errno;

    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return error;
    };

    constexpr std::size_t kChunk = 64 * 1024;
    auto buffer = std::make_unique<char[]>(kChunk);
    std::int64_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (int error = ReadAll(source, offset, buffer.get(), kChunk, got)) return fail(error);
        if (got == 0) break;
        if (int error = WriteAll(out.Fd, offset, buffer.get(), got)) return fail(error);
        offset += static_cast<std::int64_t>(got);
        if (got < kChunk) break;
    }
    struct stat st {};
    if (::fstat(source, &st) == 0) ::fchmod(out.Fd, st.st_mode & 07777);
    if (int error = SyncDescriptor(out.Fd)) return fail(error);

    if (replace) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error != EINVAL && error != ENOSYS) return fail(error);
        // A file system without the no-replace flag: a hard link never overwrites either.
        if (::link(temporary.c_str(), target.c_str()) != 0) return fail(errno);
        ::unlink(temporary.c_str());
    }
    // Until the folder is synced the new name may not survive a power loss: a failed sync fails
    // the copy, and a new name (nothing was replaced) goes again.
    if (int error = SyncFolderPath(folder)) {
        if (!replace) ::unlink(target.c_str());
        return error;
    }
    return 0;
}

}  // namespace lowlevel
}  // namespace platform
