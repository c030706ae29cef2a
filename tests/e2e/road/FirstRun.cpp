// Step 1 of the journey: the first run, with the New User Wizard and the tour.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "platform/core/settings/IniFile.h"
#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void TRoad::FirstRun() {
    // ---- 1. First run: no user yet, so the main program starts the administration program's
    // wizard; the folder is typed without its trailing "/", the name with blanks around it.
    Step(1, "first-run");
    dravona_ = &Start("Dravona");
    int wizardPid = 0;
    testsupport::TProgramLink& supervisor = CompanionLink("Supervisor", wizardPid);
    ASSERT_TRUE(Expect(supervisor, "shown New User Wizard"));
    std::string wizard;
    ASSERT_TRUE(WaitWindow("New User Wizard", wizard));
    ASSERT_TRUE(MakeActive(supervisor, wizard, "New User Wizard"));
    // A click into the folder field; the folder proposed gives way to the one typed.
    ASSERT_TRUE(ClickAt(supervisor, "FolderEdit"));
    x_->Keys("ctrl+a");
    x_->Type(Users().substr(0, Users().size() - 1));
    Screenshot("-folder");
    x_->Keys("Return");
    x_->Type("  Robin  ");
    Screenshot("-name");
    // On the language page the focused "Select From List" opens the list, where typing finds
    // the language.
    x_->Keys("Return space");
    ASSERT_TRUE(Expect(supervisor, "shown Languages"));
    std::string languages;
    ASSERT_TRUE(WaitWindow("Languages", languages));
    ASSERT_TRUE(MakeActive(supervisor, languages, "Languages"));
    x_->Type("ENGLISH");
    x_->Keys("Return");
    ASSERT_TRUE(Expect(supervisor, "hidden Languages"));
    ASSERT_TRUE(MakeActive(supervisor, wizard, "New User Wizard"));
    Screenshot("-language");
    x_->Keys("Return Return");
    std::string installed;
    ASSERT_TRUE(Expect(supervisor, "message ", &installed));
    EXPECT_EQ(installed.rfind("message The database for the new user is installed.  (", 0), 0u) << installed;
    std::string box;
    ASSERT_TRUE(WaitWindow("Supervisor", box));
    ASSERT_TRUE(MakeActive(supervisor, box, "Supervisor"));
    Screenshot("-installed");
    x_->Keys("Return");

    // The main program goes on with the new user and shows the tour first; "Show at start up"
    // follows the demo choices in the tab order.
    std::string tour;
    ASSERT_TRUE(WaitWindow("Try A Demo!", tour));
    x_->ClickIn(tour, 4, 4);
    ASSERT_TRUE(x_->WaitFor("the tour to take the keys", [&] { return x_->HasFocus(tour); }));
    x_->Keys("Tab space");
    Screenshot("-tour");
    x_->Keys("Escape");

    ASSERT_TRUE(WaitMainWindow(main_));
    const std::string& main = main_;
    ASSERT_TRUE(x_->WaitFor("the main window on the screen", [&] {
        return x_->VisibleWindow("^Dravona") == main;
    }));
    Screenshot();
    const std::string status = Ask("status");
    EXPECT_NE(Fields(status).at(1).find("There are no dreams yet"), std::string::npos) << status;
    // A centred window of the first run's size: the designed 567 x 441 window's proportions at
    // four fifths of the screen's 1280 pixels of width.
    std::string bounds;
    for (const std::string& window : Fields(Ask("windows")))
        if (window.rfind(main + " ", 0) == 0) bounds = window;
    const int left = (kScreenWidth - 1024) / 2, top = (kScreenHeight - 796) / 2;
    EXPECT_EQ(bounds.rfind(main + " " + std::to_string(left) + " " + std::to_string(top) + " 1024 796 ", 0), 0u)
        << bounds;
    // The configuration names the folder with its "/" and keeps the log's listener.
    platform::TIniFile config(Program() + "Dravona.cfg");
    EXPECT_EQ(config.ReadString("SearchPath", "DreamFolder", ""), Users());
    EXPECT_EQ(config.ReadString("Diagnostics", "LogServer", ""), Runtime() + "PondLog");
    // "Robin", without the blanks, with the tables, the language and the own dictionary.
    const std::string robin = Users() + "Robin/";
    ASSERT_TRUE(IsFolder(robin)) << "no " << robin;
    EXPECT_FALSE(IsFolder(Users() + "  Robin  /"));
    EXPECT_TRUE(IsFolder(robin + "Journal"));
    const std::string ini = ReadFile(robin + "Dravona.ini");
    EXPECT_NE(ini.find("[Language]"), std::string::npos) << ini;
    EXPECT_EQ(platform::TIniFile(robin + "Dravona.ini").ReadString("Startup", "Demo", ""), "0") << ini;
    {
        engine::TStrataTable titles(nullptr);
        titles.SetDatabaseName(robin + "Dictionary");
        titles.SetTableName("Title.DAT");
        titles.SetReadOnly(true);
        titles.Open();
        std::vector<std::string> names;
        for (titles.First(); !titles.Eof(); titles.Next()) names.push_back(titles.FieldByName("Title")->AsString());
        titles.Close();
        EXPECT_NE(std::find(names.begin(), names.end(), "Robin's Dictionary"), names.end());
    }
}

}  // namespace e2etest
