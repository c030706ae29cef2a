// Clicks into the main window where its test-driver link says things are.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/support/Road.h"

namespace e2etest {

::testing::AssertionResult TRoad::ClickWidget(const std::string& path) {
    const std::string answer = Ask("widget " + path);
    const std::vector<std::string> fields = Fields(answer);
    int x = 0, y = 0, width = 0, height = 0;
    // The third field must parse as four numbers, "x y width height", and the fourth be "1"; a
    // widget with no area fails too, since it has no middle to click.
    if (fields.size() < 4 || !(std::istringstream(fields[2]) >> x >> y >> width >> height) || width <= 0 ||
        fields[3] != "1")
        return x_->Fail("\"" + path + "\" does not show: " + answer);
    // The middle of the rectangle: x 100 and width 41 click at 120, the half rounded down.
    x_->Click(x + width / 2, y + height / 2);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TRoad::Activate(const std::string& window, const std::string& what) {
    x_->ClickIn(window, 4, 4);
    // Focus follows the click with a delay, so keys typed before this wait ends could go to
    // another window.
    return x_->WaitFor(what + " to take the keys", [&] { return x_->HasFocus(window); });
}

::testing::AssertionResult TRoad::ClickTab(const std::string& caption) {
    const std::string answer = Ask("tabs");
    const std::vector<std::string> fields = Fields(answer);
    // Field 1 is the page now shown, which the wait below polls; the tabs themselves start at
    // field 2.
    for (std::size_t i = 2; i < fields.size(); ++i) {
        std::istringstream tab(fields[i]);
        std::string name;
        int x = 0, y = 0, width = 0, height = 0;
        // The name is read up to the first blank, so only one-word captions can match.
        if (!(tab >> name >> x >> y >> width >> height) || name != caption) continue;
        x_->Click(x + width / 2, y + height / 2);
        return x_->WaitFor("the " + caption + " page", [&] { return Fields(Ask("tabs")).at(1) == caption; });
    }
    return x_->Fail("no tab \"" + caption + "\": " + answer);
}

::testing::AssertionResult TRoad::SearchFor(const std::string& query, const std::string& result) {
    if (auto clicked = ClickWidget("DravonaApp/SearchEdit"); !clicked) return clicked;
    // Selects the previous query so that typing replaces it.
    x_->Keys("ctrl+a");
    x_->Type(query);
    x_->Keys("Return");
    // The status field starts with a blank, so callers pass RESULT without it; the rest must match
    // exactly, percentage included.
    return x_->WaitFor("the status line to show " + result, [&] {
        const std::vector<std::string> status = Fields(Ask("status"));
        return status.size() == 3 && status[2] == " " + result;
    });
}

}  // namespace e2etest
