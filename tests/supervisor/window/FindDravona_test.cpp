/*
 * Checks that TFindDravona sees the main program's guard while another process holds it, and
 * reports a lock file it cannot open as an exception. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder, and the holder process gets the same folder, so both look at one lock file and
 * a Dravona running on the machine does not disturb the result.
 */
#include "supervisor/window/FindDravona.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/Exceptions.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// The main program's guard held by a real process: instance_probe under the guard's name.
class TGuardHolder : public testsupport::TChildProcess {
public:
    explicit TGuardHolder(const std::string& runtime)
        : TChildProcess(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/instance_probe", {},
                        {{"XDG_RUNTIME_DIR", runtime}, {"PROBE_NAME", supervisor::kMainProgramGuard},
                         {"QT_QPA_PLATFORM", "offscreen"}}) {}
};

class FindDravonaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* saved = std::getenv("XDG_RUNTIME_DIR")) saved_ = saved, hadSaved_ = true;
        ::setenv("XDG_RUNTIME_DIR", temp.path.c_str(), 1);
    }
    void TearDown() override {
        if (hadSaved_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    testsupport::TTempFolder temp{"supervisor_guard"};
    std::string saved_;
    // Tells an unset variable from one set to an empty string, so TearDown can restore either
    // state.
    bool hadSaved_ = false;
};

TEST_F(FindDravonaTest, RunningWhileTheGuardIsHeldAndNotAfterTheHolderDied) {
    supervisor::TFindDravona find;
    EXPECT_FALSE(find.IsRunning());  // no lock file at all
    {
        TGuardHolder holder(temp.path);
        // Waiting for this line ensures that the holder has the guard before IsRunning is asked.
        ASSERT_EQ(holder.ReadLine(), "first");
        EXPECT_TRUE(find.IsRunning());
        EXPECT_TRUE(find.IsRunning());  // the test took nothing
        ::kill(holder.Pid(), SIGKILL);
        // SIGKILL gives the holder no chance to clean up; waiting for its end keeps the next check
        // from running while it still lives.
        holder.Wait();
        EXPECT_FALSE(find.IsRunning());
    }
    // A new holder is again "first", so neither the dead process nor the checks through find kept
    // the guard.
    TGuardHolder next(temp.path);
    EXPECT_EQ(next.ReadLine(), "first");
}

TEST_F(FindDravonaTest, LockFileThatCannotBeOpenedRaisesTheGuardsFailure) {
    // The path is joined without a separator, so temp.path must end with a slash.
    ASSERT_EQ(::symlink("/nowhere", (temp.path + std::string(supervisor::kMainProgramGuard) + ".lock").c_str()), 0);
    supervisor::TFindDravona find;
    try {
        find.IsRunning();
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        // rfind from position 0 tests the prefix only, leaving the error number open.
        EXPECT_EQ(std::string(e.what()).rfind("OneInstance failed to create file mapping, Error #", 0), 0u) << e.what();
    }
}

}  // namespace
