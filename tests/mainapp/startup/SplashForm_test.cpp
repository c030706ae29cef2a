// The start-up's splash picture: the order in which the program folder's pictures are taken.
#include <gtest/gtest.h>

#include "mainapp/startup/SplashForm.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TTempFolder;

TEST(SplashPicture, JpegThenBitmapThenTheBanner) {
    TTempFolder folder("dravona-splash");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), "");
    folder.Write("Resources/SPLASHBANNER.jpg", "x");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), folder.path + "Resources/SPLASHBANNER.jpg");
    folder.Write("Splash.bmp", "x");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), folder.path + "Splash.bmp");
    folder.Write("Splash.jpg", "x");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), folder.path + "Splash.jpg");
}

}  // namespace
