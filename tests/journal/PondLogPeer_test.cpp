// The action log speaks only to a listener of the same user: a socket that another user listens
// on, at an absolute LogServer path in a shared folder, hears nothing.

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "journal/PondLog.h"

namespace {

TEST(PondLogPeer, AListenerOfAnotherUserHearsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    char pattern[] = "/tmp/dravona-pond-XXXXXX";
    const std::string folder = std::string(::mkdtemp(pattern)) + "/";
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);  // a shared folder, as /tmp is
    const std::string socketPath = folder + "pond.sock";
    std::ofstream(folder + "Dravona.cfg") << "[Diagnostics]\r\nLogServer=" << socketPath << "\r\n";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t listener = ::fork();
    if (listener == 0) {
        // The other user: nobody.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        ::chmod(socketPath.c_str(), 0777);
        if (::listen(fd, 4) != 0) ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer < 0) ::_exit(0);
            char buffer[256];
            while (::read(peer, buffer, sizeof buffer) > 0) {
            }
            ::close(peer);
        }
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the listener did not start";
    ::close(ready[0]);

    journal::TPondLog log(folder + "Dravona.cfg");
    EXPECT_FALSE(log.Enabled());
    log.LogAction("Open Journal");  // goes nowhere, and never throws

    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
