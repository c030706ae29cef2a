/*
 * Scans one folder level on disk and keeps the entries that pass the file tests, leaving their
 * order to the sorted list.
 */
#include "journal/MethodFolders.h"

#include <cstdint>
#include <vector>

#include "journal/shared/UiHooks.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace journal {

void ListMethodFolders(platform::TStringList& list, const std::string& folder) {
    // A missing folder leaves the old lines in place, while one that exists but cannot be listed
    // ends with an empty list.
    if (!platform::DirectoryExists(folder)) return;
    TBusyCursor busy;
    list.BeginUpdate();
    list.Clear();
    list.SetSorted(true);
    std::vector<platform::TFolderEntry> entries;
    if (platform::ListFolder(folder, entries).Ok()) {
        const std::string base = platform::IncludeTrailingPathDelimiter(folder);
        for (const auto& entry : entries) {
            if (entry.Name.size() <= 2 || !platform::FileExists(base + entry.Name + "/Index.html")) continue;
            const bool framework = platform::FileExists(base + entry.Name + "/Framework.txt");
            // The object is a number stored as a pointer value, so it must not be dereferenced or
            // freed.
            list.AddObject(entry.Name, reinterpret_cast<void*>(static_cast<intptr_t>(framework ? 1 : 0)));
        }
    }
    list.EndUpdate();
}

}  // namespace journal
