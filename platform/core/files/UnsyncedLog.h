#pragma once
// The simulated power loss's log (TFileFaults::UnsyncedLog in WinFile.h): while a test sets it,
// the file layer records every change before or after it makes it, and every sync, so that
// DiscardUnsyncedWrites can put the disk back the way a machine that lost power at that moment
// would find it. Internal to platform/core.
//
// What the log holds, one record after another: a kind byte, a path, then the fields. Paths are
// absolute and as the system resolves them (/proc/self/fd), so that a write and the sync of its
// file meet under one name.
//   'W' a write, 'C' a cut: the offset, the file's length before it and the bytes it replaced
//       within that length;
//   'F' a sync of a file: its earlier writes and cuts are on the disk;
//   'N' a new name (a file, folder, link or node made);
//   'R' a rename, 'X' an exchange of two names: the path it came from (or the first) and, as the
//       bytes, the path it went to (or the second);
//   'D' a sync of a folder, 'S' a sync of the whole file system.
// When is a change on the disk? A write or cut once its file or the file system is synced; a new
// name, rename or exchange once any folder or the file system is synced after it. Names are kept
// in the order they were made, as a journalled file system commits them, while the bytes of a
// file wait for its own sync: a rename can reach the disk before the contents of the files it
// moves, which is what a program that puts a folder in place whole has to take care of. A removal
// is not recorded: it counts as on the disk at once (a discard never brings a removed name back).

#include <cstdint>
#include <string>

namespace platform::lowlevel {

// Before a write of count bytes at offset (negative: the descriptor's position) or a cut (count
// 0, cut true) at offset of the file open as fd.
void RecordChange(int fd, std::int64_t offset, std::size_t count, bool cut);
// After fd (a file or a folder) was synced.
void RecordSync(int fd);
// After the file system holding fd was synced.
void RecordFileSystemSync(int fd);
// After a new name was made: name in the folder open as folderFd, or the path name (folderFd
// negative).
void RecordNewName(int folderFd, const std::string& name);
// After from was renamed to to, or the two names were exchanged.
void RecordMove(const std::string& from, const std::string& to, bool exchange);

}  // namespace platform::lowlevel
