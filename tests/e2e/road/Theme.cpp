// Step 4 of the journey: advanced mode on, then a new personal theme, "Flying", made in the label
// form that Context > Add Label > Personal Theme... opens, and attached to the dream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/support/Road.h"

namespace e2etest {

void TRoad::Theme() {
    Step(4, "theme");
    ASSERT_TRUE(BackToMain());
    // Options > Advanced Mode: the Context menu gains "Add Label".
    x_->Keys("alt+o");
    x_->Keys("m");
    x_->Keys("alt+c");
    x_->Keys("l");
    x_->Keys("p");
    std::string form;
    ASSERT_TRUE(Focus("Personal theme:", form));
    ASSERT_TRUE(x_->WaitFor("the label form to offer OK", [&] { return TextOf("LabelForm/CloseBtn") == "OK"; }));
    // The list of themes is empty: "New" asks for the name.
    ASSERT_TRUE(ClickWidget("LabelForm/NewBtn"));
    std::string query;
    ASSERT_TRUE(Focus("Add new label", query));
    x_->Type("Flying");
    Screenshot("-new-label");
    x_->Keys("Return");
    ASSERT_TRUE(WaitGone("Add new label"));
    // The form stores a new value at once, and it becomes the current row.
    ASSERT_TRUE(x_->WaitFor("\"Flying\" among the labels", [&] {
        for (const auto& label : Rows("Labels", "Labels.DAT", {"Name"}))
            if (label[0] == "Flying") return true;
        return false;
    }));
    Screenshot("-labels");
    ASSERT_TRUE(ClickWidget("LabelForm/CloseBtn"));
    ASSERT_TRUE(WaitGone("Personal theme:"));
    ASSERT_TRUE(BackToMain());
    // The analysis list shows the theme under its group.
    ASSERT_TRUE(x_->WaitFor("the theme in the analysis list", [&] {
        const std::vector<std::string> items = Fields(Ask("items DravonaApp/DreamList"));
        const auto group = std::find(items.begin(), items.end(), "Personal theme:");
        return group != items.end() && std::find(group, items.end(), "Flying") != items.end();
    }));
    Screenshot();

    const auto dreams = Rows("Journal", "Journal.DAT", {"JournalID"});
    ASSERT_EQ(dreams.size(), 1u);
    const auto labels = Rows("Labels", "Labels.DAT", {"LabelID", "Name", "OwnID"});
    std::string theme;
    for (const auto& label : labels)
        if (label[1] == "Flying") {
            EXPECT_EQ(label[0], "-20") << "\"Flying\" is not a personal theme";
            theme = label[2];
        }
    ASSERT_FALSE(theme.empty()) << "\"Flying\" is not stored";
    EXPECT_EQ(Rows("Labels", "Dream2Label.DAT", {"DreamID", "TypeID", "LabelID"}),
              (std::vector<std::vector<std::string>>{{dreams[0][0], "-20", theme}}));
}

}  // namespace e2etest
