#pragma once
// What a folder holds as the file system spells it, for tests of what the programs name and make.
// Header-only so that every test binary can use it.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The names (as the file system spells them) of the entries of FOLDER, sorted; empty when it
// cannot be read.
inline std::vector<std::string> SortedEntryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The paths of FOLDER and of every folder below it whose permission bits are not 0700, each with
// its bits in octal; empty when each is the user's alone. A symbolic link is not followed.
inline std::vector<std::string> FoldersNotPrivate(const std::string& folder) {
    std::vector<std::string> found;
    const auto check = [&](const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        if ((info.st_mode & 07777) != 0700) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
            found.push_back(path + " " + mode);
        }
    };
    check(folder);
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (!entry.is_symlink()) check(entry.path().string());
    return found;
}

}  // namespace testsupport
