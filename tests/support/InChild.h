#pragma once
// A check run in a child process with a time limit, so a step that hangs (a write waiting on a
// lock, a read of a device without end) fails its test instead of holding up the run.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "tests/support/ChildProcess.h"

namespace testsupport {

// Runs CHECK in a child process: true when it returned true, without throwing, within LIMIT. A
// child still running then is killed.
inline bool PassesInChild(const std::function<bool()>& check, std::chrono::seconds limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool passed = false;
        try {
            passed = check();
        } catch (...) {
        }
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    if (WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                  static_cast<int>(std::chrono::milliseconds(limit).count())))
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

}  // namespace testsupport
