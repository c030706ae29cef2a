/*
 * Checks how TShellHTMLModify takes the title and the author, description and keywords from the
 * head of an HTML page on disk. The cases write real files into a folder of the test's own, pass a
 * name with SetFileName and then call ReadProperties, which fills the getters anew. One reader_
 * serves a whole test, so a value carried over from the case before shows up as a failure. The
 * later tests cover files that are empty, missing or unreadable, and a name outside ASCII.
 */
#include "journal/shared/html/ShellHTMLModify.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/AsUser.h"

using namespace journal;
namespace fs = std::filesystem;

namespace {

class ShellHTMLModifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests running side by side out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("dravona-shellhtml-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Only one test writes locked.html; the error_code overloads let the others pass over its
        // absence without throwing from the teardown.
        fs::permissions(folder_ / "locked.html", fs::perms::owner_all, ignored);
        fs::remove_all(folder_, ignored);
    }

    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the content is written out
        // before a reader opens the file.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Reads the properties of a file holding content.
    void Read(const std::string& content) {
        reader_.SetFileName(Write("page.html", content));
        reader_.ReadProperties();
    }

    fs::path folder_;
    TShellHTMLModify reader_;
};

}  // namespace

TEST_F(ShellHTMLModifyTest, ReadsTitleAndMetaDataUpToTheBody) {
    Read("<HTML><HEAD>\r\n"
         "<META NAME=\"Author\" CONTENT=\"Anna Vries\">\r\n"
         "<meta name=\"description\" content=\"Water &amp; flight\">\r\n"
         "<Meta Name=KEYWORDS Content=\"sea,sky\">\r\n"
         "<TITLE>Caf&#233; <TT>dreams</TT></TITLE>\r\n"
         "</HEAD><BODY>\r\n"
         "<META NAME=\"Author\" CONTENT=\"Not me\">\r\n"
         "<TITLE>Not this</TITLE>\r\n"
         "</BODY></HTML>\r\n");
    EXPECT_EQ(reader_.MetaAuthor(), "Anna Vries");
    EXPECT_EQ(reader_.MetaDescription(), "Water &amp; flight");  // taken as it stands
    EXPECT_EQ(reader_.MetaKeywords(), "sea,sky");
    EXPECT_EQ(reader_.Title(), "Caf&#233; <TT>dreams</TT>");
}

TEST_F(ShellHTMLModifyTest, MetaRules) {
    struct TCase {
        std::string head;
        std::string author;
    };
    // Tag and NAME match in any case. A later value replaces an earlier one unless it is empty:
    // First then Second gives Second, First then an empty CONTENT stays First.
    const std::vector<TCase> cases = {
        {"<META NAME=\"Author\" CONTENT=\"First\"><META NAME=\"AUTHOR\" CONTENT=\"Second\">\n", "Second"},
        {"<META NAME=\"Author\" CONTENT=\"First\"><META NAME=\"Author\" CONTENT=\"\">\n", "First"},
        {"<META NAME=\"Author\" CONTENT=\"\">\n", ""},
        {"<META NAME=\"\" CONTENT=\"x\">\n", ""},
        {"<META CONTENT=\"x\">\n", ""},
        {"<META NAME=\"Author\" CONTENTS=\"x\">\n", "=\"x"},  // prefix match, as the attribute reader does
        {"<META NAME=\"Generator\" CONTENT=\"x\">\n", ""},
    };
    for (const auto& c : cases) {
        Read(c.head);
        EXPECT_EQ(reader_.MetaAuthor(), c.author) << c.head;
    }
}

TEST_F(ShellHTMLModifyTest, TitleNeedsItsClosingTagInsideTheHead) {
    struct TCase {
        std::string content;
        std::string title;
    };
    // These 16 bytes after 4,095 - 16 = 4,079 blanks end exactly at byte 4,095 and are found; one
    // more blank pushes the last > to byte 4,096 and the title is empty. In the split case the
    // head ends just before the closing tag: 4,083 + 7 + 5 = 4,095.
    const std::string open = "<TITLE>t</TITLE>";
    const std::vector<TCase> cases = {
        {"<HTML><TITLE>Night</TITLE>\n", "Night"},
        {"<HTML><TITLE>Night</TITLE>", ""},  // a short file's last byte is left out
        {"<HTML><TITLE>Night</TITLE", ""},
        {"<TITLE></TITLE>\n", ""},
        {"<BODY><TITLE>Late</TITLE>\n", ""},  // the walk stops at BODY
        {"<title>lower</title >\n", "lower"},
        // The head is the first 4,095 bytes: "</TITLE>" must end there.
        {std::string(4095 - open.size(), ' ') + open + "xyz", "t"},
        {std::string(4096 - open.size(), ' ') + open + "xyz", ""},
        {std::string(4090 - 7, ' ') + "<TITLE>split</TITLE>\n", ""},
        {std::string(8000, ' ') + open + "\n", ""},
    };
    for (const auto& c : cases) {
        Read(c.content);
        EXPECT_EQ(reader_.Title(), c.title) << c.content.size();
    }
}

TEST_F(ShellHTMLModifyTest, EmptyMissingAndUnreadableFiles) {
    Read("<TITLE>Old</TITLE>\n<META NAME=\"Keywords\" CONTENT=\"k\">\n");
    ASSERT_EQ(reader_.Title(), "Old");

    Read("");
    EXPECT_EQ(reader_.Title(), "");
    EXPECT_EQ(reader_.MetaKeywords(), "");

    Read("<TITLE>Old</TITLE>\n");
    // A name without a file reads like an empty page: the old title goes and nothing is thrown.
    reader_.SetFileName((folder_ / "missing.html").string());
    reader_.ReadProperties();
    EXPECT_EQ(reader_.Title(), "");

    reader_.SetFileName((folder_ / "missing" / "deeper.html").string());
    EXPECT_NO_THROW(reader_.ReadProperties());

    // A folder does exist, so failing to read it is an error and not an empty page.
    reader_.SetFileName(folder_.string());
    EXPECT_THROW(reader_.ReadProperties(), platform::EInOutError);

    // Root reads files without permission bits: run by root, the read runs as the user nobody.
    const std::string locked = Write("locked.html", "<TITLE>x</TITLE>\n");
    fs::permissions(locked, fs::perms::none);
    // Others must be able to enter the folder, or the refusal would come from the folder's bits
    // and not from those of the file.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const std::string outcome = testsupport::AsOrdinaryUser([&] {
        journal::TShellHTMLModify reader;
        reader.SetFileName(locked);
        try {
            reader.ReadProperties();
        } catch (const platform::EInOutError&) {
            return std::string("EInOutError");
        }
        return "read " + reader.Title();
    });
    EXPECT_EQ(outcome, "EInOutError");
}

TEST_F(ShellHTMLModifyTest, FileNamesAreWindows1252) {
    // "Rêve.html": the name is converted for the file system.
    const fs::path path = folder_ / fs::path(u8"R\u00EAve.html");
    std::ofstream(path, std::ios::binary) << "<TITLE>R</TITLE>\n";
    // The single byte EA is the Windows-1252 letter, while the name on disk holds its UTF-8 form
    // C3 AA. Passed on unconverted, it would name a missing file and the title would be empty.
    reader_.SetFileName(folder_.string() + "/R\xEAve.html");
    reader_.ReadProperties();
    EXPECT_EQ(reader_.Title(), "R");
}
