// The "Building" window as a user meets it: a real build in a real window on a private X server;
// a click on Cancel stops it, and the next build's new window closes by itself.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

TEST(GuiBuildProgram, CancelStopsTheBuildAndTheNextWindowClosesByItself) {
    SKIP_WITHOUT_X_SERVER();
    testsupport::TTempFolder folder("dravona-build-gui");
    testsupport::TXServer server(folder.path + "fb");
    ASSERT_FALSE(server.Display().empty());
    ::mkdir((folder.path + "run").c_str(), 0700);
    ::mkdir((folder.path + "data").c_str(), 0700);
    // The desktop bus library keeps a buffer until the process ends; leak checking in sanitizer
    // builds is about the suite's own code.
    folder.Write("leaks.supp", "leak:libdbus-1.so\n");
    testsupport::TChildProcess program(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_build_program",
                                       {folder.path + "data"},
                                       {{"DISPLAY", server.Display()},
                                        {"QT_QPA_PLATFORM", "xcb"},
                                        {"XDG_RUNTIME_DIR", folder.path + "run"},
                                        {"LSAN_OPTIONS", "suppressions=" + folder.path + "leaks.supp"}});
    const std::string shown = program.ReadLine(30000);
    ASSERT_EQ(shown.rfind("shown ", 0), 0u) << shown;
    int x = 0, y = 0;
    std::istringstream(shown.substr(6)) >> x >> y;
    const std::string window = server.FindWindow("^Building$", true);
    ASSERT_NE(window, "");
    // What the user sees, kept beside the build for a look.
    const testsupport::TXDriver driver(server, std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/search");
    driver.SaveScreen("building.png");
    driver.ClickIn(window, x, y);
    EXPECT_EQ(program.ReadLine(30000), "first 0");
    EXPECT_EQ(program.ReadLine(30000), "second 2 1 0");
    EXPECT_EQ(program.Wait(10000), 0);
}

}  // namespace
