#pragma once
// The template archive: a zip of a folder's files under paths relative to that folder, with "/"
// between folders, in the order given, every entry dated alike so that the same tables give the
// same archive.

#include <string>
#include <vector>

namespace datagen {

// Writes archive (which must not exist) with the files of folder named in entries (relative
// paths). EDataGenError when a file cannot be read or the archive cannot be written.
void WriteArchive(const std::string& archive, const std::string& folder, const std::vector<std::string>& entries);
// The entry names of archive, in their order.
std::vector<std::string> ListArchive(const std::string& archive);
// Unpacks archive into folder (which must exist) as the administration program installs its
// template (supervisor/archive/UserArchive.h): an entry that is empty, absolute or holds ".." is
// refused before anything is written ("\" counts as "/"). Folders are made 0700 and files 0600:
// a user's tables are private.
void ExtractArchive(const std::string& archive, const std::string& folder);

}  // namespace datagen
