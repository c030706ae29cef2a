// The menu contexts in the real main window, offscreen: panels on notebook pages that are not
// shown still count as visible, and the flip button's panel switches its item.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include <string>

#include "mainapp/window/DravonaApp.h"
#include "mainapp/window/WindowContexts.h"

namespace {

using mainapp::TDravonaApp;

// "LADC": Label1, AnalysisField1, DiaryField1, Context1 enabled (1) or not (0).
std::string States(const TDravonaApp& window) {
    std::string s;
    for (const char* name : {"Label1", "AnalysisField1", "DiaryField1", "Context1"})
        s += window.Action(name)->isEnabled() ? '1' : '0';
    return s;
}

TEST(MainWindowContexts, ContextMenuFollowsThePagesInTheRealWindow) {
    TDravonaApp window;
    window.resize(700, 500);
    window.show();
    // Before the set-up nothing changes. A hidden action reads as disabled (Label1 outside
    // advanced mode) and takes its own state when shown.
    window.Commands().Pages().ContextSwitchPage(0, 2);
    EXPECT_EQ(States(window), "0111");
    window.Contexts().SetUpMenuContexts();
    EXPECT_EQ(States(window), "0000");
    window.Action("AdvancedMode1")->trigger();
    EXPECT_EQ(States(window), "1001");
    window.Commands().Pages().ContextSwitchPage(0, 2);
    EXPECT_EQ(States(window), "0000");
    // NotesListPanel sits on a dream-notebook page that is not shown: it still counts as visible.
    ASSERT_FALSE(window.findChild<QWidget*>("NotesListPanel")->isVisible());
    window.Commands().Pages().ContextSwitchPage(2, 1);
    EXPECT_EQ(States(window), "0101");
    window.findChild<QWidget*>("NotesListPanel")->setVisible(false);
    window.Contexts().PanelChanged(window.findChild<QWidget*>("NotesListPanel"));
    EXPECT_EQ(States(window), "0000");
    ASSERT_FALSE(window.findChild<QWidget*>("DiaryPanel")->isVisible());
    window.Commands().Pages().ContextSwitchPage(1, 3);
    EXPECT_EQ(States(window), "0011");
    // A panel of an inactive page: its item is switched off.
    window.Action("Label1")->setEnabled(true);
    window.Contexts().PanelChanged(window.findChild<QWidget*>("DescriptionListsPanel"));
    EXPECT_EQ(States(window), "0011");
    window.Commands().Pages().ContextSwitchPage(3, 0);
    EXPECT_EQ(States(window), "1001");
    window.Action("AdvancedMode1")->trigger();
    EXPECT_EQ(States(window), "0000");
}

// The description's flip button hides and shows the scales and labels lists, and their Context
// item follows each flip.
TEST(MainWindowContexts, TheFlipButtonSwitchesTheListsItem) {
    TDravonaApp window;
    window.resize(700, 500);
    window.show();
    window.Contexts().SetUpMenuContexts();
    window.Action("AdvancedMode1")->trigger();
    ASSERT_EQ(States(window), "1001");
    QWidget* lists = window.findChild<QWidget*>("DescriptionListsPanel");
    window.FlipDescriptionLists();
    EXPECT_TRUE(lists->isHidden());
    EXPECT_EQ(States(window), "0000");
    window.FlipDescriptionLists();
    EXPECT_FALSE(lists->isHidden());
    EXPECT_EQ(States(window), "1001");
}

}  // namespace
