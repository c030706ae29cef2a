// dravona-record-demos: records the demo tour's three demos from the program itself.
//
//   cmake --build build --target dravona-record-demos
//   build/tools/dravona-record-demos data/tour
//
// Each demo starts the built main program from a copy of the program folder, on a private X
// server, with the user "Demo" and the dreams of data/demo/entries.txt; drives it as a user would
// (every key, click and drag through the X server; the pointer glides from place to place, so the
// viewer can follow it) while it waits on the program's test-driver link for each window and
// widget; and films the part of the screen where the program stands (TScreenRecorder). The
// recordings, Dict.avi, Chart.avi and Method.avi, go to the folder named on the command line,
// each replaced only when its demo went through. A demo that fails records nothing and leaves its
// screen in build/test-artifacts/demos, beside a picture of each of its steps.
//
// The demos run as GoogleTest cases, one per recording (--gtest_filter=*Chart records one).

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "engine/dataset/StrataSession.h"
#include "platform/core/settings/IniFile.h"
#include "tests/e2e/support/Road.h"
#include "tools/datagen/DataGen.h"
#include "tools/demos/ScreenRecorder.h"

namespace {

using e2etest::Fields;

std::string outputFolder;  // where the recordings go, ending with "/"

// The part of the 1280 x 1024 screen that is filmed, and the main window inside it.
const QRect kFilmed(240, 212, 800, 600);
const QRect kMainWindow(250, 222, 780, 580);

class RecordDemo : public e2etest::TRoad {
protected:
    void SetUp() override {
        TRoad::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        x_ = std::make_unique<testsupport::TXDriver>(*server_, std::string(DRAVONA_DIST_DIR) +
                                                                  "/../test-artifacts/demos");
        // The user "Demo" with the demo dreams, past the tour, in a main window that fills the
        // filmed part of the screen.
        datagen::TNewUserOptions options;
        options.EntriesFile = std::string(DRAVONA_SOURCE_DIR) + "/data/demo/entries.txt";
        options.Dist = Program();
        options.TourSeen = true;
        ::mkdir(Users().c_str(), 0700);
        datagen::CreateUser(Users(), "Demo", options);
        platform::TIniFile ini(Users() + "Demo/Dravona.ini");
        ini.WriteInteger("General Layout", "Left", kMainWindow.x());
        ini.WriteInteger("General Layout", "Top", kMainWindow.y());
        ini.WriteInteger("General Layout", "Width", kMainWindow.width());
        ini.WriteInteger("General Layout", "Height", kMainWindow.height());

        dravona_ = &Start("Dravona");
        ASSERT_TRUE(WaitMainWindow(main_));
        ASSERT_TRUE(x_->WaitFor("the main window on the screen", [&] { return x_->VisibleWindow("^Dravona") == main_; }));
        ASSERT_TRUE(BackToMain());
        frames_ = folder_.path + "frames/";
        std::filesystem::create_directories(frames_);
        recorder_ = std::make_unique<demos::TScreenRecorder>(*server_, kFilmed, frames_);
        recorder_->Start();
        Pause(1500);
    }
    void TearDown() override {
        if (recorder_) recorder_->Stop();
        TRoad::TearDown();
    }

    // Ends the demo with a still moment on its last picture and encodes what was filmed into
    // the recording NAME.
    void Finish(const std::string& name) {
        Pause(2500);
        recorder_->Stop();
        if (HasFailure()) return;
        const std::string error = recorder_->Encode(outputFolder + name);
        ASSERT_EQ(error, "") << name;
        std::printf("[ demo     ] %s: %d pictures, %ju bytes\n", name.c_str(), recorder_->Frames(),
                    static_cast<std::uintmax_t>(std::filesystem::file_size(outputFolder + name)));
    }

    // A moment for the viewer to see what happened (pacing only: every wait for the program is
    // on a signal).
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Moves the pointer from where it stands to X, Y in small steps, as a hand moves it.
    void Glide(int x, int y) {
        int fromX = x, fromY = y;
        std::istringstream where(x_->Xdotool("getmouselocation"));
        std::string field;
        while (where >> field) {
            if (field.rfind("x:", 0) == 0) fromX = std::atoi(field.c_str() + 2);
            if (field.rfind("y:", 0) == 0) fromY = std::atoi(field.c_str() + 2);
        }
        std::string moves;
        constexpr int kSteps = 14;
        for (int step = 1; step <= kSteps; ++step)
            moves += " mousemove " + std::to_string(fromX + (x - fromX) * step / kSteps) + " " +
                     std::to_string(fromY + (y - fromY) * step / kSteps) + " sleep 0.03";
        x_->Xdotool(moves.substr(1));
    }
    // Glides to X, Y and clicks there (COUNT times).
    void Point(int x, int y, int count = 1) {
        Glide(x, y);
        Pause(250);
        x_->Click(x, y, 1, count);
    }
    // Glides to the middle of the widget at PATH and clicks it.
    ::testing::AssertionResult PointAt(const std::string& path, int count = 1) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!WidgetRect(link_, path, x, y, w, h)) return x_->Fail("\"" + path + "\" does not show");
        Point(x + w / 2, y + h / 2, count);
        return ::testing::AssertionSuccess();
    }
    // Glides to TEXT where it shows in the widget at PATH and clicks it (COUNT times).
    ::testing::AssertionResult PointOn(const std::string& path, const std::string& text, int count = 1) {
        int x = 0, y = 0, w = 0, h = 0;
        if (auto found = Where(path, text, x, y, w, h); !found) return found;
        Point(x + w / 2, y + h / 2, count);
        return ::testing::AssertionSuccess();
    }
    // Glides to X, Y inside WINDOW (an X window id) and clicks there: for the windows whose
    // widgets the link cannot name.
    ::testing::AssertionResult PointInWindow(const std::string& window, int x, int y) {
        std::istringstream shell(x_->Xdotool("getwindowgeometry --shell " + window));
        int left = -1, top = -1;
        for (std::string line; std::getline(shell, line);) {
            if (line.rfind("X=", 0) == 0) left = std::atoi(line.c_str() + 2);
            if (line.rfind("Y=", 0) == 0) top = std::atoi(line.c_str() + 2);
        }
        if (left < 0 || top < 0) return x_->Fail("window " + window + " does not show");
        Point(left + x, top + y);
        return ::testing::AssertionSuccess();
    }
    // Glides to the page tab CAPTION and clicks it; waits until its page shows.
    ::testing::AssertionResult PointTab(const std::string& caption) {
        for (const std::string& tab : Fields(Ask("tabs"))) {
            std::istringstream place(tab);
            std::string name;
            int x = 0, y = 0, w = 0, h = 0;
            if (place >> name >> x >> y >> w >> h && name == caption) {
                Glide(x + w / 2, y + h / 2);
                Pause(250);
                return ClickTab(caption);
            }
        }
        return x_->Fail("no tab \"" + caption + "\"");
    }
    // Gives the main window the keys by a click on its status text, where the pointer glides.
    ::testing::AssertionResult MainWindowKeys() {
        int x = 0, y = 0, w = 0, h = 0;
        if (!WidgetRect(link_, "DravonaApp/HelpPanel", x, y, w, h)) return x_->Fail("the status text does not show");
        Glide(x + w / 2, y + h / 2);
        return BackToMain();
    }
    // Types TEXT at a writer's pace.
    void TypeSlowly(const std::string& text) { x_->Xdotool("type --delay 70 '" + text + "'"); }
    // A picture of the step for whoever checks the recording.
    void Shot(const std::string& name) { x_->SaveScreen(name + ".png"); }

    std::unique_ptr<demos::TScreenRecorder> recorder_;
    std::string frames_;
};

// "Adding a new entry to a custom dictionary": the Symbol menu's "Add New Entry...", a new word
// with its meaning in the user's own dictionary, then that dictionary in the browse window.
TEST_F(RecordDemo, Dict) {
    x_->Keys("alt+m");
    Pause(1200);
    x_->Keys("a");
    std::string window;
    ASSERT_TRUE(WaitWindow("New word for dictionary", window));
    Pause(600);
    TypeSlowly("lighthouse");
    Pause(800);
    Shot("dict-1-word");
    x_->Keys("Return");
    ASSERT_TRUE(WaitWindow("Add Word To Custom Dictionary", window));
    Pause(1000);
    // The description's box, then OK (the window's own places: its widgets have no names).
    ASSERT_TRUE(PointInWindow(window, 256, 148));
    Pause(400);
    TypeSlowly("A light that shows the way home through a dark time.");
    Pause(1200);
    Shot("dict-2-meaning");
    ASSERT_TRUE(PointInWindow(window, 468, 21));
    ASSERT_TRUE(WaitGone("Add Word To Custom Dictionary"));
    Pause(800);

    // The user's own dictionary comes first in the browse window.
    ASSERT_TRUE(MainWindowKeys());
    x_->Keys("F4");
    ASSERT_TRUE(WaitWindow("Browse Dictionary", window));
    Pause(1500);
    Shot("dict-3-browse");
    Finish("Dict.avi");
}

// "Adding a character to the list and viewing the charts": "brother" dragged out of the dream's
// description onto the characters with the right button, the Character Wizard's three steps,
// then the charts (F8) with the user's bars beside the norms.
TEST_F(RecordDemo, Chart) {
    int fromX = 0, fromY = 0, fromW = 0, fromH = 0, toX = 0, toY = 0, toW = 0, toH = 0;
    ASSERT_TRUE(Where("DravonaApp/DBMemo1a", "brother", fromX, fromY, fromW, fromH));
    ASSERT_TRUE(Where("DravonaApp/DreamList", "Characters:", toX, toY, toW, toH));
    Point(fromX + fromW / 2, fromY + fromH / 2, 2);
    Pause(700);
    x_->Drag(fromX + fromW / 2, fromY + fromH / 2, toX + toW / 2, toY + toH / 2, 3, 25);
    std::string wizard;
    ASSERT_TRUE(WaitWindow("Character Wizard", wizard));
    ASSERT_TRUE(WaitText("CharacterWizard/NameEdit", "brother"));
    Pause(1200);
    Shot("chart-1-name");
    ASSERT_TRUE(PointAt("CharacterWizard/NextBtn"));
    Pause(900);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WidgetRect(link_, "CharacterWizard/FamilyCheckBox", x, y, w, h));
    Point(x + 8, y + h / 2);
    ASSERT_TRUE(WaitText("CharacterWizard/FamilyCheckBox", "Family [checked]"));
    Pause(600);
    // The list opens on its first relation, Father; Brother is the third.
    ASSERT_TRUE(PointAt("CharacterWizard/FamilyCombo"));
    for (const char* key : {"Down", "Down", "Return"}) {
        Pause(500);
        x_->Keys(key);
    }
    ASSERT_TRUE(WaitText("CharacterWizard/FamilyCombo", "Brother"));
    Pause(900);
    Shot("chart-2-relation");
    ASSERT_TRUE(PointAt("CharacterWizard/NextBtn"));
    Pause(900);
    ASSERT_TRUE(WidgetRect(link_, "CharacterWizard/MaleRadio", x, y, w, h));
    Point(x + 8, y + h / 2);
    ASSERT_TRUE(WaitText("CharacterWizard/MaleRadio", "Male [checked]"));
    Pause(900);
    Shot("chart-3-gender");
    ASSERT_TRUE(PointAt("CharacterWizard/NextBtn"));
    ASSERT_TRUE(WaitGone("Character Wizard"));
    ASSERT_TRUE(x_->WaitFor("\"brother\" among the characters",
                            [&] { return e2etest::InGroup(Fields(Ask("items DravonaApp/DreamList")), "Characters:", "brother"); }));
    Pause(1500);

    ASSERT_TRUE(MainWindowKeys());
    x_->Keys("F8");
    ASSERT_TRUE(x_->WaitFor("the character bars", [&] {
        const std::vector<std::string> chart = Fields(Ask("chart ChartForm/ChartView"));
        return std::any_of(chart.begin(), chart.end(), [](const std::string& field) { return field.rfind("Demo=", 0) == 0; });
    }));
    Pause(3000);
    Shot("chart-4-charts");
    Finish("Chart.avi");
}

// "Using the Exercise suggestions": on the Analysis page an exercise is opened with a double
// click, its framework chosen, and on closing the framework stands in the analysis.
TEST_F(RecordDemo, Method) {
    ASSERT_TRUE(PointTab("Analysis"));
    Pause(1200);
    ASSERT_TRUE(PointOn("DravonaApp/MethodBox", "Another Ending", 2));
    ASSERT_TRUE(x_->WaitFor("the exercise window", [&] { return !x_->VisibleWindow("^Games and methods - ").empty(); }));
    Pause(2500);
    Shot("method-1-exercise");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WidgetRect(link_, "MethodWizard/CheckBox1", x, y, w, h));
    Point(x + 8, y + h / 2);
    ASSERT_TRUE(WaitText("MethodWizard/CheckBox1", "Insert framework into editor on close [checked]"));
    Pause(1000);
    ASSERT_TRUE(PointOn("MethodWizard", "Close"));
    ASSERT_TRUE(x_->WaitFor("the exercise window to close", [&] { return x_->VisibleWindow("^Games and methods - ").empty(); }));
    ASSERT_TRUE(x_->WaitFor("the framework in the analysis", [&] { return !TextOf("DravonaApp/DBMemo2a").empty(); }));
    Pause(2500);
    Shot("method-2-framework");
    Finish("Method.avi");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravona-record-demos FOLDER   (the recordings' folder, such as data/tour)\n");
        return 2;
    }
    outputFolder = std::filesystem::absolute(argv[1]).string();
    if (outputFolder.back() != '/') outputFolder += '/';
    std::filesystem::create_directories(outputFolder);
    engine::TStrataEngine engine;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
