// The pages and focus commands over a fake window and a recording command set: which editing
// commands each area of the window switches when it takes the focus, the File and Edit menus'
// rule that a shortcut meets too, and the tab switch's order; without the journal nothing moves.
#include "mainapp/commands/PageCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainapp/commands/CommandTable.h"
#include "mainapp/menus/EditCommands.h"

namespace {

using mainapp::TEditCommand;
using mainapp::TFocusArea;
using mainapp::TNotebookPage;
using C = TEditCommand;

// Stands in for the main window: the public fields are the answers a test sets, and seen collects
// page switches in order. The empty overrides are calls these tests do not look at.
class TFakePageWindow : public mainapp::IPageWindow {
public:
    TFakePageWindow() {
        // Only these four actions exist. Action gives null for another name, as its lookup does
        // not create one.
        for (const char* name : {"InsertPicture1", "InsertSound1", "EditDream1", "Fonts1"}) {
            actions_[name] = std::make_unique<QAction>();
            actions_[name]->setObjectName(name);
        }
    }
    bool JournalOpen() override { return open; }
    void SetDescriptionPageActive(bool) override {}
    void SaveDescriptionChapter() override {}
    void ShowDreamDescription() override {}
    void ShowStatusTexts(bool) override {}
    void SetYearFilter(std::int32_t) override {}
    // Dereferences the pointer, so a test must set commands before a call that reaches the editing
    // commands. The menu and tab tests leave it null.
    mainapp::IEditCommands& EditCommands() override { return *commands; }
    TNotebookPage NotebookPage() override { return page; }
    void ShowTabPage(int tab) override { seen.push_back("page " + std::to_string(tab)); }
    QAction* Action(const std::string& name) const override {
        const auto it = actions_.find(name);
        return it == actions_.end() ? nullptr : it->second.get();
    }
    // The widget is ignored and the area field decides, which is why the tests can pass a null
    // widget to FocusChanged.
    TFocusArea FocusArea(QWidget*) override { return area; }
    bool SearchBoxHasSelection() override { return selection; }
    std::optional<std::string> SelectedYear() override { return std::nullopt; }

    bool open = true;  // the journal data module is open
    mainapp::IEditCommands* commands = nullptr;
    TNotebookPage page = TNotebookPage::DreamBrowser;
    TFocusArea area = TFocusArea::Other;
    bool selection = false;
    std::vector<std::string> seen;

private:
    std::map<std::string, std::unique_ptr<QAction>> actions_;
};

// The commands Cut1, Paste1, Copy1, SelectAll1, Bold1 (and their buttons) of the window.
class TRecordingCommands : public mainapp::IEditCommands {
public:
    explicit TRecordingCommands(bool empty) : empty_(empty) {}
    void SetEnabled(C c, bool enabled) override { states_[c] = enabled; }
    // The lookup throws for a command that has no state yet, so SetAll has to run before Enabled
    // or States.
    bool Enabled(C c) const override { return states_.at(c); }
    std::optional<bool> DreamTableEmpty() const override { return empty_; }
    void SetAll(bool on) {
        for (C c : {C::Cut1, C::Paste1, C::Copy1, C::SelectAll1, C::Bold1}) states_[c] = on;
    }
    // One digit per command in the fixed order Cut1, Paste1, Copy1, SelectAll1, Bold1, so "00110"
    // means that only Copy1 and SelectAll1 are on.
    std::string States() const {
        std::string s;
        for (C c : {C::Cut1, C::Paste1, C::Copy1, C::SelectAll1, C::Bold1}) s += states_.at(c) ? '1' : '0';
        return s;
    }

private:
    bool empty_;
    std::map<C, bool> states_;
};

// Each case gives all five commands the same state, moves the focus and compares the whole row, so
// commands that an area should leave alone are checked along with those it switches.
TEST(PageCommands, EachAreaSwitchesTheEditingCommandsWhenItTakesTheFocus) {
    struct TCase {
        TFocusArea area;
        bool empty;          // the dream table is empty
        bool selection;      // the search box holds selected text
        bool start;          // every command's state before
        const char* states;  // Cut1 Paste1 Copy1 SelectAll1 Bold1
    };
    // The starting state is picked so that a switch shows. The Viewer with dreams starts all off
    // and ends "00110", so Copy1 and SelectAll1 were turned on. With an empty table it starts all
    // on and ends "00001": four go off and Bold1 keeps its state. The search box without a
    // selection ends "01011", losing Cut1 and Copy1 only.
    const TCase cases[] = {
        {TFocusArea::Editor, false, false, false, "11111"},
        {TFocusArea::Editor, true, false, true, "00000"},
        {TFocusArea::Viewer, false, false, false, "00110"},
        {TFocusArea::Viewer, true, false, true, "00001"},
        {TFocusArea::List, false, false, true, "00000"},
        {TFocusArea::SearchBox, false, true, false, "11100"},   // the clipboard holds text
        {TFocusArea::SearchBox, false, false, true, "01011"},
        {TFocusArea::Other, false, false, true, "11111"},
    };
    // Paste1 in the search box is expected on, starting from off, in the case with a selection, so
    // the clipboard must hold text before the loop.
    QGuiApplication::clipboard()->setText("harbour");
    TFakePageWindow window;
    mainapp::TPageCommands pages(window);
    for (const TCase& c : cases) {
        // The distance from the start of the array is the case's index. This works only because c
        // is a reference into the array, not a copy.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        TRecordingCommands commands(c.empty);
        // The recorder lives for one pass of the loop, so the window has to be pointed at the new
        // one before the next FocusChanged.
        window.commands = &commands;
        commands.SetAll(c.start);
        window.area = c.area;
        window.selection = c.selection;
        pages.FocusChanged(nullptr);
        EXPECT_EQ(commands.States(), c.states);
    }
    // Without the journal the window shows nothing to edit: the commands keep their states.
    window.open = false;
    TRecordingCommands commands(false);
    window.commands = &commands;
    commands.SetAll(true);
    // With the journal open the List area turns all five off, as the fifth case shows, so "11111"
    // here can only come from the closed journal.
    window.area = TFocusArea::List;
    pages.FocusChanged(nullptr);
    EXPECT_EQ(commands.States(), "11111");
}

// The same rule is checked twice per case: first by running the commands through the table, as a
// shortcut would, then by opening the menus and reading which actions are enabled.
TEST(PageCommands, InsertPictureAndEditDreamRunOnTheDreamBrowserPageOnly) {
    TFakePageWindow window;
    mainapp::TPageCommands pages(window);
    bool descriptionTakesMedia = true;
    // The lambda reads the local variable by reference, so each case changes the answer without
    // setting the hook again.
    pages.DescriptionTakesMedia = [&] { return descriptionTakesMedia; };
    std::vector<std::string> ran;
    mainapp::TCommandTable table([](const std::string&) {});
    pages.AddTo(table);
    const std::vector<const char*> names = {"InsertPicture1", "InsertSound1", "EditDream1", "Fonts1"};
    // Each handler records its own name, so ran lists the commands that were let through. The name
    // is captured by value because the loop variable is gone when the handler runs.
    for (const char* name : names) table.Add(name, [&ran, name] { ran.push_back(name); });
    struct TCase {
        TNotebookPage Page;
        bool TakesMedia;  // the description can take a picture or sound
        std::vector<std::string> Ran;
    };
    // The second case separates the two conditions: on the dream browser without room for media,
    // EditDream1 still runs while both inserts are held back. Fonts1 runs in every case, which
    // shows that a command outside the rule is not blocked.
    const TCase cases[] = {
        {TNotebookPage::DreamBrowser, true, {"InsertPicture1", "InsertSound1", "EditDream1", "Fonts1"}},
        {TNotebookPage::DreamBrowser, false, {"EditDream1", "Fonts1"}},
        {TNotebookPage::Symbols, true, {"Fonts1"}},
        {TNotebookPage::Diary, true, {"Fonts1"}},
    };
    for (const TCase& c : cases) {
        window.page = c.Page;
        descriptionTakesMedia = c.TakesMedia;
        ran.clear();
        // Commands run in the order of names, so the expected lists must keep that order too.
        for (const char* name : names) table.Run(name);
        EXPECT_EQ(ran, c.Ran);
        // The menus' own opening applies the same rule.
        window.Action("InsertPicture1")->setEnabled(true);
        // Both inserts are switched on first, so a case that refuses media must actively turn them
        // off and cannot pass on what the case before it left behind. EditDream1 is not reset and
        // carries its state from case to case.
        window.Action("InsertSound1")->setEnabled(true);
        pages.File1Click();
        pages.Edit1Click();
        const bool media = c.Page == TNotebookPage::DreamBrowser && c.TakesMedia;
        EXPECT_EQ(window.Action("InsertPicture1")->isEnabled(), media);
        EXPECT_EQ(window.Action("InsertSound1")->isEnabled(), media);
        EXPECT_EQ(window.Action("EditDream1")->isEnabled(), c.Page == TNotebookPage::DreamBrowser);
    }
}

TEST(PageCommands, TheTabSwitchSwitchesTheMenuContextsBeforeThePages) {
    TFakePageWindow window;
    mainapp::TPageCommands pages(window);
    // The hook writes to the same list as ShowTabPage, which makes the order between the two
    // visible. Switching from 0 to 1 must give "contexts 0 1" and then "page 1".
    pages.ContextSwitchPage = [&](int oldTab, int newTab) {
        window.seen.push_back("contexts " + std::to_string(oldTab) + " " + std::to_string(newTab));
    };
    pages.MainTabSetTabSwitch(0, 1);
    pages.MainTabSetTabSwitch(1, 0);
    EXPECT_EQ(window.seen, (std::vector<std::string>{"contexts 0 1", "page 1", "contexts 1 0", "page 0"}));
    window.open = false;
    window.seen.clear();
    // The hook is still set, so an empty list shows that a closed journal stops the context switch
    // as well as the page.
    pages.MainTabSetTabSwitch(0, 1);
    EXPECT_EQ(window.seen, std::vector<std::string>{});
}

}  // namespace
