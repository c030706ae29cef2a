// Step 8 of the journey: the Symbol page shows the dream with its symbol words linked and the
// searched word in bold; a click on a linked word shows that symbol's explanation.
#include <gtest/gtest.h>

#include <QString>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

void TRoad::SymbolPage() {
    Step(8, "symbol-page");
    // The dream the search left current, "Flying over water".
    ASSERT_TRUE(ClickTab("Symbol"));
    std::vector<std::string> anchors;
    ASSERT_TRUE(x_->WaitFor("the dream page's links", [&] {
        anchors = Fields(Ask("anchors DravonaApp/DreamViewer"));
        return anchors.size() > 1 && anchors[1] != "none";
    }));
    // Each link: "<symbol> <x> <y> <width> <height>" where its first character shows.
    int dogX = -1, dogY = -1;
    bool water = false;
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        std::istringstream link(anchors[i]);
        std::string href;
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(link >> href >> x >> y >> width >> height) << anchors[i];
        if (href == "DOG") dogX = x + 3, dogY = y + height / 2;
        if (href == "WATER") water = true;
    }
    EXPECT_TRUE(water) << Ask("anchors DravonaApp/DreamViewer");
    ASSERT_GE(dogX, 0) << Ask("anchors DravonaApp/DreamViewer");
    // The word searched for in the last step is bold (beside what the user made bold); the
    // symbols of the page are DOG and WATER among others.
    std::vector<std::string> symbol = Fields(Ask("symbol"));
    ASSERT_GE(symbol.size(), 4u) << Ask("symbol");
    EXPECT_NE((" " + symbol[3] + " ").find(" water "), std::string::npos) << symbol[3];
    const std::string symbols = " " + symbol[2] + " ";
    EXPECT_NE(symbols.find(" DOG "), std::string::npos) << symbol[2];
    EXPECT_NE(symbols.find(" WATER "), std::string::npos) << symbol[2];
    Screenshot("-dream");

    // A click on "dog" shows its explanation below.
    x_->Click(dogX, dogY);
    ASSERT_TRUE(x_->WaitFor("the explanation of DOG", [&] {
        symbol = Fields(Ask("symbol"));
        return symbol.size() > 1 && symbol[1] == "DOG";
    }));
    const std::vector<std::string> explanation = Fields(Ask("widget DravonaApp/MorveViewer"));
    ASSERT_EQ(explanation.size(), 5u) << Ask("widget DravonaApp/MorveViewer");
    EXPECT_EQ(explanation[3], "1");
    EXPECT_TRUE(QString::fromStdString(explanation[4]).contains("dog", Qt::CaseInsensitive)) << explanation[4];
    Screenshot();
}

}  // namespace e2etest
