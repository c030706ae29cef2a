// The platform's colour table and font heights, as the controls draw with them.
#include <gtest/gtest.h>

#include <QFont>
#include <QPalette>

#include "platform/ui/FontMetrics.h"
#include "platform/ui/Palette.h"

using namespace platform;
using platform::ui::ToQColor;

namespace {

TEST(Palette, SystemColoursFollowThePaletteAndFixedOnesMapDirectly) {
    QPalette palette;
    const std::pair<TColor, QPalette::ColorRole> roles[] = {
        {clWindow, QPalette::Base},         {clWindowText, QPalette::Text},   {clBtnFace, QPalette::Button},
        {clBtnText, QPalette::ButtonText},  {clBtnHighlight, QPalette::Light}, {clBtnShadow, QPalette::Dark},
        {clMenu, QPalette::Window},         {clMenuText, QPalette::WindowText}, {clHighlight, QPalette::Highlight}};
    // Each role gets its own red value, from 10 up to 170 in steps of 20, so a colour mapped to
    // the wrong role shows up as a mismatch.
    int shade = 10;
    for (const auto& [color, role] : roles) {
        palette.setColor(QPalette::Active, role, QColor(shade, 7, 7));
        shade += 20;
    }
    for (const auto& [color, role] : roles)
        EXPECT_EQ(ToQColor(color, palette), palette.color(QPalette::Active, role)) << (color & 0xFF);

    EXPECT_EQ(ToQColor(clNavy, palette), QColor(0, 0, 128));
    EXPECT_EQ(ToQColor(RGBColor(1, 2, 3), palette), QColor(1, 2, 3));
    // Red is in the lowest byte: 204 + 102 * 256 + 0 = 26316.
    EXPECT_EQ(platform::ui::FromQColor(QColor(204, 102, 0)), 26316);
    EXPECT_EQ(clBtnFace, static_cast<TColor>(0x8000000F));
    EXPECT_TRUE(IsSystemColor(clBtnHighlight));
    EXPECT_FALSE(IsSystemColor(clWhite));
}

TEST(FontMetrics, HeightsAndScaledRows) {
    QFont pixels;
    pixels.setPixelSize(11);
    // Heights are negative. A size given in pixels ignores the resolution, while one in points is
    // scaled by dpi / 72, as in 10 * 96 / 72 = 13.33.
    EXPECT_EQ(platform::ui::FontHeight(pixels, 96), -11);
    EXPECT_EQ(platform::ui::FontHeight(pixels, 120), -11);
    QFont points;
    points.setPointSize(10);
    EXPECT_EQ(platform::ui::FontHeight(points, 96), -13);   // 13.33
    EXPECT_EQ(platform::ui::FontHeight(points, 120), -17);  // 16.67
    EXPECT_EQ(platform::ui::FontPointSize(pixels, 96), 8);  // 8.25
    struct Case { int height; double factor; int expected; };
    // The height is scaled, rounded, and the 4 added to its size: 11 * 1.3 = 14.3 gives 14 + 4 =
    // 18, and 13 * 1.6 = 20.8 gives 21 + 4 = 25.
    const Case cases[] = {{-11, 1.3, 18}, {-13, 1.6, 25}, {-17, 1.6, 31}, {-5, 1.3, 10}};  // -6.5 rounds to -6
    for (const Case& c : cases) EXPECT_EQ(platform::ui::ScaledRowHeight(c.height, c.factor, 4), c.expected) << c.height;
}

}  // namespace
