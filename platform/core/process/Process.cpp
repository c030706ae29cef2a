#include "platform/core/process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"

extern char** environ;

namespace platform {

namespace {

std::mutex g_openerMutex;
std::string g_opener = "xdg-open";

// The program as the system finds it: a path through the file-name lookup, else a name for PATH.
bool ProgramPath(const std::string& program, std::string& path, bool& searchPath) {
    searchPath = program.find_first_of("/\\") == std::string::npos;
    if (searchPath) {
        path = Win1252ToUtf8(program);
        return !path.empty();
    }
    return ResolveFileName(program, path).Ok();
}

// Starts the program (all strings UTF-8). Returns 0 and the process id, or an errno.
// output >= 0: the program's standard output and error go there instead of ours.
int StartProcess(const std::string& program, bool searchPath, const std::vector<std::string>& args,
                 const std::string& folder, bool detached, pid_t& pid, int output = -1) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
    }
    // Only standard input, output and error go to the child, whatever else is open here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    int error = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                           : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

int StartConverted(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   bool detached, pid_t& pid) {
    std::string path;
    bool searchPath = false;
    if (!ProgramPath(program, path, searchPath)) return ENOENT;
    std::string folderPath;
    if (!folder.empty() && ResolveFileName(folder, folderPath).Failed()) return ENOENT;
    std::vector<std::string> utf8Args;
    utf8Args.reserve(args.size());
    for (const auto& arg : args) utf8Args.push_back(Win1252ToUtf8(arg));
    return StartProcess(path, searchPath, utf8Args, folderPath, detached, pid);
}

// How a process ended, from its wait status.
TProcessExit ExitOf(int status) {
    TProcessExit exit;
    exit.Started = true;
    if (WIFSIGNALED(status)) {
        exit.Signaled = true;
        exit.Signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        exit.ExitCode = WEXITSTATUS(status);
    }
    return exit;
}

// A detached program is waited for on a thread of its own, so it never stays a zombie; onExit
// then hears how it ended.
void ReapLater(pid_t pid, TExitHandler onExit) {
    std::thread([pid, onExit = std::move(onExit)] {
        int status = 0;
        int waited = 0;
        while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (!onExit) return;
        TProcessExit exit;
        if (waited < 0) {
            exit.Started = true;
            exit.Errno = errno;
        } else {
            exit = ExitOf(status);
        }
        try {
            onExit(exit);
        } catch (...) {
        }
    }).detach();
}

// The result of a detached start; a started program is reaped when it ends.
TSpawnResult Detached(int error, pid_t pid, TExitHandler onExit) {
    TSpawnResult result;
    result.Errno = error;
    if (error == 0) {
        result.Started = true;
        result.ProcessId = pid;
        ReapLater(pid, std::move(onExit));
    }
    return result;
}

// ---- what OpenDocument refuses ----

bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The URL scheme of target in lower case, or "" when target is no URL. A single letter before
// ":" is a drive, not a scheme.
std::string UrlScheme(const std::string& target) {
    auto colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return {};
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(target[0])) return {};
    for (std::size_t i = 1; i < colon; ++i) {
        char c = target[i];
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    }
    return LowerCase(target.substr(0, colon));
}

// Extensions of programs, scripts, installers and launchers that an opener would run.
constexpr std::array<const char*, 40> kProgramExtensions = {
    "desktop", "sh",    "bash",  "zsh",  "csh",      "ksh",  "fish",  "command", "py",  "pyw",
    "pl",      "rb",    "php",   "js",   "jse",      "mjs",  "vbs",   "vbe",     "wsf", "wsh",
    "ps1",     "bat",   "cmd",   "com",  "exe",      "msi",  "scr",   "pif",     "cpl", "jar",
    "run",     "bin",   "elf",   "so",   "appimage", "deb",  "rpm",   "flatpakref", "snap", "lnk",
};

bool HasProgramExtension(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = LowerCase(path.substr(dot + 1));
    return std::any_of(kProgramExtensions.begin(), kProgramExtensions.end(),
                       [&](const char* e) { return extension == e; });
}

// True when the first bytes show a program, a script or a desktop entry.
bool StartsLikeProgram(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<char, 512> head{};
    ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (n <= 0) return false;
    std::string start(head.data(), static_cast<std::size_t>(n));
    if (start.rfind("\x7F" "ELF", 0) == 0 || start.rfind("MZ", 0) == 0 || start.rfind("#!", 0) == 0) return true;
    // A desktop entry: its first line that is neither blank nor a comment is the group header.
    std::size_t pos = 0;
    while (pos < start.size()) {
        std::size_t end = start.find('\n', pos);
        if (end == std::string::npos) end = start.size();
        std::string line = start.substr(pos, end - pos);
        pos = end + 1;
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        return line.compare(first, 15, "[Desktop Entry]") == 0;
    }
    return false;
}

// A mail link as the mail client gets it: the address, then only the fields a message is written
// with. Other fields ("attach", "attachment", headers) go, since some mail clients attach a local
// file that a link names.
std::string RebuiltMailLink(const std::string& link) {
    static constexpr std::array<const char*, 5> kKept = {"to", "cc", "bcc", "subject", "body"};
    const std::string rest = link.substr(link.find(':') + 1);
    const std::size_t question = rest.find('?');
    std::string result = "mailto:" + rest.substr(0, question);
    if (question == std::string::npos) return result;
    std::string query = rest.substr(question + 1);
    query = query.substr(0, query.find('#'));
    char separator = '?';
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string field = query.substr(start, end - start);
        const std::size_t equals = field.find('=');
        const std::string name = LowerCase(field.substr(0, equals));
        if (equals != std::string::npos &&
            std::any_of(kKept.begin(), kKept.end(), [&](const char* kept) { return name == kept; })) {
            result += separator + name + field.substr(equals);
            separator = '&';
        }
        start = end + 1;
    }
    return result;
}

// Copies the last line that is not blank of what was written to file (read from its start) to the
// standard error; nothing when there is none.
void WriteLastLine(int file) {
    if (file < 0) return;
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(file, chunk, sizeof chunk, offset)) > 0; offset += n) {
        text.append(chunk, static_cast<std::size_t>(n));
        // A long story: its end is what matters.
        if (text.size() > 2 * sizeof chunk) text.erase(0, text.size() - sizeof chunk);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    const std::size_t start = text.find_last_of('\n');
    const std::string line = (start == std::string::npos ? text : text.substr(start + 1)) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

TOpenDocumentResult Refused(std::string why) {
    TOpenDocumentResult result;
    result.Refusal = std::move(why);
    return result;
}

}  // namespace

TSpawnResult Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   TExitHandler onExit) {
    pid_t pid = 0;
    int error = StartConverted(program, args, folder, true, pid);
    return Detached(error, pid, std::move(onExit));
}

TProcessExit SpawnAndWait(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder) {
    TProcessExit result;
    pid_t pid = 0;
    result.Errno = StartConverted(program, args, folder, false, pid);
    if (result.Errno != 0) return result;
    result.Started = true;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.Errno = errno;
            return result;
        }
    }
    return ExitOf(status);
}

void SetDocumentOpener(std::string program) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(program);
}

std::string DocumentOpener() {
    std::lock_guard lock(g_openerMutex);
    return g_opener;
}

TOpenDocumentResult OpenDocument(const std::string& target, TExitHandler onExit) {
    if (target.empty()) return Refused("No document was named.");
    if (HasControlCharacters(target)) return Refused("The link \"" + target + "\" contains control characters.");

    std::string argument;  // UTF-8, handed to the opener as its only argument
    // A file whose name merely contains a colon is still a file, and checked as one.
    const std::string scheme = FileExists(target) ? std::string() : UrlScheme(target);
    if (!scheme.empty()) {
        if (scheme != "http" && scheme != "https" && scheme != "mailto")
            return Refused("Links of the kind \"" + scheme + ":\" are not opened.");
        argument = Win1252ToUtf8(scheme == "mailto" ? RebuiltMailLink(target) : target);
    } else {
        std::string path;
        if (ResolveFileName(target, path).Failed()) return Refused("The file \"" + target + "\" was not found.");
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr)
            return Refused("The file \"" + target + "\" was not found.");
        argument = resolved;
        struct stat st {};
        if (::stat(argument.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Refused("\"" + target + "\" is not a document.");
        if ((st.st_mode & 0111) != 0 || HasProgramExtension(path) || HasProgramExtension(argument) ||
            StartsLikeProgram(argument))
            return Refused("\"" + target + "\" is a program or script and is not started.");
    }

    std::string opener;
    bool searchPath = false;
    TOpenDocumentResult result;
    if (!ProgramPath(DocumentOpener(), opener, searchPath)) {
        result.Errno = ENOENT;
        return result;
    }
    // What the opener prints goes into a file of its own: the desktop's opener tries one program
    // after another and reports each it did not find, which is no news to the user. Only when it
    // ends in a failure does its last line, the reason, reach the terminal.
    const int output = ::memfd_create("opener-output", MFD_CLOEXEC);
    pid_t pid = 0;
    int error = StartProcess(opener, searchPath, {argument}, {}, true, pid, output);
    TSpawnResult spawned = Detached(error, pid, [output, onExit = std::move(onExit)](const TProcessExit& exit) {
        if (!exit.Succeeded()) WriteLastLine(output);
        if (output >= 0) ::close(output);
        if (onExit) onExit(exit);
    });
    if (!spawned.Started && output >= 0) ::close(output);
    result.Started = spawned.Started;
    result.Errno = spawned.Errno;
    return result;
}

}  // namespace platform
