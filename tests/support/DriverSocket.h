#pragma once
// The socket a test listens on for the links of the programs it drives
// (platform/ui/program/TestDriverLink.h), the one way a test reads a running program: every
// program of the suite connects to "<runtime folder>/TestDriver" when it is there, sends its first
// line (the main program its window id, a companion "<program> <process id>") and answers
// questions, one line each. A program may also tell of its own accord what the test waits for (a
// window shown, a message about to show) in a line "told<tab><notice>" between the answers.
// Header-only so that every test binary can use it.

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/XDriver.h"

namespace testsupport {

// The fields of a link's answer (separated by tabs).
inline std::vector<std::string> Fields(const std::string& answer) {
    std::vector<std::string> fields;
    std::istringstream parts(answer);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    return fields;
}

// The next line from SOCKET (without its line break), waited for up to TIMEOUTMS (0: only what
// has come); "" when none comes or the link is gone.
inline std::string ReadLinkLine(QLocalSocket* socket, int timeoutMs) {
    if (socket == nullptr) return "";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!socket->canReadLine()) {
        const int left = std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now())
                                                          .count()));
        const bool more = socket->waitForReadyRead(left);
        if (socket->canReadLine()) break;
        if (!more || left == 0) return "";
    }
    std::string line = socket->readLine().toStdString();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// A program's link as a test reads it: the answers to its questions, and the notices the program
// tells, each kept in order until the test takes it.
class TProgramLink {
public:
    explicit TProgramLink(QLocalSocket* socket) : socket_(socket) {}

    QLocalSocket* Socket() const { return socket_; }
    // The answer to QUESTION; "" when the link is gone or silent for ten seconds. Notices that come
    // before it are kept for Notice.
    std::string Ask(const std::string& question) {
        if (socket_ == nullptr || socket_->state() != QLocalSocket::ConnectedState) return "";
        socket_->write(QByteArray::fromStdString(question + "\n"));
        socket_->flush();
        for (;;) {
            std::string line = ReadLinkLine(socket_, 10000);
            if (!line.starts_with(kTold)) return line;
            notices_.push_back(line.substr(kTold.size()));
        }
    }
    // The first notice WANTED accepts that no earlier call took, waited for up to TIMEOUTMS (0:
    // only what has come); "" when none comes. Notices passed over stay for later calls, so a
    // notice is found whichever came first.
    std::string Take(const std::function<bool(const std::string&)>& wanted, int timeoutMs) {
        for (auto it = notices_.begin(); it != notices_.end(); ++it)
            if (wanted(*it)) {
                std::string notice = *it;
                notices_.erase(it);
                return notice;
            }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            std::string line = ReadLinkLine(socket_, std::max(left, 0));
            if (line.empty()) return "";
            // Only a notice comes unasked.
            if (!line.starts_with(kTold)) continue;
            std::string notice = line.substr(kTold.size());
            if (wanted(notice)) return notice;
            notices_.push_back(std::move(notice));
        }
    }
    // The first notice starting with PREFIX, as Take finds it.
    std::string Told(const std::string& prefix, int timeoutMs) {
        return Take([&](const std::string& notice) { return notice.starts_with(prefix); }, timeoutMs);
    }
    // The last notice starting with PREFIX among those that have come, "" when none; all of them
    // are taken.
    std::string Latest(const std::string& prefix) {
        Take([](const std::string&) { return false; }, 0);  // what has come joins the notices kept
        std::string last;
        for (const std::string& notice : notices_)
            if (notice.starts_with(prefix)) last = notice;
        std::erase_if(notices_, [&](const std::string& notice) { return notice.starts_with(prefix); });
        return last;
    }

private:
    static constexpr std::string_view kTold = "told\t";
    QLocalSocket* socket_;  // owned by the driver socket
    std::deque<std::string> notices_;  // told, not taken yet, in order
};

class TDriverSocket {
public:
    // Listens on PATH; false when that fails.
    bool Listen(const std::string& path) { return server_.listen(QString::fromStdString(path)); }

    // The next connection whose first line IS accepts and that no earlier call took, waited for
    // up to TIMEOUTMS (0: among those that have come); its first line in FIRST. Null when none
    // comes. Connections that come while another is awaited are kept for a later call.
    TProgramLink* Next(const std::function<bool(const std::string&)>& is, std::string& first, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (TLink& link : links_)
                if (!link.taken && is(link.first)) {
                    link.taken = true;
                    first = link.first;
                    return link.program.get();
                }
            const int left = std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              deadline - std::chrono::steady_clock::now())
                                                              .count()));
            if (!server_.hasPendingConnections() && !server_.waitForNewConnection(left)) return nullptr;
            std::unique_ptr<QLocalSocket> socket(server_.nextPendingConnection());
            socket->setParent(nullptr);
            // A program sends its first line as it connects.
            std::string line = ReadLinkLine(socket.get(), kFirstLineMs);
            auto program = std::make_unique<TProgramLink>(socket.get());
            links_.push_back({std::move(line), std::move(socket), std::move(program), false});
        }
    }
    // The link of the companion PROGRAM ("Leafshow", "Tessaly", "Supervisor") that connects next,
    // waited for up to TIMEOUTMS; its process id in PID. Null when none comes.
    TProgramLink* Companion(const std::string& program, int& pid, int timeoutMs) {
        std::string first;
        TProgramLink* link = Next([&](const std::string& line) { return line.rfind(program + " ", 0) == 0; }, first,
                                  timeoutMs);
        pid = link == nullptr ? 0 : std::atoi(first.c_str() + program.size() + 1);
        return link;
    }

    // The answer to QUESTION of the link on SOCKET, a program that tells nothing of its own
    // accord; "" when the link is gone or silent for ten seconds.
    static std::string Ask(QLocalSocket* socket, const std::string& question) {
        return TProgramLink(socket).Ask(question);
    }

private:
    static constexpr int kFirstLineMs = 10000;  // the longest wait for a first line, however loaded the machine
    struct TLink {
        std::string first;
        std::unique_ptr<QLocalSocket> socket;
        std::unique_ptr<TProgramLink> program;  // reads socket
        bool taken;
    };
    QLocalServer server_;
    std::vector<TLink> links_;  // every connection so far, in order
};

// Types TEXT (UTF-8), a character every DELAYMS, into the line edit at PATH of the window that has
// the keyboard (PATH as the link's "widget" question takes it), and again until the program's link
// says the field holds it, at most five times. Keys typed while a window just shown is still
// giving its field the focus go nowhere, and a character outside the keyboard map, typed by
// lending it a key for the moment, can be read after the key was lent to the next one. False, with
// what the field held in HELD, when it never holds TEXT.
inline bool TypeInto(TProgramLink& link, const TXDriver& x, const std::string& path, const std::string& text,
                     std::string& held, int delayMs = 20) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) x.Keys("ctrl+a BackSpace");
        x.Type(text, delayMs);
        const std::vector<std::string> field = Fields(link.Ask("widget " + path));
        held = field.size() == 5 ? field[4] : "";
        if (held == text) return true;
    }
    return false;
}

}  // namespace testsupport
