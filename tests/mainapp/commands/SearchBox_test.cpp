// The search box's rules over recording fakes: which search a text starts on which page, whether
// pending edits are stored first, the search button held only while the mediator works, and the
// search-shown state after it.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/HintEdit.h"
#include "mainapp/commands/SearchBox.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"

namespace {

using mainapp::TSearchBox;

// Every call the box makes, in order, as one line each.
using TCalls = std::vector<std::string>;

// Holds three themes in memory and logs saves and list filters. The two theme lookups are not
// logged, so an expected call list stays empty when a text names no known theme.
class TFakeJournal final : public mainapp::ISearchJournal {
public:
    explicit TFakeJournal(TCalls& calls) : calls_(calls) {}
    void SaveAll() override { calls_.push_back("SaveAll"); }
    // Compares in upper case but returns the rest in the stored spelling: "fa" matches Falling and
    // gives "lling". The map is sorted by name, so a bare "F" would complete to Falling, not
    // Flying. Without a match, rest is left untouched.
    bool CompleteThemePrefix(const std::string& prefix, std::string& rest) override {
        const std::string upper = platform::AnsiUpperCase(prefix);
        for (const auto& [name, id] : themes_) {
            if (platform::AnsiUpperCase(name).compare(0, upper.size(), upper) != 0) continue;
            rest = name.substr(prefix.size());
            return true;
        }
        return false;
    }
    // Needs the whole name, in any letter case, and returns 0 for no match. "Fly" therefore finds
    // nothing here, although CompleteThemePrefix would complete it.
    std::int32_t FindThemeID(const std::string& name) override {
        for (const auto& [theme, id] : themes_)
            if (platform::AnsiSameText(theme, name)) return id;
        return 0;
    }
    void ApplyListFilter(bool searchResults, bool diary) override {
        calls_.push_back(std::string("ApplyListFilter ") + (searchResults ? "results " : "all ") +
                         (diary ? "diary" : "dreams"));
    }

private:
    TCalls& calls_;
    const std::map<std::string, std::int32_t> themes_ = {{"Falling", 3}, {"Flying", 7}, {"Water", 9}};
};

class TFakeView final : public mainapp::ISearchBoxView {
public:
    std::string SearchText() override { return Text; }
    bool DiaryShown() override { return Diary; }
    void SetSearchButtonDown(bool down) override { ButtonDown = down; }
    void SetSearchActive(bool active) override { Shown = active; }
    // The box's own rule: a known prefix (any letter case) goes to the prefixed search.
    void EnterSearch() override {
        platform::TStringList prefixes;
        for (const char* p : mainapp::kSearchPrefixes) prefixes.Add(p);
        std::string prefix, mainText;
        // A matched prefix is split from the text after it: "theme:water" goes to the prefixed
        // search, while "themes:flying" matches no prefix and is searched as a whole.
        if (controls::THintEdit::MatchPrefix(prefixes, Text, prefix, mainText))
            Box->SearchEditPrefixedSearch(prefix, mainText);
        else
            Box->SearchEditSearch();
    }

    std::string Text;
    bool Diary = false;
    bool ButtonDown = false;
    bool Shown = false;
    // The box needs the view when it is built and the view needs the box for EnterSearch, so this
    // pointer is filled in afterwards, before the first search.
    TSearchBox* Box = nullptr;
};

// Every search goes through Call, which logs it, runs the During request and then fails if asked
// to. It reads the button from the view to prove that the button was down during the search, not
// just at some time before.
class TFakeEngine final : public mainapp::ISearchEngine {
public:
    TFakeEngine(TCalls& calls, TFakeView& view) : calls_(calls), view_(view) {}
    void Search(const std::string& query, bool diary) override {
        Call("Search " + query + (diary ? " diary" : " dreams"));
    }
    void ThemeSearch(std::int32_t id) override { Call("ThemeSearch " + std::to_string(id)); }
    void MainSearch(std::int32_t id) override { Call("MainSearch " + std::to_string(id)); }
    void SubSearch(std::int32_t id) override { Call("SubSearch " + std::to_string(id)); }
    // The quotes make an empty value visible in the log: "lucid:" is recorded as LucidSearch ''.
    void LucidSearch(const std::string& value) override { Call("LucidSearch '" + value + "'"); }
    void PsiSearch() override { Call("PsiSearch"); }
    void IncubatedSearch() override { Call("IncubatedSearch"); }

    bool Fails = false;
    // Runs inside each search, as the user's next request while the mediator marks.
    std::function<void()> During;

private:
    // Records the call with the button's state while it runs.
    void Call(const std::string& what) {
        calls_.push_back(what + (view_.ButtonDown ? " (held)" : " (not held)"));
        if (During) {
            // The request is moved out of the member before it runs, so a search it managed to
            // start would add its own line instead of starting the request again.
            auto during = std::move(During);
            during();
            // Logs the button a second time, because an ignored request must not release it while
            // the first search is still running.
            calls_.push_back(std::string("after the request: ") + (view_.ButtonDown ? "held" : "not held"));
        }
        // Thrown after the call is logged, so a failed search still leaves its line in the list.
        if (Fails) throw std::runtime_error("Syntax error in search expression");
    }
    TCalls& calls_;
    TFakeView& view_;
};

// Members are built in the order they are declared, and the later ones take references or pointers
// to the earlier ones, so calls and view must stay ahead of journal and engine, and box must stay
// last. The constructor's body runs when all of them exist and closes the loop from view to box.
struct TSearchSetup {
    TSearchSetup() { view.Box = &box; }
    TCalls calls;
    TFakeView view;
    TFakeJournal journal{calls};
    TFakeEngine engine{calls, view};
    TSearchBox box{&journal, &engine, view};
};

// One text entered on one page, with the calls it must make and the search-shown state before and
// after it.
struct TEnterCase {
    const char* text;
    bool diary;       // the Journal page shows
    bool shownBefore;
    TCalls calls;
    bool shownAfter;
};

TEST(SearchBox, EnterStartsTheSearchOfItsTextAndPage) {
    // Three outcomes are covered. A search stores edits first, then runs with the button held and
    // sets the shown state. Blank text only applies the full list and clears the state. A theme
    // name that is empty or unknown makes no call and keeps the state, so "theme:Nope" appears
    // with both starting states. Outer spaces are dropped but inner ones kept: "  flying  near dog
    // " searches for "flying  near dog".
    const TEnterCase cases[] = {
        {"flying", false, false, {"SaveAll", "Search flying dreams (held)"}, true},
        {"flying", true, false, {"SaveAll", "Search flying diary (held)"}, true},
        {"  flying  near dog ", false, true, {"SaveAll", "Search flying  near dog dreams (held)"}, true},
        {"", false, true, {"ApplyListFilter all dreams"}, false},
        {"   ", true, true, {"ApplyListFilter all diary"}, false},
        {"psi:", true, false, {"SaveAll", "PsiSearch (held)"}, true},
        {"psi: whatever", false, false, {"SaveAll", "PsiSearch (held)"}, true},
        {"Incubated:", true, false, {"SaveAll", "IncubatedSearch (held)"}, true},
        {"THEME:flying", false, false, {"SaveAll", "ThemeSearch 7 (held)"}, true},
        {"theme:Flying", true, false, {"SaveAll", "ThemeSearch 7 (held)"}, true},
        {"main:  falling ", false, false, {"SaveAll", "MainSearch 3 (held)"}, true},
        {"Sub:WATER", false, false, {"SaveAll", "SubSearch 9 (held)"}, true},
        {"theme:Nope", false, false, {}, false},
        {"theme:Nope", false, true, {}, true},
        {"theme:Fly", false, true, {}, true},
        {"theme:", false, false, {}, false},
        {"main:   ", false, true, {}, true},
        {"lucid:3", false, false, {"SaveAll", "LucidSearch '3' (held)"}, true},
        {"lucid:x", true, false, {"SaveAll", "LucidSearch 'x' (held)"}, true},
        {"lucid:", false, false, {"SaveAll", "LucidSearch '' (held)"}, true},
        // Not a prefix: a word search of the whole text.
        {"themes:flying", false, false, {"SaveAll", "Search themes:flying dreams (held)"}, true},
        {"flying theme:water", false, false, {"SaveAll", "Search flying theme:water dreams (held)"}, true},
    };
    for (const TEnterCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + (c.diary ? "' on Journal" : "' on Dream"));
        TSearchSetup s;
        s.view.Text = c.text;
        s.view.Diary = c.diary;
        s.view.Shown = c.shownBefore;
        s.view.EnterSearch();
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(s.view.Shown, c.shownAfter);
        // Holds for the cases without a search as well, where the button must not be left down
        // either.
        EXPECT_FALSE(s.view.ButtonDown);
    }
}

TEST(SearchBox, TheSearchButtonIsTheSameRequestAsEnter) {
    {
        TSearchSetup s;
        s.view.Text = "";
        s.view.Shown = true;
        s.box.SearchBtnClick();
        EXPECT_EQ(s.calls, (TCalls{"ApplyListFilter all dreams"}));
        EXPECT_FALSE(s.view.Shown);
    }
    {
        TSearchSetup s;
        // The expected ThemeSearch 9 shows that a click splits off the prefix just as Enter does,
        // instead of searching for the words "theme:water".
        s.view.Text = "theme:water";
        s.box.SearchBtnClick();
        EXPECT_EQ(s.calls, (TCalls{"SaveAll", "ThemeSearch 9 (held)"}));
        EXPECT_TRUE(s.view.Shown);
        EXPECT_FALSE(s.view.ButtonDown);
    }
}

TEST(SearchBox, ResetShowsTheFullListOfThePageShown) {
    for (bool diary : {false, true}) {
        TSearchSetup s;
        s.view.Diary = diary;
        // Starts as shown, so the final false proves that the reset cleared it.
        s.view.Shown = true;
        s.box.ResetBtnClick();
        // The list is compared whole, so a reset that also stored pending edits would fail here.
        EXPECT_EQ(s.calls, (TCalls{std::string("ApplyListFilter all ") + (diary ? "diary" : "dreams")}));
        EXPECT_FALSE(s.view.Shown);
    }
}

// Covers a word search and three kinds of prefixed search, each from both starting states, so that
// keeping the state cannot be confused with setting it to one fixed value.
TEST(SearchBox, AFailedSearchReleasesTheButtonAndLeavesTheStateAsItWas) {
    for (const char* text : {"flying", "psi:", "theme:flying", "lucid:2"}) {
        for (bool shownBefore : {false, true}) {
            SCOPED_TRACE(std::string(text) + (shownBefore ? " after a search" : " on the full list"));
            TSearchSetup s;
            s.engine.Fails = true;
            s.view.Text = text;
            s.view.Shown = shownBefore;
            try {
                s.view.EnterSearch();
                // Reached only if nothing was thrown. Without it, a swallowed error would skip the
                // catch block unnoticed.
                ADD_FAILURE() << "the error did not reach the caller";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Syntax error in search expression");
            }
            // An ASSERT, because the lines below index both entries.
            ASSERT_EQ(s.calls.size(), 2u);
            EXPECT_EQ(s.calls[0], "SaveAll");
            EXPECT_NE(s.calls[1].find("(held)"), std::string::npos);
            EXPECT_FALSE(s.view.ButtonDown);
            EXPECT_EQ(s.view.Shown, shownBefore);
        }
    }
}

TEST(SearchBox, CompletionOnlyAfterAThemePrefix) {
    struct TCase {
        const char* prefix;
        const char* text;
        bool complete;
        const char* added;
    };
    // "fa" after "main:" gains "lling", and "Fx" fits no theme. The last rows use texts that would
    // fit if themes were asked, such as "Fl" after "incubated:", so their refusal comes from the
    // prefix and not from the lookup.
    const TCase cases[] = {
        {"theme:", "Fl", true, "ying"},  {"main:", "fa", true, "lling"}, {"sub:", "W", true, "ater"},
        {"theme:", "Fx", false, ""},     {"lucid:", "3", false, ""},     {"psi:", "F", false, ""},
        {"incubated:", "Fl", false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + c.text);
        TSearchSetup s;
        std::string added;
        EXPECT_EQ(s.box.SearchEditPrefixComplete(c.prefix, c.text, added), c.complete);
        EXPECT_EQ(added, c.added);
        // Completion happens while the user types, so it must neither store edits nor start a
        // search.
        EXPECT_TRUE(s.calls.empty());
    }
}

TEST(SearchBox, WithoutTheJournalNothingHappens) {
    TFakeView view;
    // Both the journal and the engine are null, so using either one without a check would crash
    // the test instead of failing an expectation.
    TSearchBox box(nullptr, nullptr, view);
    view.Box = &box;
    view.Shown = true;
    // One text for each route: a word search, the full list, a theme lookup and a search without a
    // value. Each is tried by Enter and by the button.
    for (const char* text : {"flying", "", "theme:Flying", "psi:"}) {
        view.Text = text;
        view.EnterSearch();
        box.SearchBtnClick();
    }
    box.ResetBtnClick();
    std::string added;
    // The same input completes to "ying" when the journal is there.
    EXPECT_FALSE(box.SearchEditPrefixComplete("theme:", "Fl", added));
    // The empty text and the reset would both clear this state with a journal, so it must still be
    // true.
    EXPECT_TRUE(view.Shown);
    EXPECT_FALSE(view.ButtonDown);
}

TEST(SearchBox, ASearchOrResetRequestedWhileOneRunsIsIgnored) {
    // The null entry stands for the reset button. The list's type is spelled out because it cannot
    // be deduced from string literals mixed with nullptr.
    for (const char* second : std::initializer_list<const char*>{"tower", "", "psi:", "theme:water", nullptr}) {
        SCOPED_TRACE(second != nullptr ? second : "reset");
        TSearchSetup s;
        s.view.Text = "flying";
        // Runs inside the engine's search, before EnterSearch has returned, as a click would that
        // arrives while the search is working.
        s.engine.During = [&] {
            if (second == nullptr) {
                s.box.ResetBtnClick();
                return;
            }
            s.view.Text = second;
            s.box.SearchBtnClick();
        };
        s.view.EnterSearch();
        // An accepted request would add a line of its own: SaveAll for a search, ApplyListFilter
        // for the empty text or the reset. The three lines here belong to the first search alone.
        EXPECT_EQ(s.calls, (TCalls{"SaveAll", "Search flying dreams (held)", "after the request: held"}));
        // The first search still finishes normally and sets the state, and the ignored reset has
        // not cleared it.
        EXPECT_TRUE(s.view.Shown);
        EXPECT_FALSE(s.view.ButtonDown);
    }
}

}  // namespace
