/*
 * Makes, links, moves and exchanges names through the descriptor-relative system calls, and
 * records a change in the file layer only after the call has succeeded, so a failed call leaves no
 * record. The four makers that return an errno share one path through Made; the two sync functions
 * pass straight on to the file layer.
 */
#include "platform/core/files/NameOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/files/FileLowLevel.h"
#include "platform/core/files/UnsyncedLog.h"

namespace platform {

namespace {

int FolderFd(int folderFd) { return folderFd < 0 ? AT_FDCWD : folderFd; }

// 0 after a name was made (and recorded), else the errno.
int Made(bool ok, int folderFd, const std::string& name) {
    if (!ok) return errno;
    // Takes the caller's folderFd, not the mapped one: RecordNewName too reads a negative value as
    // a name that is a path.
    lowlevel::RecordNewName(folderFd, name);
    return 0;
}

}  // namespace

int MakeFolderAt(int folderFd, const std::string& name, unsigned mode) {
    return Made(::mkdirat(FolderFd(folderFd), name.c_str(), mode) == 0, folderFd, name);
}

int CreateFileAt(int folderFd, const std::string& name, unsigned mode) {
    const int fd = ::openat(FolderFd(folderFd), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            mode);
    // Recording runs only on success, so after a failure errno still holds openat's reason.
    if (fd >= 0) lowlevel::RecordNewName(folderFd, name);
    return fd;
}

int LinkAt(int fromFd, const std::string& fromName, int toFd, const std::string& toName) {
    return Made(::linkat(FolderFd(fromFd), fromName.c_str(), FolderFd(toFd), toName.c_str(), 0) == 0, toFd, toName);
}

int MakeSymbolicLinkAt(const std::string& target, int folderFd, const std::string& name) {
    return Made(::symlinkat(target.c_str(), FolderFd(folderFd), name.c_str()) == 0, folderFd, name);
}

int MakeNodeAt(int folderFd, const std::string& name, unsigned mode, unsigned long device) {
    return Made(::mknodat(FolderFd(folderFd), name.c_str(), mode, device) == 0, folderFd, name);
}

int MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        lowlevel::RecordMove(from, to, false);
        return 0;
    }
    int error = errno;
    // EINVAL also comes from moving a folder into itself, say /a to /a/b; the plain rename below
    // then fails with EINVAL again.
    if (error == EINVAL || error == ENOSYS) {
        // No such flag on this file system: moved only where nothing stands.
        struct stat info {};
        // lstat, so that a symbolic link whose target is missing still counts as a name standing
        // there.
        if (::lstat(to.c_str(), &info) == 0) return EEXIST;
        if (::rename(from.c_str(), to.c_str()) != 0) return errno;
        lowlevel::RecordMove(from, to, false);
        return 0;
    }
    return error;
}

int ExchangeTwoNames(const std::string& first, const std::string& second) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) return errno;
    lowlevel::RecordMove(first, second, true);
    return 0;
}

int SyncFileSystem(int fd) { return lowlevel::SyncFileSystem(fd); }

int SyncOpen(int fd) { return lowlevel::SyncDescriptor(fd); }

}  // namespace platform
