// The character wizard and the characters overview as a user meets them: the Hall program on a
// generator-made user in a real window on a private X server. "Rose" typed into the wizard and
// finished with the keyboard appears in the overview as a single known male. Screenshots go to
// test-artifacts/journal/hall.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/journal/support/HallFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

class GuiHallWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        server_ = std::make_unique<testsupport::TXServer>(temp_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_, std::string(DRAVONA_DIST_DIR) +
                                                                   "/../test-artifacts/journal/hall");
    }
    void TearDown() override {
        program_.reset();
        x_.reset();
        server_.reset();
    }
    // The screen once ready answers true for it (a paint reaches the frame buffer some time after
    // the program reports it), or the last screen after 10 s; saved under name.
    QImage Save(const std::string& name, const std::function<bool(const QImage&)>& ready = nullptr) const {
        const QImage screen = server_->ScreenWhen(
            [&](const QImage& shown) { return !shown.isNull() && (!ready || ready(shown)); }, 10000);
        screen.save(QString::fromStdString(x_->Artifacts() + name));
        return screen;
    }

    testsupport::TTempFolder temp_{"dravona-hallwindow"};
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;  // the mouse and the keyboard on server_
    std::unique_ptr<testsupport::TChildProcess> program_;
};

}  // namespace

TEST_F(GuiHallWindow, RoseTypedIntoTheCharacterWizardShowsInTheOverview) {
    hall_test::THallUser user(temp_.path, "Hanna");
    program_ = std::make_unique<testsupport::TChildProcess>(
        std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/journal_hall", std::vector<std::string>{user.Hall},
        server_->ProgramEnvironment());
    ASSERT_EQ(program_->ReadLine(20000), "wizard");
    const std::string window = server_->FindWindow("^Character Wizard$", true);
    ASSERT_FALSE(window.empty());
    x_->Activate(window);
    x_->Type("Rose", 30);
    Save("character-wizard.png");
    // Intro, Relationship ("Known" as it starts), Name and sex ("Male" as it starts): Finish.
    for (int i = 0; i < 3; ++i) x_->Keys("Return", 100);
    std::string saved = program_->ReadLine(15000);
    EXPECT_EQ(saved.rfind("saved ", 0), 0u) << saved;

    std::vector<std::string> cells;
    std::string caption;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } box;
    for (std::string line = program_->ReadLine(20000); line != "ready"; line = program_->ReadLine(20000)) {
        ASSERT_FALSE(line.empty()) << "the overview did not come up";
        if (line.rfind("cell ", 0) == 0) cells.push_back(line.substr(5));
        if (line.rfind("caption ", 0) == 0) caption = line.substr(8);
        if (line.rfind("box ", 0) == 0) {
            std::istringstream in(line.substr(4));
            in >> box.x >> box.y >> box.w >> box.h;
        }
    }
    EXPECT_EQ(caption, "Characters Overview - 1 Items");
    EXPECT_FALSE(server_->FindWindow("^Characters Overview - 1 Items$", true).empty());
    EXPECT_EQ(cells, std::vector<std::string>{"Rose|Individual, Known (male)"});
    // The coding cell shows text: pixels in more than the row's one background colour.
    auto textPixels = [&box](const QImage& screen) {
        std::map<QRgb, int> colours;
        for (int y = box.y; y < box.y + box.h && y < screen.height(); ++y)
            for (int x = box.x; x < box.x + box.w && x < screen.width(); ++x) ++colours[screen.pixel(x, y)];
        int most = 0, all = 0;
        for (const auto& [c, n] : colours) {
            most = std::max(most, n);
            all += n;
        }
        return all - most;
    };
    const QImage screen = Save("characters-overview.png", [&](const QImage& s) { return textPixels(s) > 40; });
    ASSERT_GT(box.w, 100);
    EXPECT_GT(textPixels(screen), 40);
    const auto names = user.Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].Name, "Rose");
}
