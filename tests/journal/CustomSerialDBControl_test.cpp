// The serial controls over the engine: an editor's text follows the current entry and chapter,
// is saved before the entry moves, and each text lands in its own (JournalID, ChapterID) row.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/base/EngineError.h"
#include "platform/core/files/WinFile.h"
#include "tests/journal/support/JournalFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

using journal_test::Day;
using journal_test::JournalTest;
using TKey = std::pair<std::int32_t, std::int32_t>;  // (JournalID, ChapterID)

// An editor as its serial control sees it; typing is refused while read-only.
class TFakeEditor : public journal::IEditMediator {
public:
    bool GetModified() override { return Modified; }
    // Loading clears the flag, so text that has just come from the table does not count as typing
    // and is not saved back.
    void LoadFromField(platform::TBlobField& field) override {
        Text = field.AsString();
        Modified = false;
    }
    bool IsEmpty() override { return journal::EntryTextIsEmpty(Text); }
    void SaveToField(platform::TBlobField& field) override {
        Modified = false;  // before the post, as the program's mediator does
        field.SetAsString(Text);
    }
    void ClearEditor() override {
        Text.clear();
        Modified = false;
    }
    void SetModified(bool modified) override { Modified = modified; }
    void SetReadOnly(bool readOnly) override { ReadOnly = readOnly; }
    // Returns false and changes nothing while read-only. Tests assert the result, so a control
    // that wrongly leaves an editor closed fails right at the typing.
    bool Type(const std::string& text) {
        if (ReadOnly) return false;
        Text = text;
        Modified = true;
        return true;
    }
    std::string Text;
    bool Modified = false;
    // Starts closed: typing works only after the control has opened the editor, so a control that
    // forgets to do so is noticed.
    bool ReadOnly = true;
};

// The table of contents: every call as a line; the selection stays where the control has it.
class TFakeNavigator : public journal::INavMediator {
public:
    // The ID is noted before it may be replaced, so the log shows what the control asked for. A
    // nonzero Select then overrides the control's choice through the reference; 0 leaves it alone.
    void SynchronizeNavigator(std::int32_t& selectedID) override {
        Calls.push_back("Synchronize " + std::to_string(selectedID));
        if (Select != 0) selectedID = Select;
    }
    void ItemStateChanged(const journal::TDetailData& data) override {
        Calls.push_back("State " + std::to_string(data.ID) + (data.Empty ? " empty" : " text"));
    }
    std::vector<std::string> Calls;
    std::int32_t Select = 0;
};

// Joins the data module's three serial controls to fake editors. A test connects them, opens the
// tables, types into an editor and moves the table, then compares the file's rows with what was
// typed.
class CustomSerialDBControl : public JournalTest {
protected:
    // Tests call this before opening the tables, so fields and editors are in place when the first
    // entry is loaded.
    void Connect() {
        Module().DreamSerial().Add("Description", {true, 1, true, 0});
        // The chapter IDs differ between the controls (1, then 3 to 5, then 7 and 8), so a text
        // saved through the wrong control shows up under a wrong key.
        for (std::int32_t id : {3, 4, 5}) Module().AnalysisSerial().Add("Analysis " + std::to_string(id), {id != 5, id, true, id});
        for (std::int32_t id : {7, 8}) Module().DiarySerial().Add("Diary " + std::to_string(id), {true, id, true, id});
        Module().DreamSerial().SetEditMediator(&editors_[0]);
        Module().AnalysisSerial().SetEditMediator(&editors_[1]);
        Module().DiarySerial().SetEditMediator(&editors_[2]);
        Module().AnalysisSerial().SetNavMediator(&navigator_);
    }
    // The chapter rows of TextField.DAT (titles left out).
    std::map<TKey, std::string> ChapterRows() {
        // Reads through a handle of its own, so it sees what was posted to the file and not what
        // an editor or the module's table still holds.
        engine::TStrataTable t;
        t.SetDatabaseName(user_.Journal);
        t.SetTableName("TextField.DAT");
        t.Open();
        std::map<TKey, std::string> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            const std::int32_t chapter = t.FieldByName("ChapterID")->AsInteger();
            // Title rows have chapter 0 and are skipped. The map sorts by entry and then chapter,
            // so comparisons do not depend on the order of writing.
            if (chapter > 0) rows[{t.FieldByName("JournalID")->AsInteger(), chapter}] = t.FieldByName("Description")->AsString();
        }
        return rows;
    }
    std::int32_t CurrentDream() { return Module().DreamSerial().MasterID(); }

    TFakeEditor editors_[3];
    TFakeNavigator navigator_;
};

TEST(EntryTextIsEmpty, VisibleTextOrAPictureMakesATextNonEmpty) {
    // Non-breaking spaces count as blank, both as byte and as entity. The contents of style, title
    // and script, and comments, are not visible text, and a tag that never closes holds none. An
    // entity such as &amp; stands for a visible character.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {" \r\n\t", true},
        {"<P>\xA0</P>", true},
        {"<P>&nbsp;&#160; </P>\r\n<P></P>", true},
        {"<HTML><HEAD><STYLE>p { color: red }</STYLE><TITLE>t</TITLE></HEAD><BODY></BODY></HTML>", true},
        {"<!-- a note --><P><BR></P>", true},
        {"<P><SCRIPT>alert(1)</SCRIPT></P>", true},
        {"<P>a</P>", false},
        {"<P>&amp;</P>", false},
        {"<P><IMG SRC=\"owl.jpg\"></P>", false},
        {"x", false},
        {"  plain title", false},
        {"<P", true},
    };
    for (const auto& [text, empty] : cases) EXPECT_EQ(journal::EntryTextIsEmpty(text), empty) << text;
}

TEST_F(CustomSerialDBControl, TextFollowsTheEntryAndIsSavedBeforeAMove) {
    Connect();
    ASSERT_TRUE(Open());
    const std::int32_t first = AddDream("First", Day(2005, 1, 1));
    const std::int32_t second = AddDream("Second", Day(2005, 1, 2));
    // Adding an entry makes it the current one, so the typing below belongs to the second dream.
    ASSERT_EQ(CurrentDream(), second);
    EXPECT_FALSE(editors_[0].ReadOnly);
    ASSERT_TRUE(editors_[0].Type("<P>second dream</P>"));
    EXPECT_TRUE(ChapterRows().empty());  // typing alone writes nothing
    Module().DreamTable().First();
    // The text is stored under the entry being left. A save that ran after the move would have put
    // it under the first dream.
    EXPECT_EQ(ChapterRows(), (std::map<TKey, std::string>{{{second, 1}, "<P>second dream</P>"}}));
    EXPECT_EQ(editors_[0].Text, "");
    ASSERT_TRUE(editors_[0].Type("<P>first dream</P>"));
    ASSERT_TRUE(editors_[1].Type("<P>first analysis</P>"));
    // One move saves both editors of the dream entry, each under its own chapter: 1 for the
    // description and 3 for the analysis.
    Module().DreamTable().Last();
    EXPECT_EQ(editors_[0].Text, "<P>second dream</P>");
    EXPECT_EQ(ChapterRows(), (std::map<TKey, std::string>{{{first, 1}, "<P>first dream</P>"},
                                                          {{first, 3}, "<P>first analysis</P>"},
                                                          {{second, 1}, "<P>second dream</P>"}}));
}

TEST_F(CustomSerialDBControl, EmptyEditorWithoutARowWritesNothingAndNoMasterRecordIsReadOnly) {
    Connect();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(editors_[0].ReadOnly);  // no dream yet: nowhere to store typing
    EXPECT_FALSE(editors_[0].Type("<P>lost</P>"));
    AddDream("One", Day(2005, 3, 3));
    // A lone non-breaking space counts as empty. With no row yet nothing is created, but the flag
    // is still cleared, so later saves do not take it up again.
    ASSERT_TRUE(editors_[0].Type("<P>\xA0</P>"));
    Module().SaveAll();
    EXPECT_TRUE(ChapterRows().empty());
    EXPECT_FALSE(editors_[0].Modified);
}

// A guest's editors are read-only; a change that reaches one anyway (a framework dropped on the
// analysis, say) is never stored, whether the text is saved or the entry moves, and the stored
// text comes back.
TEST_F(CustomSerialDBControl, AReadOnlyEditorsTextIsNeverWritten) {
    Connect();
    ASSERT_TRUE(Open());
    const std::int32_t first = AddDream("First", Day(2005, 5, 1));
    const std::int32_t second = AddDream("Second", Day(2005, 5, 2));
    ASSERT_TRUE(editors_[1].Type("<P>the owner's analysis</P>"));
    Module().SaveAll();
    const std::map<TKey, std::string> stored = {{{second, 3}, "<P>the owner's analysis</P>"}};
    ASSERT_EQ(ChapterRows(), stored);
    // As at a guest login: the dream list does not edit, the editors are read-only.
    Module().DreamSource().SetAutoEdit(false);
    // The editors learn of the changed setting only when their state is updated, so this has to
    // follow SetAutoEdit.
    Module().DreamSerial().UpdateEditorState();
    Module().AnalysisSerial().UpdateEditorState();
    ASSERT_TRUE(editors_[0].ReadOnly && editors_[1].ReadOnly);
    for (TFakeEditor* editor : {&editors_[0], &editors_[1]}) {
        // Sets the fields directly because Type refuses while read-only; this is how a change gets
        // past the closed editor. The analysis has a stored row and the description has none, so
        // both overwriting and creating are covered.
        editor->Text = "<P>a guest's framework</P>";
        editor->Modified = true;
    }
    Module().SaveAll();
    EXPECT_EQ(ChapterRows(), stored);
    // Saving drops the change by loading the stored text again, which also clears the flag.
    EXPECT_EQ(editors_[1].Text, "<P>the owner's analysis</P>");
    EXPECT_FALSE(editors_[0].Modified || editors_[1].Modified);
    editors_[1].Text = "<P>a guest's framework</P>";
    editors_[1].Modified = true;
    // The same change again, this time through a move, which saves by itself without SaveAll.
    Module().DreamTable().First();
    EXPECT_EQ(CurrentDream(), first);
    EXPECT_EQ(ChapterRows(), stored);
}

TEST_F(CustomSerialDBControl, ChapterChoiceSavesTheOldChapterAndEmptyFlagsFollowTheEntry) {
    Connect();
    ASSERT_TRUE(Open());
    const std::int32_t a = AddDream("A", Day(2005, 2, 1));
    const std::int32_t b = AddDream("B", Day(2005, 2, 2));
    // Drops the calls made while opening and adding, so the next check sees only those of the
    // chapter change.
    navigator_.Calls.clear();
    ASSERT_TRUE(editors_[1].Type("<P>on chapter 3</P>"));
    // Changing the chapter saves the old one first: the text goes to chapter 3, and only then is
    // chapter 5, still without text, loaded.
    Module().AnalysisSerial().SetDetailID(5);
    EXPECT_EQ(ChapterRows(), (std::map<TKey, std::string>{{{b, 3}, "<P>on chapter 3</P>"}}));
    // The save changed chapter 3's flag only, and the list was told without a rebuild.
    EXPECT_EQ(navigator_.Calls, (std::vector<std::string>{"State 3 text"}));
    EXPECT_EQ(editors_[1].Text, "");
    ASSERT_TRUE(editors_[1].Type("<P>on chapter 5</P>"));
    Module().DreamTable().First();
    EXPECT_EQ(CurrentDream(), a);
    // The reference is kept over the moves below, so the later checks also show that the flags
    // change in place. Items 0 to 2 are chapters 3 to 5.
    const auto& items = Module().AnalysisSerial().ItemList();
    EXPECT_TRUE(items[0].Data.Empty && items[1].Data.Empty && items[2].Data.Empty);
    // The chosen chapter stays at 5 across the move, and the navigator is the last to be told.
    EXPECT_EQ(navigator_.Calls.back(), "Synchronize 5");
    Module().DreamTable().Last();
    EXPECT_FALSE(items[0].Data.Empty);
    EXPECT_TRUE(items[1].Data.Empty);
    // Chapter 5 was saved by the move to the first entry, so on return the flags of 3 and 5 show
    // text and that of 4 does not.
    EXPECT_FALSE(items[2].Data.Empty);
    EXPECT_EQ(editors_[1].Text, "<P>on chapter 5</P>");
    // The navigator may choose another chapter on an entry change: that one is loaded.
    navigator_.Select = 3;
    Module().DreamTable().First();
    Module().DreamTable().Last();
    EXPECT_EQ(Module().AnalysisSerial().DetailID(), 3);
    EXPECT_EQ(editors_[1].Text, "<P>on chapter 3</P>");
}

TEST_F(CustomSerialDBControl, RefreshReloadsOnlyAnUnmodifiedEditor) {
    Connect();
    ASSERT_TRUE(Open());
    const std::int32_t id = AddDream("R", Day(2005, 4, 4));
    ASSERT_TRUE(editors_[0].Type("<P>mine</P>"));
    // Saving clears the flag, so the refresh below is free to replace the text.
    Module().SaveAll();
    {  // another program changes the row
        engine::TStrataTable other;
        other.SetDatabaseName(user_.Journal);
        other.SetTableName("TextField.DAT");
        other.Open();
        // The key is the entry's ID and chapter 1, the row the save has just written.
        ASSERT_TRUE(other.FindKey({platform::Variant(id), platform::Variant(1)}));
        other.Edit();
        other.FieldByName("Description")->SetAsString("<P>theirs</P>");
        other.Post();
    }
    Module().RefreshDreamTable();
    EXPECT_EQ(editors_[0].Text, "<P>theirs</P>");
    ASSERT_TRUE(editors_[0].Type("<P>typed again</P>"));
    Module().RefreshDreamTable();  // the refresh saves first, then the editor keeps its text
    EXPECT_EQ(editors_[0].Text, "<P>typed again</P>");
    EXPECT_EQ(ChapterRows().at({id, 1}), "<P>typed again</P>");
}

TEST_F(CustomSerialDBControl, FailedSaveKeepsTextFlagAndEntryAndTheNextSaveSucceeds) {
    Connect();
    ASSERT_TRUE(Open());
    const std::int32_t first = AddDream("First", Day(2006, 1, 1));
    const std::int32_t second = AddDream("Second", Day(2006, 1, 2));
    // Without retries, the locked row in the second part fails at once.
    Module().TextTable().SetLockRetryCount(0);
    // 1. a full disk
    ASSERT_TRUE(editors_[0].Type("<P>kept through a full disk</P>"));
    {
        platform::TFileFaults faults;
        faults.DiskFull = true;
        // The fault lasts only as long as this scope; the save after it finds a working disk
        // again.
        platform::TFileFaultScope scope(faults);
        // The move has to save first. When that fails the exception reaches the caller and the
        // entry must not change, or the typed text would sit beside the wrong dream.
        EXPECT_ANY_THROW(Module().DreamTable().First());
    }
    EXPECT_EQ(CurrentDream(), second);
    EXPECT_TRUE(editors_[0].Modified);
    EXPECT_EQ(editors_[0].Text, "<P>kept through a full disk</P>");
    // The failed post has to be cancelled: a text table left in edit or insert mode would disturb
    // the next save.
    EXPECT_EQ(Module().TextTable().State(), platform::dsBrowse);
    EXPECT_EQ(ChapterRows().count({second, 1}), 0u);
    // 2. the row locked by another program sharing the file
    Module().SaveAll();
    // The save just before created the row, so this change edits an existing row, one the peer can
    // lock.
    ASSERT_TRUE(editors_[0].Type("<P>kept through a lock</P>"));
    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/strata_table_peer", {});
    ASSERT_EQ(peer.ReadLine(10000), "ready");
    // One command, one answer. Waiting for each answer makes sure the peer has finished before the
    // test goes on.
    auto ask = [&](const std::string& command) {
        peer.WriteLine(command);
        return peer.ReadLine(10000);
    };
    ASSERT_EQ(ask("open shared " + user_.Journal + "TextField"), "ok");
    // Rows in key order: the two title rows, then the second dream's description.
    ASSERT_EQ(ask("first"), "ok");
    ASSERT_EQ(ask("next"), "ok");
    ASSERT_EQ(ask("next"), "ok");
    // Confirms that the peer stands on the description: the keys in order are (first, 0), (second,
    // 0) and (second, 1).
    ASSERT_EQ(ask("get ChapterID"), "ok 1");
    // Editing takes the row's lock in the peer and holds it until the cancel below.
    ASSERT_EQ(ask("edit"), "ok");
    EXPECT_THROW(Module().DreamTable().First(), engine::EStrataEngineError);
    EXPECT_EQ(CurrentDream(), second);
    EXPECT_TRUE(editors_[0].Modified);
    EXPECT_EQ(Module().TextTable().State(), platform::dsBrowse);
    // The file still holds the earlier text, while the new one waits in the editor with its flag
    // set.
    EXPECT_EQ(ChapterRows().at({second, 1}), "<P>kept through a full disk</P>");
    ASSERT_EQ(ask("cancel"), "ok");
    // The same move now succeeds and stores the waiting text. It works only because the failed
    // attempt kept both text and flag.
    Module().DreamTable().First();
    EXPECT_EQ(CurrentDream(), first);
    EXPECT_EQ(ChapterRows().at({second, 1}), "<P>kept through a lock</P>");
}

// Random steps over three editors: typing, chapters, moves, the year filter, search views,
// refreshes, SaveAll and a reopen. The model knows which steps save which editor; after each
// step the file's chapter rows equal the model and each editor shows its entry's stored text
// or what was typed into it since.
TEST_F(CustomSerialDBControl, RandomStepsKeepEveryTextInItsOwnRow) {
    Connect();
    ASSERT_TRUE(Open());
    std::vector<std::int32_t> years = {2001, 2002, 2003};
    for (int i = 0; i < 7; ++i) {
        // The years repeat every three dreams: 2001 gets dreams 0, 3 and 6, 2002 gets 1 and 4,
        // 2003 gets 2 and 5. The year filter therefore always leaves entries to move between.
        AddDream("Dream " + std::to_string(i), Day(years[static_cast<std::size_t>(i % 3)], 1 + i, 1));
        // Dreams 0, 2, 4 and 6 are marked as found, so the search view shows some entries and
        // leaves others out.
        if (i % 2 == 0) {
            Module().DreamTable().Edit();
            Module().DreamTable().FieldByName("SearchResult")->SetAsInteger(1);
            Module().DreamTable().Post();
        }
    }
    for (int i = 0; i < 3; ++i) AddDiary("Day " + std::to_string(i), Day(2004, 1 + i, 1));
    Module().ApplyListFilter(false, false);
    Module().ApplyListFilter(false, true);

    std::map<TKey, std::string> stored;  // the model of the chapter rows
    // What each editor holds and for which entry and chapter.
    auto serialOf = [&](int k) -> journal::TCustomSerialDBControl& {
        return k == 0 ? Module().DreamSerial() : k == 1 ? Module().AnalysisSerial() : Module().DiarySerial();
    };
    auto keyOf = [&](int k) { return TKey{serialOf(k).MasterID(), serialOf(k).DetailID()}; };
    // The entry and chapter each editor was on when last typed into. The text must be stored
    // there, wherever the control stands by the time it is saved.
    std::vector<TKey> pendingKey(3);
    // Updates the model for the editors a step is expected to save. It must run before the step
    // itself, because a save clears the Modified flag tested here.
    auto noteSaves = [&](std::initializer_list<int> ks) {
        for (int k : ks) {
            if (!editors_[k].Modified) continue;
            const TKey key = pendingKey[static_cast<std::size_t>(k)];
            // Entry ID 0 means there is no current entry, so there is no row to store into.
            if (key.first == 0) continue;
            // A blank text creates no row but does overwrite an existing one. Blank on a new
            // chapter changes nothing; blank over a stored "<P>t4</P>" leaves the row with the
            // blank text.
            if (stored.count(key) != 0 || !journal::EntryTextIsEmpty(editors_[k].Text)) stored[key] = editors_[k].Text;
        }
    };
    // The fixed seed gives the same steps on each run, so a failing step number can be reproduced.
    std::mt19937 random(4711);
    int counter = 0;
    for (int step = 0; step < 400; ++step) {
        // Typing takes three of the twelve values and dream moves two; the other steps take one
        // each, with 11 falling to the reopen.
        const int what = static_cast<int>(random() % 12);
        const int k = static_cast<int>(random() % 3);
        std::string name;
        switch (what) {
        case 0:
        case 1:
        case 2: {
            name = "type " + std::to_string(k);
            // About one text in five is blank, to reach the rule for empty texts. The counter
            // makes the others unique, so a text in a wrong row cannot match by chance.
            const std::string text = random() % 5 == 0 ? std::string() : "<P>t" + std::to_string(++counter) + "</P>";
            // The key is noted only when the editor took the text. Typing again before a save
            // replaces the text under the same key.
            if (editors_[k].Type(text)) pendingKey[static_cast<std::size_t>(k)] = keyOf(k);
            break;
        }
        case 3: {
            name = "chapter " + std::to_string(k);
            journal::TCustomSerialDBControl& serial = serialOf(k);
            const auto& item = serial.Items(static_cast<int>(random() % static_cast<unsigned>(serial.Count())));
            // Choosing the chapter that is already shown saves nothing, so the model expects a
            // save only on a real change.
            if (item.Data.ID != serial.DetailID()) noteSaves({k});
            serial.SetDetailID(item.Data.ID);
            break;
        }
        case 4:
        case 5: {
            name = "move";
            // Description and analysis hang on the dream entry and are saved together. The diary
            // text stays pending, and the save is expected even when the move ends on the same
            // entry.
            noteSaves({0, 1});
            switch (random() % 4) {
            case 0: Module().DreamTable().First(); break;
            case 1: Module().DreamTable().Last(); break;
            case 2: Module().DreamTable().Next(); break;
            default: Module().DreamTable().Prior(); break;
            }
            break;
        }
        case 6: {
            name = "diary move";
            noteSaves({2});
            if (random() % 2 == 0) Module().DiaryTable().Next();
            else Module().DiaryTable().Prior();
            break;
        }
        case 7: {
            const std::int32_t year = random() % 4 == 0 ? 0 : years[random() % 3];
            name = "year " + std::to_string(year);
            // Setting the same year again is no change and must not save; the list filter below is
            // expected to save whenever it is called.
            if (year != Module().YearFilter()) noteSaves({0, 1});
            Module().SetYearFilter(year);
            break;
        }
        case 8: {
            const bool search = random() % 2 == 0;
            name = search ? "search view" : "plain view";
            noteSaves({0, 1});
            Module().ApplyListFilter(search, false);
            break;
        }
        case 9:
            name = "refresh";
            noteSaves({0, 1});
            Module().RefreshDreamTable();
            break;
        case 10:
            name = "SaveAll";
            noteSaves({0, 1, 2});
            Module().SaveAll();
            break;
        default:
            name = "reopen";
            // Closing the tables has to save all three editors, since the reopened tables load
            // them anew.
            noteSaves({0, 1, 2});
            Module().CloseTables();
            ASSERT_TRUE(Open());
            Module().ApplyListFilter(false, true);
            break;
        }
        // Stops at the first difference, because later steps would build on a model that no longer
        // fits the file.
        ASSERT_EQ(ChapterRows(), stored) << "step " << step << ": " << name;
        for (int j = 0; j < 3; ++j) {
            // An editor with unsaved typing is skipped, as its text rightly differs from the file.
            // The others must show the stored text of their current key, or nothing when there is
            // no such row.
            if (editors_[j].Modified) continue;
            const auto found = stored.find(keyOf(j));
            ASSERT_EQ(editors_[j].Text, found == stored.end() ? std::string() : found->second)
                << "step " << step << ": " << name << ", editor " << j;
        }
    }
    // Guards against a run that passes because hardly anything was stored.
    EXPECT_GT(stored.size(), 10u);  // the steps did store texts in many rows
}

}  // namespace
