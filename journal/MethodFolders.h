#pragma once
// The exercise folders: the subfolders of a folder that hold an exercise's "Index.html".

#include <string>

#include "platform/core/text/StringList.h"

namespace journal {

// Fills List, sorted, with the subfolders of Folder (names longer than 2 characters) that hold
// "Index.html"; a line's object is 1 when the subfolder also holds "Framework.txt", else 0.
void ListMethodFolders(platform::TStringList& list, const std::string& folder);

}  // namespace journal
