#pragma once
// Names made, moved and forced to the disk by callers that work on open folders and system paths
// (a restore builds a user's new folder this way, see FolderReplacement.h). Each goes through the
// file layer, so that the test faults of WinFile.h reach it: a simulated power loss
// (TFileFaults::UnsyncedLog) records it and can take it back, and a sync counts as a flush.
// Nothing here follows a symbolic link at the name it makes. Paths are system paths (UTF-8); a
// folder descriptor that is negative takes the name as a path. Each operation returns 0 or an
// errno unless it says otherwise.

#include <string>

namespace platform {

// Makes the folder name in the folder open as folderFd, with mode (less the umask).
int MakeFolderAt(int folderFd, const std::string& name, unsigned mode);
// Creates the new file name in the folder open as folderFd, exclusively (anything under the name
// fails it), open for writing, with mode (less the umask). The descriptor, or -1 with errno set.
int CreateFileAt(int folderFd, const std::string& name, unsigned mode);
// Gives the file fromName of the folder fromFd the second name toName in the folder toFd.
int LinkAt(int fromFd, const std::string& fromName, int toFd, const std::string& toName);
// Makes the symbolic link name, pointing at target, in the folder open as folderFd.
int MakeSymbolicLinkAt(const std::string& target, int folderFd, const std::string& name);
// Makes the pipe, socket or device name (mode with its type, device its number) in the folder
// open as folderFd.
int MakeNodeAt(int folderFd, const std::string& name, unsigned mode, unsigned long device);

// Renames from to to without ever replacing what stands at to (EEXIST). On a file system without
// a no-replace rename, a name is moved only where nothing stood a moment before.
int MoveNoReplace(const std::string& from, const std::string& to);
// Exchanges two names of one file system in one step (renameat2 with RENAME_EXCHANGE): EINVAL or
// ENOSYS where the file system cannot.
int ExchangeTwoNames(const std::string& first, const std::string& second);

// Forces every write and name of the file system that holds fd to the disk (syncfs).
int SyncFileSystem(int fd);
// Forces the file or folder open as fd to the disk: a file's contents, a folder's names.
int SyncOpen(int fd);

}  // namespace platform
