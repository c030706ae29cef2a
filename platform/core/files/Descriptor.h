#pragma once
// A file descriptor that is closed when it goes out of scope.

#include <unistd.h>

#include <cerrno>

namespace platform {

class TDescriptor {
public:
    explicit TDescriptor(int fd = -1) : Fd(fd) {}
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    // Closes now and reports the close's own error (0 when fine, else its errno): the last chance
    // to hear of a write the system deferred. Holds no descriptor afterwards.
    int Close() noexcept {
        const int result = ::close(Fd);
        Fd = -1;
        return result == 0 ? 0 : errno;
    }

    int Fd;  // the descriptor held, -1 for none
};

}  // namespace platform
