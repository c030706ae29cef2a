/*
 * Runs the language list, the word file copy, the small group and animal codes and the folder
 * classes against real files in temporary folders. The language tests write an ini file, read it
 * into a string list that carries the language numbers, and compare the list as one line of text.
 * The folder tests share a fixture that makes a temporary folder the program folder, so default
 * paths and Dravona.cfg are looked up there. In those tests a TGlobalFolder must read its search
 * paths before a user name can be set or users listed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "journal/shared/DefLang.h"
#include "journal/shared/DravonaError.h"
#include "journal/shared/Folders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/Paths.h"
#include "tests/support/TempFolder.h"

using namespace journal;

namespace {

using testsupport::TTempFolder;

// Flattens the list to "NAME=id;" pairs in list order, so one comparison checks names, numbers,
// order and count. The number is not in the text: LanguageID takes it from the object slot beside
// each string.
std::string Describe(const platform::TStrings& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) out += list.Strings(i) + "=" + std::to_string(LanguageID(list.Objects(i))) + ";";
    return out;
}

}  // namespace

TEST(DefLang, ReadLanguagesTable) {
    // Entries are split at ";" and then at ",". An entry without a usable name and number is
    // skipped, and ENGLISH=1 is put in only when none survives: ",1;DUTCH,2;" gives just DUTCH,
    // while ",1" alone gives ENGLISH.
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"ENGLISH,1;DUTCH,2;", "ENGLISH=1;DUTCH=2;"},
        {"  ENGLISH,1 ;  DUTCH,2;;; ", "ENGLISH=1;DUTCH=2;"},
        {"ENGLISH,1", "ENGLISH=1;"},
        {"A,1", "A=1;"},
        {"ENGLISH,1;A,", "ENGLISH=1;"},      // a remainder of 2 characters is dropped
        {",1;DUTCH,2;", "DUTCH=2;"},          // comma first
        {"X,;DUTCH,2;", "DUTCH=2;"},          // comma last
        {"NOCOMMA;GERMAN,3", "GERMAN=3;"},
        {"", "ENGLISH=1;"},
        {",1", "ENGLISH=1;"},
    };
    for (const auto& c : cases) {
        TTempFolder folder;
        folder.Write("Dravona.ini", std::string("[Language]\r\nInstalledLanguages=") + c.value + "\r\n");
        platform::TStringList languages;
        // Starts at 0 because the ini has no default language key; the 1 expected below must
        // therefore come from ReadLanguages.
        int defaultLanguage = 0;
        TDefLang::ReadLanguages(folder.path + "Dravona.ini", languages, defaultLanguage);
        EXPECT_EQ(Describe(languages), c.expected) << c.value;
        EXPECT_EQ(defaultLanguage, 1);
    }
}

TEST(DefLang, MissingFileMalformedIdAndRoundTrip) {
    TTempFolder folder;
    platform::TStringList languages;
    int defaultLanguage = 0;
    TDefLang::ReadLanguages(folder.path + "none.ini", languages, defaultLanguage);
    EXPECT_EQ(Describe(languages), "ENGLISH=1;");
    // Reading must not create the ini file it failed to find.
    EXPECT_FALSE(folder.Exists("none.ini"));

    folder.Write("bad.ini", "[Language]\r\nInstalledLanguages=DUTCH,2;EN,x;GERMAN,3\r\n");
    // The number "x" raises the error midway: ENGLISH from the previous read is already cleared,
    // DUTCH is already added, and GERMAN is never reached. A caller that catches the error holds a
    // partial list.
    EXPECT_THROW(TDefLang::ReadLanguages(folder.path + "bad.ini", languages, defaultLanguage), platform::EConvertError);
    EXPECT_EQ(Describe(languages), "DUTCH=2;");

    // A file written in the original style: CR LF, other letter case of section and key.
    folder.Write("raw.ini", "[language]\r\ndefaultlanguage=2\r\nInstalledLanguages=ENGLISH,1;DUTCH,2;\r\n");
    TDefLang::ReadLanguages(folder.path + "raw.ini", languages, defaultLanguage);
    EXPECT_EQ(defaultLanguage, 2);
    TDefLang::WriteLanguages(folder.path + "copy.ini", languages, defaultLanguage);
    platform::TStringList again;
    int againDefault = 0;
    TDefLang::ReadLanguages(folder.path + "copy.ini", again, againDefault);
    EXPECT_EQ(Describe(again), "ENGLISH=1;DUTCH=2;");
    EXPECT_EQ(againDefault, 2);
    EXPECT_NE(folder.Read("copy.ini").find("InstalledLanguages=ENGLISH,1;DUTCH,2;"), std::string::npos);

    platform::TStringList items;
    // The 5 is overwritten with a position in the list, not a language number: the default
    // language 2 is DUTCH, the second item, hence 1.
    int index = 5;
    ListInstalledLanguages(folder.path + "copy.ini", items, index);
    EXPECT_EQ(index, 1);
}

TEST(DefLang, CopyWordFiles) {
    TTempFolder folder;
    folder.Write("src/W_xx.dat", "empty list");
    folder.Write("src/W_xx.idx", "empty index");
    folder.Write("dest/W_NL.DAT", "my dutch words");  // other letter case: kept
    folder.Write("dest/W_de.idx", "stale index");     // no word list yet: replaced
    platform::TStringList codes;
    codes.SetCommaText("NL,de,../x,ENGLISH,fr");
    TDefLang::CopyWordFiles(codes, folder.path + "src/", folder.path + "dest/");
    EXPECT_EQ(folder.Read("dest/W_NL.DAT"), "my dutch words");
    // The word list decides for the pair: since one exists for NL, the absent index is not
    // supplied either.
    EXPECT_FALSE(folder.Exists("dest/W_NL.idx"));
    EXPECT_EQ(folder.Read("dest/W_de.dat"), "empty list");
    EXPECT_EQ(folder.Read("dest/W_de.idx"), "empty index");
    EXPECT_TRUE(folder.Exists("dest/W_fr.dat"));
    EXPECT_FALSE(folder.Exists("x.dat"));
    EXPECT_FALSE(folder.Exists("dest/W_ENGLISH.dat"));

    // A source folder that doesn't exist is passed over without an exception.
    TTempFolder empty;
    codes.SetCommaText("NL");
    TDefLang::CopyWordFiles(codes, empty.path + "missing/", empty.path);
    EXPECT_FALSE(empty.Exists("W_NL.dat"));
}

TEST(DefLang, GroupAnimalCodes) {
    // The first flag counts 1 and the second 2, so both give 1 + 2 = 3.
    EXPECT_EQ(EncodeGroupAnimal(true, true), 3);
    EXPECT_EQ(EncodeGroupAnimal(false, true), 2);
    EXPECT_TRUE(IsGroupCode(3));
    EXPECT_TRUE(IsAnimalCode(3));
    EXPECT_FALSE(IsGroupCode(2));
    EXPECT_FALSE(IsAnimalCode(1));
    // 7 has the lowest bit set, yet is refused: codes above 3 don't count, so a plain bit test
    // would fail here.
    EXPECT_FALSE(IsGroupCode(7));
}

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramFolder(program.path); }
    // The program folder is global state; it is reset before the fixture's temporary folder goes,
    // so later tests don't inherit a dead path.
    void TearDown() override { platform::SetProgramFolder(""); }
    TTempFolder program;
};

TEST_F(FoldersTest, DefaultsWithoutConfiguration) {
    TGlobalFolder folders;
    folders.ReadSearchPaths();
    const std::string p = program.path;
    EXPECT_EQ(folders.DreamFolder(), p + "Dreamers/");
    EXPECT_EQ(folders.Codes(), p + "Database/Codes");
    EXPECT_EQ(folders.Template(), p + "Database/Template/");
    EXPECT_EQ(folders.DreamExercise(), p + "Exercises/Dream/");
    EXPECT_EQ(folders.DiaryExercise(), p + "Exercises/Diary/");
    EXPECT_EQ(folders.DBTemplate(), p + "Database template/");
    EXPECT_EQ(folders.Manual(), p + "Manual/");
    folders.SetUserName("Ann");
    // The user's folder is built from the dream folder, the name and a closing slash.
    EXPECT_EQ(folders.Local(), p + "Dreamers/Ann/");
}

TEST_F(FoldersTest, ConfiguredValuesAreUsedAsWritten) {
    program.Write("Dravona.cfg", "[SearchPath]\r\nSystemFolder=/s/\r\nManualFolder=D:\\Books\\\r\n");
    TGlobalFolder folders;
    folders.ReadSearchPaths();
    EXPECT_EQ(folders.Symbols(), "/s/Symbols");
    // Backslashes are turned into slashes on reading.
    EXPECT_EQ(folders.Manual(), "D:/Books/");
    program.Write("Dravona.cfg", "[SearchPath]\r\nSystemFolder=/s\r\nDreamFolder=/elsewhere/\r\n");
    folders.ReadSearchPaths();
    // Names are appended directly to the configured value, with no separator added: "/s" +
    // "Symbols". A folder in the configuration has to end in a slash.
    EXPECT_EQ(folders.Symbols(), "/sSymbols");
    program.Write("Dravona.cfg", "[SearchPath]\r\nDreamFolder=/moved/\r\n");
    folders.ReadDreamFolder();
    EXPECT_EQ(folders.DreamFolder(), "/moved/");
}

TEST_F(FoldersTest, UninitialisedFolderModelRefuses) {
    TGlobalFolder folders;
    platform::TStringList users;
    EXPECT_THROW(folders.ListUsers(users), EDravonaError);
    EXPECT_THROW(folders.SetUserName("Ann"), EDravonaError);
    // A key that is present but blank replaces the default Dreamers folder, so the object still
    // counts as uninitialised after a read.
    program.Write("Dravona.cfg", "[SearchPath]\r\nDreamFolder=\r\n");
    folders.ReadSearchPaths();
    try {
        folders.SetUserName("Ann");
        FAIL();
    } catch (const EDravonaError& e) {
        EXPECT_EQ(e.Message(), "This TGlobalFolder instance needs initializing");
    }
}

TEST_F(FoldersTest, UsersAreFoldersWithAJournal) {
    program.Write("Dreamers/Anna/Journal/Journal.DAT", "");
    program.Write("Dreamers/bert/journal/JOURNAL.DAT", "");
    program.Write("Dreamers/Jo/Journal/Journal.dat", "");       // name too short
    program.Write("Dreamers/Carla/Labels/Labels.DAT", "");      // no journal
    program.Write("Dreamers/file.txt", "");
    TGlobalFolder folders;
    folders.ReadSearchPaths();
    platform::TStringList users;
    // ListUsers must empty the list first, or this name would show up in the result.
    users.Add("stale");
    folders.ListUsers(users);
    // Folder listings come in no fixed order, so the names are sorted before comparing.
    users.Sort();
    EXPECT_EQ(users.CommaText(), "Anna,bert");

    platform::TStringList untouched;
    untouched.Add("kept");
    ListUserFolders(untouched, program.path + "nowhere/");
    // With a folder that doesn't exist, ListUserFolders leaves the caller's list as it was.
    EXPECT_EQ(untouched.Count(), 1);
}

TEST_F(FoldersTest, LocalFolderCreatesPicturesAndTextIndex) {
    TLocalFolder local;
    // Setting the root also creates the subfolders, and the Ann folder itself, which nothing has
    // made before this call.
    local.SetRootFolder(program.path + "Ann/");
    EXPECT_EQ(local.MainIniFile(), program.path + "Ann/Dravona.ini");
    EXPECT_EQ(local.TextIndex(), program.path + "Ann/Text index/");
    EXPECT_EQ(local.AddressFile(), program.path + "Ann/Addres.txt");
    EXPECT_TRUE(program.Exists("Ann/Pictures"));
    EXPECT_TRUE(program.Exists("Ann/Text index"));
    program.Write("Blocked", "a file where the user's folder should be");
    // A plain file has the name of the root, so the folders can't be created beneath it and the
    // call throws.
    EXPECT_THROW(local.SetRootFolder(program.path + "Blocked/"), platform::EInOutError);
}

TEST_F(FoldersTest, DeleteTableBackups) {
    program.Write("Journal/Journal.DBK", "");
    program.Write("Journal/Journal.ibk", "");
    program.Write("Journal/Journal.DAT", "");
    // The backups are found by the table's base name with the extensions dbk and ibk, in either
    // letter case; the table itself stays.
    DeleteTableBackups(program.path + "Journal", "Journal.DAT");
    EXPECT_FALSE(program.Exists("Journal/Journal.DBK"));
    EXPECT_FALSE(program.Exists("Journal/Journal.ibk"));
    EXPECT_TRUE(program.Exists("Journal/Journal.DAT"));
}
