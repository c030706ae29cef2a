// Step 12 of the journey: the user moves and resizes the main window, drags the splitter beside
// the description, and closes the program; it comes back as it was left, with what the earlier
// steps stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/settings/IniFile.h"
#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

bool Took(const std::vector<int>& steps, int step) {
    for (const int taken : steps)
        if (taken == step) return true;
    return false;
}

// A list's rows as the link answers them ("<JournalID>", " marked" added when marked).
std::vector<std::string> ShownRows(const std::vector<std::string>& answer) {
    return std::vector<std::string>(answer.begin() + (answer.empty() ? 0 : 1), answer.end());
}
// The rows of ROWS that carry a search mark.
std::vector<std::string> Marked(const std::vector<std::string>& rows) {
    std::vector<std::string> marked;
    for (const std::string& row : rows)
        if (row.ends_with(" marked")) marked.push_back(row);
    return marked;
}
// Whether every row of SOME shows in ALL.
bool AllShown(const std::vector<std::string>& some, const std::vector<std::string>& all) {
    for (const std::string& row : some)
        if (std::find(all.begin(), all.end(), row) == all.end()) return false;
    return true;
}

}  // namespace

// The main window's place and size, "<x> <y> <width> <height>", as its link answers.
std::string TRoad::MainBounds() {
    for (const std::string& window : Fields(Ask("windows")))
        if (window.rfind(main_ + " ", 0) == 0) {
            std::istringstream parts(window.substr(main_.size() + 1));
            int x = 0, y = 0, width = 0, height = 0;
            parts >> x >> y >> width >> height;
            return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                   std::to_string(height);
        }
    return "";
}

void TRoad::Restart() {
    ASSERT_NE(dravona_, nullptr);
    Step(12, "restart");
    // There is no window manager to drag the frame: the X server is asked directly, as a window
    // manager would be.
    const std::string bounds = "300 180 760 560";
    x_->Place(main_, 300, 180, 760, 560);
    ASSERT_TRUE(x_->WaitFor("the window moved and resized", [&] { return MainBounds() == bounds; }));
    int x = 0, y = 0, width = 0, height = 0;
    const std::string splitter = "DravonaApp/VertDescriptionSplitter";
    ASSERT_TRUE(WidgetRect(link_, splitter, x, y, width, height));
    const int before = x;
    x_->Drag(x + width / 2, y + height / 2, x + width / 2 - 90, y + height / 2, 1);
    ASSERT_TRUE(x_->WaitFor("the splitter dragged", [&] {
        return WidgetRect(link_, splitter, x, y, width, height) && x < before - 45;
    }));
    // Where the splitter lies in the window.
    const std::string place = std::to_string(x - 300) + " " + std::to_string(y - 180);
    const std::string status = Fields(Ask("status")).at(1);
    const std::vector<std::string> dreams = ShownRows(Fields(Ask("shown dreams")));
    const std::vector<std::string> diary = ShownRows(Fields(Ask("shown diary")));
    Screenshot("-before");
    Leave();

    // The layout and the settings of the earlier steps are kept.
    const std::string robin = Users() + "Robin/";
    const std::string ini = ReadFile(robin + "Dravona.ini");
    EXPECT_NE(ini.find("[General Layout]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Normal Layout]"), std::string::npos) << ini;
    platform::TIniFile settings(robin + "Dravona.ini");
    if (Took(steps_, 4)) {
        EXPECT_EQ(settings.ReadString("Startup", "Advanced", ""), "1") << ini;
    }
    if (Took(steps_, 5)) {
        EXPECT_EQ(settings.ReadString("Options", "Confirm symbol drop", ""), "1") << ini;
    }

    // The program comes back where it was left, with the same journal.
    dravona_ = &Start("Dravona");
    ASSERT_TRUE(WaitMainWindow(main_));
    ASSERT_TRUE(x_->WaitFor("the main window on the screen", [&] { return x_->VisibleWindow("^Dravona") == main_; }));
    EXPECT_EQ(MainBounds(), bounds);
    ASSERT_TRUE(WidgetRect(link_, splitter, x, y, width, height));
    EXPECT_EQ(std::to_string(x - 300) + " " + std::to_string(y - 180), place);
    EXPECT_EQ(Fields(Ask("status")).at(1), status);
    // The lists come back whole, not filtered by the last search, and its marks are kept.
    const std::vector<std::string> dreamsNow = ShownRows(Fields(Ask("shown dreams")));
    const std::vector<std::string> diaryNow = ShownRows(Fields(Ask("shown diary")));
    EXPECT_TRUE(AllShown(dreams, dreamsNow)) << ::testing::PrintToString(dreamsNow);
    EXPECT_TRUE(AllShown(diary, diaryNow)) << ::testing::PrintToString(diaryNow);
    EXPECT_EQ(Marked(dreamsNow), Marked(dreams));
    EXPECT_EQ(Marked(diaryNow), Marked(diary));
    Screenshot();
    // The first dream's codings and theme come back with it.
    if ((Took(steps_, 4) || Took(steps_, 5)) && !dreamsNow.empty()) {
        ASSERT_TRUE(ClickTab("Dream"));
        ASSERT_TRUE(ClickWidget("DravonaApp/DreamGrid"));
        x_->Keys("Home");
        ASSERT_TRUE(x_->WaitFor("the first dream's codings and theme in the analysis list", [&] {
            const std::vector<std::string> items = Fields(Ask("items DravonaApp/DreamList"));
            return (!Took(steps_, 5) ||
                    (InGroup(items, "Characters:", "sister") && InGroup(items, "Own emotions:", "happy"))) &&
                   (!Took(steps_, 4) || InGroup(items, "Personal theme:", "Flying"));
        })) << Ask("items DravonaApp/DreamList");
        Screenshot("-analysis");
    }
    // The dog made bold in step 3 is bold on the first dream's symbol page (the page is built
    // when it shows; the searched words are bold only until the program closes).
    if (Took(steps_, 3) && !dreamsNow.empty()) {
        ASSERT_TRUE(ClickTab("Dream"));
        ASSERT_TRUE(ClickWidget("DravonaApp/DreamGrid"));
        x_->Keys("Home");
        ASSERT_TRUE(ClickTab("Symbol"));
        ASSERT_TRUE(x_->WaitFor("the bold dog on the symbol page", [&] {
            const std::vector<std::string> again = Fields(Ask("symbol"));
            return again.size() > 3 && (" " + again[3] + " ").find(" dog ") != std::string::npos;
        })) << Ask("symbol");
        Screenshot("-symbol");
    }

    // The word index is kept: the text typed in step 3 is found without a rebuild.
    if (Took(steps_, 3) && !dreamsNow.empty()) {
        ASSERT_TRUE(ClickTab("Dream"));
        char share[16];
        std::snprintf(share, sizeof share, "%.1f", 100.0 / static_cast<double>(dreamsNow.size()));
        ASSERT_TRUE(SearchFor("café", std::string("Found one dream for the query \"café\" (") + share + "%)"));
        Screenshot("-found");
    }
}

}  // namespace e2etest
