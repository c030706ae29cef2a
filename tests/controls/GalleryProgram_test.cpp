// The controls as a user meets them: the gallery program in a real window on a private X
// server, driven with the mouse and the keyboard; screenshots go to test-artifacts/controls.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/XDriver.h"
#include "tests/support/XServer.h"

namespace {

struct TBox {
    int x = 0, y = 0, w = 0, h = 0;
};

class GuiGallery : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_X_SERVER();
        char pattern[] = "/tmp/controls-gallery-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        server_ = std::make_unique<testsupport::TXServer>(folder_ + "/fb");
        ASSERT_FALSE(server_->Display().empty());
        x_ = std::make_unique<testsupport::TXDriver>(*server_,
                                                     std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/controls");
        gallery_ = std::make_unique<testsupport::TChildProcess>(
            std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/controls_gallery",
            std::vector<std::string>{std::string(DRAVONA_DIST_DIR) + "/Resources"},
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()}, {"QT_QPA_PLATFORM", "xcb"}});
        for (std::string line = gallery_->ReadLine(15000); line != "ready"; line = gallery_->ReadLine(15000)) {
            ASSERT_FALSE(line.empty()) << "the gallery did not come up";
            std::istringstream in(line);
            std::string kind, name;
            in >> kind >> name;
            if (kind == "geometry") {
                TBox b;
                in >> b.x >> b.y >> b.w >> b.h;
                boxes_[name] = b;
            } else if (kind == "point") {
                TBox b;
                in >> b.x >> b.y;
                points_[name] = b;
            } else if (kind == "color") {
                std::string value;
                in >> value;
                colors_[name] = QColor(QString::fromStdString(value));
            }
        }
        window_ = server_->FindWindow("^Controls gallery$", true);
        ASSERT_NE(window_, "");
        x_->Focus(window_);
    }
    void TearDown() override {
        gallery_.reset();
        x_.reset();
        server_.reset();
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    void MoveTo(const std::string& point) {
        const TBox& p = points_.at(point);
        x_->MoveTo(p.x, p.y);
    }
    // The next event line, skipping nothing: the gallery reports only what the test caused.
    std::string Event() { return gallery_->ReadLine(15000); }

    QImage Crop(const QImage& screen, const std::string& name) const {
        const TBox& b = boxes_.at(name);
        return screen.copy(b.x, b.y, b.w, b.h);
    }
    QColor At(const QImage& screen, const std::string& name, int x, int y) const {
        const TBox& b = boxes_.at(name);
        return QColor(screen.pixel(b.x + x, b.y + y));
    }
    // The screen once the gallery has painted everything the test caused so far.
    QImage Screen() {
        gallery_->WriteLine("paint");
        const std::string answer = gallery_->ReadLine(15000);
        EXPECT_EQ(answer, "painted");
        return server_->Screen();
    }
    // The part of an area that shows exactly COLOUR. Captions and titles drawn over an area cover
    // only a small part of it, whatever font draws them, so shares are read instead of single
    // pixels that a wider font could cover.
    double Share(const QImage& screen, const std::string& name, const QColor& colour) const {
        const QImage area = Crop(screen, name);
        int hits = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) hits += QColor(area.pixel(x, y)) == colour ? 1 : 0;
        return area.isNull() ? 0.0 : double(hits) / (area.width() * area.height());
    }
    // The part of an area whose pixels differ between two screens.
    double Changed(const QImage& before, const QImage& after, const std::string& name) const {
        const QImage a = Crop(before, name), b = Crop(after, name);
        int changed = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return a.isNull() ? 0.0 : double(changed) / (a.width() * a.height());
    }

    std::string folder_;
    std::unique_ptr<testsupport::TXServer> server_;
    std::unique_ptr<testsupport::TXDriver> x_;  // the mouse and the keyboard on server_
    std::unique_ptr<testsupport::TChildProcess> gallery_;
    std::string window_;
    std::map<std::string, TBox> boxes_, points_;
    std::map<std::string, QColor> colors_;
};

TEST_F(GuiGallery, MouseAndKeyboardReachEveryControl) {
    const std::string& artifacts = x_->Artifacts();
    const QImage before = Screen();
    ASSERT_FALSE(before.isNull());
    for (const char* name : {"textured", "plain", "dreamlist", "intellilist", "htmllist", "baselist"})
        Crop(before, name).save(QString::fromStdString(artifacts + name + ".png"));

    // The textured strip shows its textures, not the plain colours; the plain one its checker
    // above the tabs, where no caption reaches.
    EXPECT_LT(Share(before, "textured-dream", QColor(0, 0, 128)), 0.1);
    EXPECT_LT(Share(before, "textured-dream", QColor(192, 192, 192)), 0.1);
    ASSERT_GT(boxes_.at("plain-analysis").y, boxes_.at("plain").y);
    EXPECT_EQ(At(before, "plain", 24, 0), QColor(Qt::white));
    EXPECT_EQ(At(before, "plain", 25, 0), QColor(192, 192, 192));
    EXPECT_GT(Share(before, "plain-analysis", QColor(0, 128, 0)), 0.5);  // the current tab
    // The analysis list's titles are menu-coloured bars; the table of contents is button face.
    EXPECT_GT(Share(before, "dreamlist-title", colors_.at("menu")), 0.5);
    EXPECT_GT(Share(before, "intellilist-line", colors_.at("btnface")), 0.5);

    MoveTo("symbol");
    x_->ClickHere();
    EXPECT_EQ(Event(), "TabSwitch 0>2");
    x_->Keys("J");
    EXPECT_EQ(Event(), "TabSwitch 2>3");

    MoveTo("characters");
    x_->ClickHere(1, 2, 60);
    EXPECT_EQ(Event(), "DblClick rows=9 open=0");

    MoveTo("below-last");
    x_->ClickHere(3);
    EXPECT_EQ(Event(), "RMouseUp Social interactions:");

    MoveTo("edit-centre");
    x_->ClickHere();
    x_->Type("theme:Fl", 40);
    x_->Keys("Return");
    EXPECT_EQ(Event(), "PrefixedSearch theme:|Flying");

    const QImage after = Screen();
    Crop(after, "textured").save(QString::fromStdString(artifacts + "textured-journal.png"));
    Crop(after, "dreamlist").save(QString::fromStdString(artifacts + "dreamlist-closed.png"));
    after.save(QString::fromStdString(artifacts + "gallery.png"));
    // Journal is lit now; Dream, no longer current, is shaded: its caption stands where it stood,
    // the texture around it darkens.
    EXPECT_GT(Changed(before, after, "textured-dream"), 0.5);
}

}  // namespace
