#include "journal/PondLog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"

namespace journal {

TPondLog::TPondLog(const std::string& configFile) {
    try {
        const std::string cfg = configFile.empty() ? platform::ProgramFolder() + "Dravona.cfg" : configFile;
        platform::TIniFile ini(cfg);
        const std::string name = ini.ReadString("Diagnostics", "LogServer", "");
        if (name.empty()) return;
        const std::string path = platform::Win1252ToUtf8(name[0] == '/' ? name : platform::RuntimeFolder() + name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        // Only a listener of the same user hears the actions: a socket in a shared folder may
        // have been put there by someone else.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            return;
        }
        socket_ = fd;
    } catch (...) {
        // The log is optional: whatever goes wrong leaves it silent.
        socket_ = -1;
    }
}

TPondLog::~TPondLog() {
    if (socket_ >= 0) ::close(socket_);
}

void TPondLog::LogAction(const std::string& text) noexcept {
    try {
        lastAction_ = text;
        Send("Action: " + text);
    } catch (...) {
    }
}

void TPondLog::Send(const std::string& text) noexcept {
    if (socket_ < 0) return;
    try {
        const std::string line = platform::Win1252ToUtf8(text) + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) {
                // A listener that has gone or stopped reading switches the log off.
                ::close(socket_);
                socket_ = -1;
                return;
            }
            sent += static_cast<size_t>(n);
        }
    } catch (...) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }
}

}  // namespace journal
