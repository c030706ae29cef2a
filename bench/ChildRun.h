#pragma once
// A piece of work run in a process of its own, for the benchmarks that set one step beside
// another: its wall time, processor time and peak memory (the process's largest resident set)
// are the step's alone, whatever ran before it in the benchmark.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace bench {

struct TRun {
    double Wall = 0;      // seconds
    double Cpu = 0;       // seconds of processor time, user and system, which the load does not stretch
    long PeakKB = 0;      // largest resident set
    int Status = 0;       // exit code, or minus the signal
};

// Runs work in a child process; its exit code is what work returns. What the caller printed is
// written out first, so no child writes it again.
inline TRun InChild(const std::function<int()>& work) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    int status = 0;
    rusage usage {};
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
