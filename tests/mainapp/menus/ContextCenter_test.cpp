// The Context menu's switcher over fake panels and menu items: which item is enabled on which
// page, and when the Context menu itself is.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "journal/shared/DravonaError.h"
#include "mainapp/menus/ContextCenter.h"
#include "tests/journal/support/MenuTree.h"

namespace {

using journal_test::TMenuNode;
using mainapp::IContextControl;
using mainapp::TContextCenter;

struct TFakePanel : IContextControl {
    bool visible = true;
    bool Visible() const override { return visible; }
};

// The main window's parts: Label1 is visible only in advanced mode, AnalysisField1 only with
// optional analysis chapters.
struct TWindow {
    TMenuNode context1{"Context1"}, label1{"Label1"}, analysisField1{"AnalysisField1"}, diaryField1{"DiaryField1"};
    TFakePanel descriptionLists, notesList, diary;
    TContextCenter center;

    mainapp::TMenuContextParts Parts() {
        return {&context1, &label1, &analysisField1, &diaryField1, &descriptionLists, &notesList, &diary};
    }
    // "LADC": Label1, AnalysisField1, DiaryField1, Context1 enabled (1) or not (0).
    std::string States() const {
        std::string s;
        for (const TMenuNode* item : {&label1, &analysisField1, &diaryField1, &context1}) s += item->Enabled() ? '1' : '0';
        return s;
    }
};

struct TCase {
    const char* name;
    bool advanced;               // Label1 visible
    bool optionalChapters;       // AnalysisField1 visible
    std::function<void(TWindow&)> before;  // before the set-up
    std::function<void(TWindow&)> after;   // after the set-up
    const char* states;          // LADC
};

TEST(ContextCenter, ItemsFollowThePageAndItsPanel) {
    const TCase cases[] = {
        {"set up in advanced mode", true, true, nullptr, nullptr, "1001"},
        {"set up in simple mode: Label1 hidden", false, true, nullptr, nullptr, "1000"},
        {"Dream to Symbol", true, true, nullptr, [](TWindow& w) { w.center.SwitchPage(0, 2); }, "0000"},
        {"Dream to Analysis", true, true, nullptr, [](TWindow& w) { w.center.SwitchPage(0, 1); }, "0101"},
        {"Analysis with NotesListPanel hidden", true, true, [](TWindow& w) { w.notesList.visible = false; },
         [](TWindow& w) { w.center.SwitchPage(0, 1); }, "0000"},
        {"Analysis without optional chapters", true, false, nullptr, [](TWindow& w) { w.center.SwitchPage(0, 1); }, "0100"},
        {"Dream to Journal", true, true, nullptr, [](TWindow& w) { w.center.SwitchPage(0, 3); }, "0011"},
        {"Journal back to Dream", true, true, nullptr,
         [](TWindow& w) {
             w.center.SwitchPage(0, 3);
             w.center.SwitchPage(3, 0);
         },
         "1001"},
        {"showing DescriptionListsPanel in advanced mode", true, true,
         [](TWindow& w) { w.descriptionLists.visible = false; },
         [](TWindow& w) {
             EXPECT_EQ(w.States(), "0000");
             w.descriptionLists.visible = true;
             w.center.ControlChanged(&w.descriptionLists);
         },
         "1001"},
        {"showing DescriptionListsPanel in simple mode", false, true,
         [](TWindow& w) { w.descriptionLists.visible = false; },
         [](TWindow& w) {
             w.descriptionLists.visible = true;
             w.center.ControlChanged(&w.descriptionLists);
         },
         "1000"},
        {"hiding DescriptionListsPanel", true, true, nullptr,
         [](TWindow& w) {
             w.descriptionLists.visible = false;
             w.center.ControlChanged(&w.descriptionLists);
         },
         "0000"},
        {"a panel of an inactive page", true, true, nullptr,
         [](TWindow& w) {
             w.analysisField1.SetEnabled(true);
             w.center.ControlChanged(&w.notesList);
         },
         "1001"},
        {"equal indexes deactivate the page", true, true, nullptr, [](TWindow& w) { w.center.SwitchPage(0, 0); }, "0000"},
        {"advanced mode switched on later", false, true, nullptr,
         [](TWindow& w) {
             w.label1.SetVisible(true);
             mainapp::ContextUpdate(w.center);
         },
         "1001"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWindow w;
        w.label1.SetVisible(c.advanced);
        w.analysisField1.SetVisible(c.optionalChapters);
        if (c.before) c.before(w);
        mainapp::SetUpMenuContexts(w.center, w.Parts());
        if (c.after) c.after(w);
        EXPECT_EQ(w.States(), c.states);
    }
}

TEST(ContextCenter, RoutinesDoNothingBeforeSetUp) {
    TWindow w;
    w.context1.SetEnabled(true);
    w.label1.SetEnabled(true);
    // A switcher that is not active yet (a start-up that stopped early).
    w.center.SetMainMenuItem(&w.context1);
    w.center.AddPage(0, "Dream", true).AddPair(&w.descriptionLists, &w.label1);
    mainapp::ContextSwitchPage(w.center, 0, 2);
    mainapp::ContextControlChanged(w.center, &w.descriptionLists);
    mainapp::ContextUpdate(w.center);
    w.context1.SetEnabled(false);
    EXPECT_EQ(w.States(), "1110");
    // Switching on updates the Context menu; switching off changes nothing.
    w.center.SetActive(true);
    EXPECT_EQ(w.States(), "1111");
    w.label1.SetEnabled(false);
    w.center.SetActive(false);
    EXPECT_EQ(w.States(), "0111");
}

TEST(ContextCenter, ActivatingWithoutAMainMenuItemRaises) {
    TContextCenter center;
    try {
        center.SetActive(true);
        FAIL() << "no exception";
    } catch (const journal::EDravonaError& e) {
        EXPECT_STREQ(e.what(), "MainMenuItem not set in TContextCenter.SetActive");
    }
    EXPECT_FALSE(center.Active());
    center.SetActive(false);  // switching off needs no item
}

TEST(ContextCenter, ThePagesAreWalkedLastToFirst) {
    // Two pages share a panel: ControlChanged updates only the last page holding it, and a switch
    // from a page to itself, or to a page of the same index, deactivates.
    TMenuNode context1("Context1"), first("First"), second("Second");
    TFakePanel panel;
    TContextCenter center;
    center.SetMainMenuItem(&context1);
    center.AddPage(0, "A", true).AddPair(&panel, &first);
    center.AddPage(1, "B", true).AddPair(&panel, &second);
    first.SetEnabled(true);
    second.SetEnabled(true);
    panel.visible = false;
    center.ControlChanged(&panel);
    EXPECT_TRUE(first.Enabled());
    EXPECT_FALSE(second.Enabled());
    EXPECT_TRUE(context1.Enabled());  // page A is still available
    panel.visible = true;
    center.SwitchPage(1, 0);  // B off, A on
    EXPECT_TRUE(first.Enabled());
    EXPECT_FALSE(second.Enabled());
    EXPECT_TRUE(context1.Enabled());
    // The from-index wins over the to-index for the same page.
    center.SwitchPage(0, 0);
    EXPECT_FALSE(first.Enabled());
    EXPECT_FALSE(center.Pages(0).Active());
    EXPECT_FALSE(context1.Enabled());
}

}  // namespace
