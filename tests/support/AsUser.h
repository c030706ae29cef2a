#pragma once
// Runs a piece of a test as an ordinary user. File permissions do not stop the superuser, so a
// test of what an unreadable file does would prove nothing when the suite runs as root (as it
// does in CI): there the piece runs in a child process that has become the user nobody.
// Header-only so that every test binary can use it.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

// What PIECE returns, run as the current user, or as the user nobody when that is root. The
// files PIECE reads must be reachable for that user (folders 0755, files 0644). "" with a
// reason in front ("as nobody: ...") when the child could not be made.
inline std::string AsOrdinaryUser(const std::function<std::string()>& piece) {
    if (::geteuid() != 0) return piece();
    int out[2];
    if (::pipe(out) != 0) return "as nobody: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "as nobody: no child process";
    if (pid == 0) {
        ::close(out[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            result = "as nobody: could not drop root";
        else
            result = piece();
        const char* at = result.data();
        size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(out[1], at, left);
            if (n <= 0) break;
            at += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) result.append(chunk, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "as nobody: the child failed";
    return result;
}

}  // namespace testsupport
