// The window state in "Dravona.ini" and the small text rule of the restore.
#include <gtest/gtest.h>

#include <string>

#include "mainapp/startup/AppState.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::ReadWindowSettings;
using mainapp::TWindowSettings;
using mainapp::WriteWindowSettings;
using testsupport::TTempFolder;

// The first run's window keeps the designed 567 x 441 proportions and grows until it takes four
// fifths of the screen's width or height; below that it keeps the designed size.
TEST(WindowSettings, TheFirstRunsWindowUsesTheScreenInTheDesignedProportions) {
    struct TCase {
        int ScreenWidth, ScreenHeight, Width, Height;
    };
    // The side that reaches its four fifths first sets the size: on 800 x 600 the height stops at
    // 480, although a width of 640 would still be allowed. Fractions are cut, not rounded: 864 *
    // 567 / 441 is 1110.86, and 1110 is expected.
    const TCase cases[] = {
        {1280, 1024, 1024, 796},  // 4/5 of the width; 796.4 pixels high
        {1024, 768, 789, 614},    // 4/5 of the height; 789.9 pixels wide
        {800, 600, 617, 480},
        {1920, 1080, 1110, 864},
        {710, 553, 568, 441},     // just above the designed size
        {709, 552, 567, 441},     // four fifths of 709 is 567.2
        {700, 500, 567, 441},     // four fifths would be smaller than designed
        {640, 480, 567, 441},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.ScreenWidth) + " x " + std::to_string(c.ScreenHeight));
        const mainapp::TWindowSize size = mainapp::DefaultWindowSize(c.ScreenWidth, c.ScreenHeight);
        EXPECT_EQ(size.Width, c.Width);
        EXPECT_EQ(size.Height, c.Height);
    }
}

TEST(WindowSettings, FirstRunDefaults) {
    TTempFolder folder("dravona-ini");
    const TWindowSettings s = ReadWindowSettings(folder.path + "Dravona.ini", 1024, 768);
    // The default window is centred with whole-number division: 235 / 2 gives 117 and 154 / 2
    // gives 77.
    EXPECT_EQ(s.Left, (1024 - 789) / 2);
    EXPECT_EQ(s.Top, (768 - 614) / 2);
    EXPECT_EQ(s.Width, 789);
    EXPECT_EQ(s.Height, 614);
    EXPECT_EQ(s.WindowState, 0);
    EXPECT_TRUE(s.DescriptionsLists);
    EXPECT_TRUE(s.AnalysisLists);
    EXPECT_TRUE(s.Demo);
    EXPECT_FALSE(s.Advanced);
    EXPECT_TRUE(s.ConfirmSymbolDrop);
    EXPECT_FALSE(folder.Exists("Dravona.ini"));  // reading writes nothing
}

TEST(WindowSettings, BadValuesTakeTheDefaults) {
    struct TCase {
        const char* text;
        int left, width, state;
    };
    // A bad Left alone falls back to 117, the centred place for the default width of 789, not to
    // the 212 that would centre the 600 read from the file. Width=0 also discards the readable
    // Left=10, while Width=1 is large enough to keep it. Of the states, 1 and 2 are kept; 3 and -1
    // become 0.
    const TCase cases[] = {
        {"Left=abc\nWidth=600\nWindowState=2\n", 117, 600, 2},
        {"Left=10\nWidth=0\nWindowState=3\n", 117, 789, 0},      // size 0: the centred default
        {"Left=10\nWidth=1\nWindowState=-1\n", 10, 1, 0},
        {"Left=10x\nWidth=-5\nWindowState=1\n", 117, 789, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TTempFolder folder("dravona-ini");
        // The keys count only under their section, so the header goes before each case's text. The
        // lines end in a bare line feed here, while the writer below uses carriage return and line
        // feed; the reader has to take both.
        folder.Write("Dravona.ini", std::string("[General Layout]\n") + c.text);
        const TWindowSettings s = ReadWindowSettings(folder.path + "Dravona.ini", 1024, 768);
        EXPECT_EQ(s.Left, c.left);
        EXPECT_EQ(s.Width, c.width);
        EXPECT_EQ(s.WindowState, c.state);
    }
}

TEST(WindowSettings, GoldenFileAndMaximisedKeepsTheNormalBounds) {
    TTempFolder folder("dravona-ini");
    const std::string ini = folder.path + "Dravona.ini";
    TWindowSettings s;
    s.Left = 30;
    s.Top = 40;
    s.Width = 700;
    s.Height = 500;
    // Both flags are set against their first-run defaults, so the read at the end can't pass by
    // falling back to defaults.
    s.Advanced = true;
    s.AnalysisLists = false;
    WriteWindowSettings(ini, s);
    // The comparison is byte for byte, so section order, key order, blank lines and line ends are
    // all fixed. Flags are written as 1 or 0. DescriptionsLists and the symbol drop were not set
    // above and show the struct's own initial values; Demo has no key in the file.
    EXPECT_EQ(folder.Read("Dravona.ini"),
              "[General Layout]\r\nLeft=30\r\nTop=40\r\nWidth=700\r\nHeight=500\r\nWindowState=0\r\n"
              "DescriptionsLists=1\r\nAnalysisLists=0\r\n\r\n[Startup]\r\nAdvanced=1\r\n\r\n"
              "[Options]\r\nConfirm symbol drop=1\r\n");
    // Left and Width take values that differ from the saved ones, as a window filling a 1024 pixel
    // screen would have. With WindowState 2 the writer must leave the bounds already in the file
    // alone and store the state, so that leaving the maximised state later has a normal size to
    // return to.
    TWindowSettings maximised = s;
    maximised.Left = 0;
    maximised.Width = 1024;
    maximised.WindowState = 2;
    WriteWindowSettings(ini, maximised);
    const TWindowSettings back = ReadWindowSettings(ini, 1024, 768);
    EXPECT_EQ(back.Left, 30);
    EXPECT_EQ(back.Width, 700);
    EXPECT_EQ(back.WindowState, 2);
    EXPECT_TRUE(back.Advanced);
    EXPECT_FALSE(back.AnalysisLists);
}

TEST(FourDigitYear, Formats) {
    using mainapp::FourDigitYear;
    // The first format gets its two-digit year widened, with the second format as the guide;
    // everything around the year stays as it is.
    EXPECT_EQ(FourDigitYear("d-M-yy", "d MMMM yyyy"), "d-M-yyyy");
    EXPECT_EQ(FourDigitYear("dd.MM.yy", "dddd, d. MMMM yyyy"), "dd.MM.yyyy");
    // Two digits in both formats still give four.
    EXPECT_EQ(FourDigitYear("dd.MM.yy", "dddd, d. MMMM yy"), "dd.MM.yyyy");
    // A first format without a year gains none.
    EXPECT_EQ(FourDigitYear("dd.MM", "dddd, d. MMMM yyyy"), "dd.MM");
    // Without a year in the second format, the short year stays at two digits.
    EXPECT_EQ(FourDigitYear("dd.MM.yy", "dddd, d. MMMM"), "dd.MM.yy");
    EXPECT_EQ(FourDigitYear("d/M/yyyy", "d MMMM yy"), "d/M/yyyy");
    // A longer year in the second format is taken over at its full length, here five letters for
    // three.
    EXPECT_EQ(FourDigitYear("d/M/yyy", "d MMMM yyyyy"), "d/M/yyyyy");
}

}  // namespace
