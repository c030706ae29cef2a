#pragma once
// What a folder holds, for the tests that must find it unchanged after a refused restore: every
// file and folder below it by its path, with its mode, and for a file its modification time, its
// size and a hash of its bytes.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace supervisortest {

// path below folder -> "mode" or "mode time size hash"; the time to the second (an archive keeps
// no finer one), or with its nanoseconds.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& folder, bool nanoseconds = false) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> result;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::lstat(e.path().c_str(), &info);
        std::string text = std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            text += " " + std::to_string(info.st_mtim.tv_sec) + (nanoseconds ? "." + std::to_string(info.st_mtim.tv_nsec) : "") +
                    " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>()(bytes));
        }
        result[fs::relative(e.path(), folder).string()] = text;
    }
    return result;
}

}  // namespace supervisortest
