// The browse module on users made by the data generator: the word grid of a title, the
// incremental search, the explanation page and followed links, and adding, editing and deleting
// the words of a custom title.

#include <gtest/gtest.h>

#include "engine/dataset/StrataTable.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/DictionaryTexts.h"
#include "journal/shared/DravonaError.h"
#include "platform/db/DataSource.h"
#include "tests/journal/dictionary/DictionaryFixture.h"

using namespace journal;
using journaltest::DictionaryTest;

namespace {

// Drives the browse module against the tables of a generated user and watches it from outside.
// Browse() opens the tables, builds the one module a test may have, and records the page at each
// word change in pages_. Tests then move the grid or call an action and compare three things: the
// row the grid stands on, the last recorded page, and row counts read from the stored tables.
// Dialogs are replaced by callbacks on the module or by the global UiHooks, which TearDown clears
// again.
class DictBrowseModuleTest : public DictionaryTest {
protected:
    void TearDown() override {
        // The module goes before the base fixture, because it was built on Titles(). Its callback
        // also writes to pages_, which is declared after browse_ and would otherwise be destroyed
        // first.
        browse_.reset();
        // The hooks are global and may hold lambdas that capture a finished test's locals by
        // reference, so they must not outlive the test.
        UiHooks().AskYesNo = nullptr;
        UiHooks().InputQuery = nullptr;
        DictionaryTest::TearDown();
    }
    TDictBrowseModule& Browse() {
        Open();
        // Call Browse() once per test: the new module is constructed before the old pointer is
        // released, and a second live module throws.
        browse_ = std::make_unique<TDictBrowseModule>(Titles());
        browse_->OpenTables(user_ + "Dictionary/", dist_ + "Database/Symbols", Titles().DefaultLanguage());
        // Set before the word source is enabled, so that pages announced from then on are
        // recorded.
        browse_->OnWordChange = [this] { pages_.push_back(browse_->Page()); };
        browse_->WordSource().SetEnabled(true);
        return *browse_;
    }
    std::string Current() { return browse_->AWTable().FieldByName("Name")->AsString(); }
    int Rows(const std::string& name) { return Table(user_ + "Dictionary/", name)->RecordCount(); }
    // The page the module builds for a built-in word.
    std::string BuiltInPage(const std::string& word) {
        const int id = EntryID("W_EN.dat", word);
        // Language 1 and title 0 are the same pair as in kEnglishBuiltIn. Building replaces the
        // module's current page, which is why tests compare against the copies in pages_.
        browse_->BuildWordPage(1, 0, id);
        return browse_->Page();
    }
    // The dialog answers the module gets: word, description and links typed, OK.
    void Answer(const std::string& word, const std::string& description, const std::string& links) {
        // Captures by value, since the arguments are gone by the time the dialog runs. An empty
        // word leaves the module's own word in place, while description and links are overwritten
        // even when empty.
        browse_->OnTitleWordDialog = [=](std::string& w, std::string& d, std::string& l, bool) {
            if (!word.empty()) w = word;
            d = description;
            l = links;
            return true;
        };
    }

    std::unique_ptr<TDictBrowseModule> browse_;
    std::vector<std::string> pages_;
};

const TTitleInfo kEnglishBuiltIn{1, 0, true};

TEST_F(DictBrowseModuleTest, SearchMovesToTheFirstWordAtOrAfterTheLettersAndShowsItsPage) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    browse.SelectTitle(kEnglishBuiltIn);
    ASSERT_FALSE(browse.AWTable().IsEmpty());
    // Drops pages recorded while the title was selected, so the checks below depend on the search
    // alone.
    pages_.clear();
    browse.FindWord("do");
    // Only the two letters searched for are compared, in capitals although typed in lower case;
    // which DO word comes first depends on the word list.
    EXPECT_EQ(Current().substr(0, 2), "DO");
    ASSERT_FALSE(pages_.empty());
    EXPECT_EQ(pages_.back(), BuiltInPage(Current()));
    EXPECT_NE(pages_.back().find("<p>"), std::string::npos);
    EXPECT_EQ(pages_.back().find("<h"), std::string::npos);  // no heading
}

TEST_F(DictBrowseModuleTest, AFollowedLinkShowsTheEnglishWordWhileTheGridStays) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    browse.SelectTitle(kEnglishBuiltIn);
    browse.FindWord("ACCIDENT");
    ASSERT_EQ(Current(), "ACCIDENT");
    // Built before pages_ is cleared, so making the expected page cannot count as the link's
    // result.
    const std::string car = BuiltInPage("CAR");
    pages_.clear();
    browse.ShowLinkedWord("car", kEnglishBuiltIn);
    ASSERT_FALSE(pages_.empty());
    EXPECT_EQ(pages_.back(), car);
    EXPECT_EQ(Current(), "ACCIDENT");
    // The next real move shows its own word again.
    browse.AWTable().Next();
    EXPECT_EQ(pages_.back(), BuiltInPage(Current()));
}

TEST_F(DictBrowseModuleTest, AddingWordsToACustomTitle) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    const int title = AddTitle(1, "Anna", "Mine");
    const TTitleInfo info{1, title, false};
    browse.SelectTitle(info);
    // Counts before any change; the checks below are differences from these.
    const int words = Rows("W_EN.dat");
    const int links = Rows("LTW.dat");

    // A word the list knows (a built-in one) gets only the title's link and explanation.
    Answer("dog", "My dog.", "CAT");
    ASSERT_TRUE(browse.AddTitleWord(info));
    EXPECT_EQ(Rows("W_EN.dat"), words);
    EXPECT_EQ(Rows("LTW.dat"), links + 1);
    EXPECT_EQ(Current(), "DOG");

    // A new word gets a word-list row with a higher number, in capitals.
    Answer("  caf\xE9 ", "Coffee.", "");
    ASSERT_TRUE(browse.AddTitleWord(info));
    EXPECT_EQ(Rows("W_EN.dat"), words + 1);
    const int cafe = EntryID("W_EN.dat", "CAF\xC9");
    EXPECT_GT(cafe, EntryID("W_EN.dat", "DOG"));
    // Numbers up to kLastBuiltInEntryID belong to built-in words, so a user's word must lie above
    // it.
    EXPECT_GT(cafe, kLastBuiltInEntryID);
    auto custom = Table(user_ + "Dictionary/", "Custom.DAT");
    // The key of Custom.DAT is language, word number, title, in that order.
    ASSERT_TRUE(custom->FindKey({platform::Variant(1), platform::Variant(cafe), platform::Variant(title)}));
    EXPECT_EQ(custom->FieldByName("Description")->AsString(), "Coffee.");

    // A built-in title takes no words; a blank word stores nothing; a long one is refused.
    EXPECT_FALSE(browse.AddTitleWord(kEnglishBuiltIn));
    Answer("   ", "x", "");
    EXPECT_FALSE(browse.AddTitleWord(info));
    // One letter more than the 25 that the import tests store. The count below shows that the
    // refusal leaves no row behind.
    Answer(std::string(26, 'W'), "x", "");
    EXPECT_THROW(browse.AddTitleWord(info), EDravonaError);
    EXPECT_EQ(Rows("W_EN.dat"), words + 1);
}

TEST_F(DictBrowseModuleTest, EditingAWordWithoutExplanationStartsEmpty) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    const int title = AddTitle(1, "Anna", "Mine");
    const TTitleInfo info{1, title, false};
    browse.SelectTitle(info);
    int nameID = 0;
    // SaveName links the word to the title without writing an explanation, which is the state this
    // test needs; SaveEntry would write one.
    browse.SaveName(title, 1, nameID, "owl");
    browse.FindWord("OWL");
    // A start value other than empty tells a dialog that got an empty text from one that was not
    // called.
    std::string seen = "unset";
    browse.OnTitleWordDialog = [&](std::string& w, std::string& d, std::string&, bool edit) {
        EXPECT_TRUE(edit);
        EXPECT_EQ(w, "OWL");
        seen = d;
        d = "Wise.";
        return true;
    };
    ASSERT_TRUE(browse.EditTitleWord(info));
    EXPECT_EQ(seen, "");
    // The edit also refreshes the display: the last recorded page already has the new text.
    EXPECT_NE(pages_.back().find("Wise."), std::string::npos);
}

TEST_F(DictBrowseModuleTest, DeletingKeepsBuiltInAndSharedWordsAndDropsALoneUserWord) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    const int mine = AddTitle(1, "Anna", "Mine");
    const int other = AddTitle(1, "Anna", "Other");
    const TTitleInfo info{1, mine, false};
    // SHARED hangs under two titles, DOG is built in, and LONER belongs to this title alone. All
    // three lose their link to the title, but only LONER may also lose its word-list row.
    browse.SaveEntry(other, 1, "SHARED", "theirs", "");
    browse.SaveEntry(mine, 1, "SHARED", "mine", "");
    browse.SaveEntry(mine, 1, "DOG", "mine", "");
    browse.SaveEntry(mine, 1, "LONER", "mine", "");
    browse.SelectTitle(info);
    std::vector<std::string> asked;
    UiHooks().AskYesNo = [&](const std::string& text) {
        asked.push_back(text);
        return true;
    };
    for (const std::string word : {"DOG", "SHARED", "LONER"}) {
        browse.FindWord(word);
        ASSERT_EQ(Current(), word);
        EXPECT_TRUE(browse.DeleteTitleWord(info)) << word;
    }
    EXPECT_EQ(asked.front(), "You are about to delete DOG. Continue?");
    EXPECT_NE(EntryID("W_EN.dat", "DOG"), 0);
    EXPECT_NE(EntryID("W_EN.dat", "SHARED"), 0);
    EXPECT_EQ(EntryID("W_EN.dat", "LONER"), 0);
    EXPECT_TRUE(browse.AWTable().IsEmpty());

    // "No" (or no one to ask) deletes nothing.
    browse.SaveEntry(mine, 1, "KEPT", "mine", "");
    browse.FindWord("KEPT");
    // Without a hook the question counts as answered with no, so the word stays and the call
    // returns false.
    UiHooks().AskYesNo = nullptr;
    EXPECT_FALSE(browse.DeleteTitleWord(info));
    EXPECT_EQ(Current(), "KEPT");
}

TEST_F(DictBrowseModuleTest, SavingRefusesAMissingWordListAndATitleBeyondSixteenBits) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    browse.SelectTitle(kEnglishBuiltIn);
    const int links = Rows("LTW.dat");
    int nameID = 0;
    EXPECT_THROW(browse.SaveName(5, 4, nameID, "CHAT"), EDravonaError);  // French: no word list
    // 32767 is the largest signed 16-bit number, so 32768 is the first title refused and 32767
    // below is the last accepted. Both refusals come before the link or the word is written.
    EXPECT_THROW(browse.SaveName(32768, 1, nameID, "CHAT"), EDravonaError);
    EXPECT_EQ(Rows("LTW.dat"), links);
    EXPECT_EQ(EntryID("W_EN.dat", "CHAT"), 0);
    browse.SaveName(32767, 1, nameID, "CHAT");
    EXPECT_EQ(Rows("LTW.dat"), links + 1);
}

TEST_F(DictBrowseModuleTest, WordDialogForTheLanguage) {
    MakeUser();
    TDictBrowseModule& browse = Browse();
    browse.SetLanguage(1);
    // Cancelled or blank input ends the action.
    UiHooks().InputQuery = [](const std::string&, const std::string&, std::string&) { return false; };
    EXPECT_FALSE(browse.AddNewWord());
    UiHooks().InputQuery = [](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "New word for dictionary");
        EXPECT_EQ(prompt, "Please enter the new word:");
        // Confirmed with OK but only blanks, which must end like a cancel.
        value = "  ";
        return true;
    };
    EXPECT_FALSE(browse.AddNewWord());

    // Every custom title of the language is offered; only titles with a text are saved.
    const int second = AddTitle(1, "Anna", "Second");
    browse.SaveEntry(second, 1, "MOON", "old", "SUN");
    Titles().ReadDefaultLanguage(user_ + "Dravona.ini");  // lists the custom titles again
    // Titles, Descriptions and Links run in parallel, and each title's number travels as the
    // object of its entry. The test adds one title, so the second one offered was already in the
    // generated user.
    browse.OnWordDialog = [&](TCustomDesc& desc, bool addMode) {
        EXPECT_FALSE(addMode);
        EXPECT_EQ(desc.Word, "MOON");
        EXPECT_EQ(desc.Titles.Count(), 2);
        for (int i = 0; i < desc.Titles.Count(); ++i) {
            if (platform::IdFromObject(desc.Titles.Objects(i)) == second) {
                EXPECT_EQ(desc.Descriptions.Strings(i), "old");
                EXPECT_EQ(desc.Links.Strings(i), "SUN");
                // The module takes its result from the same object: what the dialog leaves here is
                // saved once it returns true.
                desc.Descriptions.SetString(i, "new");
            }
        }
        return true;
    };
    EXPECT_TRUE(browse.EditWord("moon"));
    auto custom = Table(user_ + "Dictionary/", "Custom.DAT");
    ASSERT_TRUE(custom->FindKey({platform::Variant(1), platform::Variant(EntryID("W_EN.dat", "MOON")),
                                 platform::Variant(second)}));
    EXPECT_EQ(custom->FieldByName("Description")->AsString(), "new");
}

TEST_F(DictBrowseModuleTest, OneModuleAtATime) {
    MakeUser();
    Browse();
    // The global accessor follows the module's lifetime: set while it exists, null after it is
    // destroyed.
    EXPECT_EQ(DictBrowseModule(), browse_.get());
    EXPECT_THROW(TDictBrowseModule second(Titles()), EDravonaError);
    browse_.reset();
    EXPECT_EQ(DictBrowseModule(), nullptr);
}

}  // namespace
