#pragma once
// A program run by a test as a real process under a watchdog: it runs in a process group of its
// own, its output goes to a log file, and when it outlives its time limit the whole group is
// killed and the run counts as hung. Header-only so test programs can use it as well.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace enginetest {

struct TTimedExit {
    bool Started = false;
    bool TimedOut = false;  // killed by the watchdog
    bool Signaled = false;
    int ExitCode = -1;
    int Signal = 0;
    bool Succeeded() const noexcept { return Started && !TimedOut && !Signaled && ExitCode == 0; }
    std::string Describe() const {
        if (!Started) return "did not start";
        if (TimedOut) return "hung: killed by the watchdog";
        if (Signaled) return "ended by signal " + std::to_string(Signal);
        return "exit code " + std::to_string(ExitCode);
    }
};

// Runs args[0] (looked up in PATH when it has no "/") with args, output and errors appended to
// logPath, for at most limit.
inline TTimedExit RunTimed(const std::vector<std::string>& args, std::chrono::seconds limit,
                           const std::string& logPath, const std::string& folder = {}) {
    TTimedExit result;
    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        ::setpgid(0, 0);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    result.Started = true;
    int status = 0;
    const int limitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
    if (!testsupport::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limitMs, 50)) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.TimedOut = true;
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.Signaled = true;
        result.Signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        result.ExitCode = WEXITSTATUS(status);
    }
    return result;
}

// The last maxBytes of a log file, for a failure message.
inline std::string LogTail(const std::string& path, std::size_t maxBytes = 4000) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.size() > maxBytes ? text.substr(text.size() - maxBytes) : text;
}

}  // namespace enginetest
