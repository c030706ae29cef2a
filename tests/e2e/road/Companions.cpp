// Step 11 of the journey: the companions. The main program's Help Index opens the manual viewer
// on the suite's four manuals; the reminder, started a second time, opens its settings in the
// copy that runs, and the check its interval brings is answered.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

// The visible window of LINK's program whose object class is CLASSNAME: its id, "" when none
// shows.
std::string WindowOfClass(QLocalSocket* link, const std::string& className) {
    const std::vector<std::string> windows = Fields(TJourney::Ask(link, "windows"));
    for (std::size_t i = 1; i < windows.size(); ++i) {
        std::istringstream parts(windows[i]);
        std::string id, x, y, width, height, kind;
        parts >> id >> x >> y >> width >> height >> kind;
        if (kind == className) return id;
    }
    return "";
}

}  // namespace

// Gives WINDOW the keys: a click into its corner, then a wait until the X server says it has them.
::testing::AssertionResult TRoad::Focus(const std::string& window, int x, int y) {
    x_->ClickIn(window, x, y);
    return x_->WaitFor("window " + window + " to take the keys", [&] { return x_->HasFocus(window); });
}

void TRoad::Companions() {
    ASSERT_NE(dravona_, nullptr);
    Step(11, "companions");

    // ---- Help Index: the manual viewer shows the four manuals in its contents.
    ASSERT_TRUE(Focus(main_, 200, 250));
    x_->Keys("alt+h i");
    int leafshowPid = 0;
    QLocalSocket* leafshow = WaitCompanion("Leafshow", leafshowPid);
    ASSERT_NE(leafshow, nullptr);
    x_->Watch(leafshowPid);
    std::vector<std::string> manuals;
    ASSERT_TRUE(x_->WaitFor("the manuals in Leafshow's contents", [&] {
        manuals = Fields(Ask(leafshow, "items LeafshowApp/TreeView"));
        return manuals.size() == 5;
    }));
    manuals.erase(manuals.begin());
    EXPECT_EQ(manuals, (std::vector<std::string>{"Dravona Manual", "Tessaly Manual", "Supervisor Manual",
                                                 "Vivovida - The Dravona Suite"}));
    std::string viewer;
    ASSERT_TRUE(WaitWindow("Leafshow - Dravona Suite Manuals", viewer));
    Screenshot("-manuals");
    // File > Exit closes the viewer.
    ASSERT_TRUE(Focus(viewer, 300, 300));
    x_->Keys("alt+f x");
    ASSERT_TRUE(x_->WaitFor("Leafshow to end", [&] { return !testsupport::ProcessRuns(leafshowPid); }));

    // ---- Tessaly with no check planned (a fixed interval of 0 minutes) and one question.
    std::ofstream(Program() + "Tessaly.ini", std::ios::binary)
        << "[Timer]\r\nRandom=1\r\nFixed Interval=0\r\n[Anchors]\r\nUsed=0\r\n";
    std::ofstream(Program() + "Anchors.cfg", std::ios::binary)
        << "%%Questions\r\nCan I breathe with my nose held shut?;No\r\n\r\n%%Tasks\r\n";
    testsupport::TChildProcess& first = Start("Tessaly");
    int tessalyPid = 0;
    QLocalSocket* tessaly = WaitCompanion("Tessaly", tessalyPid);
    ASSERT_NE(tessaly, nullptr);
    EXPECT_EQ(tessalyPid, first.Pid());
    ASSERT_TRUE(x_->WaitFor("Tessaly's stand-in for the notification area",
                            [&] { return x_->VisibleWindow("^Tessaly - Reminder$") != ""; }));

    // A second start hands over to the copy that runs, which opens its interval settings.
    testsupport::TChildProcess& second = Start("Tessaly");
    EXPECT_EQ(second.Wait(30000), 0);
    std::string settings;
    ASSERT_TRUE(WaitWindow("Tessaly - Interval settings", settings));
    Screenshot("-settings");
    // Every minute (the journey's minute is short), OK.
    ASSERT_TRUE(ClickWidget(tessaly, "ConfigDlg/RadioButton1"));
    ASSERT_TRUE(ClickWidget(tessaly, "ConfigDlg/FixedEdit"));
    x_->Keys("ctrl+a");
    x_->Type("1");
    ASSERT_TRUE(ClickWidget(tessaly, "ConfigDlg/OKBtn"));
    ASSERT_TRUE(x_->WaitFor("the settings to close",
                            [&] { return x_->VisibleWindow("^Tessaly - Interval settings$").empty(); }));
    const std::string ini = ReadFile(Program() + "Tessaly.ini");
    EXPECT_NE(ini.find("Fixed Interval=1"), std::string::npos) << ini;

    // The check comes; "Yes" to a question whose answer is "No" tells the user so.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(x_->WaitFor("the reality check",
                            [&] { return WidgetRect(tessaly, "TessalyApp/YesBtn", x, y, width, height); }));
    Screenshot("-check");
    x_->Click(x + width / 2, y + height / 2);
    std::string box;
    ASSERT_TRUE(x_->WaitFor("the answer to the check", [&] {
        box = WindowOfClass(tessaly, "QMessageBox");
        return !box.empty();
    }));
    const std::vector<std::string> told = Fields(Ask(tessaly, "widget MessageBox/qt_msgbox_label"));
    ASSERT_GE(told.size(), 5u);
    EXPECT_EQ(told[4], "You must be dreaming!");
    Screenshot("-answered");
    ASSERT_TRUE(Focus(box, 4, 4));
    x_->Keys("Return");
    ASSERT_TRUE(x_->WaitFor("the check to close", [&] { return WindowOfClass(tessaly, "QMessageBox").empty(); }));

    // "Exit Tessaly" ends the reminder.
    ASSERT_TRUE(ClickWidget(tessaly, "TrayFallback/ExitTessaly1"));
    EXPECT_EQ(first.Wait(30000), 0);

    // The main window takes the keys again.
    ASSERT_TRUE(Focus(main_, 200, 250));
}

}  // namespace e2etest
