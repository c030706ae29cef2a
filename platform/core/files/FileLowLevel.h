#pragma once
// The descriptor-level routines shared by TWinFile and the file-system operations: share locks
// with the identity check, whole-buffer transfers with the fault injection and counters, and
// cross-file-system copies. Internal to platform/core.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/files/FileError.h"
#include "platform/core/files/WinFile.h"

namespace platform::lowlevel {

// Result of opening a path with a share lock.
struct TSharedOpen {
    int Fd = -1;
    int Error = 0;  // errno when Fd is -1 (EWOULDBLOCK: share conflict)
};

// Opens path (flags as for open(2), O_CLOEXEC and O_NONBLOCK added; O_CREAT with mode 0600 and
// without following a symbolic link at the name)
// and takes a non-blocking flock (exclusive or shared). Checks afterwards that path still
// names the opened file and retries a few times when it was replaced. Only regular files are
// accepted (EISDIR for a folder, EACCES for anything else).
TSharedOpen OpenWithShareLock(const std::string& path, int flags, bool exclusive);

// Writes the whole buffer at offset (offset < 0: at the descriptor's own position), counting the
// write and applying the injected faults. Returns 0 or an errno (ENOSPC for a short write).
int WriteAll(int fd, std::int64_t offset, const void* buffer, std::size_t count);
// Reads until count bytes or the end of the file; done receives the count. Returns 0 or an errno.
int ReadAll(int fd, std::int64_t offset, void* buffer, std::size_t count, std::size_t& done);
// fsync with the counter and the injected faults (fdatasync when dataOnly: the contents and the
// length, without the times, which nothing relies on after a power loss). Returns 0 or an errno.
int SyncDescriptor(int fd, bool dataOnly = false);
// syncfs of the file system holding fd, counted and faulted as a flush: every write and name of
// that file system reaches the disk. Returns 0 or an errno.
int SyncFileSystem(int fd);
// True while test faults are set (SetFileFaults until ClearFileFaults).
bool FaultsActive();
// The simulated power loss's log (TFileFaults::UnsyncedLog) while the test faults set one, else "".
std::string UnsyncedLogPath();
// Before ftruncate(fd, size): records the cut for a simulated power loss (TFileFaults::UnsyncedLog).
void RecordCut(int fd, std::int64_t size);

// True while the test faults ask renames to behave as across file systems.
bool FaultCrossDevice();
// The errno the test faults give a file replacement's rename over its target, or a hard link
// (0: none).
int FaultReplaceRename();
int FaultLink();
// Runs the test faults' rename hook, when one is set.
void RunRenameHook(const std::string& oldPath, const std::string& newPath);
void CountLock();
void CountUnlock();

// Copies the contents (and permission bits) of the open descriptor source into a new temporary
// file in the folder of target, synced to disk, and moves it in under target: without replacing
// (replace false: EEXIST when target exists) or replacing. Nothing is left under target or the
// temporary name when it fails. Returns 0 or an errno.
int CopyInto(int source, const std::string& target, bool replace);

// The folder part of a path as open() takes it: no trailing "/", "." when it has none, "/" for a
// name in the root. The file layer keeps its own because it lies below the path texts
// (platform/core/text/Paths.h, whose ExtractFileDir gives "" for a bare name).
std::string FolderOf(const std::string& path);
// fsync of a folder, so that a new or removed name in it is durable.
int SyncFolderPath(const std::string& folder);

// "Read-only attribute": the file has no write bit at all.
inline bool ModeIsReadOnly(unsigned mode) { return (mode & 0222u) == 0; }

}  // namespace platform::lowlevel
