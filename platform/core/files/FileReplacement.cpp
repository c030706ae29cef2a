/*
 * Replaces a file as a whole by filling a temporary file beside it and renaming that over the
 * target. Begin creates the temporary file, Write and KeepTargetMode work on its open descriptor,
 * and Commit flushes, closes and renames; Abandon, which the destructor also runs, removes what
 * was not committed. ReplaceWithBackup works in a similar way with a hard link, or a copy where
 * linking fails, and takes its temporary link names from the same counter.
 */
#include "platform/core/files/FileReplacement.h"

#include "platform/core/files/FileLowLevel.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The counter starts at a random number in each process, so nobody can tell in advance which
// names a replacement will try and claim them first (a taken name is skipped, never followed).
unsigned RandomStart() {
    unsigned value = 0;
    // With GRND_NONBLOCK the call fails rather than waits when the system has no randomness ready
    // yet; process id and time then vary the start.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(::time(nullptr));
    return value;
}

std::atomic<unsigned> g_replacementCounter{RandomStart()};

}  // namespace

TFileReplacement::~TFileReplacement() { Abandon(); }

int TFileReplacement::Begin(const std::string& Target, mode_t Mode) {
    target_ = Target;
    const std::size_t slash = Target.rfind('/');
    // "/a/b.ini" splits into "/a/" and "b.ini", so process 12 at counter 7 tries
    // "/a/.b.ini.12-7.tmp"; a bare name gives an empty folder, the current one.
    const std::string folder = slash == std::string::npos ? std::string() : Target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);
    // A name taken meanwhile (another writer, a left-over of a crash) is skipped, never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(g_replacementCounter.fetch_add(1)) + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Mode);
        if (fd_ >= 0) return 0;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    // Cleared so that Abandon cannot unlink a file this object did not create.
    temporary_.clear();
    return error;
}

int TFileReplacement::Write(const void* Buffer, std::size_t Count) {
    return lowlevel::WriteAll(fd_, -1, Buffer, Count);
}

int TFileReplacement::KeepTargetMode() {
    struct stat target {};
    if (::lstat(target_.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return 0;
    return ::fchmod(fd_, target.st_mode & 07777) == 0 ? 0 : errno;
}

int TFileReplacement::Flush() {
    // A closed descriptor with the name still set means an earlier Flush succeeded, which lets
    // Commit follow an explicit Flush.
    if (fd_ < 0) return temporary_.empty() ? EBADF : 0;
    int error = lowlevel::SyncDescriptor(fd_);
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error != 0) Abandon();
    return error;
}

int TFileReplacement::Commit() {
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    int error = Flush();
    if (error == 0) error = lowlevel::FaultReplaceRename();
    if (error == 0) {
        lowlevel::RunRenameHook(temporary_, target_);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    }
    if (error != 0) {
        Abandon();
        return error;
    }
    // The temporary name is gone after the rename, so Abandon must no longer unlink it.
    committed_ = true;
    lowlevel::SyncFolderPath(lowlevel::FolderOf(target_));
    return 0;
}

int ReplaceWithBackup(const std::string& Source, const std::string& Backup) {
    const std::size_t slash = Backup.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : Backup.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? Backup : Backup.substr(slash + 1);
    int error = lowlevel::FaultLink();
    if (error == 0) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string link = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
                                     std::to_string(g_replacementCounter.fetch_add(1)) + ".tmp";
            // link refuses a name that exists, so the link gets a temporary name first and is then
            // renamed over Backup. Both names now denote one file: a later write into Source in
            // place would show in Backup, a rename over Source would not.
            if (::link(Source.c_str(), link.c_str()) != 0) {
                error = errno;
                if (error == EEXIST) continue;
                break;
            }
            if (::rename(link.c_str(), Backup.c_str()) != 0) {
                error = errno;
                ::unlink(link.c_str());
                return error;
            }
            lowlevel::SyncFolderPath(lowlevel::FolderOf(Backup));
            return 0;
        }
    }
    // No hard links here (another file system's rules, or a link count at its limit): a copy.
    const int source = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return errno;
    error = lowlevel::CopyInto(source, Backup, true);
    ::close(source);
    return error;
}

void TFileReplacement::Abandon() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace platform
