/*
 * Checks that the owner of a descriptor closes it on destruction or on request, and holds -1 after
 * an explicit close.
 */
#include "platform/core/files/Descriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// F_GETFD changes nothing and fails with EBADF once the number is closed.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesWhatItHoldsWhenItGoes) {
    int fd = -1;
    {
        const platform::TDescriptor held(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        // Copied out because held no longer exists when the number is probed again.
        fd = held.Fd;
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_EQ(errno, EBADF);
}

TEST(Descriptor, CloseReportsTheCloseAndLeavesNothingToCloseAgain) {
    platform::TDescriptor held(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = held.Fd;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(held.Close(), 0);
    EXPECT_EQ(held.Fd, -1);
    EXPECT_FALSE(IsOpen(fd));
    // Nothing held: the close fails as the system reports it, and the destructor does nothing.
    EXPECT_EQ(held.Close(), EBADF);
    EXPECT_EQ(held.Fd, -1);
}

}  // namespace
