/*
 * Starts real copies of a guarded helper program and judges them by the lines they print, so that
 * guard, socket and signals act between processes. The fixture makes a new runtime folder for each
 * test and hands it to the probes in their environment, so the copies of one test meet only each
 * other. Where a test needs a known holder, it reads "first" from that copy before starting the
 * next, which could otherwise win the guard. The last test instead calls the folder function in
 * its own process.
 */
#include "platform/instance/SingleInstance.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The probe, started with its own runtime folder.
class Probe : public testsupport::TChildProcess {
public:
    Probe(const std::string& runtime, std::vector<std::string> args)
        : TChildProcess(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/instance_probe", args,
                        {{"XDG_RUNTIME_DIR", runtime}, {"QT_QPA_PLATFORM", "offscreen"}}) {}
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/drvgXXXXXX";  // short: socket paths are limited to 107 bytes
        runtime_ = ::mkdtemp(pattern);
    }
    // The probes are locals of the test bodies, so they are destroyed before the folder is
    // removed.
    void TearDown() override { std::system(("rm -rf " + runtime_).c_str()); }
    std::string runtime_;
};

TEST_F(SingleInstanceTest, LaterStartHandsOverItsLineAndEnds) {
    Probe first(runtime_, {"anna"});
    ASSERT_EQ(first.ReadLine(), "first");
    Probe second(runtime_, {"bert", "two words"});
    EXPECT_EQ(second.ReadLine(), "later");
    EXPECT_EQ(second.Wait(), 0);
    const std::string line = first.ReadLine();
    // The line begins with the program's path, so the arguments are searched for inside it; the
    // quotes show that "two words" is still one argument.
    EXPECT_NE(line.find("bert \"two words\""), std::string::npos) << line;
}

TEST_F(SingleInstanceTest, LongLineArrivesCutTo1022Characters) {
    Probe first(runtime_, {});
    ASSERT_EQ(first.ReadLine(), "first");
    Probe second(runtime_, {std::string(1500, 'x')});
    EXPECT_EQ(second.Wait(), 0);
    const std::string line = first.ReadLine();
    ASSERT_EQ(line.rfind("line:", 0), 0u);
    // The 5 is the length of the prefix "line:".
    EXPECT_EQ(line.size() - 5, platform::instance::kMaxHandedOverLine);
}

TEST_F(SingleInstanceTest, KilledFirstCopyFreesTheGuardAndStaleSocketBlocksNothing) {
    {
        Probe first(runtime_, {});
        ASSERT_EQ(first.ReadLine(), "first");
        // SIGKILL cannot be caught, so the copy gets no chance to clean up; waiting for it makes
        // sure it has ended before the next start.
        first.Kill(SIGKILL);
        first.Wait();
    }
    // The dead copy's socket file is still there.
    struct stat st {};
    EXPECT_EQ(::stat((runtime_ + "/PROBE.sock").c_str(), &st), 0);
    Probe next(runtime_, {});
    EXPECT_EQ(next.ReadLine(), "first");
}

TEST_F(SingleInstanceTest, ExistsWhileHeldAndNotAfterKill) {
    Probe first(runtime_, {});
    ASSERT_EQ(first.ReadLine(), "first");
    // Asked twice, because a query that itself took or disturbed the guard would show in the
    // second answer.
    for (int i = 0; i < 2; ++i) {
        Probe query(runtime_, {"--exists"});
        EXPECT_EQ(query.ReadLine(), "yes");
    }
    first.Kill(SIGKILL);
    first.Wait();
    Probe query(runtime_, {"--exists"});
    EXPECT_EQ(query.ReadLine(), "no");
    // The test never took the guard: a new start is the first copy.
    Probe next(runtime_, {});
    EXPECT_EQ(next.ReadLine(), "first");
}

TEST_F(SingleInstanceTest, StoppedFirstCopyDoesNotHoldUpALaterStart) {
    Probe first(runtime_, {});
    ASSERT_EQ(first.ReadLine(), "first");
    // A stopped process cannot answer, so the later start must end without waiting for a reply.
    first.Kill(SIGSTOP);
    Probe second(runtime_, {"x"});
    EXPECT_EQ(second.ReadLine(), "later");
    EXPECT_EQ(second.Wait(), 0);
    // Lets the first copy run again, since a stopped one cannot react to its input closing.
    first.Kill(SIGCONT);
}

TEST_F(SingleInstanceTest, SimultaneousStartsLeaveOneRunning) {
    std::vector<std::unique_ptr<Probe>> probes;
    // All twenty are started before any output is read, so they compete for the guard. The vector
    // keeps them until the count is done; a winner that ended early would let a second copy become
    // first.
    for (int i = 0; i < 20; ++i) probes.push_back(std::make_unique<Probe>(runtime_, std::vector<std::string>{}));
    int firsts = 0;
    for (auto& p : probes) {
        const std::string line = p->ReadLine();
        if (line == "first")
            ++firsts;
        else
            EXPECT_EQ(line, "later");
    }
    EXPECT_EQ(firsts, 1);
}

TEST_F(SingleInstanceTest, RuntimeFolderFallbackRefusesAFolderOthersCanEnter) {
    // Without XDG_RUNTIME_DIR the guard uses /tmp/dravona-<uid>, which must be the user's own
    // folder of mode 0700.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the pointer from getenv need not stay valid once the variable is removed.
    const std::string keep = saved ? saved : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = "/tmp/dravona-" + std::to_string(::getuid());
    struct stat st {};
    const bool existed = ::stat(folder.c_str(), &st) == 0;
    // A folder that was already there may be in use by a running program, so it gets its old mode
    // back; one made by this test is removed.
    if (existed) {
        EXPECT_EQ(platform::instance::InstanceRuntimeFolder(), folder + "/");
        const mode_t mode = st.st_mode & 0777;
        ::chmod(folder.c_str(), 0755);
        EXPECT_THROW(platform::instance::InstanceRuntimeFolder(), std::exception);
        ::chmod(folder.c_str(), mode);
    } else {
        EXPECT_EQ(platform::instance::InstanceRuntimeFolder(), folder + "/");
        ::chmod(folder.c_str(), 0755);
        EXPECT_THROW(platform::instance::InstanceRuntimeFolder(), std::exception);
        ::rmdir(folder.c_str());
    }
    // The environment belongs to the whole test process, so later tests must find it as it was.
    if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
