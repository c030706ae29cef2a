#include "tools/datagen/FolderSwap.h"

#include <filesystem>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

void MakeFolder(const std::string& folder) {
    if (const platform::TFileStatus made = platform::CreateFolder(folder); made.Failed())
        throw EDataGenError(platform::Win1252ToUtf8(made.Message()));
}

}  // namespace

void BuildAndReplace(const std::string& target, const std::function<void(const std::string& folder)>& build) {
    const std::string folder = platform::ExcludeTrailingPathDelimiter(target);
    const std::string parent = platform::ExtractFileDir(folder);
    const std::string name = platform::ExtractFileName(folder);
    const std::string fresh = platform::JoinPath(parent, "." + name + ".new");
    const std::string old = platform::JoinPath(parent, "." + name + ".old");
    const fs::path path(platform::ToSystemPath(folder));
    const fs::path freshPath(platform::ToSystemPath(fresh));
    const fs::path oldPath(platform::ToSystemPath(old));
    if (!parent.empty()) MakeFolder(parent);
    fs::remove_all(freshPath);
    fs::remove_all(oldPath);
    MakeFolder(fresh);
    try {
        build(fresh);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(freshPath, ignored);
        throw;
    }
    const bool hadOld = fs::exists(path);
    if (hadOld) fs::rename(path, oldPath);
    try {
        fs::rename(freshPath, path);
    } catch (...) {
        if (hadOld) fs::rename(oldPath, path);
        throw;
    }
    if (hadOld) fs::remove_all(oldPath);
}

}  // namespace datagen
