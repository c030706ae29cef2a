// The menus built from the table on a bare window: a command item hands its name to the command
// handler (an error it raises is shown, not thrown on), the journal's inserted items reach the
// journal-item handler, and the journal sees every named item and popup.
#include "mainapp/menus/MainMenus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include <stdexcept>
#include <string>
#include <vector>

#include "journal/JournalServices.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace {

using journal::TMenuClick;
using mainapp::TMainMenus;

TEST(MainMenus, ItemsRunTheirCommandsByNameAndJournalItemsTheirClicks) {
    QMainWindow window;
    std::vector<std::string> seen;
    TMainMenus menus(
        window,
        [&](const std::string& name) {
            seen.push_back(name);
            if (name == "Charts1") throw std::runtime_error("The chart broke.");
        },
        [&](TMenuClick click, std::int32_t tag, const std::string& caption) {
            seen.push_back(caption + " " + std::to_string(static_cast<int>(click)) + " " + std::to_string(tag));
        });
    std::vector<std::string> messages;
    const auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        messages.push_back(r.Text);
        return static_cast<int>(platform::ui::mrOk);
    });
    menus.Action("Fonts1")->trigger();
    menus.Action("Charts1")->trigger();
    platform::ui::SetMessagePresenter(previous);
    EXPECT_EQ(messages, std::vector<std::string>{"The chart broke."});
    EXPECT_EQ(menus.Action("Bold1")->data().toInt(), 2);
    EXPECT_TRUE(window.actions().contains(menus.Action("Bold1")));
    EXPECT_EQ(menus.Menu("DreamTocPopup")->objectName().toStdString(), "DreamTocPopup");
    EXPECT_EQ(menus.Action("NoSuchItem1"), nullptr);
    EXPECT_EQ(menus.Menu("Fonts1"), nullptr);

    menus.Publish();
    const std::map<std::string, journal::IMenuItem*>& published = journal::Services().Menus;
    ASSERT_NE(published.find("AddAnalysisField1"), published.end());
    ASSERT_NE(published.find("MetaDreamMenu"), published.end());
    EXPECT_EQ(published.at("MetaDreamMenu")->Count(), 4);
    journal::IMenuItem* fields = published.at("AddAnalysisField1");
    fields->InsertItem(0, "Setting...", 11, TMenuClick::AnalysisField);
    menus.Menu("AddAnalysisField1")->actions().at(0)->trigger();
    EXPECT_EQ(seen, (std::vector<std::string>{"Fonts1", "Charts1", "Setting... 1 11"}));
    journal::Services() = journal::TJournalServices{};
}

}  // namespace
