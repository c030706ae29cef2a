/*
 * Runs the backup and restore of a user's folder on real files in a temporary folder, with the
 * file chooser and the message boxes replaced. A test backs a user up into a zip, changes or
 * removes the files, restores them, and then compares the messages, the file contents and the
 * folder remembered in the user's ini. The fixture's chooser supplies the path and records where
 * it was asked to start; TMessages supplies the answers. Backup has to come before restore, as the
 * archives are made by the code under test.
 */
#include "supervisor/ZipTasks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/IniFile.h"
#include "platform/ui/MessageDialogs.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Answers questions with Answer and keeps every text.
class TMessages {
public:
    explicit TMessages(int answer = platform::ui::mrOk) : answer_(answer) {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Texts.push_back(r.Text);
            // The preset answer goes to boxes with a Yes button; a plain notice gets OK, so one
            // object can serve a question and the report after it.
            return (r.Buttons & platform::ui::mbYes) ? answer_ : static_cast<int>(platform::ui::mrOk);
        });
    }
    ~TMessages() { platform::ui::SetMessagePresenter(previous_); }
    std::vector<std::string> Texts;

private:
    int answer_;
    platform::ui::MessagePresenter previous_;
};

class ZipTasksTest : public ::testing::Test {
protected:
    // Gives Anna and Bert two files each, which is where the "2 files" in the messages comes from.
    void SetUp() override {
        temp.Write("users/Anna/Dravona.ini", "[Language]\nDefaultLanguage=1\n");
        temp.Write("users/Anna/Journal/Journal.DAT", "anna's journal");
        temp.Write("users/Bert/Dravona.ini", "[Language]\nDefaultLanguage=1\n");
        temp.Write("users/Bert/Journal/Journal.DAT", "bert's journal");
        fs::create_directories(temp.path + "backups");
    }
    std::string Users() const { return temp.path + "users/"; }
    std::string IniFolder(const std::string& user) {
        return platform::TIniFile(Users() + user + "/Dravona.ini").ReadString("Backup", "Folder", "<none>");
    }
    // A chooser that answers file and records the initial folder it was given.
    supervisor::TFileChooser Choose(const std::string& file) {
        return [this, file](const std::string& initial) {
            // Recorded before the answer is given, so a cancelled choice leaves an entry too.
            initials.push_back(initial);
            return file;
        };
    }
    testsupport::TTempFolder temp{"supervisor_ziptasks"};
    std::vector<std::string> initials;
};

TEST_F(ZipTasksTest, BackupRemembersTheFolderAndCancelChangesNothing) {
    TMessages messages;
    EXPECT_FALSE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose("")));
    EXPECT_TRUE(messages.Texts.empty());
    EXPECT_EQ(IniFolder("Anna"), "<none>");

    const std::string zip = temp.path + "backups/anna.zip";
    EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"A backup archive containing 2 files has been created."});
    EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/");
    EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    // One entry per call: the cancelled one and the first real one had no folder to start from,
    // and the third starts where the second saved.
    EXPECT_EQ(initials, (std::vector<std::string>{"", "", temp.path + "backups/"}));
}

TEST_F(ZipTasksTest, ArchiveOfAnotherUserIsRestoredOnlyWhenTheUserAgrees) {
    const std::string zip = temp.path + "backups/bert.zip";
    {
        // Takes the backup's own report, so the checks below see the messages of the restore
        // alone.
        TMessages quiet;
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Bert", Users() + "Bert/Dravona.ini", Choose(zip)));
    }
    // Makes the file differ from the archive, so its content tells whether a restore happened.
    temp.Write("users/Bert/Journal/Journal.DAT", "changed since");
    const std::string question =
        "You had selected to restore the files for user \"Anna\", however you have selected the zip-file for user "
        "\"Bert\". Continue restoring for user \"Bert\"?";
    {
        TMessages no(platform::ui::mrNo);
        EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
        EXPECT_EQ(no.Texts, std::vector<std::string>{question});
        EXPECT_EQ(temp.Read("users/Bert/Journal/Journal.DAT"), "changed since");
    }
    TMessages yes(platform::ui::mrYes);
    EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(yes.Texts, (std::vector<std::string>{question, "The database for user Bert has been restored.\r\n(2 files were copied.)"}));
    EXPECT_EQ(temp.Read("users/Bert/Journal/Journal.DAT"), "bert's journal");
    // The archive was Bert's, so its folder is not remembered for Anna.
    EXPECT_EQ(IniFolder("Anna"), "<none>");
}

TEST_F(ZipTasksTest, RestoreWithoutSelectionAsksNothingAndOwnArchiveIsRemembered) {
    const std::string zip = temp.path + "backups/anna.zip";
    {
        TMessages quiet;
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    }
    // Removes the whole user folder, so the restore has to create it again. The user's name then
    // comes from the archive, as none is passed in.
    fs::remove_all(Users() + "Anna");
    TMessages messages;
    EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "", "", Choose(zip)));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"The database for user Anna has been restored.\r\n(2 files were copied.)"});
    EXPECT_EQ(temp.Read("users/Anna/Journal/Journal.DAT"), "anna's journal");

    messages.Texts.clear();
    initials.clear();
    // The name differs in case alone and still counts as the same user. A question would have been
    // answered with OK here, not Yes.
    EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "ANNA", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(initials, std::vector<std::string>{temp.path + "backups/"});  // as the restored ini says
    EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/");
}

TEST_F(ZipTasksTest, DamagedOrWrongArchiveShowsOnlyItsMessage) {
    const std::string zip = temp.path + "backups/wrong.zip";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // restore reads it.
    std::ofstream(zip) << "no archive";
    TMessages messages;
    EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(messages.Texts,
              std::vector<std::string>{"There are no files in the chosen archive. Please verify if this is the correct file."});
    EXPECT_EQ(IniFolder("Anna"), "<none>");
}

}  // namespace
