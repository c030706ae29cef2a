// The "Dream Charts" window as a user meets it: the chart program on the fixture user in a real
// window on a private X server. It opens on the character bars; a click on "Main Pie" under
// "Social Interactions" draws the interactions pie. Screenshots go to
// test-artifacts/journal/charts.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/journal/support/ChartFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

struct TBox {
    int x = 0, y = 0, w = 0, h = 0;
};

class GuiChartWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        server_ = std::make_unique<testsupport::TXServer>(temp_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_, std::string(DRAVONA_DIST_DIR) +
                                                                   "/../test-artifacts/journal/charts");
    }
    void TearDown() override {
        program_.reset();
        x_.reset();
        server_.reset();
    }

    void Start(const charts_test::TChartUser& user) {
        program_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/journal_charts",
            std::vector<std::string>{user.IniFile, user.Journal, user.Hall, charts_test::ShippedCodesFolder(), "0"},
            server_->ProgramEnvironment());
        for (std::string line = program_->ReadLine(20000); line != "ready"; line = program_->ReadLine(20000)) {
            ASSERT_FALSE(line.empty()) << "the chart window did not come up";
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "chart") {
                in >> chart_.x >> chart_.y >> chart_.w >> chart_.h;
            } else if (kind == "line") {
                std::string name;
                TBox p;
                in >> name >> p.x >> p.y;
                lines_.emplace_back(name, p);
            } else if (kind == "drawn") {
                in >> drawn_;
            } else {
                ADD_FAILURE() << line;
            }
        }
    }
    // The n-th list line called name.
    TBox Line(const std::string& name, int n = 0) const {
        for (const auto& [line, p] : lines_)
            if (line == name && n-- == 0) return p;
        ADD_FAILURE() << "no line " << name;
        return {};
    }

    // The number of the chart's pixels in each colour.
    std::map<QRgb, int> ChartColours(const QImage& screen) const {
        std::map<QRgb, int> colours;
        for (int y = chart_.y; y < chart_.y + chart_.h && y < screen.height(); ++y)
            for (int x = chart_.x; x < chart_.x + chart_.w && x < screen.width(); ++x)
                ++colours[screen.pixel(x, y) & 0xFFFFFF];
        return colours;
    }
    // The screen once the chart shows every colour wanted with at least 30 pixels (a paint reaches
    // the frame buffer some time after the program reports it), or the last screen after 10 s.
    QImage ScreenShowing(const std::vector<QColor>& wanted) {
        return server_->ScreenWhen(
            [&](const QImage& screen) { return !screen.isNull() && Missing(screen, wanted).empty(); }, 10000);
    }
    std::vector<std::string> Missing(const QImage& screen, const std::vector<QColor>& wanted) const {
        const std::map<QRgb, int> colours = ChartColours(screen);
        std::vector<std::string> missing;
        for (const QColor& c : wanted) {
            const auto it = colours.find(c.rgb() & 0xFFFFFF);
            if (it == colours.end() || it->second < 30) missing.push_back(c.name().toStdString());
        }
        return missing;
    }
    void Save(const QImage& screen, const std::string& name) const {
        screen.save(QString::fromStdString(x_->Artifacts() + name));
    }

    testsupport::TTempFolder temp_{"dravona-chartwindow"};
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;  // the mouse and the keyboard on server_
    std::unique_ptr<testsupport::TChildProcess> program_;
    TBox chart_;
    std::vector<std::pair<std::string, TBox>> lines_;
    std::string drawn_;
};

}  // namespace

TEST_F(GuiChartWindow, OpensOnTheCharacterBarsAndDrawsTheMainPieOnAClick) {
    const auto user = charts_test::MakeFixtureUser(temp_.path);
    Start(user);
    EXPECT_EQ(drawn_, "Characters_-_[2025]");
    ASSERT_FALSE(server_->FindWindow("^Dream Charts - 2025$", true).empty());

    const QColor silver(192, 192, 192), male(0, 147, 217), female(0, 236, 0);
    const QColor yellow(255, 255, 0), navy(0, 0, 128), red(255, 0, 0);
    QImage screen = ScreenShowing({silver, male, female});
    Save(screen, "character-bars.png");
    EXPECT_EQ(Missing(screen, {silver, male, female}), std::vector<std::string>{});
    EXPECT_EQ(Missing(screen, {yellow}), std::vector<std::string>{"#ffff00"});  // no pie yet

    const TBox mainPie = Line("Main_Pie");
    x_->MoveTo(mainPie.x, mainPie.y);
    x_->ClickHere();
    EXPECT_EQ(program_->ReadLine(15000), "drawn Interactions_-_[2025]");
    screen = ScreenShowing({yellow, navy, red});
    Save(screen, "interactions-pie.png");
    EXPECT_EQ(Missing(screen, {yellow, navy, red}), std::vector<std::string>{});
    EXPECT_EQ(Missing(screen, {male}), std::vector<std::string>{"#0093d9"});  // the bars are gone
}
