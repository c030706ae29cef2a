#include "tools/datagen/FolderSwap.h"

#include <filesystem>

#include "platform/core/CodePage.h"
#include "platform/core/files/WinFile.h"

namespace datagen {

namespace fs = std::filesystem;

void BuildAndReplace(const std::string& target, const std::function<void(const std::string& folder)>& build) {
    const fs::path path(platform::Win1252ToUtf8(target));
    const fs::path parent = path.parent_path();
    const std::string name = path.filename().string();
    const fs::path fresh = parent / ("." + name + ".new");
    const fs::path old = parent / ("." + name + ".old");
    fs::create_directories(parent);
    fs::remove_all(fresh);
    fs::remove_all(old);
    fs::create_directory(fresh);
    try {
        build(platform::Utf8ToWin1252(fresh.string()));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        throw;
    }
    const bool hadOld = fs::exists(path);
    if (hadOld) fs::rename(path, old);
    try {
        fs::rename(fresh, path);
    } catch (...) {
        if (hadOld) fs::rename(old, path);
        throw;
    }
    if (hadOld) fs::remove_all(old);
}

}  // namespace datagen
