/*
 * Joins, splits and recognises names as plain strings, without looking at the disk.
 */
#include "supervisor/archive/ArchivePaths.h"

namespace supervisor::archive {

std::string Join(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    // An empty folder still gets the slash: "" and "a" give "/a".
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
    return folder + "/" + name;
}

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // Empty parts are kept: "a//b" gives "a", "", "b", and "" gives one empty part.
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

bool IsOldStagingName(const std::string& name) {
    if (!name.starts_with(".unzip-")) return false;
    const std::string rest = name.substr(7);
    const std::size_t dash = rest.find('-');
    // ".unzip-12-3" leaves "12-3"; "-3", "12" and "12-" fail here.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return false;
    // A second dash fails as a non-digit.
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
    return true;
}

}  // namespace supervisor::archive
