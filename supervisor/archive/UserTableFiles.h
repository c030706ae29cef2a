#pragma once
// A small family of functions with the rules on a user's table files, as the archive's check and
// the restore apply them to the paths below a user's folder (UTF-8, "/").

#include <string>
#include <vector>

#include "supervisor/archive/UserArchive.h"

namespace supervisor::archive {

// The table a file belongs to: a file directly in one of the user's table folders with the
// extension of a table's file, as one key for all its files ("" for any other file); dataFile
// tells whether it is the table's ".DAT". path is UTF-8, below the user's folder.
std::string TableOf(const std::string& path, bool& dataFile);
// The rollback journal (".JNL") beside a table's data file, "" for any other file.
std::string JournalOf(const std::string& path);
// The folders, below the user's folder, whose table folders a restore checks as the user's own:
// the user's folder itself (""), and "new" and "old" in any folder of the archive that has the
// shape of a folder replacement's work folder (a file "target" beside a folder "new" or "old",
// platform/core/files/FolderReplacement.h), whose "new" or "old" is what a clean-up moves into a
// user's place: their tables are checked as the user's own.
std::vector<std::string> TableRoots(const std::vector<TArchiveEntry>& entries);
// True when path (below the user's folder) is a table's data file below one of roots.
bool IsTableDataFile(const std::string& path, const std::vector<std::string>& roots);

}  // namespace supervisor::archive
