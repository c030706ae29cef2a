#pragma once
// A program started by a test as a real process, with pipes on its standard input and output.
// Header-only so that every test binary can use it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Asks READY every STEPMS until it holds; false when it has not within TIMEOUTMS. What a test
// waits for by polling (a window, a file, a screen), never a fixed sleep.
inline bool WaitUntil(const std::function<bool()>& ready, int timeoutMs, int stepMs = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

class TChildProcess {
public:
    // Starts PROGRAM with ARGS (argv[0] is the program) and the extra environment ENV.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<std::string> copy{program};
            copy.insert(copy.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~TChildProcess() {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The next line of output, or "" after the timeout or at the end of output.
    std::string ReadLine(int timeoutMs = 5000) {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return "";
            char chunk[4096];
            const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Reads lines up to and including one that starts with PREFIX and answers it; "" when the
    // output ends, or no line comes within TIMEOUTMS of the one before. Every line read, that
    // one too, goes to SEEN first (a test program reports positions and rows on the way).
    std::string ReadUntil(const std::string& prefix, const std::function<void(const std::string&)>& seen = {},
                          int timeoutMs = 20000) {
        for (std::string line = ReadLine(timeoutMs); !line.empty(); line = ReadLine(timeoutMs)) {
            if (seen) seen(line);
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return "";
    }
    void WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] ssize_t n = ::write(stdin_, text.data(), text.size());
    }
    // Waits for the end: the exit code, or minus the signal. -1000 when still running after
    // the timeout.
    int Wait(int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            if (r < 0 || std::chrono::steady_clock::now() > deadline) return -1000;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Kill(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // Ends the program: SIGTERM, then SIGKILL when it still runs after the timeout. Answers what
    // Wait answers for the end it came to.
    int End(int timeoutMs = 10000) {
        if (pid_ <= 0) return -1000;
        ::kill(pid_, SIGTERM);
        const int result = Wait(timeoutMs);
        if (result != -1000) return result;
        ::kill(pid_, SIGKILL);
        return Wait(timeoutMs);
    }
    void CloseInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

// Whether process PID still runs (a zombie waiting for its parent does not).
inline bool ProcessRuns(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// The processes whose parent is PID (programs a program started), from /proc.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t candidate = static_cast<pid_t>(std::atol(entry->d_name));
        if (candidate <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(candidate) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == pid) children.push_back(candidate);
    }
    ::closedir(proc);
    return children;
}

// Ends a program that is not this process's child (one a program under test started): SIGTERM,
// then SIGKILL when it still runs after the timeout. Answers whether it has ended.
inline bool EndProcess(pid_t pid, int timeoutMs = 10000) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (!ProcessRuns(pid)) return true;
        ::kill(pid, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ProcessRuns(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !ProcessRuns(pid);
}

// The output of a short command run through the shell (test tooling only).
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace testsupport
