// Leafshow as a user meets it: the real program in a real window on a private X server, with the
// manuals of the program folder, read through its link to the test (which page it shows).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "ManualFolder.h"
#include "manualviewer/HelpState.h"
#include "manualviewer/ViewerState.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriverSocket.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

class GuiLeafshowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        // A copy of the program folder, so the test's settings never touch the build's.
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        std::filesystem::remove(folder_.path + "Leafshow.ini");
        ::mkdir((folder_.path + "run").c_str(), 0700);
        // The desktop bus library keeps a buffer until the process ends; leak checking in
        // sanitizer builds is about the suite's own code.
        folder_.Write("leaks.supp", "leak:libdbus-1.so\n");
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_,
                                                     std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/viewer");
        ASSERT_TRUE(driver_.Listen(folder_.path + "run/TestDriver"));
    }

    std::unique_ptr<testsupport::TChildProcess> Start() {
        return std::make_unique<testsupport::TChildProcess>(
            folder_.path + "Leafshow", std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"},
                                               {"LSAN_OPTIONS", "suppressions=" + folder_.path + "leaks.supp"}});
    }
    // The link of the viewer started last; null when it does not connect within a minute.
    QLocalSocket* Link() {
        int pid = 0;
        testsupport::TProgramLink* link = driver_.Companion("Leafshow", pid, 60000);
        return link == nullptr ? nullptr : link->Socket();
    }
    // The window's id once it shows, "" when it does not within a minute, however loaded the
    // machine.
    std::string FindViewer() const { return server_->FindWindow("^Leafshow - Dravona Suite Manuals$", true, 60000); }
    // Asks the viewer which page it shows until it is FILE: true when it is within 30 s, so
    // the key that leads there was handled. Pages shown on the way (the page the tree selects
    // when it takes the focus) are passed over.
    static bool Shows(QLocalSocket* viewer, const std::string& file) {
        const std::string page = "page\t" + file;
        return testsupport::WaitUntil([&] { return testsupport::TDriverSocket::Ask(viewer, "page") == page; },
                                      30000);
    }
    // Has the viewer paint its window, then saves the screen as build/test-artifacts/viewer/NAME;
    // answers it (a null image when the viewer did not answer).
    QImage PaintedScreen(QLocalSocket* viewer, const std::string& name) const {
        if (testsupport::TDriverSocket::Ask(viewer, "painted") != "painted") return {};
        return x_->SaveScreen(name);
    }
    // The window's place and size as the X server has them, once they equal EXPECTED or after
    // 15 s.
    testsupport::TWindowGeometry PlaceWhen(const std::string& window,
                                           const testsupport::TWindowGeometry& expected) const {
        testsupport::TWindowGeometry now;
        testsupport::WaitUntil(
            [&] {
                now = x_->Geometry(window);
                return now == expected;
            },
            15000, 50);
        return now;
    }

    TManualFolder folder_;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;  // keys and clicks on server_
    testsupport::TDriverSocket driver_;         // the viewers' links
};

TEST_F(GuiLeafshowProgram, ShowsTheManualsAndRestoresItsPlaceAfterCtrlQ) {
    // The tree as the viewer builds it from the copy's manuals: the last manual and its first
    // two pages are where the keys lead.
    manualviewer::TNodeList nodes;
    manualviewer::THelpState().Build(manualviewer::ReadManualFolder(folder_.path), nodes);
    int lastManual = -1;
    for (int i = 0; i < static_cast<int>(nodes.Items().size()); ++i)
        if (nodes.Items()[static_cast<std::size_t>(i)]->Parent < 0) lastManual = i;
    ASSERT_GE(lastManual, 0);
    ASSERT_GT(nodes.Items().size(), static_cast<std::size_t>(lastManual) + 2);
    auto file = [&](int index) { return nodes.Items()[static_cast<std::size_t>(index)]->Info->FileName; };

    testsupport::TWindowGeometry geometry;
    {
        auto viewer = Start();
        QLocalSocket* link = Link();
        ASSERT_NE(link, nullptr);
        const std::string window = FindViewer();
        ASSERT_NE(window, "");
        x_->Focus(window);
        // The tree has the focus: the last manual, opened, and its second page. The viewer tells
        // the page it shows, so every key is handled before the next matters.
        x_->KeysTo(window, "End");
        ASSERT_TRUE(Shows(link, file(lastManual)));
        x_->KeysTo(window, "Right");
        x_->KeysTo(window, "Down");
        ASSERT_TRUE(Shows(link, file(lastManual + 1)));
        x_->KeysTo(window, "Down");
        ASSERT_TRUE(Shows(link, file(lastManual + 2)));
        // Into the page and along its first link, which leads to the manual's first page: the tree
        // follows.
        for (const char* key : {"Tab", "Tab", "Return"}) x_->KeysTo(window, key);
        EXPECT_TRUE(Shows(link, file(lastManual + 1)));
        ASSERT_FALSE(PaintedScreen(link, "leafshow.png").isNull());
        geometry = x_->Geometry(window);
        ASSERT_GT(geometry.Width, 0);
        x_->KeysTo(window, "ctrl+q");
        EXPECT_EQ(viewer->Wait(30000), 0);
    }
    const std::string ini = folder_.Read("Leafshow.ini");
    EXPECT_NE(ini.find("[Main]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Font size=10"), std::string::npos) << ini;

    // The window's id differs between the runs; its place and size must not.
    auto again = Start();
    const std::string window = FindViewer();
    ASSERT_NE(window, "");
    EXPECT_EQ(PlaceWhen(window, geometry), geometry);
    again->Kill(SIGTERM);
    again->Wait();
}

// Help Index starts the viewer without arguments: it opens on the first page of the Dravona
// manual, the file of the program folder as it lies there.
TEST_F(GuiLeafshowProgram, OpensOnTheFirstPageOfTheDravonaManual) {
    auto viewer = Start();
    QLocalSocket* link = Link();
    ASSERT_NE(link, nullptr);
    const std::string window = FindViewer();
    ASSERT_NE(window, "");
    EXPECT_TRUE(Shows(link, folder_.path + "Manual/Dravona/Index.html"));
    const QImage screen = PaintedScreen(link, "leafshow-start.png");
    ASSERT_FALSE(screen.isNull());
    // The page view, right of the tree, holds the page's text: not one colour.
    const testsupport::TWindowGeometry place = x_->Geometry(window);
    ASSERT_GT(place.Width, 0);
    const QImage page =
        screen.copy(place.X + place.Width / 2, place.Y + place.Height / 4, place.Width / 3, place.Height / 3);
    bool inked = false;
    for (int row = 0; row < page.height() && !inked; ++row)
        for (int column = 0; column < page.width() && !inked; ++column)
            inked = page.pixel(column, row) != page.pixel(0, 0);
    EXPECT_TRUE(inked) << "the page view is empty";
    x_->Focus(window);
    x_->KeysTo(window, "ctrl+q");
    EXPECT_EQ(viewer->Wait(30000), 0);
}

}  // namespace
