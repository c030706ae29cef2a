// Each of the four programs started where there is no graphical display: one line on the standard
// error that says so and names the way out (a virtual display through xvfb-run), exit code 1,
// never the window system's abort.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

struct TRun {
    int ExitCode = -1;
    bool Signaled = false;
    std::string Error;  // what it wrote to its standard error
};

// Runs PROGRAM of the program folder with no display of any kind, its runtime and settings
// folders in FOLDER.
TRun RunWithoutDisplay(const std::string& program, const std::string& folder) {
    const std::string error = folder + program + ".err";
    const std::string command = "cd '" + folder + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR='" +
                                folder + "' XDG_CONFIG_HOME='" + folder + "config' '" + DRAVONA_DIST_DIR + "/" +
                                program + "' < /dev/null > /dev/null 2> '" + error + "'";
    TRun run;
    const int status = std::system(command.c_str());
    // The shell reports a program ended by a signal as 128 + the signal.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signaled = !WIFEXITED(status) || run.ExitCode > 128;
    if (FILE* in = std::fopen(error.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) run.Error.append(chunk, n);
        std::fclose(in);
    }
    return run;
}

TEST(NoDisplay, EachProgramSaysItNeedsADisplayInOneLineAndEndsWithExitCodeOne) {
    testsupport::TTempFolder folder("no-display");
    for (const std::string program : {"Dravona", "Supervisor", "Tessaly", "Leafshow"}) {
        SCOPED_TRACE(program);
        const TRun run = RunWithoutDisplay(program, folder.path);
        EXPECT_FALSE(run.Signaled) << run.Error;
        EXPECT_EQ(run.ExitCode, 1) << run.Error;
        EXPECT_EQ(run.Error, program +
                                 " needs a graphical display and found none (DISPLAY is not set): run it on a desktop, "
                                 "or on a virtual display with xvfb-run, e.g. xvfb-run -a scripts/run " +
                                 program + "\n");
    }
}

}  // namespace
