#pragma once
// The socket a test listens on for the links of the programs it drives
// (platform/ui/program/TestDriverLink.h), the one way a test reads a running program: every
// program of the suite connects to "<runtime folder>/TestDriver" when it is there, sends its first
// line (the main program its window id, a companion "<program> <process id>") and answers
// questions, one line each. Header-only so that every test binary can use it.

#include <QLocalServer>
#include <QLocalSocket>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The fields of a link's answer (separated by tabs).
inline std::vector<std::string> Fields(const std::string& answer) {
    std::vector<std::string> fields;
    std::istringstream parts(answer);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    return fields;
}

class TDriverSocket {
public:
    // Listens on PATH; false when that fails.
    bool Listen(const std::string& path) { return server_.listen(QString::fromStdString(path)); }

    // The next connection whose first line IS accepts and that no earlier call took, waited for
    // up to TIMEOUTMS; its first line in FIRST. Null when none comes. Connections that come while
    // another is awaited are kept for a later call.
    QLocalSocket* Next(const std::function<bool(const std::string&)>& is, std::string& first, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (TLink& link : links_)
                if (!link.taken && is(link.first)) {
                    link.taken = true;
                    first = link.first;
                    return link.socket.get();
                }
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) return nullptr;
            if (!server_.hasPendingConnections() && !server_.waitForNewConnection(left)) continue;
            std::unique_ptr<QLocalSocket> socket(server_.nextPendingConnection());
            socket->setParent(nullptr);
            while (!socket->canReadLine())
                if (!socket->waitForReadyRead(left)) break;
            links_.push_back({socket->readLine().trimmed().toStdString(), std::move(socket), false});
        }
    }
    // The link of the companion PROGRAM ("Leafshow", "Tessaly", "Supervisor") that connects next,
    // waited for up to TIMEOUTMS; its process id in PID. Null when none comes.
    QLocalSocket* Companion(const std::string& program, int& pid, int timeoutMs) {
        std::string first;
        QLocalSocket* link = Next([&](const std::string& line) { return line.rfind(program + " ", 0) == 0; }, first,
                                  timeoutMs);
        pid = link == nullptr ? 0 : std::atoi(first.c_str() + program.size() + 1);
        return link;
    }

    // LINK's answer to QUESTION; "" when the link is gone or silent for ten seconds.
    static std::string Ask(QLocalSocket* link, const std::string& question) {
        if (link == nullptr || link->state() != QLocalSocket::ConnectedState) return "";
        link->write(QByteArray::fromStdString(question + "\n"));
        link->flush();
        while (!link->canReadLine())
            if (!link->waitForReadyRead(10000)) return "";
        std::string answer = link->readLine().toStdString();
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

private:
    struct TLink {
        std::string first;
        std::unique_ptr<QLocalSocket> socket;
        bool taken;
    };
    QLocalServer server_;
    std::vector<TLink> links_;  // every connection so far, in order
};

}  // namespace testsupport
