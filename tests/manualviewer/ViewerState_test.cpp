// The window's place and the view's font between runs, and where the manuals are.
#include <gtest/gtest.h>

#include "ManualFolder.h"
#include "manualviewer/ViewerState.h"

using namespace manualviewer;

namespace {

// Checks what the viewer keeps between runs, using ini and cfg files in a temporary folder. Window
// bounds and font go through TSaveState and TRestoreState, with the ini text compared as well as
// the values read back. The other tests cover how the ini file's path follows from the program's,
// and how the manual folder is read from Dravona.cfg.
struct TPlaceCase {
    int screenWidth, screenHeight;
    TWindowBounds expected;
};

TEST(ViewerState, FirstStartFitsTheWindowToTheScreen) {
    // At 1024x768 the free space is 328 by 247, and a third of each, rounded down, gives 109 and
    // 82. At 800x400 the width leaves 104, so Left is 34, while the height is cut to 400 and Top
    // is 0.
    const TPlaceCase cases[] = {
        {640, 480, {0, 0, 640, 480}},      // smaller screen: reduced, at the top left
        {696, 521, {0, 0, 696, 521}},      // no free space
        {1024, 768, {109, 82, 696, 521}},  // a third of the free space
        {800, 400, {34, 0, 696, 400}},     // only lower
    };
    TManualFolder folder;
    for (const auto& c : cases) {
        TWindowBounds form;
        TRestoreState().RestoreWindow(form, c.screenWidth, c.screenHeight, folder.path + "Leafshow.ini");
        EXPECT_EQ(form.Left, c.expected.Left) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(form.Top, c.expected.Top) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(form.Width, c.expected.Width) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(form.Height, c.expected.Height) << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST(ViewerState, StoredBoundsAreUsedAsTheyStandAndSaveRestoreSaveAgrees) {
    TManualFolder folder;
    const std::string ini = folder.path + "Leafshow.ini";
    // These bounds lie outside the 640x480 screen passed below and are larger than it, so any
    // fitting to the screen would show.
    folder.Write("Leafshow.ini", "[Main]\r\nLeft=-3000\r\nTop=5000\r\nWidth=900\r\nHeight=700\r\n");
    TWindowBounds form;
    TRestoreState().RestoreWindow(form, 640, 480, ini);
    EXPECT_EQ(form.Left, -3000);
    EXPECT_EQ(form.Top, 5000);
    EXPECT_EQ(form.Width, 900);
    EXPECT_EQ(form.Height, 700);

    TSaveState().SaveWindow({12, 34, 567, 432}, ini);
    const std::string first = folder.Read("Leafshow.ini");
    TWindowBounds again;
    TRestoreState().RestoreWindow(again, 1920, 1080, ini);
    TSaveState().SaveWindow(again, ini);
    EXPECT_EQ(folder.Read("Leafshow.ini"), first);
    EXPECT_EQ(again.Left, 12);
    EXPECT_EQ(again.Height, 432);
}

TEST(ViewerState, FontSurvivesARestartAndDefaultsWhenMissing) {
    TManualFolder folder;
    const std::string ini = folder.path + "Leafshow.ini";
    TViewFont font;
    TRestoreState().RestoreFont(font, ini);
    EXPECT_EQ(font.Name, "Times New Roman");
    EXPECT_EQ(font.Size, 10);
    TSaveState().SaveFont({"DejaVu Sans", 14}, ini);
    EXPECT_NE(folder.Read("Leafshow.ini").find("Font size=14"), std::string::npos);
    TRestoreState().RestoreFont(font, ini);
    EXPECT_EQ(font.Name, "DejaVu Sans");
    EXPECT_EQ(font.Size, 14);
    // Write replaces the whole file, so the saved 14 is gone. The font still holds 14 from the
    // restore above, so getting 10 shows that a stored 0 is replaced by the default.
    folder.Write("Leafshow.ini", "[Viewer]\r\nFont size=0\r\n");
    TRestoreState().RestoreFont(font, ini);
    EXPECT_EQ(font.Size, 10);
}

TEST(ViewerState, IniFileLiesBesideTheProgram) {
    EXPECT_EQ(ViewerIniFile("/opt/dravona/Leafshow"), "/opt/dravona/Leafshow.ini");
    EXPECT_EQ(ViewerIniFile("/opt/dravona/Leafshow.exe"), "/opt/dravona/Leafshow.ini");
}

struct TFolderCase {
    const char* config;  // nullptr: no Dravona.cfg
    const char* expected;  // "@" stands for the program folder
};

TEST(ViewerState, ManualFolderComesFromTheSharedConfiguration) {
    // A missing file and a missing entry both give the default, but an entry that is present and
    // empty stays empty. Backslashes become slashes, and a closing slash is added where there is
    // none.
    const TFolderCase cases[] = {
        {nullptr, "@Manual/"},
        {"[SearchPath]\r\nUsersFolder=x\r\n", "@Manual/"},
        {"[SearchPath]\r\nManualFolder=D:\\Suite\\Manual\r\n", "D:/Suite/Manual/"},
        {"[SearchPath]\r\nManualFolder=/srv/manual/\r\n", "/srv/manual/"},
        {"[SearchPath]\r\nManualFolder=\r\n", ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps one case's Dravona.cfg from reaching the next.
        TManualFolder folder;
        if (c.config) folder.Write("Dravona.cfg", c.config);
        std::string expected = c.expected;
        if (!expected.empty() && expected[0] == '@') expected = folder.path + expected.substr(1);
        EXPECT_EQ(ReadManualFolder(folder.path), expected) << (c.config ? c.config : "no file");
    }
}

}  // namespace
