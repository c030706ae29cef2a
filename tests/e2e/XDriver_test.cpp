// The driver the journey runs on: a screen of the size asked for, a wait that fails naming what it
// waited for and leaves the screen and the window list behind, and programs ended by pid with the
// programs they started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

using testsupport::TChildProcess;
using testsupport::TXDriver;
using testsupport::TXServer;

class XDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
    }
    testsupport::TTempFolder folder_{"xdriver"};
};

TEST_F(XDriverTest, TheScreenHasTheSizeAskedForAndTheDefaultStays) {
    struct TCase {
        int width, height;
        const char* geometry;  // as xdotool reports it
    } cases[] = {{1280, 1024, "1280 1024"}, {800, 600, "800 600"}};
    for (const TCase& c : cases) {
        auto server = c.width == 800 ? std::make_unique<TXServer>(folder_.path + "fb")
                                     : std::make_unique<TXServer>(folder_.path + "fb", c.width, c.height, 24);
        ASSERT_FALSE(server->Display().empty());
        TXDriver driver(*server, folder_.path + "artifacts");
        EXPECT_EQ(driver.Xdotool("getdisplaygeometry"), std::string(c.geometry) + "\n");
        const QImage screen = driver.SaveScreen("screen.png");
        EXPECT_EQ(screen.width(), c.width);
        EXPECT_EQ(screen.height(), c.height);
        // Nothing shows on a screen without windows.
        EXPECT_TRUE(TXDriver::IsBlank(screen));
        EXPECT_TRUE(folder_.Exists("artifacts/screen.png"));
    }
}

TEST_F(XDriverTest, AWaitThatTimesOutNamesItsGoalLeavesTheScreenAndEndsThePrograms) {
    TXServer server(folder_.path + "fb", 1280, 1024, 24);
    ASSERT_FALSE(server.Display().empty());
    TXDriver driver(server, folder_.path + "artifacts/");
    // A program that started one of its own, which the driver learns of only through its parent.
    TChildProcess program("/bin/sh", {"-c", "sleep 600 & echo $!; wait"});
    const pid_t grandchild = static_cast<pid_t>(std::stol(program.ReadLine()));
    driver.Watch(program.Pid());
    ASSERT_TRUE(testsupport::ProcessRuns(grandchild));

    int asked = 0;
    const ::testing::AssertionResult first = driver.WaitFor("the \"New User Wizard\" window", [&] {
        ++asked;
        return false;
    }, 200);
    EXPECT_FALSE(first);
    const std::string text = first.message();
    EXPECT_NE(text.find("timed out after 200 ms waiting for the \"New User Wizard\" window"), std::string::npos)
        << text;
    EXPECT_NE(text.find(folder_.path + "artifacts/FAILED-01.png"), std::string::npos) << text;
    EXPECT_GT(asked, 1) << "asked again while waiting";
    const QImage saved(QString::fromStdString(folder_.path + "artifacts/FAILED-01.png"));
    EXPECT_EQ(saved.size(), QSize(1280, 1024));
    EXPECT_TRUE(folder_.Exists("artifacts/FAILED-01.txt"));
    // Every program it saw has ended, the one started by the program too.
    EXPECT_FALSE(testsupport::ProcessRuns(grandchild));
    EXPECT_NE(program.Wait(10000), -1000);

    // The next failure has the next number; a wait whose goal holds succeeds at once.
    EXPECT_FALSE(driver.Fail("an unexpected message box: \"Error\""));
    EXPECT_TRUE(folder_.Exists("artifacts/FAILED-02.png"));
    EXPECT_TRUE(driver.WaitFor("nothing", [] { return true; }, 0));
}

}  // namespace
