/*
 * Lets one process at a time hold a lock file for a given name, and passes the command line of a
 * later start to it. InitializeInstance tries the lock: the winner keeps it in State(), a loser
 * sends its line through HandOver and gets false. ListenForLaterStarts does nothing unless the
 * lock is held, so it must come second. FinalizeInstance undoes both steps, and InstanceExists and
 * CheckInstanceExists only query the lock.
 */
#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/Descriptor.h"

namespace platform::instance {
namespace {

constexpr const char* kMappingText = "OneInstance failed to create file mapping";
constexpr const char* kViewText = "OneInstance failed to map file view";
constexpr const char* kWindowText = "OneInstance failed to create window";

// One per process: lockFd of 0 or more marks this process as the first copy, and server is set
// only once it listens.
struct GuardState {
    int lockFd = -1;                  // the held lock, first copy only
    std::string socketPath;           // where the first copy listens
    std::unique_ptr<QLocalServer> server;
};

GuardState& State() {
    static GuardState state;
    return state;
}

// Gives up the server and the lock before throwing, so the process is no longer the first copy
// afterwards. The error arrives by value because the clean-up may change errno.
[[noreturn]] void RaiseInstanceError(const char* what, int error) {
    FinalizeInstance();
    char text[256];
    std::snprintf(text, sizeof text, "%s, Error #%d", what, error);
    throw platform::Exception(text);
}

std::string LockPath(const std::string& folder, const std::string& name) {
    return folder + platform::Win1252ToUtf8(name) + ".lock";
}

std::string SocketPath(const std::string& folder, const std::string& name) {
    return folder + platform::Win1252ToUtf8(name) + ".sock";
}

// Hands the line to the first copy; gives up after about a second.
void HandOver(const std::string& path, const std::string& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // ">=" leaves room for the closing zero. ListenForLaterStarts refuses paths of the same
    // length, so nobody could be listening there.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    // The first copy takes its lock before it starts listening, so a refused connection may only
    // mean it is still starting. With the 50 ms pause this makes about 20 attempts.
    do {
        const TDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connection.Fd < 0) return;
        // Keeps a first copy that has stopped reading from blocking this start for good.
        timeval timeout{1, 0};
        ::setsockopt(connection.Fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(connection.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            std::string message = line;
            // The zero marks the end of the line; the receiver delivers as soon as it sees it.
            message.push_back('\0');
            size_t sent = 0;
            while (sent < message.size()) {
                // send may take only part of the message, hence the loop. MSG_NOSIGNAL turns a
                // closed peer into an error instead of a SIGPIPE that would end the process.
                const ssize_t n = ::send(connection.Fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            // Once connected there is no second attempt, even after a failed send, so a line
            // cannot arrive twice.
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
}

}  // namespace

std::string InstanceRuntimeFolder() {
    // Only an absolute path is accepted; an unset, empty or relative value leads to the per-user
    // folder under /tmp.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
        std::string folder = xdg;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    const uid_t uid = ::getuid();
    const std::string folder = "/tmp/dravona-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseInstanceError(kMappingText, errno);
    struct stat st {};
    // lstat describes a link itself; stat would follow it and the check below would see only the
    // target.
    if (::lstat(folder.c_str(), &st) != 0) RaiseInstanceError(kMappingText, errno);
    // Somebody else's folder, a link or a folder others can enter is refused: its sockets could
    // be another user's.
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0777) != 0700)
        RaiseInstanceError(kMappingText, EACCES);
    return folder + "/";
}

bool InitializeInstance(const std::string& name, const std::string& commandLine) {
    auto& state = State();
    // A process that already holds a lock gets true again, whatever name it passes.
    if (state.lockFd >= 0) return true;
    errno = 0;
    const std::string folder = InstanceRuntimeFolder();
    const std::string lockPath = LockPath(folder, name);
    // The file stays on disk after the program ends; its existence means nothing, only the lock on
    // it does.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) RaiseInstanceError(kMappingText, errno);
    // Zero start and length cover the whole file, and this kind of lock requires l_pid to be 0.
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to this open descriptor, not to the process, so closing another descriptor
    // of the same file, as InstanceExists does, does not release it. The call returns at once if
    // the lock is taken.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        // These two codes mean another copy holds the lock; anything else is a real failure.
        if (error != EAGAIN && error != EACCES) RaiseInstanceError(kViewText, error);
        // The cut keeps the line and its closing zero within the block the receiver accepts.
        HandOver(SocketPath(folder, name), commandLine.substr(0, kMaxHandedOverLine));
        return false;
    }
    state.lockFd = fd;
    state.socketPath = SocketPath(folder, name);
    return true;
}

void ListenForLaterStarts(std::function<void(const std::string&)> activate) {
    auto& state = State();
    if (state.lockFd < 0 || state.server) return;
    sockaddr_un probe{};
    if (state.socketPath.size() >= sizeof probe.sun_path) RaiseInstanceError(kWindowText, ENAMETOOLONG);
    // We hold the lock, so a socket file left here belongs to a copy that has died.
    QLocalServer::removeServer(QString::fromUtf8(state.socketPath));
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromUtf8(state.socketPath))) RaiseInstanceError(kWindowText, EADDRINUSE);

    // The lambda needs a plain pointer because the unique_ptr is moved into the state below. With
    // the server as context, the connection ends when the server is destroyed.
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, activate]() {
        while (QLocalSocket* socket = raw->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            // Delivery disconnects the socket, and the disconnected handler calls deliver again;
            // this flag keeps activate to one call per connection.
            auto delivered = std::make_shared<bool>(false);
            auto deliver = [socket, buffer, delivered, activate]() {
                if (*delivered) return;
                *delivered = true;
                const int zero = buffer->indexOf('\0');
                // Without a zero, because the client left early or the block is full, everything
                // received counts as the line.
                const std::string line(buffer->constData(), zero >= 0 ? zero : buffer->size());
                // Queued, so activate runs from the event loop after the socket's handler has
                // returned.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [activate, line]() { activate(line); },
                                          Qt::QueuedConnection);
                socket->disconnectFromServer();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, deliver]() {
                // With 10 bytes of room left, an arrival of 50 adds 10 and the other 40 are
                // discarded.
                const qint64 room = static_cast<qint64>(kMaxHandedOverLine + 2) - buffer->size();
                if (room > 0) buffer->append(socket->read(room));
                socket->readAll();  // anything beyond the block is dropped
                if (buffer->contains('\0') || buffer->size() >= static_cast<qsizetype>(kMaxHandedOverLine + 2))
                    deliver();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, deliver]() {
                if (!buffer->isEmpty()) deliver();
                socket->deleteLater();
            });
            // A client that connects and stays silent is dropped.
            QTimer::singleShot(2000, socket, [socket]() { socket->abort(); });
        }
    });
    // Stored only after listen has succeeded, so a failure above leaves no server in the state.
    state.server = std::move(server);
}

// The server closes while the lock is still held, so the next copy cannot start listening on the
// same path during the clean-up. Calling this again does no harm.
void FinalizeInstance() {
    auto& state = State();
    if (state.server) {
        state.server->close();
        state.server.reset();
    }
    if (state.lockFd >= 0) {
        ::close(state.lockFd);
        state.lockFd = -1;
    }
    state.socketPath.clear();
}

// Any failure, from an unusable folder to a lock file that cannot be opened, counts as "not
// running".
bool InstanceExists(const std::string& name) {
    std::string folder;
    try {
        folder = InstanceRuntimeFolder();
    } catch (const platform::Exception&) {
        return false;
    }
    const std::string lockPath = LockPath(folder, name);
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The query asks whether a write lock could be placed and sets l_type to F_UNLCK if so. This
    // process's own lock counts as held too, since it sits on another descriptor.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// Unlike InstanceExists, this creates no folder and raises on failures; only a missing folder or
// lock file gives false.
bool CheckInstanceExists(const std::string& name) {
    std::string folder;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
        folder = xdg;
        if (folder.back() != '/') folder += '/';
    } else {
        const uid_t uid = ::getuid();
        folder = "/tmp/dravona-" + std::to_string(uid);
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0) {
            if (errno == ENOENT) return false;
            RaiseInstanceError(kMappingText, errno);
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0777) != 0700) RaiseInstanceError(kMappingText, EACCES);
        folder += "/";
    }
    const std::string lockPath = LockPath(folder, name);
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a named pipe.
    const TDescriptor lockFile(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (lockFile.Fd < 0) {
        if (errno == ENOENT) return false;
        RaiseInstanceError(kMappingText, errno);
    }
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(lockFile.Fd, F_OFD_GETLK, &lock) != 0) RaiseInstanceError(kMappingText, errno);
    return lock.l_type != F_UNLCK;
}

}  // namespace platform::instance
