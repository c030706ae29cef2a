// Ctrl+P in the real program on a machine with no printer: the main window's File menu has no
// Printer Setup, so the print offers a PDF file there and then, in a question that stands over
// the main window (the preview that prints is never shown), and No leaves everything as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tests/support/XDriver.h"

namespace {

class GuiPrintWithoutPrinter : public mainapptest::TDravonaProgramTest {
protected:
    GuiPrintWithoutPrinter() : TDravonaProgramTest("dravona-noprinter") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        StartDisplay();
    }
};

TEST_F(GuiPrintWithoutPrinter, CtrlPOffersAFileInAQuestionOverTheMainWindow) {
    if (IsSkipped()) return;
    // No printer: the machine's print system is out of reach (an empty CUPS server address).
    auto dravona = Start({{"CUPS_SERVER", folder_.path + "no-cups"}});
    const std::string main = WaitForMainWindow();
    ASSERT_NE(main, "");
    testsupport::TXDriver driver(*server_, std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp/no-printer");
    driver.Watch(dravona->Pid());
    Key(main, "ctrl+p");
    std::string box;
    ASSERT_TRUE(driver.WaitFor("the question about printing to a file", [&] {
        box = driver.VisibleWindow("^Dravona$", main);
        return !box.empty();
    }));
    // Painted before the screen is read: the box's text is on the screen.
    ASSERT_TRUE(driver.WaitFor("the question's geometry", [&] { return Geometry(box)[2] > 0; }));
    driver.SaveScreen("question.png");
    const std::array<int, 4> window = Geometry(main), question = Geometry(box);
    const int centreX = question[0] + question[2] / 2, centreY = question[1] + question[3] / 2;
    EXPECT_GT(centreX, window[0]);
    EXPECT_LT(centreX, window[0] + window[2]);
    EXPECT_GT(centreY, window[1]);
    EXPECT_LT(centreY, window[1] + window[3]);
    EXPECT_GT(question[0], 0) << "the question stands at the screen's corner";
    // Escape answers No: the question goes and nothing else comes.
    driver.Focus(box);
    driver.Keys("Escape");
    ASSERT_TRUE(driver.WaitFor("the question to go", [&] { return driver.VisibleWindow("^Dravona$", main).empty(); }));
    Key(main, "ctrl+q");
    EXPECT_EQ(dravona->Wait(20000), 0);
}

}  // namespace
