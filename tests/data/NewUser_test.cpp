// New users made as the administration program makes them: the folder from the template, the
// language, the user's own dictionary title, and entries stored as the import writer stores them.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "journal/shared/DefLang.h"
#include "journal/shared/Folders.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/StringList.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/FolderNames.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/Entries.h"

namespace {

using namespace datatest;

// Makes journal users in a scratch users folder, through datagen::CreateUser or the built command
// line tool, then reads the result back from the tables, the ini file and the file permissions.
// CreateUser returns the new user's folder, and the tests open its Journal and Dictionary tables
// from there. Failure turns a refusal into its message so that refusals can be compared as text.
// The demo entries test at the end stands outside the fixture: it parses the source text and makes
// no user.
class NewUserTest : public DataTest {
protected:
    // Has no trailing slash, so ListUserFolders and the path comparisons add their own.
    std::string Users() const { return Path("Dreamers"); }

    // The failure message of making a user, "" when it was made.
    std::string Failure(const std::string& name, const datagen::TNewUserOptions& options = {}) {
        // Only EDataGenError becomes text; any other exception leaves the helper and fails the
        // test.
        try {
            datagen::CreateUser(Users(), name, options);
        } catch (const datagen::EDataGenError& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(NewUserTest, MadeUserIsListedWithItsLanguageAndOwnTitle) {
    datagen::TNewUserOptions options;
    // Given in lower case on purpose: the ini file below must still hold "DUTCH", so the name is
    // matched without regard to case.
    options.Language = "dutch";
    const std::string folder = datagen::CreateUser(Users(), "Anna", options);
    // The returned path ends in a slash; the tests rely on that when they append "Journal" or
    // "Dictionary" directly.
    EXPECT_EQ(folder, Users() + "/Anna/");
    platform::TStringList users;
    journal::ListUserFolders(users, Users() + "/");
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users.Strings(0), "Anna");

    // The users folder made for the first user, and the user's tables, are the user's alone.
    EXPECT_EQ(fs::status(Users()).permissions(), fs::perms::owner_all);
    // Compared for equality, so a single extra bit for group or others fails: 0700 for folders,
    // 0600 for the table file.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder + "Journal").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder + "Journal/Journal.DAT").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    platform::TIniFile ini(folder + "Dravona.ini");
    EXPECT_EQ(ini.ReadString("Language", "DefaultLanguage", ""), "2");
    EXPECT_EQ(ini.ReadString("Language", "InstalledLanguages", ""), "DUTCH,2;");

    auto titles = OpenRead(folder + "Dictionary", "Title.DAT");
    ASSERT_EQ(titles->RecordCount(), 1);
    EXPECT_EQ(Int(*titles, "KindID"), 1);
    EXPECT_EQ(Text(*titles, "Author"), "Anna");
    EXPECT_EQ(Text(*titles, "Title"), "Anna's Dictionary");
    // The same number as DefaultLanguage in the ini file; the two must agree.
    EXPECT_EQ(Int(*titles, "LanguageID"), 2);
    EXPECT_GT(Int(*titles, "TitleID"), 0);
}

TEST_F(NewUserTest, EnglishWordListFindsSymbolsWithTheirExplanations) {
    const std::string folder = datagen::CreateUser(Users(), "Anna");
    auto words = OpenRead(folder + "Dictionary", "W_EN.dat");
    auto morve = OpenRead(DistFolder() + "/Database/Symbols", "Morve.DAT");
    for (const char* word : {"DOG", "WATER"}) {
        SCOPED_TRACE(word);
        // FindKey also moves the table to the row found, and the EntryID below is read from that
        // row. The id is then the key into Morve.DAT, so a word leads to its explanation in two
        // lookups.
        ASSERT_TRUE(words->FindKey({platform::Variant(std::string(word))}));
        const int id = Int(*words, "EntryID");
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 500);
        ASSERT_TRUE(morve->FindKey({platform::Variant(id)}));
        // Two to five sentences of its own, naming the symbol.
        const std::string text = Text(*morve, "Description");
        EXPECT_GT(text.size(), 80u);
        // The description is in mixed case and the word list in capitals, hence the conversion
        // before searching.
        EXPECT_NE(platform::AnsiUpperCase(text).find(word), std::string::npos);
    }
}

TEST_F(NewUserTest, BareNewDreamTakesTheTablesDefaults) {
    const std::string folder = datagen::CreateUser(Users(), "Bert");
    auto table = OpenRead(folder + "Journal", "Journal.DAT");
    // OpenRead gives a table open for reading; it is closed to change the mode and opened again
    // before a row can be appended.
    table->Close();
    table->SetReadOnly(false);
    table->Open();
    table->Append();
    // The date is the one field set here, so the values read after Post come from the table
    // itself.
    table->FieldByName("Date")->SetAsDateTime(platform::EncodeDate(2026, 12, 14));
    table->Post();
    EXPECT_EQ(Int(*table, "JournalType"), 1);
    EXPECT_EQ(Int(*table, "Hidden"), 0);
    EXPECT_EQ(Int(*table, "SearchResult"), 0);
    EXPECT_EQ(Int(*table, "LanguageID"), 1);
    // Null, not 0: a bare dream is unrated and uncounted, which differs from a stored zero.
    for (const char* empty : {"LucidRating", "IncubationRating", "PsiRating", "WordCount"})
        EXPECT_TRUE(table->FieldByName(empty)->IsNull()) << empty;
    EXPECT_EQ(Int(*table, "JournalID"), 1);
}

TEST_F(NewUserTest, WordListOfAnotherLanguageIsCopiedFromTheEmptyOne) {
    const std::string folder = datagen::CreateUser(Users(), "Cora");
    platform::TStringList codes;
    codes.Add("FR");
    // The code FR selects W_FR.dat; both folders are passed with their trailing slash.
    journal::TDefLang::CopyWordFiles(codes, DistFolder() + "/Database/Template/", folder + "Dictionary/");
    auto words = OpenRead(folder + "Dictionary", "W_FR.dat");
    EXPECT_EQ(words->RecordCount(), 0);
}

TEST_F(NewUserTest, RefusesWhatWouldNotGiveOneNewUserFolder) {
    // Must succeed first, or the second "Dirk" would not be a duplicate.
    ASSERT_EQ(Failure("Dirk"), "");
    EXPECT_NE(Failure("Dirk").find("exists already"), std::string::npos);
    // Covers empty and blank names, both kinds of path separator, and names starting with a dot,
    // which include the folder itself and its parent.
    for (const char* name : {"", "  ", "a/b", "..", ".", "back\\slash", ".replace-999999-0", ".Hidden"}) {
        EXPECT_NE(Failure(name), "") << name;
    }
    datagen::TNewUserOptions noTemplate;
    // This folder is not created, so no template can be found in it.
    noTemplate.Dist = Path("empty-dist");
    EXPECT_NE(Failure("Emma", noTemplate).find("database template is missing"), std::string::npos);
    datagen::TNewUserOptions unknown;
    unknown.Language = "KLINGON";
    EXPECT_NE(Failure("Emma", unknown).find("\"KLINGON\" is not in"), std::string::npos);
    datagen::TNewUserOptions placeholder;
    placeholder.Language = "(CHOOSE ONE)";
    EXPECT_NE(Failure("Emma", placeholder), "");
    // Nothing but the one user was made.
    platform::TStringList users;
    journal::ListUserFolders(users, Users() + "/");
    EXPECT_EQ(users.Count(), 1);
    // Emma was refused three times for different reasons; the folder is looked for directly, not
    // through the user listing.
    EXPECT_FALSE(fs::exists(Users() + "/Emma"));
}

// The tool as a user runs it, with names in any script as UTF-8 arguments: each user gets one
// folder, named by the stored form of the name (composed, and in the closest Windows-1252 form:
// ISO 9 for Cyrillic, ISO 843 for Greek), the user's alone; and the user's folder named as the
// file system spells it can be protected.
TEST_F(NewUserTest, ToolMakesAndProtectsUsersNamedInAnyScript) {
    const std::string tool = DistFolder() + "/../tools/dravona-datagen";
    // Makes the user typed; its exit code, with what it printed in out.txt.
    const auto makeUser = [&](const std::string& typed) {
        // Single quotes let the name carry spaces and UTF-8 bytes through the shell, so a typed
        // name must not contain a single quote itself. Each run overwrites out.txt.
        const int status = std::system(("'" + tool + "' user '" + Users() + "' '" + typed + "' >" + Path("out.txt")).c_str());
        // A tool ended by a signal gives -1, which no exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // The user's folder named as the file system spells it can be protected.
    ASSERT_EQ(makeUser("Zo\xC3\xAB Brandt"), 0);
    const std::string zoe = Users() + "/Zo\xC3\xAB Brandt";
    // The shell reports the status of the last command in a pipe, here the tool and not echo.
    const int status = std::system(("echo secret | '" + tool + "' protect '" + zoe + "' 2>" + Path("err.txt")).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(Path("err.txt"));
    EXPECT_ANY_THROW(OpenRead(Users() + "/Zo\xEB Brandt/Journal", "Journal.DAT")) << "the journal is scrambled";
    EXPECT_NO_THROW(OpenRead(Users() + "/Zo\xEB Brandt/Labels", "Labels.DAT")) << "only the journal is";

    // One name in three spellings. In the first case the typed e and U+0308 (bytes CC 88) become
    // one composed letter, C3 AB in the folder's UTF-8 name and EB in the table.
    struct TCase {
        const char* typed;   // the argument, UTF-8
        const char* folder;  // the user's folder as the file system spells it, UTF-8
        const char* stored;  // the author of the user's own dictionary, Windows-1252
    } const cases[] = {
        {"Chloe\xCC\x88 Martin", "Chlo\xC3\xAB Martin", "Chlo\xEB Martin"},  // e + U+0308
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", "Ivan Petrov",
         "Ivan Petrov"},  // Иван Петров
        {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82 \xCE\xA0\xCE\xB1\xCF\x80\xCF\x80\xCE\xAC\xCF\x82",
         "N\xC3\xADkos Papp\xC3\xA1s", "N\xEDkos Papp\xE1s"},  // Νίκος Παππάς
    };
    std::vector<std::string> folders{"Zo\xC3\xAB Brandt"};
    for (const TCase& c : cases) {
        ASSERT_EQ(makeUser(c.typed), 0) << c.typed;
        EXPECT_EQ(ReadBytes(Path("out.txt")), Users() + "/" + c.folder + "/\n");
        // Added before the check below, so a folder that is missing still shows up in the final
        // comparison.
        folders.push_back(c.folder);
        if (!fs::exists(Users() + "/" + c.folder)) continue;
        auto titles = OpenRead(Users() + "/" + c.stored + "/Dictionary", "Title.DAT");
        // Counting the rows, instead of stopping at the first, catches a doubled title as well as
        // a missing one.
        int own = 0;
        for (titles->First(); !titles->Eof(); titles->Next())
            if (Text(*titles, "Author") == c.stored) ++own;
        EXPECT_EQ(own, 1) << c.typed;
    }
    // Zoë was put in first but sorts last, after Chloë, Ivan and Níkos.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(testsupport::SortedEntryNames(Users()), folders);
    EXPECT_EQ(testsupport::FoldersNotPrivate(Users()), std::vector<std::string>{});
}

TEST_F(NewUserTest, FailureWhileWritingRemovesTheFolder) {
    WriteText(Path("broken.txt"), "@DREAM 2024-02-30\n\nA dream on a day that never was.\n");
    datagen::TNewUserOptions options;
    options.EntriesFile = Path("broken.txt");
    EXPECT_NE(Failure("Frida", options).find("broken.txt:1: the date is no day of the calendar"), std::string::npos);
    EXPECT_FALSE(fs::exists(Users() + "/Frida"));
}

TEST_F(NewUserTest, EntriesAreStoredAsTheImportWriterStoresThem) {
    datagen::TNewUserOptions options;
    options.EntriesFile = Fixtures() + "/entries.txt";
    options.Language = "GERMAN";
    const std::string folder = datagen::CreateUser(Users(), "Greta", options);
    // Opened on the JournalID index, so First and Next follow the ids 1, 2, 3 that the text rows
    // below refer to.
    auto journalTable = OpenRead(folder + "Journal", "Journal.DAT", "ndxJournalID");
    ASSERT_EQ(journalTable->RecordCount(), 3);
    journalTable->First();
    EXPECT_EQ(Int(*journalTable, "JournalType"), 1);
    EXPECT_EQ(Text(*journalTable, "Title"), "Dogs & cats");
    EXPECT_EQ(Text(*journalTable, "Time"), "07:15");
    EXPECT_EQ(Int(*journalTable, "LanguageID"), 3);
    EXPECT_EQ(Int(*journalTable, "LucidRating"), 3);
    EXPECT_EQ(Int(*journalTable, "PsiRating"), 1);
    EXPECT_TRUE(journalTable->FieldByName("IncubationRating")->IsNull());
    EXPECT_EQ(Int(*journalTable, "Hidden"), 0);
    // "A dog and a cat met at the water. They swam away." counted by words of the stored HTML.
    EXPECT_EQ(Int(*journalTable, "WordCount"), 12);
    journalTable->Next();
    EXPECT_EQ(Int(*journalTable, "JournalType"), 2);
    // A diary entry has no word count at all, so the field is null and not 0.
    EXPECT_TRUE(journalTable->FieldByName("WordCount")->IsNull());
    EXPECT_EQ(Text(*journalTable, "Time"), "");
    journalTable->Next();
    EXPECT_EQ(Int(*journalTable, "Hidden"), 1);
    EXPECT_EQ(Text(*journalTable, "Title"), "");
    EXPECT_EQ(Int(*journalTable, "WordCount"), 3);

    // Chapter ids are looked up by member name instead of being written into the test; one not
    // found stays 0 and shows in the expected rows.
    int dreamChapter = 0, diaryChapter = 0;
    {
        auto chapters = OpenRead(folder + "Journal", "Chapter.DAT");
        for (chapters->First(); !chapters->Eof(); chapters->Next()) {
            if (Text(*chapters, "Member") == "Description") dreamChapter = Int(*chapters, "MemberID");
            if (Text(*chapters, "Member") == "Today") diaryChapter = Int(*chapters, "MemberID");
        }
    }
    auto texts = OpenRead(folder + "Journal", "TextField.DAT");
    std::vector<std::string> rows;
    for (texts->First(); !texts->Eof(); texts->Next())
        rows.push_back(std::to_string(Int(*texts, "JournalID")) + " " + std::to_string(Int(*texts, "ChapterID")) + " " +
                       Text(*texts, "Description"));
    // Titles sit beside the texts under negative chapter ids, -10 for a dream and -20 for a diary
    // entry, and keep a plain ampersand, while texts are HTML with escaped brackets. The third
    // entry has no title and so no -10 row.
    const std::vector<std::string> expected = {
        "1 -10 Dogs & cats",
        "1 " + std::to_string(dreamChapter) +
            " <P>A dog and a cat met at the water.</P>\r\n\r\n<P>They &lt;swam&gt; away.</P>",
        "2 -20 A quiet day",
        "2 " + std::to_string(diaryChapter) + " <P>Nothing happened.</P>",
        "3 " + std::to_string(dreamChapter) + " <P>One two three.</P>"};
    EXPECT_EQ(rows, expected);
}

TEST(DemoEntries, TwelveDreamsOverThreeYearsOneHiddenSomeRatedTwoDiaryEntries) {
    const std::vector<datagen::TJournalEntry> entries = datagen::ReadEntries(SourceData() + "/demo/entries.txt");
    int dreams = 0, diary = 0, hidden = 0, rated = 0;
    std::set<int> years;
    for (const auto& e : entries) {
        (e.Diary ? diary : dreams) += 1;
        hidden += e.Hidden;
        // An entry counts once however many of the three ratings it has; 0 means not rated.
        rated += (e.Lucid > 0 || e.Incubated > 0 || e.Psi > 0) ? 1 : 0;
        // The set keeps distinct years, of dreams alone, so a diary entry cannot supply a missing
        // year.
        if (!e.Diary) years.insert(e.Year);
    }
    EXPECT_EQ(dreams, 12);
    EXPECT_EQ(diary, 2);
    EXPECT_EQ(hidden, 1);
    EXPECT_GE(rated, 4);
    EXPECT_EQ(years.size(), 3u);
}

}  // namespace
