/*
 * Exercises the steps of adding a user: the free-space check, the rule for names, the installation
 * from a zipped template, and the recording of the folder that holds the users. Messages are
 * caught by a presenter rather than shown, so a test can compare the exact words the user would
 * read. The installation tests share one generated template and only read it, while each test
 * writes into a temporary folder of its own. Results are checked from outside, by listing folders,
 * opening the installed tables and reading the settings back.
 */
#include "supervisor/newuser/NewUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/Folders.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/StringList.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;

// Answers every message with OK and keeps its text.
class TMessages {
public:
    // The presenter captures this, so the object must stay where it is for as long as it is
    // installed. The presenter it displaces is kept for the destructor.
    TMessages() {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Texts.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
    }
    // Without this, the next message after the test would call a lambda whose object is gone.
    ~TMessages() { platform::ui::SetMessagePresenter(previous_); }
    std::vector<std::string> Texts;

private:
    platform::ui::MessagePresenter previous_;
};

TEST(NewUserRoomTest, TwoMegabytesAreNeeded) {
    const auto query = [](std::int64_t kb) {
        return [kb](const std::string&, std::string& at) {
            at = "/home";
            return kb * 1024;
        };
    };
    TMessages messages;
    EXPECT_FALSE(supervisor::EnoughRoomForNewUser("/home/Dreamers/", query(2047)));
    EXPECT_TRUE(supervisor::EnoughRoomForNewUser("/home/Dreamers/", query(2048)));
    EXPECT_FALSE(supervisor::EnoughRoomForNewUser("/home/Dreamers/", query(0)));  // could not be measured
    // Three calls give two messages, so an unmeasured disk is reported in the same words as a full
    // one. The drive named is the one the query wrote, /home, not the folder that was passed in.
    EXPECT_EQ(messages.Texts, (std::vector<std::string>(
                                  2, "There is less than 2 MegaBytes space left on drive /home, please make more room.")));
}

TEST(NewUserNameTest, NamePageTrimsAndRefuses) {
    struct TCase {
        std::string Typed;
        bool Accepted;
        std::string Name;  // as written back
    };
    // The byte \xEB is a single-byte accented letter, not valid UTF-8 by itself, and must come
    // through unchanged.
    for (const TCase& c : std::vector<TCase>{{"  Anna  ", true, "Anna"},
                                              {"Zo\xEB", true, "Zo\xEB"},
                                              {"   ", false, ""},
                                              {"", false, ""},
                                              {"a/b", false, "a/b"},
                                              {"..", false, ".."},
                                              {"x\\y", false, "x\\y"},
                                              {"Jo", false, "Jo"}}) {
        TMessages messages;
        std::string name = c.Typed;
        // The name is passed by reference and written back even when it is refused: three spaces
        // come back as an empty string, while "a/b" comes back as typed.
        EXPECT_EQ(supervisor::AcceptUserName(name), c.Accepted) << c.Typed;
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(messages.Texts.size(), c.Accepted ? 0u : 1u) << c.Typed;
        // The condition holds for an empty name as well as for one of spaces only. The test for an
        // empty list protects the index below, because a failed EXPECT does not stop the test.
        if (c.Typed.find_first_not_of(' ') == std::string::npos && !messages.Texts.empty()) {
            EXPECT_EQ(messages.Texts[0], "Please enter your name before continuing.");
        }
    }
}

class NewUserTest : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture. The template is shared from then on, so a
    // test that wants a damaged one must work on a copy.
    static void SetUpTestSuite() {
        dist_ = std::make_unique<testsupport::TTempFolder>("supervisor_dist");
        datagen::MakeTemplate(dist_->path);
    }
    static void TearDownTestSuite() { dist_.reset(); }
    static std::string TemplateFolder() { return dist_->path + "Database template/"; }

    // GoogleTest builds a new fixture object for each test, so this folder is not shared, unlike
    // the static one below.
    testsupport::TTempFolder temp{"supervisor_newuser"};
    static std::unique_ptr<testsupport::TTempFolder> dist_;
};
std::unique_ptr<testsupport::TTempFolder> NewUserTest::dist_;

TEST_F(NewUserTest, NewUserIsListedWithJournalTitleAndLanguage) {
    TMessages messages;
    const std::string users = temp.path + "Dreamers";  // no trailing separator
    ASSERT_TRUE(supervisor::CreateUser(TemplateFolder(), users, "Anna", "ENGLISH", 1));
    ASSERT_EQ(messages.Texts.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test; what follows the
    // bracket is left unchecked.
    EXPECT_EQ(messages.Texts[0].rfind("The database for the new user is installed.\r\n(", 0), 0u);

    platform::TStringList list;
    journal::ListUserFolders(list, users + "/");
    // ASSERT rather than EXPECT, since the next line reads entry 0.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "Anna");

    engine::StartEngineSession();
    engine::TStrataTable journalTable;
    journalTable.SetDatabaseName(users + "/Anna/Journal");
    journalTable.SetTableName("Journal.DAT");
    EXPECT_NO_THROW(journalTable.Open());
    journalTable.Close();

    engine::TStrataTable titles;
    titles.SetDatabaseName(users + "/Anna/Dictionary");
    titles.SetTableName("Title.DAT");
    titles.Open();
    // The checks inside the loop run only for a matching row. Without this flag a missing title
    // would pass unnoticed.
    bool found = false;
    for (titles.First(); !titles.Eof(); titles.Next())
        if (titles.FieldByName("Title")->AsString() == "Anna's Dictionary") {
            found = true;
            EXPECT_EQ(titles.FieldByName("Author")->AsString(), "Anna");
            EXPECT_EQ(titles.FieldByName("KindID")->AsInteger(), 1);
            EXPECT_EQ(titles.FieldByName("LanguageID")->AsInteger(), 1);
        }
    titles.Close();
    EXPECT_TRUE(found);

    platform::TIniFile ini(users + "/Anna/Dravona.ini");
    // The language name and number given to CreateUser are stored as one "name,number;" entry, and
    // the number alone becomes the default.
    EXPECT_EQ(ini.ReadString("Language", "InstalledLanguages", ""), "ENGLISH,1;");
    EXPECT_EQ(ini.ReadString("Language", "DefaultLanguage", ""), "1");
}

TEST_F(NewUserTest, ExistingFolderInAnyLetterCaseIsRefused) {
    TMessages messages;
    const std::string users = temp.path + "Dreamers/";
    ASSERT_TRUE(supervisor::CreateUser(TemplateFolder(), users, "Anna", "ENGLISH", 1));
    // Drops the success message of the first call, so that the list compared below holds the
    // refusal alone.
    messages.Texts.clear();
    EXPECT_FALSE(supervisor::CreateUser(TemplateFolder(), users, "anna", "ENGLISH", 1));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Could not create folder " + users + "anna."});
    // On a file system that tells letter cases apart, "anna" could have been created beside
    // "Anna". The refusal therefore has to come from a comparison of names, not from a failed
    // folder creation.
    EXPECT_FALSE(fs::exists(users + "anna"));
}

TEST_F(NewUserTest, MissingTemplateLeavesTheNewFolderAndWritesNothingElse) {
    TMessages messages;
    const std::string users = temp.path + "Dreamers/";
    EXPECT_FALSE(supervisor::CreateUser(temp.path + "nothing/", users, "Anna", "ENGLISH", 1));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Oops, the database template is missing!\r\n" + temp.path + "nothing/"});
    // The user's folder is made before the template is looked for, so a failure at this point
    // leaves it behind, empty.
    EXPECT_TRUE(fs::is_directory(users + "Anna"));
    EXPECT_TRUE(fs::is_empty(users + "Anna"));

    fs::create_directories(temp.path + "empty");
    messages.Texts.clear();
    // A second name is used because Anna's leftover folder would be refused as existing. The
    // template folder is passed without a trailing separator, and the message shows one added.
    EXPECT_FALSE(supervisor::CreateUser(temp.path + "empty", users, "Bert", "ENGLISH", 1));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"The template file " + temp.path +
                                                       "empty/Template.zip is missing, the new user can not be added."});
}

// A damaged template says so in the new user's words: cut short, or with a bad CRC in a member.
TEST_F(NewUserTest, DamagedTemplateSaysTheNewUserCanNotBeInstalled) {
    std::ifstream in(TemplateFolder() + "Template.zip", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The first member's CRC (local header, offset 14) changed wherever it stands, in its local
    // and its central header alike: the member reads whole, and its bytes do not match.
    const std::string crc = bytes.substr(14, 4);
    std::string badCRC = bytes;
    // XOR with a non-zero value always alters the byte, so changing one of the four is enough for
    // a mismatch. The search goes on after the four bytes just handled.
    for (auto at = badCRC.find(crc); at != std::string::npos; at = badCRC.find(crc, at + 4)) badCRC[at] = static_cast<char>(badCRC[at] ^ 0x5A);
    struct TCase {
        const char* Why;
        std::string Bytes;
        std::string Text;
    };
    // A zip's closing directory record takes 22 bytes when the archive has no comment, so cutting
    // 30 bytes then removes it whole.
    for (const TCase& c : std::vector<TCase>{
             {"cut short", bytes.substr(0, bytes.size() - 30), "Zip file is incomplete, the new user can not be installed."},
             {"a bad CRC", badCRC, "Zip file has bad CRC number, the new user can not be installed."}}) {
        fs::remove_all(temp.path + "damaged");
        fs::create_directories(temp.path + "damaged");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before CreateUser opens it.
        std::ofstream(temp.path + "damaged/Template.zip", std::ios::binary) << c.Bytes;
        TMessages messages;
        const std::string users = temp.path + "Dreamers/";
        EXPECT_FALSE(supervisor::CreateUser(temp.path + "damaged/", users, "Anna", "ENGLISH", 1)) << c.Why;
        EXPECT_EQ(messages.Texts, std::vector<std::string>{c.Text}) << c.Why;
        EXPECT_TRUE(fs::is_empty(users + "Anna")) << c.Why;
        // The failed attempt leaves Anna's folder behind; if it stayed, the next case would be
        // refused for that instead of for its damaged zip.
        fs::remove_all(users);
    }
}

TEST(FirstRunFolderTest, TypedFolderBecomesAbsoluteWithOneTrailingSeparator) {
    const std::string cwd = std::filesystem::current_path().string();
    struct TCase {
        std::string Typed;
        std::string Recorded;
    };
    // Outer spaces go but inner ones stay, backslashes count as separators, and a relative path is
    // resolved against the current folder. "a/../Dreams" loses its detour without the test
    // creating a folder "a".
    for (const TCase& c : std::vector<TCase>{{"/home/anna/Dreams", "/home/anna/Dreams/"},
                                              {"/home/anna/Dreams/", "/home/anna/Dreams/"},
                                              {"  /home/anna/My Dreams  ", "/home/anna/My Dreams/"},
                                              {"\\home\\anna\\Dreams\\", "/home/anna/Dreams/"},
                                              {"Dreams", cwd + "/Dreams/"},
                                              {"a/../Dreams", cwd + "/Dreams/"}})
        EXPECT_EQ(supervisor::FirstRunFolder(c.Typed), c.Recorded) << c.Typed;
}

TEST_F(NewUserTest, UsersFolderIsRecordedWithATrailingSeparator) {
    const std::string cfg = temp.path + "Dravona.cfg";
    // The folder is not created here, so recording it does not depend on its being there.
    supervisor::WriteDreamFolder(cfg, temp.path + "My Dreams");
    platform::TIniFile ini(cfg);
    EXPECT_EQ(ini.ReadString("SearchPath", "DreamFolder", ""), temp.path + "My Dreams/");
}

}  // namespace
