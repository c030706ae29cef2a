#pragma once
// A file descriptor that is closed when it goes out of scope.

#include <unistd.h>

namespace platform {

class TDescriptor {
public:
    explicit TDescriptor(int fd = -1) : Fd(fd) {}
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Fd;  // the descriptor held, -1 for none
};

}  // namespace platform
