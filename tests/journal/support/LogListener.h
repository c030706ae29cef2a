#pragma once
// A listener of the action log, as the outside log server would be: a local socket named in a
// configuration file of its own, and the log connected to it.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "journal/PondLog.h"

namespace journal_test {

class TLogListener {
public:
    explicit TLogListener(const std::string& folder) : socketPath_(folder + "log.sock"), config_(folder + "Dravona.cfg") {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        std::ofstream(config_) << "[Diagnostics]\r\nLogServer=" << socketPath_ << "\r\n";
        log_ = std::make_unique<journal::TPondLog>(config_);
        connection_ = ::accept(listener_, nullptr, nullptr);
        ::fcntl(connection_, F_SETFL, O_NONBLOCK);
    }
    ~TLogListener() {
        log_.reset();
        ::close(connection_);
        ::close(listener_);
    }
    journal::TPondLog& Log() { return *log_; }
    // The lines sent so far (the log sends without blocking, so they are all there).
    std::vector<std::string> Lines() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(connection_, buffer, sizeof buffer)) > 0;) received_.append(buffer, std::size_t(n));
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = received_.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(received_.substr(start, end - start));
        return lines;
    }

private:
    std::string socketPath_, config_, received_;
    int listener_ = -1, connection_ = -1;
    std::unique_ptr<journal::TPondLog> log_;
};

}  // namespace journal_test
