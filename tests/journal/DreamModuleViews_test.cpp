// The list views of the journal module: which entries each view shows, the years, the year
// filter, the status texts and the trace lines of the action log.
#include <gtest/gtest.h>

#include "platform/core/text/SysUtils.h"
#include "tests/journal/support/JournalFixture.h"
#include "tests/journal/support/LogListener.h"

namespace {

using journal_test::Day;
using journal_test::JournalTest;

// The tests drive the module through its filter calls and read the result back from the tables,
// the window's panels and the log. The helpers stand in for a real search by writing the marks
// straight into the rows, and turn the module's year list into a vector that can be compared.
class DreamModuleViews : public JournalTest {
protected:
    // Marks the dreams of the given IDs as found by the last search, as the search marking does.
    void MarkFound(const std::vector<std::int32_t>& ids, bool diary = false) {
        engine::TStrataTable& t = diary ? Module().DiaryTable() : Module().DreamTable();
        for (std::int32_t id : ids) {
            // The rows are looked up in the module's own table. Tests with three or more years
            // therefore set the year filter to 0 first, and leave the search view before marking
            // more rows, so that the list holds the entries to be marked.
            ASSERT_TRUE(t.Locate("JournalID", platform::Variant(id), 0)) << id;
            t.Edit();
            t.FieldByName("SearchResult")->SetAsInteger(1);
            t.Post();
        }
    }
    std::vector<std::string> Years() {
        std::vector<std::string> years;
        for (int i = 0; i < Module().GetYears().Count(); ++i) years.push_back(Module().GetYears().Strings(i));
        return years;
    }
};

TEST_F(DreamModuleViews, NewEntriesShowInEveryView) {
    ASSERT_TRUE(Open());
    const std::int32_t dream = AddDream("Flying", Day(2001, 6, 1));
    const std::int32_t diary = AddDiary("Rain", Day(2001, 6, 2));
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Flying"});
    EXPECT_EQ(Titles(Module().DiaryTable()), std::vector<std::string>{"Rain"});
    Module().SetYearFilter(2001);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Flying"});
    MarkFound({dream});
    MarkFound({diary}, true);
    // The first argument switches the search view on or off; the second chooses the diary instead
    // of the dreams. Each list has to be switched by a call of its own.
    Module().ApplyListFilter(true, false);
    Module().ApplyListFilter(true, true);
    EXPECT_TRUE(Module().SearchResultShown());
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Flying"});
    EXPECT_EQ(Titles(Module().DiaryTable()), std::vector<std::string>{"Rain"});
    // The new rows start as entries of their view, visible, in the current language.
    EXPECT_EQ(Module().DreamTable().FieldByName("JournalType")->AsInteger(), 1);
    // The views are ranges that begin with this type, 1 for dreams and 2 for the diary, so a new
    // row without it would be missing from its own list.
    EXPECT_EQ(Module().DiaryTable().FieldByName("JournalType")->AsInteger(), 2);
    EXPECT_EQ(Module().DiaryTable().FieldByName("LanguageID")->AsInteger(), 1);
}

TEST_F(DreamModuleViews, GuestWalkNeverShowsAHiddenEntry) {
    ASSERT_TRUE(Open());
    const std::int32_t shown = AddDream("Open sea", Day(1999, 2, 1));
    const std::int32_t hidden = AddDream("Locked room", Day(1999, 3, 1), 1);
    AddDream("Mountain", Day(2000, 4, 1));
    AddDream("Cellar", Day(2000, 5, 1), 1);
    AddDream("Forest", Day(2001, 6, 1));
    AddDiary("Visible note", Day(2000, 1, 1));
    AddDiary("Hidden note", Day(2000, 1, 2), 1);
    Module().SetYearFilter(0);  // three years: the year box chose the newest
    // One visible and one hidden dream of the same year are marked, so the search step below has a
    // hidden candidate that it must leave out.
    MarkFound({shown, hidden});
    module_.reset();
    engine::DefaultSession().RemoveAllPasswords();
    journal_test::ScrambleJournal(user_, "moon");
    checker_.Guest = "visitor";
    checker_.Stored = "moon";
    Answers = {"visitor"};
    ASSERT_TRUE(Open());

    // Both tables are checked after every step, since a change to one list must not bring hidden
    // rows into the other. The step's name tells which call a failure belongs to.
    auto check = [&](const char* step) {
        EXPECT_FALSE(ShowsHidden(Module().DreamTable())) << step;
        EXPECT_FALSE(ShowsHidden(Module().DiaryTable())) << step;
    };
    check("open");
    EXPECT_EQ(Titles(Module().DiaryTable()), std::vector<std::string>{"Visible note"});
    // 1999 holds "Open sea" and the hidden "Locked room", so the year range alone would let a
    // hidden dream through.
    Module().SetYearFilter(1999);
    check("year filter");
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Open sea"});
    Module().ApplyListFilter(true, false);
    check("search");
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Open sea"});
    Module().ApplyListFilter(true, true);
    check("diary search");
    Module().ResetYearFilter();
    check("reset");
    Module().HideCurrentDream();
    check("hide");
    Module().CloseTables();
    // The only scripted answer was used by the first open. The same module now opens its tables
    // again and must still be in guest mode.
    ASSERT_TRUE(Open());
    check("reopen");
    EXPECT_TRUE(Module().HiddenExcluded());
    // Of the three visible dreams "Forest" is gone, because it was the current one at the hide
    // step. That it stays away after the reopen shows that the change was stored.
    EXPECT_EQ(Titles(Module().DreamTable()), (std::vector<std::string>{"Open sea", "Mountain"}));
}

// A guest's searches keep their results in the mediator: the search view shows the entries it
// found, never a hidden one and never the owner's marks in the table, follows each new result and
// the year filter, and counts what it shows.
TEST_F(DreamModuleViews, AGuestsSearchViewShowsTheResultsTheMediatorKeeps) {
    ASSERT_TRUE(Open());
    const std::int32_t sea = AddDream("Open sea", Day(1999, 2, 1));
    const std::int32_t locked = AddDream("Locked room", Day(1999, 3, 1), 1);
    const std::int32_t mountain = AddDream("Mountain", Day(2000, 4, 1));
    AddDream("Forest", Day(2001, 6, 1));
    const std::int32_t note = AddDiary("Visible note", Day(2000, 1, 1));
    const std::int32_t hiddenNote = AddDiary("Hidden note", Day(2000, 1, 2), 1);
    Module().SetYearFilter(0);
    // The mark is set on a dream that the guest's first search does not find. If the view read the
    // marks in the table, "Mountain" would appear there instead of "Open sea".
    MarkFound({mountain});  // the owner's last search
    module_.reset();
    engine::DefaultSession().RemoveAllPasswords();
    journal_test::ScrambleJournal(user_, "moon");
    checker_.Guest = "visitor";
    checker_.Stored = "moon";
    Answers = {"visitor"};
    ASSERT_TRUE(Open());
    journal_test::TFakeSearchMediator search;
    search.InMemory = true;
    journal::SetSearchMediator(&search);
    // Setting the mediator only registers it; the module takes it up when it is bound, so the
    // order of these two calls matters.
    Module().BindMediators();
    Module().SetYearFilter(0);
    window_.Search = "sea";

    // The result deliberately holds a hidden dream: the mediator may report it, but the view must
    // drop it.
    search.DreamsFound = {sea, locked};
    Module().ApplyListFilter(true, false);
    EXPECT_TRUE(Module().SearchResultShown());
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Open sea"});
    // One of the three visible dreams is 33.333 percent, written as 33.0. Hidden dreams count
    // neither as found nor in the total; with "Locked room" in the total it would be one of four.
    EXPECT_EQ(window_.ScalesPanel, "Found one dream for the query \"sea\" (33.0%)");
    search.DreamsFound = {mountain, locked};
    // The search view is already on and the arguments are the same, yet the call must fetch the
    // new result and not return early.
    Module().ApplyListFilter(true, false);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Mountain"});
    // "Mountain" is of 2000, so the list for 1999 is empty. The search view stays on all the same,
    // and the dream returns with its year below.
    Module().SetYearFilter(1999);
    EXPECT_TRUE(Module().SearchResultShown());
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{});
    Module().SetYearFilter(2000);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Mountain"});
    search.DiaryFound = {note, hiddenNote};
    Module().ApplyListFilter(true, true);
    EXPECT_EQ(Titles(Module().DiaryTable()), std::vector<std::string>{"Visible note"});
    EXPECT_FALSE(ShowsHidden(Module().DreamTable()));
    EXPECT_FALSE(ShowsHidden(Module().DiaryTable()));
    // Back to the whole list of the year.
    Module().ApplyListFilter(false, false);
    EXPECT_FALSE(Module().SearchResultShown());
    // Leaving the search view does not lift the year filter, which is still 2000.
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Mountain"});
    Module().SetYearFilter(0);
    EXPECT_EQ(Titles(Module().DreamTable()), (std::vector<std::string>{"Open sea", "Mountain", "Forest"}));
    // The module goes first, while the mediator it is bound to, a local of this test, still
    // exists. Only then is the registration withdrawn.
    module_.reset();
    journal::SetSearchMediator(nullptr);
}

TEST_F(DreamModuleViews, DemoJournalOfTheTemplateAsOwnerAndAsGuest) {
    datagen::TNewUserOptions options;
    options.EntriesFile = datagen::SourceDataFolder() + "/demo/entries.txt";
    const std::string root = datagen::CreateUser(folder_.path + "Users/", "Demo", options);
    // The fixture opens whatever user_ points to, so its paths are moved to the new user. The root
    // is joined without a separator and so has to end in one.
    user_.Root = root;
    user_.Journal = root + "Journal/";
    user_.Labels = root + "Labels/";
    user_.IniFile = root + "Dravona.ini";
    ASSERT_TRUE(Open());
    // The demo dreams span three years, and with that many the open may already have chosen the
    // newest. The filter is lifted so that the whole journal is counted.
    Module().SetYearFilter(0);
    EXPECT_EQ(Titles(Module().DreamTable()).size(), 12u);
    EXPECT_EQ(Titles(Module().DiaryTable()).size(), 2u);
    EXPECT_EQ(Years().size(), 3u);
    EXPECT_TRUE(ShowsHidden(Module().DreamTable()));
    module_.reset();
    journal_test::ScrambleJournal(user_, "moon");
    engine::DefaultSession().RemoveAllPasswords();
    checker_.Guest = "visitor";
    checker_.Stored = "moon";
    Answers = {"visitor"};
    ASSERT_TRUE(Open());
    Module().SetYearFilter(0);
    // One less than the owner's 12, so the demo journal has exactly one hidden dream.
    EXPECT_EQ(Titles(Module().DreamTable()).size(), 11u);
    EXPECT_FALSE(ShowsHidden(Module().DreamTable()));
    EXPECT_FALSE(ShowsHidden(Module().DiaryTable()));
}

TEST_F(DreamModuleViews, TheIndexMediatorReachesTheModuleOnceBound) {
    ASSERT_TRUE(Open());
    const std::int32_t id = AddDream("Counted", Day(2013, 3, 3));
    AddDream("Other", Day(2013, 3, 4));
    journal_test::TFakeIndexMediator index(user_.Journal);
    journal_test::TFakeSearchMediator search;
    journal::SetIndexMediator(&index);
    journal::SetSearchMediator(&search);
    Module().BindMediators();
    {
        // The word index writes the count through a table of its own.
        engine::TStrataTable journal;
        // This second table on the same file changes the row behind the module's back, so the
        // module has no part in the edit and learns of it only through the callback below.
        journal.SetDatabaseName(user_.Journal);
        journal.SetTableName("Journal.DAT");
        journal.Open();
        ASSERT_TRUE(journal.Locate("JournalID", platform::Variant(id), 0));
        journal.Edit();
        journal.FieldByName("WordCount")->SetAsInteger(42);
        journal.Post();
    }
    // Binding has placed the module's callback in the mediator; it is checked before it is called.
    ASSERT_TRUE(index.OnRefreshDisplayTable);
    index.OnRefreshDisplayTable();
    ASSERT_TRUE(Module().DreamTable().Locate("JournalID", platform::Variant(id), 0));
    EXPECT_EQ(Module().DreamTable().FieldByName("WordCount")->AsInteger(), 42);
    module_.reset();
    // The mediator outlives the module here, so the module must take its callback back when it is
    // destroyed, or a later call would reach an object that is gone.
    EXPECT_FALSE(index.OnRefreshDisplayTable);
}

TEST_F(DreamModuleViews, YearsListOnlyYearsWithDreams) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Years(), std::vector<std::string>{"1899"});  // the empty date's year
    EXPECT_FALSE(window_.YearsBoxShown);
    AddDream("a", Day(1998, 12, 31));
    AddDream("b", Day(2000, 1, 1));
    AddDream("c", Day(2001, 7, 7));
    // The year of the empty date is only a placeholder for an empty list and goes once there are
    // real dreams.
    EXPECT_EQ(Years(), (std::vector<std::string>{"1998", "2000", "2001"}));
}

TEST_F(DreamModuleViews, YearFilterHoldsExactlyTheYear) {
    ASSERT_TRUE(Open());
    AddDream("last day before", Day(1998, 12, 31));
    AddDream("first day", Day(1999, 1, 1));
    AddDream("last day", Day(1999, 12, 31));
    AddDream("first day after", Day(2000, 1, 1));
    AddDiary("diary before", Day(1998, 6, 1));
    AddDiary("diary after", Day(2000, 6, 1));
    // The dreams lie on both sides of each limit: January 1 and December 31 of 1999 belong to the
    // year, the days next to them do not. The diary has no entry in 1999 and still shows both of
    // its own, since the year filter applies to dreams only.
    Module().SetYearFilter(1999);
    EXPECT_EQ(Titles(Module().DreamTable()), (std::vector<std::string>{"first day", "last day"}));
    EXPECT_EQ(Titles(Module().DiaryTable()), (std::vector<std::string>{"diary before", "diary after"}));
    Module().SetYearFilter(0);
    EXPECT_EQ(Titles(Module().DreamTable()).size(), 4u);
}

TEST_F(DreamModuleViews, SearchTextsCountAgainstThePlainView) {
    ASSERT_TRUE(Open());
    std::vector<std::int32_t> ids;
    // The day runs from 1 to 28 and starts again, so i = 27 gives 28 and i = 28 gives 1, valid in
    // any month. With all dreams in one year, no year filter comes into play.
    for (int i = 0; i < 50; ++i) ids.push_back(AddDream("dream " + std::to_string(i), Day(2005, 1, 1 + i % 28)));
    window_.Search = "fly";
    EXPECT_EQ(window_.HelpPanel, "There are 50 dreams");
    MarkFound({ids[3], ids[17], ids[40]});
    Module().ApplyListFilter(true, false);
    EXPECT_EQ(Module().DreamTable().RecordCount(), 3);
    // Three of the plain view's 50 are 6 percent. Measured against the 3 rows shown, it would be
    // 100.
    EXPECT_EQ(window_.ScalesPanel, "Found 3 dreams for the query \"fly\" (6.0%)");
    // The count keeps its form by the plain view's 50; the number is the shown view's.
    Module().UpdateDreamCount();
    EXPECT_EQ(Module().DreamStatus().Count, 50);
    EXPECT_EQ(window_.HelpPanel, "There are 3 dreams");

    // The search view holds only three rows; the plain list has to be back before all 50 can be
    // found and marked.
    Module().ApplyListFilter(false, false);
    MarkFound(ids);
    Module().ApplyListFilter(true, false);
    EXPECT_EQ(window_.ScalesPanel, "Found 50 dreams for the query \"fly\" (100.0%)");
}

TEST(SearchPercentText, TwoSignificantDigitsStayInFixedNotation) {
    // Each expected text is the percentage rounded half up to two significant digits by hand, then
    // written with one decimal; a rounding that reaches 100 writes the whole number.
    const struct {
        double percent;
        const char* text;
    } cases[] = {
        {0, "0.0"},         {0.04, "0.0"},        {0.05, "0.1"},       {0.94, "0.9"},       {0.95, "1.0"},
        {6, "6.0"},         {9.94, "9.9"},        {9.95, "10.0"},      {33.333, "33.0"},    {66.666, "67.0"},
        {99.4, "99.0"},     {99.49, "99.0"},      {99.5, "100.0"},     {99.94, "100.0"},    {99.95, "100.0"},
        {99.99, "100.0"},   {100, "100.0"},       {100.4, "100.0"},    {100.5, "101.0"},    {150, "150.0"},
        {9994.0 * 100 / 10000, "100.0"},          {199.0 * 100 / 200, "100.0"},            {1.0 * 100 / 3, "33.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(journal::SearchPercentText(c.percent), c.text) << c.percent;
}

TEST_F(DreamModuleViews, CountAndSearchWordings) {
    ASSERT_TRUE(Open());
    window_.Search = "owl";
    EXPECT_EQ(window_.HelpPanel, "There are no dreams yet");
    // A search in an empty journal has a total of 0 and must give 0.0 percent, not the result of a
    // division by zero.
    Module().ApplyListFilter(true, false);
    EXPECT_EQ(window_.ScalesPanel, "Found no dreams for the query \"owl\" (0.0%)");
    Module().ApplyListFilter(false, false);
    const std::int32_t one = AddDream("one", Day(2003, 3, 3));
    EXPECT_EQ(window_.HelpPanel, "There is one dream");
    AddDream("two", Day(2003, 3, 4));
    AddDream("three", Day(2003, 3, 5));
    MarkFound({one});
    Module().ApplyListFilter(true, false);
    EXPECT_EQ(window_.ScalesPanel, "Found one dream for the query \"owl\" (33.0%)");

    AddDiary("only", Day(2003, 3, 3));
    // The help panel follows the list that changed last, so adding a diary entry replaces the
    // dream count.
    EXPECT_EQ(window_.HelpPanel, "There is one diary entry");
    Module().ApplyListFilter(true, true);
    EXPECT_EQ(window_.ScalesPanel, "Found no diary entries for the query \"owl\" (0.0%)");

    Module().ShowDreamSelection(2);
    EXPECT_EQ(window_.ScalesPanel, "2 dreams selected");
    Module().ShowDreamSelection(1);
    EXPECT_EQ(window_.ScalesPanel, "One dream selected");
    Module().ShowDiarySelection(4);
    EXPECT_EQ(window_.ScalesPanel, "4 diary entries selected");
    // Each list keeps its own selection. The dreams' text returns with the 1 set before the diary
    // selection was shown, not with the diary's 4.
    Module().ShowStatusTexts(true);
    EXPECT_EQ(window_.ScalesPanel, "One dream selected");
    // A selection of 0 gives the panel back to the search text, which the dream list has kept
    // since its last search.
    Module().ShowDreamSelection(0);
    Module().ShowStatusTexts(true);
    EXPECT_EQ(window_.ScalesPanel, "Found one dream for the query \"owl\" (33.0%)");
    Module().ShowStatusTexts(false);
    EXPECT_EQ(window_.HelpPanel, "There is one diary entry");
    EXPECT_EQ(window_.ScalesPanel, "4 diary entries selected");
}

TEST_F(DreamModuleViews, NewYearRebuildsTheYearsAndTheBoxShowsTheNewest) {
    ASSERT_TRUE(Open());
    AddDream("a", Day(1998, 1, 1));
    AddDream("b", Day(1999, 1, 1));
    EXPECT_FALSE(window_.YearsBoxShown);
    AddDream("c", Day(2002, 2, 2));
    EXPECT_EQ(Years(), (std::vector<std::string>{"1998", "1999", "2002"}));
    EXPECT_TRUE(window_.YearsBoxShown);
    // Two years show no box. The third makes it appear and moves the filter to the newest year by
    // itself, which is why only "c" is listed next.
    EXPECT_EQ(Module().YearFilter(), 2002);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"c"});
    // A dream in the filtered year changes no years.
    const auto boxUpdates = std::count(window_.Calls.begin(), window_.Calls.end(), "UpdateYearsBox");
    AddDream("d", Day(2002, 3, 3));
    EXPECT_EQ(std::count(window_.Calls.begin(), window_.Calls.end(), "UpdateYearsBox"), boxUpdates);
    EXPECT_EQ(Module().YearFilter(), 2002);
}

TEST_F(DreamModuleViews, DeletingTheFilteredYearsLastDreamResetsTheFilter) {
    ASSERT_TRUE(Open());
    AddDream("a", Day(1998, 1, 1));
    AddDream("b", Day(1999, 1, 1));
    Module().SetYearFilter(1999);
    ASSERT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"b"});
    // This empties the filtered year. The filter has to fall back to 0, or the user would face an
    // empty list for a year that no longer exists.
    Module().DreamTable().Delete();
    EXPECT_EQ(Module().YearFilter(), 0);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"a"});
    EXPECT_EQ(window_.HelpPanel, "There is one dream");
}

TEST_F(DreamModuleViews, EveryViewSendsItsTraceLine) {
    journal_test::TLogListener listener(folder_.path);
    ASSERT_TRUE(listener.Log().Enabled());
    journal::Services().PondLog = &listener.Log();
    ASSERT_TRUE(Open());
    AddDream("a", Day(1999, 5, 5));
    listener.Lines();
    // The lines of the open and of the added dream come before this position and are cut off
    // below, so only the four filter calls are compared.
    const std::size_t before = listener.Lines().size();
    Module().SetYearFilter(1999);
    Module().ApplyListFilter(true, false);
    Module().ApplyListFilter(true, true);
    Module().ApplyListFilter(false, true);
    // The log writes dates in the form DateToStr gives, so the expected texts are built with the
    // same function and hold under other date settings.
    const std::string start = platform::DateToStr(Day(1999, 1, 1)), end = platform::DateToStr(Day(1999, 12, 31));
    const std::vector<std::string> all = listener.Lines();
    const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
    // Each pair gives the lower and upper end of a range. The first number is the entry type and,
    // in the search views, the next is the search mark of 1; the dates of the year come last. The
    // diary lines have no dates although 1999 is set, because the year filter does not reach the
    // diary.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Dream index , filter: [1, " + start + "] , [1, " + end + "]",
                         "Dream index ndxSearchResultDateTime, filter: [1, 1, " + start + "] , [1, 1, " + end + "]",
                         "Diary filter: [2, 1] , [2, 1]",
                         "Diary filter: [2] , [2]",
                     }));
    // The open set the plain views, the guest's own in guest mode.
    EXPECT_EQ(all.front(), "Dream index , filter: [1] , [1]");
}

}  // namespace
