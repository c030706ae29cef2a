// The demo tour in the real program on a private X server, which has no sound device: a new
// user's first start shows it with the three recordings the build put into the program folder,
// and Play shows the first one in its own window, whose pictures change as it plays. The screens
// go to build/test-artifacts/mainapp/.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/files/FileSystem.h"
#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tests/support/XDriver.h"

namespace {

class GuiDemoTour : public mainapptest::TDravonaProgramTest {
protected:
    GuiDemoTour() : TDravonaProgramTest("dravona-tour") {}
    void SetUp() override {
        MakeProgramFolder(true);  // the user has not seen the tour yet
        if (IsSkipped()) return;
        StartDisplay();
    }

    // The inside of WINDOW on the screen (xdotool's geometry); empty when it does not show.
    QRect Inside(const std::string& window) const {
        const testsupport::TWindowGeometry place = server_->Geometry(window);
        return QRect(place.X, place.Y, place.Width, place.Height);
    }
    void Shot(const QImage& screen, const std::string& name) const {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
        QDir().mkpath(QString::fromStdString(artifacts));
        screen.save(QString::fromStdString(artifacts + "/GuiDemoTour-" + name + ".png"));
    }
};

TEST_F(GuiDemoTour, PlaysTheFirstDemoAndItsPicturesChange) {
    if (IsSkipped()) return;
    for (const char* name : {"Dict.avi", "Chart.avi", "Method.avi"})
        ASSERT_TRUE(platform::FileExists(folder_.path + "Demo/" + name)) << name << " is not in the program folder";
    auto dravona = Start();
    const std::string tour = server_->FindWindow("^Try A Demo!$", true, 60000);
    ASSERT_NE(tour, "");
    Shot(server_->Screen(), "tour");
    // Play is the default button.
    x_->Focus(tour);
    x_->Keys("Return");
    const std::string player = server_->FindWindow("^Adding a new entry to a custom dictionary$", true, 30000);
    ASSERT_NE(player, "") << "no player window; a message box may say why";

    // The picture: the middle of the window, away from its button row. It changes again and
    // again while the recording plays (a window that only paints itself settles at once).
    const QRect inside = Inside(player);
    ASSERT_GT(inside.width(), 200);
    const QRect picture = inside.adjusted(inside.width() / 8, inside.height() / 8, -inside.width() / 8, -inside.height() / 4);
    QImage last = server_->Screen().copy(picture);
    int changes = 0;
    for (; changes < 6; ++changes) {
        const QImage screen = server_->ScreenWhen([&](const QImage& s) { return s.copy(picture) != last; }, 15000);
        if (screen.copy(picture) == last) break;
        last = screen.copy(picture);
        if (changes == 3) Shot(screen, "playing");
    }
    EXPECT_EQ(changes, 6) << "the recording's pictures stopped changing";
    EXPECT_FALSE(testsupport::TXDriver::IsBlank(last));

    // Closing the player leaves the tour, and closing that shows the main window.
    x_->Focus(player);
    x_->Keys("Escape");
    EXPECT_TRUE(server_->WaitWindowGone("^Adding a new entry", 20000)) << "the player is still open";
    x_->Focus(tour);
    x_->Keys("Escape");
    EXPECT_NE(WaitForNotice(), "");
}

}  // namespace
