/*
 * Starts programs and opens documents through the platform layer and turns each outcome into a
 * result number. ShellExec looks for an execute bit and either spawns the file or hands it to
 * ShellOpen. Failures leave their error number in one variable per thread, so LastError must be
 * called on the thread that made the start, before its next one.
 */
#include "journal/ProgramStart.h"

#include <cerrno>
#include <unistd.h>

#include "platform/core/files/FileSystem.h"
#include "platform/core/process/Process.h"
#include "platform/core/text/Paths.h"

namespace journal {
namespace {

thread_local int g_lastError = 0;

// A file that runs as a program: it has an execute bit.
bool IsExecutableFile(const std::string& name) {
    // access alone would also accept a folder, whose execute bit only means that it can be
    // entered.
    std::string path;
    if (platform::ResolveFileName(name, path).Failed()) return false;
    return ::access(path.c_str(), X_OK) == 0 && platform::FileExists(name);
}

// Quotes group and are dropped: a "b c"d "" gives a, b cd and an empty argument, which inArg
// keeps.
std::vector<std::string> SplitParams(const std::string& params) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (char c : params) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && static_cast<unsigned char>(c) <= 32) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

}  // namespace

int LastError() { return g_lastError; }

int WinExecAndWait(const std::string& program, const std::vector<std::string>& args) {
    const platform::TProcessExit exit = platform::SpawnAndWait(program, args);
    if (!exit.Started) {
        g_lastError = exit.Errno;
        return 30;
    }
    // Success leaves g_lastError as it was, so LastError tells something about this call only
    // after 30.
    if (!exit.Signaled && exit.ExitCode == 0) return 32;
    // Exit code 3 gives 0x2003; an end by signal 9 counts as 128 + 9 and gives 0x2089.
    g_lastError = 0x2000 + (exit.Signaled ? 128 + exit.Signal : exit.ExitCode);
    return 30;
}

int ShellExec(const std::string& fileName, const std::string& params, const std::string& directory) {
    if (IsExecutableFile(fileName)) {
        const platform::TSpawnResult started = platform::Spawn(fileName, SplitParams(params), directory);
        g_lastError = started.Errno;
        return started.Started ? 42 : (started.Errno == ENOENT ? 2 : 5);
    }
    return ShellOpen(fileName);
}

int ShellOpen(const std::string& target) {
    const platform::TOpenDocumentResult result = platform::OpenDocument(target);
    if (result.Started) return 42;
    if (!result.Refusal.empty()) {
        g_lastError = result.Errno;
        // A target with a colon may be a URL, so it is not looked up on disk and its refusal gives
        // 5, not 2.
        const bool missing = target.find(':') == std::string::npos && !platform::FileExists(target) &&
                             !platform::DirectoryExists(target);
        return missing ? 2 : 5;
    }
    g_lastError = result.Errno;
    return 31;
}

}  // namespace journal
