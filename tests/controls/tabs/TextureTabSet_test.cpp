// The textured tab set: geometry, input, texture blending and both ways of drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <string>
#include <vector>

#include "controls/tabs/TextureTabSet.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Palette.h"
#include "tests/controls/support/WidgetInput.h"

using namespace controls;
using controlstest::Click;
using controlstest::Key;

namespace {

// The main window's strip: four tabs, the last 15 pixels further down, at a chosen screen.
class TabSetTest : public ::testing::Test {
protected:
    // Builds a fresh strip for each test, with nothing selected and every switch recorded as
    // "from>to".
    void SetUp() override {
        // Both hooks are static and read the members at each call, so a test can change dpi or
        // depth halfway. They are set before the strip is created, so it sees the chosen screen
        // from the start.
        TCustomTextureTabSet::ScreenDpi = [this] { return dpi; };
        TCustomTextureTabSet::ScreenDepth = [this] { return depth; };
        tabs = std::make_unique<TTextureTabSet>();
        tabs->resize(30, 320);
        tabs->SetTabHeight(22);
        tabs->SetTabDistance(5);
        const std::pair<const char*, platform::TColor> captions[] = {
            {"Dream", platform::clNavy}, {"Analysis", platform::clGreen}, {"Symbol", platform::clPurple},
            {"Journal", platform::clTeal}};
        for (const auto& [caption, colour] : captions) {
            TTabItem* tab = tabs->Tabs().Add();
            tab->Caption = caption;
            tab->BgColor = colour;
        }
        tabs->Tabs().GetItem(3)->SetJump(15);
        tabs->OnTabSwitch = [this](QObject*, int from, int to) {
            switches.push_back(std::to_string(from) + ">" + std::to_string(to));
        };
    }
    // The strip goes first, while the hooks still work. Then the hooks are replaced, because they
    // hold a pointer to this fixture, which is gone before the next test.
    void TearDown() override {
        tabs.reset();
        TCustomTextureTabSet::ScreenDpi = [] { return 96; };
        TCustomTextureTabSet::ScreenDepth = [] { return 24; };
    }
    static QImage Solid(int w, int h, QColor c) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(c);
        return image;
    }

    int dpi = 96;
    int depth = 24;
    std::unique_ptr<TTextureTabSet> tabs;
    std::vector<std::string> switches;
};

// Each tab is 65 pixels long at 96 dpi, starting 3 from the top with 5 in between. Journal starts
// at 208 + 5 + 15 = 228 because of its jump. The second number of a pair is the first row after
// the tab.
TEST_F(TabSetTest, TabRectangles) {
    const std::pair<int, int> spans[] = {{3, 68}, {73, 138}, {143, 208}, {228, 293}};
    for (int i = 0; i < 4; ++i) {
        const QRect r = tabs->TabRect(i);
        EXPECT_EQ(r.top(), spans[i].first) << i;
        EXPECT_EQ(r.top() + r.height(), spans[i].second) << i;
        EXPECT_EQ(r.left(), 0);
        EXPECT_EQ(r.width(), 22);
    }
    // An index outside the tabs gives an empty rectangle and no exception.
    EXPECT_TRUE(tabs->TabRect(4).isEmpty());
    EXPECT_TRUE(tabs->TabRect(-1).isEmpty());
    dpi = 120;
    EXPECT_EQ(tabs->TabRect(0).height(), 81);  // 65 x 1.25 = 81.25
    // The length does not grow in step with the dpi any more: 1.5 times 65 would be about 97, but
    // it stays at 81.
    dpi = 144;
    EXPECT_EQ(tabs->TabRect(0).height(), 81);
}

// The cases share one strip, so each expected index also depends on the clicks before it. A tab's
// top row 3 and end row 68 do not count, while across the strip x 22 still does and 23 does not.
TEST_F(TabSetTest, ClicksSelectOnlyInsideATab) {
    struct Case { int x, y; int expected; };
    const Case cases[] = {
        {10, 3, -1},   // on the first tab's top edge
        {10, 68, -1},  // on its bottom edge
        {23, 30, -1},  // beside the strip
        {10, 2, -1},   // above the top margin
        {10, 70, -1},  // between tabs
        {22, 100, 1},  // the strip's last column still counts
        {5, 150, 2},
        {5, 150, 2},   // the current tab: no switch
    };
    for (const Case& c : cases) {
        Click(tabs.get(), Qt::LeftButton, QPoint(c.x, c.y));
        EXPECT_EQ(tabs->TabIndex(), c.expected) << c.x << "," << c.y;
    }
    // Three clicks hit a tab, but the one on the tab already current adds no switch.
    EXPECT_EQ(switches, (std::vector<std::string>{"-1>1", "1>2"}));
}

// Left and Up go back, Right and Down go forward, and both wrap: from 0 back to 3, from 3 on to 0.
// A letter jumps to the tab whose caption starts with it, in either case.
TEST_F(TabSetTest, KeysWrapAroundAndLettersPickTheirTab) {
    tabs->SetTabIndex(0);
    // Drops the "-1>0" that the selection above has recorded.
    switches.clear();
    Key(tabs.get(), Qt::Key_Left);
    EXPECT_EQ(tabs->TabIndex(), 3);
    Key(tabs.get(), Qt::Key_Down);
    EXPECT_EQ(tabs->TabIndex(), 0);
    Key(tabs.get(), Qt::Key_Up);
    Key(tabs.get(), Qt::Key_Right);
    Key(tabs.get(), Qt::Key_S, "s");
    Key(tabs.get(), Qt::Key_S, "S");  // the current tab's letter
    Key(tabs.get(), Qt::Key_J, "J");
    Key(tabs.get(), Qt::Key_X, "x");  // no tab
    Key(tabs.get(), Qt::Key_1, "1");
    EXPECT_EQ(tabs->TabIndex(), 3);
    // Six entries for nine keys: the second S finds its tab already current, and X and 1 match no
    // caption.
    EXPECT_EQ(switches, (std::vector<std::string>{"0>3", "3>0", "0>3", "3>0", "0>2", "2>3"}));
}

// The captions hold one byte per character while the typed text arrives as Unicode, so the two
// have to be brought together before comparing. The small é must find the caption that starts with
// the capital.
TEST_F(TabSetTest, LettersBeyondAsciiAreUpperCasedByTheFixedTable) {
    tabs->Tabs().GetItem(1)->Caption = "\xC9tude";  // É
    tabs->Tabs().GetItem(2)->Caption = "\xD7 times";  // ×: no letter
    Key(tabs.get(), Qt::Key_Eacute, QString::fromUtf8("\xc3\xa9"));  // é
    EXPECT_EQ(tabs->TabIndex(), 1);
    Key(tabs.get(), Qt::Key_multiply, QString::fromUtf8("\xc3\x97"));
    // The multiplication sign begins the caption of tab 2, yet typing it selects nothing.
    EXPECT_EQ(tabs->TabIndex(), 1);
}

// -1 is a valid index and means no tab; with four tabs -2 and 4 are the nearest values outside the
// range. A refused index changes nothing and reports nothing.
TEST_F(TabSetTest, TabIndexRange) {
    tabs->SetTabIndex(2);
    tabs->SetTabIndex(-1);
    EXPECT_EQ(tabs->TabIndex(), -1);
    switches.clear();
    for (int bad : {-2, 4}) {
        try {
            tabs->SetTabIndex(bad);
            // Reached only if the call did not throw.
            ADD_FAILURE() << bad;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid TabIndex!");
        }
    }
    EXPECT_EQ(tabs->TabIndex(), -1);
    EXPECT_TRUE(switches.empty());
    // Setting the index it already has is not a switch.
    tabs->SetTabIndex(-1);
    EXPECT_TRUE(switches.empty());
}

// The burn is picture + shadow - 255, not below 0, and the result moves from the picture towards
// it by the first factor. Red: 200 + 100 - 255 = 45, then 200 - round(155 x 0.55) = 115. The
// second factor then darkens that result.
TEST(BitmapFade, BlendsChannelsWithPaddedRows) {
    TBitmapFade fade;
    const QImage a = [] { QImage i(30, 2, QImage::Format_RGB32); i.fill(QColor(200, 200, 200)); return i; }();
    const QImage b = [] { QImage i(30, 2, QImage::Format_RGB32); i.fill(QColor(100, 255, 0)); return i; }();
    QImage out(30, 2, QImage::Format_RGB32);
    fade.Fade(a, b, 0.55, 0, out);
    // 30 pixels of 3 bytes make 90, padded to the next multiple of 4.
    EXPECT_EQ(fade.RowBytes(), 92);
    EXPECT_EQ(out.format(), QImage::Format_RGB888);
    // The last pixel of the second row, where a wrong row length would show up.
    const QColor pixel = out.pixelColor(29, 1);
    EXPECT_EQ(pixel.red(), 115);   // burn 45; 200 - round(85.25)
    EXPECT_EQ(pixel.green(), 200); // white leaves the picture as it is
    EXPECT_EQ(pixel.blue(), 90);   // burn 0; 200 - 110
    fade.Fade(a, b, 0.55, 0.3, out);
    // 115 x 0.3 is 34.5, which is taken as 34 here.
    EXPECT_EQ(out.pixelColor(0, 0).red(), 81);  // 115 - round(115 x 0.3)

    QImage untouched(30, 3, QImage::Format_RGB32);
    untouched.fill(Qt::red);
    // The target is one row higher than the two sources, so the call leaves it as it is.
    fade.Fade(a, b, 0.55, 0, untouched);
    EXPECT_EQ(untouched.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(TabSetTest, AWhiteShadowLeavesTexturesAsTheyAre) {
    QImage texture(32, 96, QImage::Format_RGB32);
    // A gradient in both directions, so that a shifted row or column would show. The largest
    // values, 248 and 190, still fit a channel.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 32; ++x) texture.setPixel(x, y, qRgb(x * 8, y * 2, 100));
    tabs->Tabs().GetItem(0)->SetBackground(texture);
    // Smaller than the texture both ways, so tiling and the part beyond the shadow's width are
    // covered as well.
    tabs->SetBookShadow(Solid(30, 40, Qt::white));
    const QImage& shaded = tabs->Tabs().GetItem(0)->ShadedTexture();
    ASSERT_EQ(shaded.size(), texture.size());
    // Converted first, because images of different formats do not compare equal.
    EXPECT_EQ(shaded.convertToFormat(QImage::Format_RGB32), texture);
}

TEST_F(TabSetTest, TheShadowIsTiledDownTallerPictures) {
    QImage shadow(30, 10, QImage::Format_RGB32);
    shadow.fill(Qt::white);
    // Only the left column is black, so that column shows the shadow and the rest stays white.
    for (int y = 0; y < 10; ++y) shadow.setPixel(0, y, qRgb(0, 0, 0));
    tabs->Tabs().GetItem(0)->SetBackground(Solid(32, 25, QColor(200, 200, 200)));
    tabs->SetBookShadow(shadow);
    const QImage& shaded = tabs->Tabs().GetItem(0)->ShadedTexture();
    // The first and last row of the first tile, the first row of the second, and the last row of
    // the third, which is cut off at 25.
    for (int y : {0, 9, 10, 24}) {
        EXPECT_EQ(shaded.pixelColor(0, y), QColor(90, 90, 90)) << y;  // 200 - round(200 x 0.55)
        EXPECT_EQ(shaded.pixelColor(31, y), QColor(200, 200, 200)) << y;  // beyond the shadow: white
    }
}

// The probes at x 2 lie on tabs 0, 1 and 2 at y 5, 75 and 150. Those at x 24 and 27 lie beside the
// 22 pixel wide tabs, on the wall.
TEST_F(TabSetTest, TexturedDrawingLightsTheCurrentTabAndShadesTheOthers) {
    QImage shadow(30, 96, QImage::Format_RGB32);
    shadow.fill(QColor(128, 128, 128));
    tabs->Tabs().GetItem(0)->SetBackground(Solid(32, 96, QColor(200, 100, 50)));
    tabs->Tabs().GetItem(1)->SetBackground(Solid(32, 96, QColor(200, 100, 50)));
    tabs->SetBookShadow(shadow);
    tabs->SetWallPaper(Solid(32, 64, QColor(180, 180, 180)));
    tabs->SetTabIndex(0);
    const QImage frame = tabs->RenderFrame();
    EXPECT_EQ(frame.pixelColor(2, 5), QColor(200, 100, 50));   // current: the background itself
    EXPECT_NE(frame.pixelColor(2, 75), QColor(200, 100, 50));  // the other: shaded
    EXPECT_EQ(frame.pixelColor(2, 150), platform::ui::ToQColor(platform::clPurple));  // no background
    // The wall, and below each tab its darker shadow.
    EXPECT_NE(frame.pixelColor(27, 1), frame.pixelColor(24, 10));
    // (24, 10) is next to the first tab and in its shadow; (27, 1) is above and beside it, on open
    // wall.
    EXPECT_LT(frame.pixelColor(24, 10).red(), frame.pixelColor(27, 1).red());
    EXPECT_EQ(tabs->WallBuffer().height(), 320);
}

TEST_F(TabSetTest, GrowingTheStripPreparesTheWallAgain) {
    tabs->SetBookShadow(Solid(30, 96, QColor(128, 128, 128)));
    tabs->SetWallPaper(Solid(32, 64, QColor(180, 180, 180)));
    ASSERT_EQ(tabs->WallBuffer().height(), 320);
    // A hidden widget gets its resize event only when it is shown, so the strip has to be visible
    // for the wall to be prepared at once.
    tabs->show();
    tabs->resize(30, 500);
    EXPECT_EQ(tabs->WallBuffer().height(), 500);
    const QImage frame = tabs->RenderFrame();
    // Wall everywhere down to the bottom, the wall colour nowhere.
    EXPECT_NE(frame.pixelColor(27, 499), platform::ui::ToQColor(platform::clSilver));
    tabs->resize(30, 200);
    EXPECT_EQ(tabs->WallBuffer().height(), 500);  // a lower strip keeps the prepared wall
}

// With 8 bits of colour the strip turns to plain drawing by itself and refuses to be switched
// back.
TEST_F(TabSetTest, PaletteDisplaysDrawThePlainChecker) {
    depth = 8;
    tabs->SetWallColor(platform::clSilver);
    tabs->Loaded();
    EXPECT_FALSE(tabs->Textured());
    tabs->SetTextured(true);
    EXPECT_FALSE(tabs->Textured());
    tabs->SetTabIndex(1);
    const QImage frame = tabs->RenderFrame();
    // Neighbouring pixels of the wall alternate between white and the wall colour, silver.
    EXPECT_EQ(frame.pixelColor(24, 0), QColor(Qt::white));
    EXPECT_EQ(frame.pixelColor(25, 0), QColor(192, 192, 192));
    EXPECT_EQ(frame.pixelColor(0, 1).rgb(), platform::ui::ToQColor(platform::clBtnShadow).rgb());
    // A tab that is not current is moved in by 2 pixels.
    EXPECT_EQ(frame.pixelColor(3, 20), platform::ui::ToQColor(platform::clNavy));
    EXPECT_NE(frame.pixelColor(1, 20), platform::ui::ToQColor(platform::clNavy));
    // Tab 1 is current and starts further left, so its colour is already there at x 1.
    EXPECT_EQ(frame.pixelColor(1, 90), platform::ui::ToQColor(platform::clGreen));
    // The depth is asked for again at each attempt, so the same strip accepts textures once the
    // screen allows them.
    depth = 24;
    tabs->SetTextured(true);
    EXPECT_TRUE(tabs->Textured());
}

}  // namespace
