/*
 * Decides from the text of a path alone, without looking at the disk, whether a file belongs to a
 * table. TableOf holds the rule, and JournalOf and IsTableDataFile ask it. TableRoots is run once
 * over the archive's entries, and its result tells IsTableDataFile which leading folders to take
 * off before asking.
 */
#include "supervisor/archive/UserTableFiles.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "platform/core/CodePage.h"

namespace supervisor::archive {

// The folders of a user's folder that hold tables: the engine opens the tables there, and a file of
// the user's own elsewhere (in Pictures, say) may end in ".DAT" without being one.
std::string TableOf(const std::string& path, bool& dataFile) {
    static const char* const kTableFolders[] = {"dictionary", "hall", "journal", "labels", "text index"};
    dataFile = false;
    const std::size_t slash = path.find('/');
    // Exactly one "/" is wanted: "Journal/A.DAT" goes on, while "A.DAT" and "Journal/old/A.DAT"
    // are no table's files.
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return {};
    const std::string folder = platform::FoldedName(path.substr(0, slash));
    if (std::none_of(std::begin(kTableFolders), std::end(kTableFolders), [&](const char* f) { return folder == f; })) return {};
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < slash) return {};
    const std::string extension = platform::FoldedName(path.substr(dot));
    if (extension != ".dat" && extension != ".idx" && extension != ".blb" && extension != ".jnl") return {};
    dataFile = extension == ".dat";
    // "Journal/Main.DAT" and "journal/MAIN.idx" both give "journal/main", so a table's files meet
    // under one key.
    return platform::FoldedName(path.substr(0, dot));
}

std::string JournalOf(const std::string& path) {
    bool dataFile = false;
    // TableOf has to run before dataFile is read. The four bytes cut off are the extension with
    // its dot: "Journal/A.dat" gives "Journal/A.JNL".
    return !TableOf(path, dataFile).empty() && dataFile ? path.substr(0, path.size() - 4) + ".JNL" : std::string();
}

std::vector<std::string> TableRoots(const std::vector<TArchiveEntry>& entries) {
    std::unordered_set<std::string> files, folders{""};
    for (const TArchiveEntry& e : entries) {
        (e.Folder ? folders : files).insert(e.Path);
        // An archive need not list its folders, so each one is also taken from the names:
        // "w/new/Journal/A.DAT" adds "w", "w/new" and "w/new/Journal".
        for (std::size_t slash = e.Path.find('/'); slash != std::string::npos; slash = e.Path.find('/', slash + 1))
            folders.insert(e.Path.substr(0, slash));
    }
    std::vector<std::string> roots{""};
    for (const std::string& folder : folders) {
        const std::string shape = folder.empty() ? folder : folder + "/";
        // The names are compared exactly, in lower case. With a file "w/target" and a folder
        // "w/new", "w/new" becomes a root.
        if (!files.contains(shape + "target")) continue;
        for (const char* part : {"new", "old"})
            if (folders.contains(shape + part)) roots.push_back(shape + part);
    }
    return roots;
}

bool IsTableDataFile(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        // The "/" after the root must match too, or root "w/new" would also take in
        // "w/newer/Journal/A.DAT".
        if (!root.empty() && !(path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/')) continue;
        bool dataFile = false;
        if (!TableOf(root.empty() ? path : path.substr(root.size() + 1), dataFile).empty() && dataFile) return true;
    }
    return false;
}

}  // namespace supervisor::archive
