// The dream grid as a user sees it: the grid program on the journal module in a real window on a
// private X server. Each row shows its lucidity picture and checks; a guest does not see the
// hidden dream. Screenshots go to test-artifacts/journal.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <map>
#include <sstream>

#include "journal/dialogs/GridCanvas.h"
#include "platform/ui/Resources.h"
#include "tests/journal/support/JournalFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

namespace {

using journal_test::Day;

struct TBox {
    int x = 0, y = 0, w = 0, h = 0;
};

// The test process prepares the journal and then runs the grid as a separate program on the
// private display. The program reports where each cell was painted, and the checks compare those
// places on the screen with pictures drawn here by the same canvas class.
class GuiJournalGrid : public journal_test::JournalTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        JournalTest::SetUp();
        ASSERT_TRUE(Open());
        // The numbers after the date are hidden, lucidity, incubated and psi. The three rows
        // differ in them so that each lucidity picture, a set check and an empty check all occur.
        AddDream("Moonlit lake", Day(2012, 1, 1), 0, 0, 1, 0);
        AddDream("Green valley", Day(2012, 2, 1), 0, 3, 0, 1);
        AddDream("Hidden sun", Day(2012, 3, 1), 1, 4, 1, 1);
        // The module is closed before the tables are scrambled, and the grid program then opens
        // them itself with the password it is given.
        module_.reset();
        engine::DefaultSession().RemoveAllPasswords();
        journal_test::ScrambleJournal(user_, "moon");
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
        platform::ui::SetResourceFolder(Resources() + "/");
        // Built while the resource folder points at the shipped pictures, which are the ones the
        // checks expect on the screen.
        canvas_ = std::make_unique<journal::TGridCanvas>();
        platform::ui::SetResourceFolder("");
    }
    void TearDown() override {
        // The program is a client of the X server, so it is ended first.
        program_.reset();
        server_.reset();
        JournalTest::TearDown();
    }
    static std::string Resources() { return std::string(DRAVONA_DIST_DIR) + "/Resources"; }

    // Starts the grid with the typed password and reads what it painted.
    void Run(const std::string& typed) {
        // Results of an earlier run are dropped, so a row that is no longer painted cannot be
        // found in the map.
        cells_.clear();
        rows_ = -1;
        program_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/journal_grid",
            std::vector<std::string>{user_.Journal, user_.Labels, user_.Codes, Resources(), typed},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()}, {"QT_QPA_PLATFORM", "xcb"}});
        // Reads the program's report up to "ready". An empty line means that nothing came within
        // 15 seconds, and "failed" that the program gave up.
        for (std::string line = program_->ReadLine(15000); line != "ready"; line = program_->ReadLine(15000)) {
            ASSERT_FALSE(line.empty()) << "the grid did not come up";
            ASSERT_NE(line, "failed");
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "cell") {
                std::string title, column;
                TBox b;
                in >> title >> column >> b.x >> b.y >> b.w >> b.h;
                // Reading with >> splits at blanks, so a title has to arrive as one word: the key
                // for the dream "Green valley" is "Green_valley Lucid".
                cells_[title + " " + column] = b;
            } else if (kind == "rows") {
                in >> rows_;
            }
        }
    }

    // The picture as the cell shows it: drawn over the cell's fill colour.
    QImage Expected(int picture, const QColor& fill) const {
        QImage image(16, 16, QImage::Format_RGB32);
        // The fill goes under the picture, so its transparent parts come out in the cell's colour,
        // as they do on the screen.
        image.fill(fill);
        QPainter p(&image);
        p.drawImage(0, 0, canvas_->Picture(picture));
        return image;
    }
    // Allows a difference of 2 in each colour channel, so small rounding in the blending does not
    // count as another picture.
    static bool Near(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                    std::abs(p.blue() - q.blue()) > 2)
                    return false;
            }
        return true;
    }
    // The screen once the picture stands at the place given (a paint reaches the frame buffer
    // some time after the program reports it), or the last screen read after 10 seconds.
    QImage ScreenShowing(const TBox& cell, int dx, int picture) {
        return server_->ScreenWhen(
            [&](const QImage& screen) {
                if (screen.isNull()) return false;
                // The fill is taken from the cell's bottom left corner, beside the picture, so the
                // comparison holds whatever colour the row is painted in.
                const QColor fill = screen.pixelColor(cell.x + 1, cell.y + cell.h - 1);
                return Near(screen.copy(cell.x + dx, cell.y + 2, 16, 16), Expected(picture, fill));
            },
            10000);
    }
    bool Shows(const QImage& screen, const std::string& key, int dx, int picture) {
        const TBox& c = cells_.at(key);
        const QColor fill = screen.pixelColor(c.x + 1, c.y + c.h - 1);
        return Near(screen.copy(c.x + dx, c.y + 2, 16, 16), Expected(picture, fill));
    }
    // Every pixel must equal the first one exactly; even a faint mark makes the cell count as not
    // blank.
    bool Blank(const QImage& screen, const std::string& key) {
        const TBox& c = cells_.at(key);
        const QColor fill = screen.pixelColor(c.x + 1, c.y + 1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (screen.pixelColor(c.x + x, c.y + y) != fill) return false;
        return true;
    }
    void Save(const QImage& screen, const std::string& name) {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/journal";
        QDir().mkpath(QString::fromStdString(artifacts));
        // Finds the top left corner of all reported cells. The part saved starts 262 pixels left
        // of it and 48 above, to take in more of the window than the reported columns. At least
        // one cell must have been reported.
        TBox first = cells_.begin()->second;
        for (const auto& [key, box] : cells_) {
            first.x = std::min(first.x, box.x);
            first.y = std::min(first.y, box.y);
        }
        screen.copy(first.x - 262, first.y - 48, 430, 210).save(QString::fromStdString(artifacts + "/" + name));
    }

    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TChildProcess> program_;
    std::unique_ptr<journal::TGridCanvas> canvas_;
    std::map<std::string, TBox> cells_;
    int rows_ = -1;
};

TEST_F(GuiJournalGrid, RowsShowLucidityAndChecksAndAGuestLosesTheHiddenDream) {
    Run("moon");
    EXPECT_EQ(rows_, 3);
    ASSERT_EQ(cells_.count("Hidden_sun Lucid"), 1u);
    const TBox lucid = cells_.at("Green_valley Lucid");
    // One screen is waited for and then used for all the checks below; only the picture in this
    // cell is known to have arrived when the wait ends.
    QImage screen = ScreenShowing(lucid, 8, journal::gpScape);
    Save(screen, "grid-normal.png");
    EXPECT_TRUE(Shows(screen, "Moonlit_lake Lucid", 8, journal::gpMoon));
    EXPECT_TRUE(Shows(screen, "Green_valley Lucid", 8, journal::gpScape));
    EXPECT_TRUE(Shows(screen, "Hidden_sun Lucid", 8, journal::gpSun));
    // Checks stand in the middle of their cell: in one 40 pixels wide, a 16 pixel picture starts
    // at 12. The Psi cells are checked with the same offset, so both columns have to be equally
    // wide.
    const int centre = (cells_.at("Moonlit_lake Incubated").w - 16) / 2;
    EXPECT_TRUE(Shows(screen, "Moonlit_lake Incubated", centre, journal::gpCheckSign));
    EXPECT_TRUE(Blank(screen, "Moonlit_lake Psi"));
    EXPECT_TRUE(Blank(screen, "Green_valley Incubated"));
    EXPECT_TRUE(Shows(screen, "Green_valley Psi", centre, journal::gpCheckSign));
    EXPECT_TRUE(Shows(screen, "Hidden_sun Psi", centre, journal::gpCheckSign));
    // Ends the first program so that its window is off the screen before the next one comes up.
    program_.reset();

    // Another word than the password makes the user a guest: two rows are left, and the hidden
    // dream is not reported at all.
    Run("visitor");
    EXPECT_EQ(rows_, 2);
    EXPECT_EQ(cells_.count("Hidden_sun Lucid"), 0u);
    screen = ScreenShowing(cells_.at("Green_valley Lucid"), 8, journal::gpScape);
    Save(screen, "grid-guest.png");
    EXPECT_TRUE(Shows(screen, "Moonlit_lake Lucid", 8, journal::gpMoon));
    EXPECT_TRUE(Shows(screen, "Green_valley Lucid", 8, journal::gpScape));
    // The row below the last visible dream is empty window.
    TBox below = cells_.at("Green_valley Lucid");
    // Moves the box down by one row height, to where a third row would start.
    below.y += below.h;
    const QColor fill = screen.pixelColor(below.x + 1, below.y + 1);
    for (int y = 0; y < below.h; ++y)
        for (int x = 0; x < below.w; ++x) ASSERT_EQ(screen.pixelColor(below.x + x, below.y + y), fill);
}

}  // namespace
