/*
 * Cuts, joins and resolves path texts, and finds the suite's folders from environment variables,
 * the password database and the link /proc/self/exe. Texts from the system pass through
 * FromSystemPath on the way in, are worked on as Windows-1252 with "/" as separator, and go
 * through ToSystemPath just before mkdir, lstat or stat. The folder functions are built on the
 * text functions, so their results rely on those keeping the closing "/". The one shared state is
 * the program folder override, guarded by a mutex; environment variables are read anew on each
 * call.
 */
#include "platform/core/text/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

namespace platform {

namespace {

// An environment variable as a Windows-1252 text; empty when unset.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : FromSystemPath(value);
}

std::mutex g_program_mutex;
std::string g_program_folder_override;  // empty: the executable's real folder

// readlink neither ends its result with a zero nor reports that it was cut short. A result that
// fills the buffer (4096 of 4096 bytes) may therefore be incomplete and is read again at double
// the size. On failure the name is empty, and so is the folder taken from it.
std::string RealProgramFileName() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) return FromSystemPath(std::string_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
    // tested. pw_dir points into buffer and must be copied before this function returns.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return FromSystemPath(found->pw_dir);
    return "/";
}

}  // namespace

std::string NormalizePathDelimiters(std::string_view path) {
    std::string result(path);
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    // Trimming comes first, so that "/a/ " gives "/a/" and not "/a/ /".
    std::string result(TrimView(path));
    if (!result.empty() && result.back() != PathDelimiter) result += PathDelimiter;
    return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    // Only one delimiter goes: "/a//" gives "/a/".
    if (path.size() > 1 && path.back() == PathDelimiter) path.remove_suffix(1);
    return std::string(path);
}

std::string ExtractFilePath(std::string_view fileName) {
    const size_t slash = fileName.rfind(PathDelimiter);
    return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
    const size_t slash = fileName.rfind(PathDelimiter);
    if (slash == std::string_view::npos) return std::string();
    // Cutting at position 0 would give "", the answer for a name without a folder.
    if (slash == 0) return "/";
    return std::string(fileName.substr(0, slash));
}

std::string ExtractFileName(std::string_view fileName) {
    const size_t slash = fileName.rfind(PathDelimiter);
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

namespace {
// Where the extension of fileName begins, or npos.
size_t ExtensionStart(std::string_view fileName) {
    // A leading "." counts as well: ".config" is all extension, so changing its extension to ".x"
    // gives ".x".
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return dot;
    const size_t slash = fileName.rfind(PathDelimiter);
    if (slash != std::string_view::npos && slash > dot) return std::string_view::npos;
    return dot;
}
}  // namespace

std::string ExtractFileExt(std::string_view fileName) {
    const size_t dot = ExtensionStart(fileName);
    return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
    // Only the last extension is replaced: "a.tar.gz" with ".txt" gives "a.tar.txt".
    const size_t dot = ExtensionStart(fileName);
    std::string result(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
    result += extension;
    return result;
}

std::string ExpandFileName(std::string_view fileName) {
    std::string full;
    if (!fileName.empty() && fileName.front() == PathDelimiter) {
        full = std::string(fileName);
    } else {
        std::vector<char> buffer(4096);
        // ERANGE means that the buffer is too small; any other error would not go away with a
        // larger one.
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE) throw EInOutError("Cannot determine the current folder: " + FromSystemPath(std::strerror(errno)));
            buffer.resize(buffer.size() * 2);
        }
        full = IncludeTrailingPathDelimiter(FromSystemPath(buffer.data())) + std::string(fileName);
    }
    const bool trailing = full.size() > 1 && full.back() == PathDelimiter;
    // The parts are views into full, which must stay unchanged until the result is built. With the
    // current folder "/a", "b/../c/" becomes "/a/b/../c/", leaves the parts "a" and "c", and gives
    // "/a/c/".
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        const size_t slash = rest.find(PathDelimiter);
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root ".." has nothing to remove and is dropped: "/../x" gives "/x".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (std::string_view part : parts) {
        result += PathDelimiter;
        result += part;
    }
    // Without parts the result is the root, which gets a single "/" even when trailing is set too.
    if (result.empty() || trailing) result += PathDelimiter;
    return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    // Returning early keeps the name's leading "/", so an absolute name stays absolute.
    if (TrimView(folder).empty()) return std::string(name);
    while (!name.empty() && name.front() == PathDelimiter) name.remove_prefix(1);
    return IncludeTrailingPathDelimiter(folder) + std::string(name);
}

std::string ToSystemPath(std::string_view path) { return Win1252ToUtf8(path); }

std::string FromSystemPath(std::string_view systemPath) {
    // A name that is no valid UTF-8 was written by some other program in a single-byte code page;
    // its bytes are taken as they are.
    return IsValidUtf8(systemPath) ? Utf8ToWin1252(systemPath) : std::string(systemPath);
}

std::string ProgramFileName() {
    std::string real = RealProgramFileName();
    std::lock_guard lock(g_program_mutex);
    if (g_program_folder_override.empty()) return real;
    // SetProgramFolder stores the override with its closing "/", so the executable's own name can
    // simply be appended.
    return g_program_folder_override + ExtractFileName(real);
}

std::string ProgramFolder() {
    {
        // The inner block releases the lock before the link is read.
        std::lock_guard lock(g_program_mutex);
        if (!g_program_folder_override.empty()) return g_program_folder_override;
    }
    return ExtractFilePath(RealProgramFileName());
}

void SetProgramFolder(std::string_view folder) {
    std::lock_guard lock(g_program_mutex);
    g_program_folder_override = IncludeTrailingPathDelimiter(folder);
}

std::string ConfigFolder() {
    std::string base = Environment("XDG_CONFIG_HOME");
    // The test for empty must come first, as front() needs at least one character.
    if (base.empty() || base.front() != PathDelimiter) base = JoinPath(HomeFolder(), ".config");
    return IncludeTrailingPathDelimiter(base) + "Dravona/";
}

std::string ReplacementRecordsFolder() { return ConfigFolder() + "Replacements/"; }

std::string RuntimeFolder() {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == PathDelimiter && IsExistingFolder(runtime))
        return IncludeTrailingPathDelimiter(runtime);
    return RuntimeFolderIn("/tmp/");
}

std::string RuntimeFolderIn(std::string_view parent) {
    const std::string folder = IncludeTrailingPathDelimiter(parent) + "dravona-" + std::to_string(::getuid()) + "/";
    // The closing "/" has to go: with it lstat would follow a link and report the folder behind
    // it.
    const std::string system = ToSystemPath(ExcludeTrailingPathDelimiter(folder));
    // Only a folder made here gets its mode set. One that already exists, or a failed mkdir, is
    // left to the check below.
    if (::mkdir(system.c_str(), 0700) == 0) ::chmod(system.c_str(), 0700);  // whatever the umask says
    struct stat info {};
    // The mask 07777 takes in the set-id and sticky bits, so a folder with mode 01700 is refused
    // too.
    const bool usable = ::lstat(system.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
                        (info.st_mode & 07777) == 0700;
    if (!usable)
        throw EInOutError("The folder " + folder +
                          " cannot be used for running programs: it must be a folder of your own that only you "
                          "can open (mode 0700).");
    return folder;
}

std::string TempFolder() {
    const std::string temp = Environment("TMPDIR");
    return temp.empty() ? std::string("/tmp/") : IncludeTrailingPathDelimiter(temp);
}

bool IsExistingFile(std::string_view path) {
    struct stat info {};
    // Devices and sockets count as files. A dangling link, or a path that stat cannot reach,
    // counts as missing.
    return !path.empty() && ::stat(ToSystemPath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsExistingFolder(std::string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(ToSystemPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
