// Step 9 of the journey: the charts of the coded content. The sister coded in step 5 is the
// user's one character, so the user's bar of Family is 100 (the bars carry the user's name,
// beside the male and female norms); the happiness is the Emotion pie.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

// The comma-separated values after "<name>=" in a chart answer's fields; empty when absent.
std::vector<std::string> ChartValues(const std::vector<std::string>& chart, const std::string& name) {
    std::vector<std::string> values;
    for (const std::string& field : chart)
        if (field.rfind(name + "=", 0) == 0) {
            std::istringstream parts(field.substr(name.size() + 1));
            for (std::string value; std::getline(parts, value, ',');) values.push_back(value);
        }
    return values;
}

}  // namespace

void TRoad::Charts() {
    Step(9, "charts");
    x_->Keys("F8");
    std::vector<std::string> chart;
    ASSERT_TRUE(x_->WaitFor("the character bars", [&] {
        chart = Fields(Ask("chart ChartForm/ChartView"));
        return !ChartValues(chart, "Robin").empty();
    }));
    const std::vector<std::string> categories = ChartValues(chart, "categories");
    const std::vector<std::string> user = ChartValues(chart, "Robin");
    ASSERT_EQ(categories.size(), user.size()) << Ask("chart ChartForm/ChartView");
    bool family = false;
    for (std::size_t i = 0; i < categories.size(); ++i)
        if (categories[i] == "Family") {
            family = true;
            EXPECT_EQ(user[i], "100") << Ask("chart ChartForm/ChartView");
        }
    EXPECT_TRUE(family) << Ask("chart ChartForm/ChartView");
    Screenshot("-characters");

    // The Emotion pie: its line in the list, chosen by keys as a user would.
    const std::vector<std::string> items = Fields(Ask("items ChartForm/IntelliList"));
    int pie = -1;
    for (std::size_t i = 1; i + 1 < items.size() && pie < 0; ++i)
        if (items[i] == "Emotion" && items[i + 1] == "Pie") pie = static_cast<int>(i);  // the row of "Pie"
    ASSERT_GE(pie, 0) << Ask("items ChartForm/IntelliList");
    ASSERT_TRUE(ClickWidget("ChartForm/IntelliList"));
    std::string keys = "Home";
    for (int i = 0; i < pie; ++i) keys += " Down";
    x_->Keys(keys + " Return");
    ASSERT_TRUE(x_->WaitFor("the emotion pie", [&] {
        chart = Fields(Ask("chart ChartForm/ChartView"));
        return !ChartValues(chart, "Happy").empty();
    }));
    // Happy is the one own emotion coded: its slice is the whole pie.
    for (const char* slice : {"Happy", "Sad", "Anger", "Confusion", "Apprehension"}) {
        const std::vector<std::string> value = ChartValues(chart, slice);
        ASSERT_EQ(value.size(), 1u) << slice << ": " << Ask("chart ChartForm/ChartView");
        if (slice == std::string("Happy")) EXPECT_GT(std::stod(value[0]), 0.0) << Ask("chart ChartForm/ChartView");
        else EXPECT_EQ(value[0], "0") << slice << ": " << Ask("chart ChartForm/ChartView");
    }
    Screenshot();
    x_->Keys("Escape");
    ASSERT_TRUE(x_->WaitFor("the charts to close", [&] { return Fields(Ask("widget ChartForm")).at(1) == "none"; }));
}

}  // namespace e2etest
