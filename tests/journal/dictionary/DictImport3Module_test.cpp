// Export, import and deletion of dictionary titles on users made by the data generator: the
// exchange file written byte for byte, a round trip into a second user, repeated imports, files
// that name a language the system does not know or a path, and the outcome every operation
// reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "journal/dictionary/DictImport3Module.h"
#include "journal/shared/DravonaError.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"
#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/journal/dictionary/ExchangeGolden.h"

using namespace journal;
using journaltest::DictionaryTest;
namespace fs = std::filesystem;

namespace {

// Runs export, import and deletion of titles on the tables and files of generated users. Tests
// write title, link and explanation rows straight into the tables, or build an exchange file with
// Head() and Entry(), and then let a fresh module work on them. The outcome is read from the
// return value, Message() and the counters, and checked against the tables and files themselves.
// Only one module may exist at a time, so each must be gone before Module() is called again, even
// for another user.
class DictImport3ModuleTest : public DictionaryTest {
protected:
    std::string Dictionary() const { return user_ + "Dictionary/"; }
    std::string Codes() const { return dist_ + "Database/Codes"; }

    std::unique_ptr<TDictImport3Module> Module(const std::string& user) {
        auto module = std::make_unique<TDictImport3Module>();
        // No word list is opened here; the module opens one during an import, once the file has
        // named its language.
        module->OpenTables(user + "Dictionary/", Codes());
        return module;
    }
    int AddTitleRow(int kind, int languageID, const std::string& author, const std::string& title) {
        auto table = Table(Dictionary(), "Title.DAT");
        table->Append();
        table->FieldByName("KindID")->SetAsInteger(kind);
        table->FieldByName("Author")->SetAsString(author);
        table->FieldByName("Title")->SetAsString(title);
        table->FieldByName("LanguageID")->SetAsInteger(languageID);
        table->Post();
        // The table assigns TitleID when the row is posted, so it can only be read afterwards.
        return table->FieldByName("TitleID")->AsInteger();
    }
    // A link row carries the word's text as well as its number, and both must belong to the same
    // word-list row.
    void AddLink(int languageID, int titleID, const std::string& word, int nameID) {
        auto table = Table(Dictionary(), "LTW.dat");
        table->Append();
        table->FieldByName("LanguageID")->SetAsInteger(languageID);
        table->FieldByName("DictTitleID")->SetAsInteger(titleID);
        table->FieldByName("Name")->SetAsString(word);
        table->FieldByName("NameID")->SetAsInteger(nameID);
        table->Post();
    }
    // A word of the title with its explanation (none when description is null).
    void AddTitleWord(int titleID, const std::string& word, const char* description, const std::string& links) {
        // EntryID gives 0 for an unknown word. A known one, such as the built-in DOG, is reused so
        // that the list gets no second row for it.
        int id = EntryID("W_EN.dat", word);
        if (id == 0) id = AppendWord("W_EN.dat", word);
        AddLink(1, titleID, word, id);
        if (description != nullptr) AddCustom(1, id, titleID, description, links);
    }
    int RowCount(const std::string& user, const std::string& name) {
        auto table = Table(user + "Dictionary/", name);
        return table->RecordCount();
    }
    // Removes the word list's files, whatever the letter case of their names.
    void RemoveWordList(const std::string& code) {
        for (const auto& item : fs::directory_iterator(Dictionary())) {
            // Compared in capitals because the names may be stored in either case; the data file
            // and its index both have to go.
            const std::string name = platform::AnsiUpperCase(item.path().filename().string());
            if (name == "W_" + code + ".DAT" || name == "W_" + code + ".IDX") fs::remove(item.path());
        }
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(platform::FileExists(Dictionary() + "W_" + code + ".dat"));
    }
    static std::string Read(const std::string& path) {
        // Binary mode keeps CR LF as it is, so contents can be compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string WriteFile(const std::string& name, const std::string& content) {
        const std::string path = users_ + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The kitchen title of the golden file, with FIG listed but unexplained.
    int MakeKitchenTitle() {
        const int titleID = AddTitleRow(1, 1, "Ann", "Kitchen Words");
        // Markup and a bare ampersand show whether the text survives being written into HTML and
        // read back; EGG does the same for a line break.
        AddTitleWord(titleID, "CAF\xC9", "Less <b>than</b> & more", "DOG");
        AddTitleWord(titleID, "DOG", "A dog.", "CAF\xC9, EGG");
        AddTitleWord(titleID, "EGG", "Line one\r\nline two", "");
        // Linked to the title but without a Custom.DAT row: the export counts it and does not
        // write it.
        AddTitleWord(titleID, "FIG", nullptr, "");
        return titleID;
    }
    // The explanation of Word under the title: description and bookmarks; empty when missing.
    std::pair<std::string, std::string> Explanation(const std::string& user, int languageID,
                                                    const std::string& wordList, int titleID,
                                                    const std::string& word) {
        auto words = Table(user + "Dictionary/", wordList);
        // The word's number is looked up first because Custom.DAT is keyed by number, not text. An
        // unknown word and a missing explanation both give two empty strings, just like an
        // explanation stored empty.
        if (!words->FindKey({platform::Variant(word)})) return {};
        auto custom = Table(user + "Dictionary/", "Custom.DAT");
        if (!custom->FindKey({platform::Variant(languageID), words->FieldByName("EntryID")->AsVariant(),
                              platform::Variant(titleID)}))
            return {};
        return {custom->FieldByName("Description")->AsString(), custom->FieldByName("Bookmarks")->AsString()};
    }
    int FindTitle(const std::string& user, int kind, const std::string& author, const std::string& title) {
        auto table = Table(user + "Dictionary/", "Title.DAT");
        // The kind is part of the key, so the same author and title can be stored once as kind 1
        // and once as kind 2.
        return table->FindKey({platform::Variant(kind), platform::Variant(author), platform::Variant(title)})
                   ? table->FieldByName("TitleID")->AsInteger()
                   : 0;
    }
    // The arguments go in unescaped, so a caller who needs a special character writes the HTML
    // form itself, as in caf&#233;.
    static std::string Entry(const std::string& word, const std::string& lang, const std::string& text) {
        return "<!-- Symbol: SymbolID=\"" + word + "\" -->\r\n<!-- Symbol: SectionStart=\"Description\" Lang=\"" +
               lang + "\" -->\r\n<!-- Symbol: SubSectionStart=\"Description\" -->\r\n<H3>Description</H3>\r\n"
               "<!-- Symbol: SubSectionGo -->\r\n" + text + "\r\n<!-- Symbol: SymbolEnd -->\r\n";
    }
    static std::string Head(const std::string& author, const std::string& title) {
        return "<HTML><HEAD><TITLE>" + title + "</TITLE><META NAME=\"Author\" CONTENT=\"" + author +
               "\"></HEAD><BODY>\r\n";
    }
};

TEST_F(DictImport3ModuleTest, ExportWritesTheGoldenFileAndCountsUnexplainedWords) {
    MakeUser();
    const int titleID = MakeKitchenTitle();
    auto module = Module(user_);
    const std::string target = users_ + "kitchen.html";
    // The target already exists, so the export must replace it and not add to it.
    WriteFile("kitchen.html", "an older export");
    // Starts at -1 so that the value checked below must come from the call.
    int count = -1;
    ASSERT_TRUE(module->ExportTitle(titleID, 1, "Ann", "Kitchen Words", target, count));
    // The title lists four words, CAF\xC9, DOG, EGG and FIG, and three of them have an
    // explanation. The message also reports the four.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(module->Written(), 3);
    EXPECT_EQ(Read(target), journaltest::kGolden);
    // The export goes through a .tmp file beside the target, which must be gone after success.
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_EQ(module->Message(), "The \"Kitchen Words\" title (4 symbols) was succesfully exported to the file \"" +
                                     target + "\".");
    EXPECT_FALSE(module->WTable().Active());  // an export needs no word list
}

TEST_F(DictImport3ModuleTest, ExportOfAnUnknownLanguageWritesNothingAndSaysSo) {
    MakeUser();
    const int titleID = MakeKitchenTitle();
    auto module = Module(user_);
    int count = -1;
    // Neither 0 nor 77 is a known language. Both calls return false instead of throwing, and the
    // count goes from -1 to 0.
    EXPECT_FALSE(module->ExportTitle(titleID, 0, "Ann", "Kitchen Words", users_ + "none.html", count));
    EXPECT_FALSE(module->ExportTitle(titleID, 77, "Ann", "Kitchen Words", users_ + "none.html", count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(fs::exists(users_ + "none.html"));
    EXPECT_NE(module->Message().find("unknown"), std::string::npos);
}

TEST_F(DictImport3ModuleTest, FailedExportKeepsTheOldFile) {
    MakeUser();
    const int titleID = MakeKitchenTitle();
    auto module = Module(user_);
    const std::string target = WriteFile("kitchen.html", "an older export");
    int count = 0;
    {
        platform::TFileFaults full;
        full.DiskFull = true;
        // The simulated full disk lasts until the end of this block, so the export further down
        // writes normally.
        platform::TFileFaultScope faults(full);
        EXPECT_THROW(module->ExportTitle(titleID, 1, "Ann", "Kitchen Words", target, count), platform::EFileError);
    }
    // Because the new text goes to the .tmp file first, a failure leaves the old export whole, and
    // the partial file is removed.
    EXPECT_EQ(Read(target), "an older export");
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    // The module is still usable, its LTW.dat without a range.
    EXPECT_TRUE(module->ExportTitle(titleID, 1, "Ann", "Kitchen Words", target, count));
    EXPECT_EQ(Read(target), journaltest::kGolden);
}

TEST_F(DictImport3ModuleTest, RoundTripIntoASecondUser) {
    MakeUser();
    const int titleID = MakeKitchenTitle();
    const std::string file = users_ + "kitchen.html";
    int count = 0;
    // The module is a temporary that is destroyed at the end of this statement, which makes room
    // for the second user's module below.
    Module(user_)->ExportTitle(titleID, 1, "Ann", "Kitchen Words", file, count);

    datagen::TNewUserOptions options;
    options.Dist = dist_;
    const std::string bert = datagen::CreateUser(users_, "Bert", options);
    const int titlesBefore = RowCount(bert, "Title.DAT");
    auto module = Module(bert);
    // Makes the title kind 2, which FindTitle asks for below; without this call an import stores
    // kind 1, as the other tests show.
    module->SetImported(true);
    ASSERT_TRUE(module->ImportTitle(file));
    EXPECT_EQ(module->Message(), kDictionaryImported);
    // Three and not four, because FIG had no explanation and so is not in the file.
    EXPECT_EQ(module->Stored(), 3);
    const int imported = FindTitle(bert, 2, "Ann", "Kitchen Words");
    ASSERT_NE(imported, 0);
    EXPECT_EQ(RowCount(bert, "Title.DAT"), titlesBefore + 1);
    EXPECT_EQ(Explanation(bert, 1, "W_EN.dat", imported, "CAF\xC9"),
              (std::pair<std::string, std::string>{"Less <b>than</b> & more", "DOG"}));
    EXPECT_EQ(Explanation(bert, 1, "W_EN.dat", imported, "DOG"),
              (std::pair<std::string, std::string>{"A dog.", "CAF\xC9, EGG"}));
    EXPECT_EQ(Explanation(bert, 1, "W_EN.dat", imported, "EGG"),
              (std::pair<std::string, std::string>{"Line one\r\nline two", ""}));
    // Needed before the next Module(bert), which would throw while this one exists.
    module.reset();

    // Importing again adds no title and no word link; the texts are the file's again.
    auto custom = Table(bert + "Dictionary/", "Custom.DAT");
    custom->First();
    // Overwrites each explanation, so that finding "A dog." after the second import proves the
    // text was written again and not just left over. Description is not part of the key, so
    // posting does not move the row in the walk.
    while (!custom->Eof()) {
        custom->Edit();
        custom->FieldByName("Description")->SetAsString("changed");
        custom->Post();
        custom->Next();
    }
    custom.reset();
    const int links = RowCount(bert, "LTW.dat");
    auto again = Module(bert);
    again->SetImported(true);
    ASSERT_TRUE(again->ImportTitle(file));
    // The second import finds the title by kind, author and title and uses its number again.
    EXPECT_EQ(again->TitleID(), imported);
    EXPECT_EQ(RowCount(bert, "Title.DAT"), titlesBefore + 1);
    EXPECT_EQ(RowCount(bert, "LTW.dat"), links);
    EXPECT_EQ(Explanation(bert, 1, "W_EN.dat", imported, "DOG").first, "A dog.");
}

TEST_F(DictImport3ModuleTest, OnlyTheFirstLanguageIsImportedAndBadWordsAreCounted) {
    MakeUser();
    // The first entry sets the language to English. ANT, the 25 letters and the accented word are
    // stored, which makes 3; the empty, blank and 26-letter words are skipped, which also makes 3.
    // The Dutch BIJ counts in neither.
    const std::string file = WriteFile(
        "mixed.html", Head("Zoe", "Mixed") + Entry("ANT", "en", "An ant.") + Entry("BIJ", "nl", "Een bij.") +
                          Entry("", "en", "no word") + Entry("   ", "en", "blank") +
                          Entry(std::string(26, 'W'), "en", "too long") + Entry(std::string(25, 'V'), "en", "fits") +
                          Entry("caf&#233;", "en", "lower case"));
    auto module = Module(user_);
    ASSERT_TRUE(module->ImportTitle(file));
    EXPECT_EQ(module->Stored(), 3);
    EXPECT_EQ(module->Skipped(), 3);
    // The leading blank keeps a number such as 13 from matching.
    EXPECT_NE(module->Message().find(" 3 entries"), std::string::npos) << module->Message();
    const int title = FindTitle(user_, 1, "Zoe", "Mixed");
    EXPECT_EQ(Explanation(user_, 1, "W_EN.dat", title, "ANT").first, "An ant.");
    EXPECT_EQ(Explanation(user_, 1, "W_EN.dat", title, std::string(25, 'V')).first, "fits");
    // Character 233 is byte E9, stored as the capital C9 like any other word typed in lower case.
    EXPECT_EQ(Explanation(user_, 1, "W_EN.dat", title, "CAF\xC9").first, "lower case");
    EXPECT_EQ(EntryID("W_NL.dat", "BIJ"), 0);
}

TEST_F(DictImport3ModuleTest, LanguageCodesThatAreNoLanguageStoreNothing) {
    MakeUser();
    const int titles = RowCount(user_, "Title.DAT");
    const int words = RowCount(user_, "W_EN.dat");
    // One code has the right length but is unknown; the others are too short, too long, or contain
    // dots, slashes or a backslash. As the code becomes part of the word list's file name, each
    // must be refused before a file is opened.
    for (const std::string code : {"EN/../../X", "XX", "E", "ENG", "E.", "..", "EN\\"}) {
        const std::string file = WriteFile("bad.html", Head("Zoe", "Bad " + code) + Entry("ANT", code, "An ant."));
        auto module = Module(user_);
        // Caught by hand because the text matters too: the message repeats the code in capitals.
        // Another exception type would still fail the test.
        try {
            module->ImportTitle(file);
            ADD_FAILURE() << code << " was accepted";
        } catch (const EDravonaError& e) {
            EXPECT_EQ(std::string(e.what()), kInvalidLanguageCode + platform::AnsiUpperCase(code)) << code;
        }
        // Shows that the refusal came before the word list was opened.
        EXPECT_FALSE(module->WTable().Active()) << code;
    }
    EXPECT_EQ(RowCount(user_, "Title.DAT"), titles);
    EXPECT_EQ(RowCount(user_, "W_EN.dat"), words);
    EXPECT_FALSE(fs::exists(users_ + "X"));
}

TEST_F(DictImport3ModuleTest, FilesWithoutEntriesAuthorOrTitleStoreNothingAndSaySo) {
    MakeUser();
    const int titles = RowCount(user_, "Title.DAT");
    struct TCase { std::string Content; const char* Says; };
    // The cases get further one by one: no entry at all, an end mark without a word, a word
    // without a language, a missing author, a blank title, and at last a complete file whose only
    // word is empty. Even that one must not leave a title row, as the count at the end shows.
    const TCase cases[] = {
        {"", "no dictionary entries"},
        {Head("Zoe", "T") + "<!-- Symbol: SymbolEnd -->", "no dictionary entries"},
        {Head("Zoe", "T") + "<!-- Symbol: SymbolID=\"ANT\" --><!-- Symbol: SymbolEnd -->", "no language"},
        {Head("", "T") + Entry("ANT", "en", "x"), "no author or no title"},
        {Head("Zoe", "  ") + Entry("ANT", "en", "x"), "no author or no title"},
        {Head("Zoe", "T") + Entry("", "en", "x"), "None of the file's 1 entries"},
    };
    for (const TCase& c : cases) {
        // Built inside the loop so that it is destroyed before the next round creates its own.
        auto module = Module(user_);
        EXPECT_FALSE(module->ImportTitle(WriteFile("empty.html", c.Content))) << c.Says;
        EXPECT_NE(module->Message().find(c.Says), std::string::npos) << module->Message();
    }
    auto module = Module(user_);
    // A missing file is reported by false, not by an exception.
    EXPECT_FALSE(module->ImportTitle(users_ + "absent.html"));
    EXPECT_EQ(RowCount(user_, "Title.DAT"), titles);
}

TEST_F(DictImport3ModuleTest, LongAuthorAndTitleAreCutSoAReimportFindsThem) {
    MakeUser();
    // The author has 50 letters and the title 45 + 4 = 49 characters; both are cut to 40, so only
    // T's remain of the title. The lookup must use the cut text too, or the second import would
    // miss the row and add another title.
    const std::string author(50, 'A'), title = std::string(45, 'T') + " end";
    const std::string file = WriteFile("long.html", Head(author, title) + Entry("ANT", "EN", "x"));
    ASSERT_TRUE(Module(user_)->ImportTitle(file));
    // Counted after the first import, so an unchanged count means that the second one added no
    // title.
    const int titles = RowCount(user_, "Title.DAT");
    auto again = Module(user_);
    ASSERT_TRUE(again->ImportTitle(file));
    EXPECT_EQ(RowCount(user_, "Title.DAT"), titles);
    EXPECT_EQ(FindTitle(user_, 1, std::string(40, 'A'), std::string(40, 'T')), again->TitleID());
}

TEST_F(DictImport3ModuleTest, ADutchOnlyUserImportsWithoutAnEnglishWordList) {
    MakeUser("DUTCH");
    // With the English list gone, the import can only succeed if it opens nothing but the list the
    // file names.
    RemoveWordList("EN");
    const std::string file = WriteFile("nl.html", Head("Zoe", "Dieren") + Entry("BIJ", "nl", "Een bij."));
    auto module = Module(user_);
    ASSERT_TRUE(module->ImportTitle(file));
    EXPECT_EQ(module->LanguageCode(), "NL");
    const int title = FindTitle(user_, 1, "Zoe", "Dieren");
    EXPECT_EQ(Explanation(user_, 2, "W_NL.dat", title, "BIJ").first, "Een bij.");
    module.reset();
    // Deleting must manage without the English list as well.
    EXPECT_TRUE(Module(user_)->DeleteTitle(title));
}

TEST_F(DictImport3ModuleTest, AMissingWordListRaisesTheEngineError) {
    MakeUser();
    RemoveWordList("EN");
    const int titles = RowCount(user_, "Title.DAT");
    const std::string file = WriteFile("en.html", Head("Zoe", "Animals") + Entry("ANT", "en", "An ant."));
    EXPECT_ANY_THROW(Module(user_)->ImportTitle(file));
    // The word list has to be opened before the title row is added; in the other order this
    // failure would leave an empty title behind.
    EXPECT_EQ(RowCount(user_, "Title.DAT"), titles);
    // The exception also destroyed the temporary module, so the single place is free again.
    EXPECT_EQ(DictImport3Module(), nullptr);
}

TEST_F(DictImport3ModuleTest, DeleteRemovesLinksAndExplanationsButKeepsWords) {
    MakeUser();
    const int kitchen = MakeKitchenTitle();
    const int other = AddTitleRow(1, 1, "Ann", "Other");
    // DOG is now explained under two titles, so deleting by word alone would show up in the last
    // check of this part.
    AddTitleWord(other, "DOG", "Another dog.", "");
    const int links = RowCount(user_, "LTW.dat");
    const int words = RowCount(user_, "W_EN.dat");
    auto module = Module(user_);
    ASSERT_TRUE(module->DeleteTitle(kitchen));
    EXPECT_EQ(module->Message(), "The title \"Kitchen Words\" has been deleted.");
    module.reset();
    // Four links go, including that of the unexplained FIG.
    EXPECT_EQ(RowCount(user_, "LTW.dat"), links - 4);
    // Words stay in the list even when no title uses them any more, unlike deleting a single word
    // in the browse module.
    EXPECT_EQ(RowCount(user_, "W_EN.dat"), words);
    EXPECT_EQ(FindTitle(user_, 1, "Ann", "Kitchen Words"), 0);
    EXPECT_EQ(Explanation(user_, 1, "W_EN.dat", kitchen, "DOG").first, "");
    EXPECT_EQ(Explanation(user_, 1, "W_EN.dat", other, "DOG").first, "Another dog.");

    auto again = Module(user_);
    EXPECT_FALSE(again->DeleteTitle(kitchen));
    EXPECT_NE(again->Message().find("no longer exists"), std::string::npos);
    // Language 99 is unknown, so the deletion is refused and the title row stays.
    const int stray = AddTitleRow(1, 99, "Ann", "Stray");
    EXPECT_FALSE(again->DeleteTitle(stray));
    EXPECT_NE(again->Message().find("unknown"), std::string::npos);
    EXPECT_NE(FindTitle(user_, 1, "Ann", "Stray"), 0);
}

TEST_F(DictImport3ModuleTest, OneModuleAtATime) {
    MakeUser();
    auto first = Module(user_);
    EXPECT_EQ(DictImport3Module(), first.get());
    // The refused second module must leave the first one registered until its own reset below.
    EXPECT_THROW(TDictImport3Module(), EDravonaError);
    first.reset();
    EXPECT_EQ(DictImport3Module(), nullptr);
}

}  // namespace
