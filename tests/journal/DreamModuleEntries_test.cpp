// Entries and their texts: the title rows, the word-index hooks, the delayed side views, the
// personal themes, saving through the serial controls and the languages.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/base/EngineError.h"
#include "platform/core/files/Streams.h"
#include "tests/journal/support/JournalFixture.h"

namespace {

using journal_test::Day;
using journal_test::JournalTest;

// Fixture for tests that look at the rows behind the module: it reads entry texts through the
// module's own TextTable and writes labels through a separate table object on the user's file.
class DreamModuleEntries : public JournalTest {
protected:
    // The Description of the entry-text row (journalID, chapterID); nullopt when there is none.
    std::optional<std::string> TextRow(std::int32_t journalID, std::int32_t chapterID) {
        // This is the table the module itself works with, so a successful lookup also moves the
        // row it stands on.
        engine::TStrataTable& t = Module().TextTable();
        if (!t.FindKey({platform::Variant(journalID), platform::Variant(chapterID)})) return std::nullopt;
        return t.FieldByName("Description")->AsString();
    }
    int TextRowCount() { return Module().TextTable().RecordCount(); }
    // Label rows of the user's Labels.DAT: (LabelID, Name); -20 is a personal theme.
    void AddLabels(const std::vector<std::pair<int, std::string>>& rows) {
        // Uses its own table object and needs no open module; the tests call it before Open(), so
        // the labels are there when the journal opens.
        engine::TStrataTable labels;
        labels.SetDatabaseName(user_.Labels);
        labels.SetTableName("Labels.DAT");
        labels.Open();
        for (const auto& [labelID, name] : rows) {
            labels.Append();
            labels.FieldByName("LabelID")->SetAsInteger(labelID);
            labels.FieldByName("ParentID")->SetAsInteger(0);
            labels.FieldByName("Name")->SetAsString(name);
            labels.Post();
        }
    }
};

TEST_F(DreamModuleEntries, TitleRowIsWrittenOnceThenEdited) {
    ASSERT_TRUE(Open());
    const std::int32_t dream = AddDream("Owl at the window", Day(2004, 4, 4));
    // A title is kept as a text row of its own, under chapterID -10 for a dream and -20 for a
    // diary entry.
    EXPECT_EQ(TextRow(dream, -10), "Owl at the window");
    EXPECT_EQ(TextRowCount(), 1);
    Module().DreamTable().Edit();
    Module().DreamTable().FieldByName("Title")->SetAsString("Two owls");
    Module().DreamTable().Post();
    // Posting the dream changes only the journal row; this call carries the title over to the text
    // row. The count stays 1 because the existing row is edited and no second one is appended.
    Module().StoreDreamTitle();
    EXPECT_EQ(TextRow(dream, -10), "Two owls");
    EXPECT_EQ(TextRowCount(), 1);
    const std::int32_t diary = AddDiary("Long walk", Day(2004, 4, 5));
    EXPECT_EQ(TextRow(diary, -20), "Long walk");
    EXPECT_EQ(TextRow(diary, -10), std::nullopt);
}

TEST_F(DreamModuleEntries, LockedTitleRowLeavesThePostedDreamIntact) {
    ASSERT_TRUE(Open());
    const std::int32_t dream = AddDream("Lighthouse", Day(2004, 5, 5));
    engine::TStrataTable other;  // another user of the file holds the title row
    other.SetDatabaseName(user_.Journal);
    other.SetTableName("TextField.DAT");
    other.Open();
    ASSERT_TRUE(other.FindKey({platform::Variant(dream), platform::Variant(-10)}));
    // The open edit keeps the title row locked until Cancel() below.
    other.Edit();
    Module().TextTable().SetLockRetryCount(0);  // the time-out at once, no waiting
    Module().DreamTable().Edit();
    Module().DreamTable().FieldByName("Title")->SetAsString("Lighthouse at night");
    Module().DreamTable().Post();
    // The dream was posted before this call, so the lock can only stop the copy of its title. The
    // failed call must also leave TextTable in browse mode, or the next use of the table would
    // meet a half-started edit.
    EXPECT_THROW(Module().StoreDreamTitle(), engine::EStrataEngineError);
    EXPECT_EQ(Module().TextTable().State(), platform::dsBrowse);
    EXPECT_EQ(Module().DreamTable().State(), platform::dsBrowse);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Lighthouse at night"});
    other.Cancel();
    // With the lock gone the same call succeeds without editing the dream again, as it takes the
    // title from the current dream.
    Module().StoreDreamTitle();
    EXPECT_EQ(TextRow(dream, -10), "Lighthouse at night");
}

TEST_F(DreamModuleEntries, IndexMediatorFollowsTheTextTable) {
    journal_test::TFakeIndexMediator mediator(user_.Journal);
    ASSERT_TRUE(Open());
    mediator.Open();
    // Registered before the first dream is added, so the recorded hooks start with the empty text
    // table.
    journal::SetIndexMediator(&mediator);
    const std::int32_t first = AddDream("First", Day(2004, 1, 1));
    const std::int32_t second = AddDream("Second", Day(2004, 1, 2));
    // Appending a title row: BeforeInsert (on the row TextTable stood on), AfterPost on the new row.
    EXPECT_EQ(mediator.Hooks, (std::vector<std::string>{"BeforeInsert empty", "AfterPost " + std::to_string(first) + ",-10",
                                                        "BeforeInsert " + std::to_string(first) + ",-10",
                                                        "AfterPost " + std::to_string(second) + ",-10"}));
    mediator.Hooks.clear();
    Module().DreamTable().Edit();
    Module().DreamTable().FieldByName("Title")->SetAsString("Second, again");
    Module().DreamTable().Post();
    Module().StoreDreamTitle();
    // The title row exists by now, so the change arrives as BeforeEdit and no BeforeInsert
    // appears.
    EXPECT_EQ(mediator.Hooks, (std::vector<std::string>{"BeforeEdit " + std::to_string(second) + ",-10",
                                                        "AfterPost " + std::to_string(second) + ",-10"}));
    mediator.Hooks.clear();
    mediator.Calls.clear();
    // TextTable still stands on the second dream's title row; the lookup moves it so that Delete()
    // takes the first one's.
    ASSERT_TRUE(Module().TextTable().FindKey({platform::Variant(first), platform::Variant(-10)}));
    Module().TextTable().Delete();
    EXPECT_EQ(mediator.Hooks.front(), "BeforeDelete " + std::to_string(first) + ",-10");
    // Only the beginning of the text is compared, because the row the table stands on after a
    // delete is not what this test is about.
    EXPECT_EQ(mediator.Hooks.back().rfind("AfterDelete", 0), 0u);
    // The mediator re-reads its table right before the after-delete hook.
    ASSERT_GE(mediator.Calls.size(), 2u);
    EXPECT_EQ(mediator.Calls[mediator.Calls.size() - 2], "Refresh");
}

TEST_F(DreamModuleEntries, NullOrInactiveMediatorIsNeverCalled) {
    ASSERT_TRUE(Open());
    AddDream("No index yet", Day(2004, 1, 1));  // no mediator at all
    journal_test::TFakeIndexMediator mediator(user_.Journal);  // not open: inactive
    journal::SetIndexMediator(&mediator);
    AddDream("Still none", Day(2004, 1, 2));
    EXPECT_TRUE(mediator.Hooks.empty());
    // The module may ask whether the mediator is active as often as it likes, but an inactive one
    // must get no other call.
    for (const std::string& call : mediator.Calls) EXPECT_EQ(call, "IsActive");
}

TEST_F(DreamModuleEntries, TimerRefreshesTheSideViewsOncePerBurst) {
    std::vector<std::string> refreshes;
    journal::Services().ShowAllValues = [&](std::int32_t id, bool rebuild) {
        refreshes.push_back("values " + std::to_string(id) + (rebuild ? " rebuild" : ""));
    };
    journal::Services().ShowDreamLabels = [&](std::int32_t id, bool rebuild) {
        refreshes.push_back("labels " + std::to_string(id) + (rebuild ? " rebuild" : ""));
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(timer_.Interval, 300u);
    for (int i = 0; i < 10; ++i) AddDream("dream " + std::to_string(i), Day(2006, 1, 1 + i));
    // The appends changed the current dream too and may have left the timer running. Firing it and
    // clearing both records makes the counts below start from zero.
    timer_.Fire();  // what was left from the appends
    refreshes.clear();
    timer_.Enablings = 0;

    engine::TStrataTable& dreams = Module().DreamTable();
    dreams.First();
    // First() and nine Next() calls are ten changes, yet the timer is enabled once: while it is
    // already running, a further change does not enable it again.
    for (int i = 0; i < 9; ++i) dreams.Next();  // ten changes of the current dream
    EXPECT_EQ(timer_.Enablings, 1);
    timer_.Fire();
    const std::string last = std::to_string(dreams.FieldByName("JournalID")->AsInteger());
    // The refresh shows the dream the view stands on when the timer fires, not the one that
    // started the burst. Values come first, and only the labels are asked to rebuild.
    EXPECT_EQ(refreshes, (std::vector<std::string>{"values " + last, "labels " + last + " rebuild"}));
    EXPECT_FALSE(timer_.Enabled());

    dreams.Prior();  // a change after the firing starts it again
    EXPECT_EQ(timer_.Enablings, 2);
    refreshes.clear();
    // Prior() left the timer running, so it can still fire after the tables are closed; the
    // handler has to notice that and call neither service.
    Module().CloseTables();
    timer_.Fire();  // the journal closed meanwhile: nothing to show
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(DreamModuleEntries, DescriptionPageGetsTheDescriptionAndFoundWords) {
    std::string page;
    const platform::TStrings* marked = nullptr;
    // The callback owns the text stream, which is gone when it returns, so the body is copied out
    // here. The found words come as a plain pointer, kept only to compare which list was passed.
    journal::Services().BuildDreamPage = [&](const std::string& title, std::int32_t language,
                                             std::unique_ptr<platform::TStream> text, const platform::TStrings* found) {
        std::string body(static_cast<std::size_t>(text->Size()), '\0');
        text->Read(body.data(), text->Size());
        page = title + "|" + std::to_string(language) + "|" + body;
        marked = found;
    };
    journal_test::TFakeSearchMediator search;
    search.Words.Add("OWL");
    journal::SetSearchMediator(&search);
    ASSERT_TRUE(Open());
    // The 1 is the chapter number and matches the chapterID of the description row appended below.
    Module().DreamSerial().Add("Description", journal::TDetailData{true, 1, false, 0});
    const std::int32_t id = AddDream("Owl", Day(2007, 7, 7));
    Module().TextTable().AppendRecord({platform::Variant(id), platform::Variant(1), platform::Variant("<P>An owl</P>")});
    Module().ShowDreamDescription();
    EXPECT_EQ(page, "");  // the description page is not shown
    Module().SetDescriptionPageActive(true);
    Module().ShowDreamDescription();
    EXPECT_EQ(page, "Owl|1|<P>An owl</P>");
    // The search mediator already holds words, but they are not passed on while the list is
    // unfiltered.
    EXPECT_EQ(marked, nullptr);
    Module().DreamTable().Edit();
    Module().DreamTable().FieldByName("SearchResult")->SetAsInteger(1);
    Module().DreamTable().Post();
    // Once the list is limited to the dreams marked in SearchResult, the page builder receives the
    // mediator's own word list.
    Module().ApplyListFilter(true, false);
    Module().ShowDreamDescription();
    EXPECT_EQ(marked, &search.Words);
    // A dream without a description row shows an empty page, not another dream's text.
    Module().ApplyListFilter(false, false);
    // The filter is switched off first, so the new dream, which has no search result, can be the
    // current one.
    AddDream("Bare", Day(2007, 7, 8));
    Module().ShowDreamDescription();
    EXPECT_EQ(page, "Bare|1|");
}

TEST_F(DreamModuleEntries, PersonalThemesByNameAndPrefix) {
    // Flowers shares the prefix "fl" with Flying but has LabelID 3, so a search by name alone
    // would mistake it for a theme.
    AddLabels({{-20, "Flying"}, {-20, "Water"}, {3, "Flowers"}});
    ASSERT_TRUE(Open());
    // The whole name has to match, without regard to case, and 0 means no such theme. That is why
    // "fly" finds nothing although Flying exists.
    const std::int32_t flying = Module().FindThemeID("flying");
    EXPECT_GT(flying, 0);
    EXPECT_EQ(Module().FindThemeID("FLYING"), flying);
    EXPECT_EQ(Module().FindThemeID("Flowers"), 0);  // a category's label is no theme
    EXPECT_EQ(Module().FindThemeID("fly"), 0);
    std::string rest;
    EXPECT_TRUE(Module().CompleteThemePrefix("fl", rest));
    // Only the missing tail is returned, spelled as in the label: "fl" is completed by "ying" and
    // "WAT" by "er".
    EXPECT_EQ(rest, "ying");
    EXPECT_TRUE(Module().CompleteThemePrefix("WAT", rest));
    EXPECT_EQ(rest, "er");
    // A failed completion must leave the caller's string alone, so a known value is put in before
    // the two misses.
    rest = "unchanged";
    EXPECT_FALSE(Module().CompleteThemePrefix("x", rest));  // beyond the themes: the category's Flowers
    EXPECT_FALSE(Module().CompleteThemePrefix("flo", rest));
    EXPECT_EQ(rest, "unchanged");
}

TEST_F(DreamModuleEntries, OnlyACategoryLabelCompletesNothing) {
    AddLabels({{3, "Flowers"}});
    ASSERT_TRUE(Open());
    std::string rest;
    // With no themes at all, the only row still begins with "Fl"; its LabelID has to be compared
    // as well as its name.
    EXPECT_FALSE(Module().CompleteThemePrefix("fl", rest));
}

// The editor of the current chapter as the serial control sees it.
class TFakeEditMediator : public journal::IEditMediator {
public:
    bool GetModified() override { return Modified; }
    void LoadFromField(platform::TBlobField& field) override { Text = field.AsString(); }
    bool IsEmpty() override { return Text.empty(); }
    // Clearing Modified belongs to the save: left set, it would make every later SaveAll write the
    // chapter again.
    void SaveToField(platform::TBlobField& field) override {
        field.SetAsString(Text);
        Modified = false;
    }
    void ClearEditor() override { Text.clear(); }
    bool Modified = false;
    std::string Text;
};

TEST_F(DreamModuleEntries, SaveAllSavesTheModifiedChapter) {
    ASSERT_TRUE(Open());
    TFakeEditMediator editor;
    Module().DreamSerial().SetEditMediator(&editor);
    Module().DreamSerial().Add("Description", journal::TDetailData{true, 1, true, 0});
    const std::int32_t id = AddDream("Bridge", Day(2008, 8, 8));
    editor.Text = "<P>A long bridge</P>";
    Module().SaveAll();
    // New text in the editor is not enough; the Modified flag decides whether the chapter is
    // written.
    EXPECT_EQ(TextRow(id, 1), std::nullopt);  // not modified: nothing saved
    editor.Modified = true;
    Module().SaveAll();
    EXPECT_EQ(TextRow(id, 1), "<P>A long bridge</P>");
    EXPECT_FALSE(editor.Modified);
    editor.Text = "<P>A short bridge</P>";
    editor.Modified = true;
    Module().SaveAll();
    // The second save has to find the row made by the first and edit it, which keeps the count at
    // one title and one description.
    EXPECT_EQ(TextRow(id, 1), "<P>A short bridge</P>");
    EXPECT_EQ(TextRowCount(), 2);  // the title row and the one description row
}

TEST_F(DreamModuleEntries, SaveAllPostsPendingEditsFirst) {
    ASSERT_TRUE(Open());
    AddDream("Before", Day(2008, 1, 1));
    // Leaves the dream in edit mode. SaveAll posts such a pending edit, while CancelAll below
    // drops it and brings the stored title back.
    Module().EditDream();
    Module().DreamTable().FieldByName("Title")->SetAsString("After");
    Module().SaveAll();
    EXPECT_EQ(Module().DreamTable().State(), platform::dsBrowse);
    EXPECT_EQ(Module().DreamTable().FieldByName("Title")->AsString(), "After");
    Module().EditDream();
    Module().DreamTable().FieldByName("Title")->SetAsString("Dropped");
    Module().CancelAll();
    EXPECT_EQ(Module().DreamTable().FieldByName("Title")->AsString(), "After");
}

TEST_F(DreamModuleEntries, LanguagesAndNewEntriesInTheCurrentLanguage) {
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ReadLanguage opens it. InstalledLanguages holds name,number pairs,
        // each ended by a semicolon.
        std::ofstream(user_.IniFile) << "[Language]\r\nDefaultLanguage=2\r\nInstalledLanguages=ENGLISH,1;DUTCH,2;\r\n";
    }
    ASSERT_TRUE(Open());
    // Has to run before the dream is added, since a new entry takes its LanguageID from the
    // current language.
    Module().ReadLanguage(user_.IniFile);
    EXPECT_EQ(Module().CurrentLanguage(), 2);
    AddDream("Droom", Day(2009, 9, 9));
    EXPECT_EQ(Module().DreamTable().FieldByName("LanguageID")->AsInteger(), 2);
    platform::TStringList names, ids;
    // Shows that the lists are appended to and not cleared. Both lists get one item per language,
    // so they run in parallel only if they had the same length before.
    names.Add("kept");
    Module().FillLanguageList(names, ids);
    EXPECT_EQ(names.CommaText(), "kept,ENGLISH,DUTCH");
    EXPECT_EQ(ids.CommaText(), "1,2");
}

// A new entry is stored only when the dialog confirmed it with a date; every other ending leaves
// the journal as it was and the view in browse mode, so a later save stores nothing of it.
TEST_F(DreamModuleEntries, ANewEntryIsStoredOnlyWhenConfirmedWithADate) {
    ASSERT_TRUE(Open());
    AddDream("Kept dream", Day(2011, 1, 1));
    AddDiary("Kept day", Day(2011, 1, 2));
    struct TCase {
        const char* name;
        bool diary;
        bool confirmed;
        // Makes the confirmation empty the Date field, which has to turn a confirmed entry into
        // one that is not stored.
        bool clearDate;
        bool dialogFails;
        // The expected outcome: AddEntry's return value and whether the row count grows by one.
        bool stored;
    };
    const TCase cases[] = {
        {"a dream cancelled", false, false, false, false, false},
        {"a dream confirmed without a date", false, true, true, false, false},
        {"a dream whose dialog fails", false, true, false, true, false},
        {"a dream confirmed", false, true, false, false, true},
        {"a diary entry cancelled", true, false, false, false, false},
        {"a diary entry whose dialog fails", true, true, false, true, false},
        {"a diary entry confirmed", true, true, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::TStrataTable& view = c.diary ? Module().DiaryTable() : Module().DreamTable();
        // Taken anew for each case, because a stored entry stays for the following ones. The dream
        // view goes from 1 to 2 only at "a dream confirmed".
        const std::size_t before = Titles(view).size();
        // Stands in for the dialog. AddEntry calls it while the view is in insert mode, and its
        // result tells whether the user confirmed.
        const auto confirm = [&] {
            EXPECT_EQ(view.State(), platform::dsInsert);
            EXPECT_TRUE(Module().EntryHasDate(c.diary));  // the insert event dated it
            view.FieldByName("Title")->SetAsString(c.name);
            if (c.clearDate) view.FieldByName("Date")->Clear();
            // Thrown after the title was filled in, so there is a half-written entry that has to
            // be discarded.
            if (c.dialogFails) throw std::runtime_error("The dialog broke down.");
            return c.confirmed;
        };
        if (c.dialogFails) {
            // The dialog's exception reaches the caller unchanged in type, but only after the
            // insert has been cancelled, as the browse state below shows.
            EXPECT_THROW(Module().AddEntry(c.diary, confirm), std::runtime_error);
        } else {
            EXPECT_EQ(Module().AddEntry(c.diary, confirm), c.stored);
        }
        EXPECT_EQ(view.State(), platform::dsBrowse);
        if (c.stored) {
            EXPECT_EQ(view.FieldByName("Title")->AsString(), c.name);  // the view stands on it
        }
        // SaveAll posts pending edits, so an insert left open by AddEntry would turn up as an
        // extra row in the count.
        Module().SaveAll();
        EXPECT_EQ(Titles(view).size(), before + (c.stored ? 1 : 0));
    }
    EXPECT_TRUE(Module().HasEntries(false));
    EXPECT_TRUE(Module().HasEntries(true));
}

// A post the journal file refuses (another program holds the table) cancels the new entry.
TEST_F(DreamModuleEntries, ANewEntryWhosePostFailsIsCancelled) {
    ASSERT_TRUE(Open());
    engine::TStrataTable other;
    other.SetDatabaseName(user_.Journal);
    other.SetTableName("Journal.DAT");
    other.Open();
    // Locks the whole journal table and not a single row, so that appending a new record is
    // refused as well.
    other.LockTable();
    Module().DreamTable().SetLockRetryCount(0);  // the time-out at once, no waiting
    // The entry is confirmed and was dated on insert, so AddEntry gets as far as the post, and
    // that is where it fails.
    EXPECT_THROW(Module().AddEntry(false, [] { return true; }), engine::EStrataEngineError);
    EXPECT_EQ(Module().DreamTable().State(), platform::dsBrowse);
    // Released before the last checks: only with the table writable again could SaveAll store a
    // leftover entry and so reveal it.
    other.UnlockTable();
    EXPECT_FALSE(Module().HasEntries(false));
    Module().SaveAll();
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{});
}

TEST_F(DreamModuleEntries, HidingTheCurrentDream) {
    ASSERT_TRUE(Open());
    AddDream("Open", Day(2010, 1, 1));
    // Hiding only sets the Hidden field of the current row; the dream stays in the journal and in
    // this view.
    Module().HideCurrentDream();
    EXPECT_EQ(Module().DreamTable().FieldByName("Hidden")->AsInteger(), 1);
    EXPECT_EQ(Titles(Module().DreamTable()), std::vector<std::string>{"Open"});  // only guests lose it
}

}  // namespace
