#pragma once
// One side of a benchmark run in a process of its own (a fork), so that its peak memory is its
// own: the wall time, the processor time and the largest resident set of the child, and how it
// ended.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

namespace bench {

struct TRun {
    double Wall = 0;  // seconds
    double Cpu = 0;   // seconds of processor time, user and system, which the load does not stretch
    long PeakKB = 0;  // largest resident set
    int Status = 0;   // exit code, or minus the signal
};

// Runs work in a child process; its exit code is what work returns, 3 when it raised (the
// exception's text goes to standard error). Standard output is flushed on both sides, so the
// child's lines come where it ran.
inline TRun InChild(const std::function<int()>& work) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 3;
        try {
            code = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    TRun run;
    run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.PeakKB = usage.ru_maxrss;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

}  // namespace bench
