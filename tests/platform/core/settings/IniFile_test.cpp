/*
 * Checks TIniFile against real files: how it reads, which bytes each change leaves, and what
 * happens when a write fails or someone else changes the file. Many tests start from the fixture
 * text, which is written anew for each of them, while others build a small file of their own.
 * Changes go through the object, and the outcome is checked in the raw bytes or through a second
 * TIniFile on the same path, so that nothing the first object remembers can hide what the file
 * holds. The last tests let several objects, and then several processes, work on one file.
 */
#include "platform/core/settings/IniFile.h"

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/core/text/StringList.h"
#include "tests/platform/core/ScratchFolder.h"
#include "tests/support/FileFaults.h"

using namespace platform;
using platform::testing::ReadBytes;
using platform::testing::TScratchFolder;
using platform::testing::WriteBytes;

namespace {

// LF line ends, comments, mixed case, a duplicate key, quotes, a key before any section, an
// unknown line and a duplicated section.
const std::string kFixture =
    "; Dravona settings\n"
    "orphan=before any section\n"
    "[Language]\n"
    "DefaultLanguage=2\n"
    "InstalledLanguages=ENGLISH,1;DUTCH,2;\n"
    "defaultlanguage=9\n"
    "\n"
    "[Search Path]\n"
    "  SystemFolder = D:\\Sys\\ \n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Mixed=\"a'\n"
    "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
    "BGCOLOR=\"#FFFFFF\"\n"
    "a line without equals\n"
    "; about the next section\n"
    "\n"
    "[language]\n"
    "Hidden=1\n";

// The test framework builds a new fixture object for each test and SetUp writes the file again, so
// no test sees the changes of another.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(path_, kFixture); }

    // Has to be declared before path_, whose initial value is built from it.
    TScratchFolder scratch_;
    std::string path_ = scratch_ / "Dravona.ini";
};

}  // namespace

TEST_F(IniFileTest, ReadsValuesTheWindowsWay) {
    TIniFile ini(path_);
    // The default passed to ReadString is "-", so an expected "-" means that the key was not
    // found. That holds for the line without an equals sign, for the key before any section and
    // for the key in the second [language].
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"LANGUAGE", "defaultLANGUAGE", "2"},  // case ignored, the first of a name wins
        {"Language", "InstalledLanguages", "ENGLISH,1;DUTCH,2;"},
        {"search path", "systemfolder", "D:\\Sys\\"},  // trimmed, backslashes verbatim
        {"Search Path", "Quoted", "  padded  "},       // quotes removed, what they hold kept
        {"Search Path", "Single", "x"},
        {"Search Path", "Mixed", "\"a'"},  // quotes that do not match stay
        {"Search Path", "ColorStyle", "BGCOLOR=\"#FFFFFF\""},
        {"Search Path", "BGCOLOR", "#FFFFFF"},
        {"Search Path", "a line without equals", "-"},
        {"", "orphan", "-"},
        {"Language", "Hidden", "-"},  // lives in the second [language], which the first hides
        {"Missing", "Key", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.expected) << c.section << "/" << c.key;

    EXPECT_TRUE(ini.SectionExists("search PATH"));
    // Section names match as a whole, so the beginning of "Search Path" finds nothing.
    EXPECT_FALSE(ini.SectionExists("Search"));
    EXPECT_TRUE(ini.ValueExists("language", "DEFAULTLANGUAGE"));
    EXPECT_FALSE(ini.ValueExists("Language", "Hidden"));
    // The two language sections are listed once, in the spelling of the first.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Language", "Search Path"}));
    // The second "defaultlanguage" is left out here too, so the list agrees with what ReadString
    // can reach.
    EXPECT_EQ(ini.ReadSection("language"), (std::vector<std::string>{"DefaultLanguage", "InstalledLanguages"}));
    EXPECT_EQ(ini.ReadSectionValues("Language"),
              (std::vector<std::string>{"DefaultLanguage=2", "InstalledLanguages=ENGLISH,1;DUTCH,2;"}));
    EXPECT_TRUE(ini.ReadSection("Missing").empty());

    TStringList list;
    // The leftover entry shows that the list overloads replace the contents: two values give a
    // count of 2, not 3.
    list.Add("stale");
    ini.ReadSectionValues("language", list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(1), "InstalledLanguages=ENGLISH,1;DUTCH,2;");
    ini.ReadSections(list);
    // CommaText puts quotes around the item with a blank, so two sections remain two items.
    EXPECT_EQ(list.CommaText(), "Language,\"Search Path\"");
    // A missing section has to empty the list as well, rather than leave the section names from
    // the call before.
    ini.ReadSection("Missing", list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(IniFileTest, NumbersAndBooleans) {
    // A result of -7 means the text was not accepted as an integer. "2147483648" is one above
    // INT_MAX and gives the default, while "$FFFFFFFF" is taken as 32 bits and gives -1. The
    // Boolean follows the integer: false for 0, true for other numbers, and the default where
    // there is no number.
    const struct {
        const char* stored;
        int integer;  // read with default -7
        bool boolean; // read with default false
    } cases[] = {
        {"12", 12, true},
        {"$FF", 255, true},
        {"0x10", 16, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", -7, false},
        {"$FFFFFFFF", -1, true},
        {"12a", -7, false},
        {"1.5", -7, false},
        {"", -7, false},
        {"0", 0, false},
        {"true", -7, false},  // Booleans are numbers: "true" gives the default
    };
    TIniFile ini(path_);
    for (const auto& c : cases) {
        ini.WriteString("Numbers", "Value", c.stored);
        EXPECT_EQ(ini.ReadInteger("Numbers", "Value", -7), c.integer) << c.stored;
        EXPECT_EQ(ini.ReadBool("Numbers", "Value", false), c.boolean) << c.stored;
    }
    // The table read the same text with the default false and got false. Getting true here shows
    // that the default decides, not the word.
    ini.WriteString("Numbers", "Value", "true");
    EXPECT_TRUE(ini.ReadBool("Numbers", "Value", true));

    ini.WriteBool("Numbers", "Flag", true);
    EXPECT_EQ(ini.ReadString("Numbers", "Flag", ""), "1");
    ini.WriteBool("Numbers", "Flag", false);
    EXPECT_EQ(ini.ReadString("Numbers", "Flag", ""), "0");
    ini.WriteInteger("Numbers", "Int", -42);
    EXPECT_EQ(ini.ReadString("Numbers", "Int", ""), "-42");

    // The value is written in its short form with a point, not with the digits of its binary
    // approximation.
    ini.WriteFloat("Numbers", "Float", 0.1);
    EXPECT_EQ(ini.ReadString("Numbers", "Float", ""), "0.1");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Float", 9), 0.1);
    // A comma is accepted as the decimal sign too, although WriteFloat wrote a point above.
    ini.WriteString("Numbers", "Float", "2,5");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Float", 9), 2.5);
    // Text that is no number gives the default 9.
    ini.WriteString("Numbers", "Float", "two");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Float", 9), 9);
}

TEST_F(IniFileTest, DatesFollowTheRegionalSettings) {
    // German settings apply while this object lives, so it has to be made before any date is
    // written or read.
    TFormatSettingsScope settings("de_DE");
    TIniFile ini(path_);
    const TDateTime day = EncodeDate(2024, 3, 5);
    ini.WriteDate("Backup", "Last", day);
    // The stored text is compared with DateToStr under the same settings, so the test does not fix
    // how the locale writes a date.
    EXPECT_EQ(ini.ReadString("Backup", "Last", ""), DateToStr(day));
    EXPECT_EQ(ini.ReadDate("Backup", "Last", 0), day);
    // A date and time is a number of days, so 13:45 adds 13.75 / 24, about 0.5729, to the day.
    const TDateTime moment = day + EncodeTime(13, 45, 0, 0);
    ini.WriteDateTime("Backup", "When", moment);
    // The value has been through text, so it is compared with a tolerance: 1e-9 of a day is less
    // than a tenth of a millisecond.
    EXPECT_NEAR(ini.ReadDateTime("Backup", "When", 0), moment, 1e-9);
    // A date that cannot be read gives the default just as a missing key does.
    ini.WriteString("Backup", "Last", "not a date");
    EXPECT_EQ(ini.ReadDate("Backup", "Last", 7), 7);
    EXPECT_EQ(ini.ReadTime("Backup", "Missing", 0.5), 0.5);
}

// Each step runs on the file the previous step left and must leave exactly these bytes.
TEST_F(IniFileTest, GoldenFilesAfterEachChange) {
    // One change to the file, with the complete text that has to be there afterwards.
    struct TStep {
        const char* what;
        std::function<void(TIniFile&)> change;
        std::string expected;
    };
    // The order of the steps matters, because each expected text contains the results of the
    // earlier ones: the "DefaultLanguage=3" of the first step stays in every text until the
    // language sections are erased. A new step in the middle changes the texts of all steps after
    // it.
    const TStep steps[] = {
        {"rewrite keeps the key's spelling and leaves the duplicate",
         [](TIniFile& ini) { ini.WriteInteger("LANGUAGE", "DEFAULTLANGUAGE", 3); },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Language]\n"
         "DefaultLanguage=3\n"
         "InstalledLanguages=ENGLISH,1;DUTCH,2;\n"
         "defaultlanguage=9\n"
         "\n"
         "[Search Path]\n"
         "  SystemFolder = D:\\Sys\\ \n"
         "Quoted=\"  padded  \"\n"
         "Single='x'\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[language]\n"
         "Hidden=1\n"},
        {"a new key follows the section's last key",
         [](TIniFile& ini) { ini.WriteString("search path", "Demo Folder", "/srv/demo/"); },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Language]\n"
         "DefaultLanguage=3\n"
         "InstalledLanguages=ENGLISH,1;DUTCH,2;\n"
         "defaultlanguage=9\n"
         "\n"
         "[Search Path]\n"
         "  SystemFolder = D:\\Sys\\ \n"
         "Quoted=\"  padded  \"\n"
         "Single='x'\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "Demo Folder=/srv/demo/\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[language]\n"
         "Hidden=1\n"},
        {"a rewritten indented line loses only its blanks",
         [](TIniFile& ini) { ini.WriteString("Search Path", "SYSTEMFOLDER", "E:\\Sys\\"); },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Language]\n"
         "DefaultLanguage=3\n"
         "InstalledLanguages=ENGLISH,1;DUTCH,2;\n"
         "defaultlanguage=9\n"
         "\n"
         "[Search Path]\n"
         "SystemFolder=E:\\Sys\\\n"
         "Quoted=\"  padded  \"\n"
         "Single='x'\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "Demo Folder=/srv/demo/\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[language]\n"
         "Hidden=1\n"},
        {"a new section goes at the end after an empty line",
         [](TIniFile& ini) { ini.WriteBool("Startup", "Demo", false); },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Language]\n"
         "DefaultLanguage=3\n"
         "InstalledLanguages=ENGLISH,1;DUTCH,2;\n"
         "defaultlanguage=9\n"
         "\n"
         "[Search Path]\n"
         "SystemFolder=E:\\Sys\\\n"
         "Quoted=\"  padded  \"\n"
         "Single='x'\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "Demo Folder=/srv/demo/\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[language]\n"
         "Hidden=1\n"
         "\n"
         "[Startup]\n"
         "Demo=0\n"},
        {"deleting a key removes its line only",
         [](TIniFile& ini) { ini.DeleteKey("Search Path", "single"); },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Language]\n"
         "DefaultLanguage=3\n"
         "InstalledLanguages=ENGLISH,1;DUTCH,2;\n"
         "defaultlanguage=9\n"
         "\n"
         "[Search Path]\n"
         "SystemFolder=E:\\Sys\\\n"
         "Quoted=\"  padded  \"\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "Demo Folder=/srv/demo/\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[language]\n"
         "Hidden=1\n"
         "\n"
         "[Startup]\n"
         "Demo=0\n"},
        {"erasing a section removes every section of that name up to the next header",
         [](TIniFile& ini) { ini.EraseSection("LANGUAGE"); },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Search Path]\n"
         "SystemFolder=E:\\Sys\\\n"
         "Quoted=\"  padded  \"\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "Demo Folder=/srv/demo/\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[Startup]\n"
         "Demo=0\n"},
        {"deleting the duplicate key removes both lines",
         [](TIniFile& ini) {
             // [Startup] already holds "Demo=0" from an earlier step. "Advanced" is added after
             // it, the next write turns the old line into "Demo=1", and the deletion, asked for in
             // another case, leaves "Advanced=1" alone.
             ini.WriteString("Startup", "Advanced", "1");
             ini.WriteString("Startup", "Demo", "1");
             ini.DeleteKey("startup", "demo");
         },
         "; Dravona settings\n"
         "orphan=before any section\n"
         "[Search Path]\n"
         "SystemFolder=E:\\Sys\\\n"
         "Quoted=\"  padded  \"\n"
         "Mixed=\"a'\n"
         "ColorStyle=BGCOLOR=\"#FFFFFF\"\n"
         "BGCOLOR=\"#FFFFFF\"\n"
         "Demo Folder=/srv/demo/\n"
         "a line without equals\n"
         "; about the next section\n"
         "\n"
         "[Startup]\n"
         "Advanced=1\n"},
    };
    // One object serves all the steps, so its own picture of the file has to stay right from
    // change to change.
    TIniFile ini(path_);
    for (const TStep& step : steps) {
        step.change(ini);
        // This has to be a fatal assertion, since the later steps would only repeat the first
        // difference.
        ASSERT_EQ(ReadBytes(path_), step.expected) << step.what;
    }
}

// Writes values that the reading rules would otherwise alter, and checks both the stored line and
// what a new object reads from it.
TEST_F(IniFileTest, StoredValuesReadBackAsWritten) {
    // Quotes are added where reading would trim blanks or take off a pair of quotes. The value
    // "quoted" with its own quotes is stored with two pairs, and reading removes just the outer
    // one. BGCOLOR="#FFFFFF" does not start with a quote and is stored as it is. Line breaks
    // become single blanks, with CR LF counting as one break.
    const struct {
        const char* value;
        const char* line;  // as it appears in the file
    } cases[] = {
        {"plain", "K=plain"},
        {"two\r\nlines\nand\rmore", "K=two lines and more"},
        {"  blanks  ", "K=\"  blanks  \""},
        {"\"quoted\"", "K=\"\"quoted\"\""},
        {"'single'", "K=\"'single'\""},
        {"BGCOLOR=\"#FFFFFF\"", "K=BGCOLOR=\"#FFFFFF\""},
        {"", "K="},
    };
    const std::string file = scratch_ / "values.ini";
    TIniFile ini(file);
    for (const auto& c : cases) {
        ini.WriteString("S", "K", c.value);
        // Each round rewrites the same key, so the file never holds more than the header and one
        // line. It ends its lines with CR LF because this object created it.
        EXPECT_EQ(ReadBytes(file), std::string("[S]\r\n") + c.line + "\r\n") << c.value;
        std::string expected = c.value;
        // Line breaks are the one thing that does not survive storing, so this case expects the
        // flattened text.
        if (expected.find('\n') != std::string::npos) expected = "two lines and more";
        // A new object has to take the value from the file and cannot answer from what was just
        // written.
        EXPECT_EQ(TIniFile(file).ReadString("S", "K", "-"), expected);
    }
}

// Each of these names would read back as something else: "a=b" would end at the equals sign,
// ";comment" would be a comment, a line break would start another line, and "]" would close the
// header early.
TEST_F(IniFileTest, RefusedNamesLeaveTheFileAlone) {
    TIniFile ini(path_);
    EXPECT_THROW(ini.WriteString("Language", "a=b", "1"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Language", "  ", "1"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Language", ";comment", "1"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Language", "two\nlines", "1"), EIniFileError);
    EXPECT_THROW(ini.WriteString("a]b", "Key", "1"), EIniFileError);
    EXPECT_THROW(ini.EnsureSection("x]"), EIniFileError);
    // The names are refused before anything is written, so the bytes are still those of the
    // fixture.
    EXPECT_EQ(ReadBytes(path_), kFixture);
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedOnlyByAWrite) {
    const std::string file = scratch_ / "new.ini";
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default");
    EXPECT_EQ(ini.ReadInteger("S", "K", 5), 5);
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_TRUE(ini.ReadSections().empty());
    // Erasing, deleting and updating have nothing to do here and must not leave an empty file
    // behind.
    ini.EraseSection("S");
    ini.DeleteKey("S", "K");
    ini.UpdateFile();
    EXPECT_FALSE(std::filesystem::exists(file));

    // Under this mask a file created in the usual way would be readable by everyone (0644), so the
    // 0600 expected below cannot come from the mask. The mask belongs to the whole process and is
    // restored after the writes.
    const mode_t old = ::umask(0022);
    ini.WriteString("Timer", "Fixed Interval", "5");
    ini.WriteString("Timer", "Random", "1");
    ::umask(old);
    EXPECT_EQ(ReadBytes(file), "[Timer]\r\nFixed Interval=5\r\nRandom=1\r\n");  // new files get CR LF
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // the user's alone, whatever the umask allows

    // A file in a folder that does not exist cannot be written.
    TIniFile lost(scratch_ / "no/such/folder.ini");
    // The missing folders are not created; the write reports the failure instead.
    EXPECT_THROW(lost.WriteString("S", "K", "V"), EIniFileError);
}

// Writes through a symbolic link and checks that the link, the mode and the line ends of the file
// behind it are kept.
TEST_F(IniFileTest, KeepsModeLineEndsAndLinks) {
    // The mode given to this file, 0640, differs from the 0600 of new files, so the last check can
    // tell a kept mode from a newly set one.
    const std::string crlf = scratch_ / "crlf.ini";
    WriteBytes(crlf, "[A]\r\nx=1\r\n");
    ::chmod(crlf.c_str(), 0640);
    const std::string link = scratch_ / "link.ini";
    ASSERT_EQ(::symlink(crlf.c_str(), link.c_str()), 0);

    TIniFile ini(link);
    // The section is found although it is asked for as "a", and the header keeps its spelling
    // "[A]". The new line takes the CR LF of the file.
    ini.WriteString("a", "Y", "2");
    EXPECT_EQ(ReadBytes(crlf), "[A]\r\nx=1\r\nY=2\r\n");
    struct stat info {};
    // lstat looks at the link itself and stat at its target. Replacing the file under the link's
    // name would leave a plain file here and the target unchanged.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(crlf.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Values cross the interface in Windows-1252 while the file stays in UTF-8, so one character has
// one byte in the program and two in the file.
TEST_F(IniFileTest, Utf8FileIsConvertedAndStaysUtf8) {
    const std::string file = scratch_ / "utf8.ini";
    // "café", and a comment with a character that Windows-1252 cannot hold.
    WriteBytes(file, "[S]\nName=caf\xC3\xA9\n; \xE4\xB8\xAD\n");
    TIniFile ini(file);
    // The bytes C3 A9 of the file arrive as the single byte E9.
    EXPECT_EQ(ini.ReadString("S", "Name", ""), "caf\xE9");
    ini.WriteString("S", "Name", "na\xEFve");
    // The written EF is stored as C3 AF. The comment has no Windows-1252 form, so its bytes have
    // to pass through the rewrite untouched.
    EXPECT_EQ(ReadBytes(file), "[S]\nName=na\xC3\xAFve\n; \xE4\xB8\xAD\n");
    EXPECT_EQ(TIniFile(file).ReadString("s", "name", ""), "na\xEFve");
}

// A Windows-1252 file may hold bytes that also spell UTF-8 ("\xC3\xA9" is "Ã©"). When a write
// leaves no byte that is not UTF-8, the file must not start to read as UTF-8: every value, the
// one written and the ones beside it, reads back as it was.
TEST_F(IniFileTest, AWriteNeverTurnsAWindows1252FileIntoUtf8) {
    // A small file, and a value whose writing could change how the whole file is understood.
    struct TCase {
        const char* name;
        std::string before;     // the file's bytes
        std::string written;    // the value written to [S] B
    };
    // In the first case F4 followed by "x" is not valid UTF-8, so the file reads as Windows-1252
    // and A is two characters. Once B is "plain" only valid UTF-8 remains, and A could turn into
    // one character. The second case does the same behind a byte order mark, and in the third the
    // written value itself looks like UTF-8.
    const TCase cases[] = {
        {"the only non-UTF-8 value replaced", "[S]\nA=\xC3\xA9\nB=\xF4x\n", "plain"},
        {"the same behind a byte order mark", "\xEF\xBB\xBF[S]\nA=\xC3\xA9\nB=\xF4x\n", "plain"},
        {"UTF-8 look-alike written to a plain file", "[S]\nA=plain\nB=x\n", "\xC3\xA9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch_ / "ansi.ini";
        WriteBytes(file, c.before);
        TIniFile ini(file);
        // What A reads as before the write is the measure for afterwards.
        const std::string a = ini.ReadString("S", "A", "");
        ini.WriteString("S", "B", c.written);
        // A new object has to judge the encoding from the stored bytes alone, as the next start of
        // a program would.
        TIniFile again(file);
        EXPECT_EQ(again.ReadString("S", "A", ""), a);
        EXPECT_EQ(again.ReadString("S", "B", ""), c.written);
    }
}

TEST_F(IniFileTest, FailedWriteLeavesTheFileIntact) {
    TIniFile ini(path_);
    // Reading first gives the object something to remember, so the checks below also cover its
    // memory and not just the file.
    EXPECT_EQ(ini.ReadString("Language", "DefaultLanguage", ""), "2");

    std::string before;
    {
        // The first write goes through; the second stores half its bytes, then finds the disk full.
        const TFileFaultScope fullDisk(testsupport::ShortWriteAt(2));
        ini.WriteString("Language", "DefaultLanguage", "3");
        // Taken after the write that succeeded, so the file to be preserved is the one with the
        // value 3.
        before = ReadBytes(path_);
        try {
            ini.WriteString("Language", "DefaultLanguage", "4");
            FAIL() << "no error";
        } catch (const EIniFileError& e) {
            // The message has to name the file that could not be written.
            EXPECT_NE(e.Message().find(path_), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(ReadBytes(path_), before);
    // The object must not go on with the value 4 that never reached the file.
    EXPECT_EQ(ini.ReadString("Language", "DefaultLanguage", ""), "3");
    {
        // Erasing rewrites the file as well, so the same fault, now at the first write, has to
        // leave it whole too.
        const TFileFaultScope fullDisk(testsupport::ShortWriteAt(1));
        EXPECT_THROW(ini.EraseSection("Language"), EIniFileError);
    }
    EXPECT_EQ(ReadBytes(path_), before);
    // Counts what is in the folder apart from the lock file. Only Dravona.ini itself may be there,
    // so the failed writes have to remove their unfinished copies.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path()))
        if (entry.path().filename() != ".Dravona.ini.lock") ++entries;  // the writers' lock file stays
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    ini.WriteString("Language", "DefaultLanguage", "5");  // the fault struck once only
    EXPECT_EQ(TIniFile(path_).ReadInteger("Language", "DefaultLanguage", 0), 5);
}

// Neither object is told of the other's changes, so each has to notice by itself that the file
// differs from what it last read.
TEST_F(IniFileTest, ChangesBehindTheObjectsBackAreSeen) {
    TIniFile first(path_);
    TIniFile second(path_);
    EXPECT_EQ(first.ReadString("Language", "DefaultLanguage", ""), "2");
    EXPECT_EQ(second.ReadString("Language", "DefaultLanguage", ""), "2");

    second.WriteString("Language", "DefaultLanguage", "3");
    EXPECT_EQ(first.ReadString("Language", "DefaultLanguage", ""), "3");

    // A write from an object that has not looked since works on the latest file.
    first.WriteString("Options", "A", "1");
    // The second object last wrote before "A" was added. Writing from its old picture would lose
    // that key, so both have to be there afterwards.
    second.WriteString("Options", "B", "2");
    EXPECT_EQ(first.ReadSectionValues("Options"), (std::vector<std::string>{"A=1", "B=2"}));

    // Another program rewrites the file in place, even with the same size.
    WriteBytes(path_, "[Options]\nA=9\nB=2\n");
    // The access time is left alone and the modification time is set far into the past. The object
    // therefore has to react to a time that is different, not only to one that is newer.
    timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ::utimensat(AT_FDCWD, path_.c_str(), times, 0);
    EXPECT_EQ(first.ReadString("Options", "A", ""), "9");
    EXPECT_FALSE(first.SectionExists("Language"));

    std::filesystem::remove(path_);
    // With the file gone the default is returned, not the 9 read a moment ago.
    EXPECT_EQ(first.ReadString("Options", "A", "gone"), "gone");
}

// Three processes each make 40 separate writes to one file at the same time. Each write reads and
// replaces the whole file, so without locking between processes one writer would undo another's
// keys.
TEST_F(IniFileTest, WritersInSeveralProcessesLoseNothing) {
    constexpr int kKeys = 40;
    const std::string program = std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/core_ini_writer";
    std::vector<pid_t> children;
    // The prefixes keep the writers' keys apart, so a missing key is a lost write and never one
    // that another writer replaced.
    for (const char* prefix : {"a", "b", "c"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child only turns into the writer program. If that fails it leaves with 127 through
        // _exit, without running the test program's own clean-up.
        if (pid == 0) {
            const std::string count = std::to_string(kKeys);
            ::execl(program.c_str(), program.c_str(), path_.c_str(), prefix, count.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    // All writers have to be finished before the file is judged. A status other than 0 fails the
    // test here: 1 for an error while writing, 127 for a program that could not be started.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    TIniFile ini(path_);
    // Three writers with 40 keys each make 120; a lost or doubled key would change the count.
    EXPECT_EQ(ini.ReadSection("Shared").size(), 3u * kKeys);
    for (const char* prefix : {"a", "b", "c"})
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini.ReadInteger("Shared", prefix + std::to_string(i), -1), i) << prefix << i;
    // The fixture's own values have to come through the 120 rewrites as well.
    EXPECT_EQ(ini.ReadString("Language", "InstalledLanguages", ""), "ENGLISH,1;DUTCH,2;");
}
