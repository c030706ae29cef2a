#pragma once
// What the backup's check and its unpacking share inside supervisor/archive: the archive opened
// through libzip, the check of its names, and the rules on a user's table files.
//
// The check reads the archive's central directory itself before libzip does, so that an archive
// whose names are nested too deep or take too much room is refused before anything holds them in
// memory. After that every name is checked once, level by level, in a tree of the names met so
// far (one node per folder level and file, found by the level's name folded for letter case), so
// the time and memory of the check grow with the total length of the names, never with the
// square of their depth.

#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string>
#include <vector>

#include "supervisor/archive/UserArchive.h"

namespace supervisor::archive {

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

struct TOpenedArchive {
    TZip Zip;
    int NamesWithNul = 0;  // names holding a NUL, which libzip shows as a blank
};
// Opens zipFile for reading once its directory is within the limits (kMaxEntries,
// kMaxDirectoryBytes, kMaxNameDepth); a null Zip with check's verdict set when refused or not
// opened.
TOpenedArchive OpenArchive(const std::string& zipFile, TArchiveCheck& check);
// The check of an opened archive (see CheckArchive in UserArchive.h).
TArchiveCheck CheckOpen(const TOpenedArchive& archive, const std::string& zipFile, bool userLayout);

// folder + "/" + name (name may be empty).
std::string Join(const std::string& folder, const std::string& name);
// The parts of a path between its "/".
std::vector<std::string> Split(const std::string& path);

// The table a file belongs to: a file directly in one of the user's table folders with the
// extension of a table's file, as one key for all its files ("" for any other file); dataFile
// tells whether it is the table's ".DAT". path is UTF-8, below the user's folder.
std::string TableOf(const std::string& path, bool& dataFile);
// The rollback journal (".JNL") beside a table's data file, "" for any other file.
std::string JournalOf(const std::string& path);
// The folders, below the user's folder, whose table folders a restore checks as the user's own:
// the user's folder itself (""), and "new" and "old" in any folder of the archive that has the
// shape of a folder replacement's work folder (a file "target" beside a folder "new" or "old",
// platform/core/files/FolderReplacement.h), which a clean-up could once take for a user's folder.
std::vector<std::string> TableRoots(const std::vector<TArchiveEntry>& entries);
// True when path (below the user's folder) is a table's data file below one of roots.
bool IsTableDataFile(const std::string& path, const std::vector<std::string>& roots);

// Reports percent through progress when it moved on from last.
void Report(const TProgress& progress, int& last, int percent);

// True for a staging folder that an earlier version's restore made inside a user's folder
// (".unzip-<pid>-<n>"), never the user's own data.
bool IsOldStagingName(const std::string& name);

// Closes a descriptor when it goes out of scope.
struct TDescriptor {
    int Fd = -1;
    explicit TDescriptor(int fd) : Fd(fd) {}
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
};

}  // namespace supervisor::archive
