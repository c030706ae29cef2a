#include "supervisor/archive/dialogs/ZipTasks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/settings/IniFile.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/ArchiveTexts.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;

// Answers questions with Answer and keeps every text.
class TMessages {
public:
    explicit TMessages(int answer = platform::ui::mrOk) : answer_(answer) {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Texts.push_back(r.Text);
            return (r.Buttons & platform::ui::mbYes) ? answer_ : static_cast<int>(platform::ui::mrOk);
        });
    }
    ~TMessages() { platform::ui::SetMessagePresenter(previous_); }
    std::vector<std::string> Texts;

private:
    int answer_;
    platform::ui::MessagePresenter previous_;
};

// Two users made from the shipped template (a restore checks the tables it brings), each with a
// file of notes that tells the users' files apart.
class ZipTasksTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp.path + "users");
        {
            TMessages quiet;
            datagen::CreateUser(Users(), "Anna");
            datagen::CreateUser(Users(), "Bert");
        }
        temp.Write("users/Anna/notes.txt", "anna's notes");
        temp.Write("users/Bert/notes.txt", "bert's notes");
        fs::create_directories(temp.path + "backups");
    }
    std::string Users() const { return temp.path + "users/"; }
    // The files of a user's folder, as a backup counts them.
    std::string FileCount(const std::string& user) const {
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(Users() + user))
            if (e.is_regular_file() && !e.path().filename().string().ends_with(".lock")) ++files;
        return std::to_string(files);
    }
    std::string IniFolder(const std::string& user) {
        return platform::TIniFile(Users() + user + "/Dravona.ini").ReadString("Backup", "Folder", "<none>");
    }
    // A chooser that answers file and records the initial folder and the name it was given.
    supervisor::TFileChooser Choose(const std::string& file) {
        return [this, file](const std::string& initial, const std::string& proposed) {
            initials.push_back(initial);
            proposals.push_back(proposed);
            return file;
        };
    }
    testsupport::TTempFolder temp{"supervisor_ziptasks"};
    std::vector<std::string> initials;
    std::vector<std::string> proposals;
};

TEST_F(ZipTasksTest, BackupRemembersTheFolderAndCancelChangesNothing) {
    TMessages messages;
    EXPECT_FALSE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose("")));
    EXPECT_TRUE(messages.Texts.empty());
    EXPECT_EQ(IniFolder("Anna"), "<none>");

    const std::string zip = temp.path + "backups/anna.zip";
    EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"A backup archive containing " + FileCount("Anna") + " files has been created."});
    EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/");
    EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(initials, (std::vector<std::string>{"", "", temp.path + "backups/"}));
    EXPECT_EQ(proposals, std::vector<std::string>(3, supervisor::ProposedBackupName("Anna")));
}

// The folder remembered is the one the archive went to: a "\" in the chosen name separates
// folders there as it does for the archive itself.
TEST_F(ZipTasksTest, TheFolderRememberedIsTheOneTheArchiveWentTo) {
    TMessages messages;
    fs::create_directories(temp.path + "backups/old");
    const std::string zip = temp.path + "backups\\old\\anna.zip";
    EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_TRUE(fs::exists(temp.path + "backups/old/anna.zip"));
    EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/old/");
}

// A backup that fails (here: its folder does not exist) leaves the user's ini file byte for byte
// as it was; the folder is remembered only with an archive in it.
TEST_F(ZipTasksTest, AFailedBackupLeavesTheIniFileAsItWas) {
    const std::string ini = temp.Read("users/Anna/Dravona.ini");
    TMessages messages;
    EXPECT_FALSE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(temp.path + "gone/anna.zip")));
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_NE(messages.Texts[0].find("gone/anna.zip"), std::string::npos) << messages.Texts[0];
    EXPECT_EQ(temp.Read("users/Anna/Dravona.ini"), ini);
    EXPECT_FALSE(fs::exists(temp.path + "gone"));
}

// A backup that fails on a full disk (here: a limit on the size of a file this process may write,
// below the archive's size and above the ini file's) leaves no archive and the ini file byte for
// byte as it was.
TEST_F(ZipTasksTest, ABackupFailingOnAFullDiskLeavesTheIniFileAsItWas) {
    std::string noise(1 << 20, '\0');
    std::uint32_t seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);  // does not deflate
    temp.Write("users/Anna/Pictures/photo.jpg", noise);
    const std::string ini = temp.Read("users/Anna/Dravona.ini");
    const std::string zip = temp.path + "backups/anna.zip";
    TMessages messages;
    {
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 256 * 1024;
        ASSERT_GT(small.rlim_cur, ini.size() + 4096);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool done = supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip));
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(done);
    }
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_NE(messages.Texts[0].find("anna.zip"), std::string::npos) << messages.Texts[0];
    EXPECT_EQ(temp.Read("users/Anna/Dravona.ini"), ini);
    EXPECT_TRUE(fs::is_empty(temp.path + "backups"));

    // With room again the same backup is made and its folder remembered.
    EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/");
}

// A backup that left out links or pipes says that it is not complete and names them, ten at most
// and the count of the others.
TEST_F(ZipTasksTest, ABackupThatLeftSomethingOutSaysSoAndNamesIt) {
    const std::string files = FileCount("Anna");
    const std::string zip = temp.path + "backups/anna.zip";
    for (const int links : {10, 11}) {
        std::vector<std::string> sorted;
        for (int i = 0; i < links; ++i) {
            sorted.push_back(Users() + "Anna/link" + std::to_string(i));
            fs::create_symlink("notes.txt", sorted.back());
        }
        std::sort(sorted.begin(), sorted.end());  // link0, link1, link10, link2, ...
        std::string names;
        for (int i = 0; i < 10; ++i) names += (i ? "\r\n" : "") + sorted[static_cast<std::size_t>(i)];
        if (links == 11) names += "\r\n(and 1 more)";
        TMessages messages;
        EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"A backup archive containing " + files +
                                                           " files has been created, but it is not complete. Links, pipes "
                                                           "and devices cannot be kept in an archive, and these were left "
                                                           "out:\r\n" + names})
            << links;
        EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/");
        for (int i = 0; i < links; ++i) fs::remove(Users() + "Anna/link" + std::to_string(i));
    }
}

// The question whether to restore another user's archive is a question, over the window it
// belongs to.
TEST_F(ZipTasksTest, TheOtherUsersQuestionIsAQuestionOverItsWindow) {
    const std::string zip = temp.path + "backups/bert.zip";
    {
        TMessages quiet;
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Bert", Users() + "Bert/Dravona.ini", Choose(zip)));
    }
    QWidget window;
    std::vector<platform::ui::TMessageRequest> asked;
    auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        asked.push_back(r);
        return static_cast<int>(platform::ui::mrNo);
    });
    EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip), nullptr, &window));
    platform::ui::SetMessagePresenter(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Type, platform::ui::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(asked[0].Parent, &window);
}

TEST_F(ZipTasksTest, ArchiveOfAnotherUserIsRestoredOnlyWhenTheUserAgrees) {
    const std::string zip = temp.path + "backups/bert.zip";
    {
        TMessages quiet;
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Bert", Users() + "Bert/Dravona.ini", Choose(zip)));
    }
    temp.Write("users/Bert/notes.txt", "changed since");
    const std::string question =
        "You had selected to restore the files for user \"Anna\", however you have selected the zip-file for user "
        "\"Bert\". Continue restoring for user \"Bert\"?";
    const std::string files = FileCount("Bert");
    const std::string replace = "The folder of user \"Bert\" holds " + files +
                                " of the files in the archive. Restoring replaces them with the archive's copies; files "
                                "that are not in the archive stay. Continue restoring for user \"Bert\"?";
    {
        TMessages no(platform::ui::mrNo);
        EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
        EXPECT_EQ(no.Texts, std::vector<std::string>{question});
        EXPECT_EQ(temp.Read("users/Bert/notes.txt"), "changed since");
    }
    {
        // Yes to the other user, No to replacing that user's files.
        int answers = 0;
        auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest&) {
            return ++answers == 1 ? static_cast<int>(platform::ui::mrYes) : static_cast<int>(platform::ui::mrNo);
        });
        EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
        platform::ui::SetMessagePresenter(previous);
        EXPECT_EQ(answers, 2);
        EXPECT_EQ(temp.Read("users/Bert/notes.txt"), "changed since");
    }
    TMessages yes(platform::ui::mrYes);
    EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(yes.Texts, (std::vector<std::string>{question, replace,
                                                   "The database for user Bert has been restored.\r\n(" + files +
                                                       " files were copied.)"}));
    EXPECT_EQ(temp.Read("users/Bert/notes.txt"), "bert's notes");
    EXPECT_EQ(IniFolder("Anna"), "<none>");
}

// The archive the user was asked about is the one restored, opened and checked once, even when
// its name is given to another user's archive while the user answers.
TEST_F(ZipTasksTest, TheArchiveAskedAboutIsTheOneRestored) {
    const std::string anna = temp.path + "backups/anna.zip", bert = temp.path + "backups/bert.zip";
    {
        TMessages quiet;
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(anna)));
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Bert", Users() + "Bert/Dravona.ini", Choose(bert)));
    }
    temp.Write("users/Anna/notes.txt", "anna's since");
    temp.Write("users/Bert/notes.txt", "bert's since");
    std::vector<std::string> texts;
    auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        texts.push_back(r.Text);
        if (!(r.Buttons & platform::ui::mbYes)) return static_cast<int>(platform::ui::mrOk);
        fs::rename(bert, anna);
        return static_cast<int>(platform::ui::mrYes);
    });
    const bool restored = supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(anna));
    platform::ui::SetMessagePresenter(previous);
    EXPECT_TRUE(restored);
    EXPECT_EQ(temp.Read("users/Anna/notes.txt"), "anna's notes");
    EXPECT_EQ(temp.Read("users/Bert/notes.txt"), "bert's since");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].substr(0, texts[0].find(" holds")), "The folder of user \"Anna\"");
    EXPECT_EQ(texts[1], "The database for user Anna has been restored.\r\n(" + FileCount("Anna") + " files were copied.)");
}

TEST_F(ZipTasksTest, RestoreWithoutSelectionAsksNothingAndOwnArchiveIsRemembered) {
    const std::string zip = temp.path + "backups/anna.zip";
    {
        TMessages quiet;
        ASSERT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    }
    const std::string files = FileCount("Anna");
    fs::remove_all(Users() + "Anna");
    TMessages messages(platform::ui::mrYes);
    EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "", "", Choose(zip)));
    EXPECT_EQ(messages.Texts,
              std::vector<std::string>{"The database for user Anna has been restored.\r\n(" + files + " files were copied.)"});
    EXPECT_EQ(temp.Read("users/Anna/notes.txt"), "anna's notes");

    messages.Texts.clear();
    initials.clear();
    EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "ANNA", Users() + "Anna/Dravona.ini", Choose(zip)));
    // The archive was complete before its folder was remembered: the restored ini knows none.
    EXPECT_EQ(initials, std::vector<std::string>{""});
    EXPECT_EQ(IniFolder("Anna"), temp.path + "backups/");
}

// The progress window as the jobs drive it, and the messages, in one order of events.
class TRecordingDisplay : public supervisor::TWorkDisplay {
public:
    explicit TRecordingDisplay(std::vector<std::string>& events) : events_(events) {}
    void BeginWork(const std::string& label) override { events_.push_back("begin " + label); }
    void SetPercent(int percent) override {
        EXPECT_GE(percent, last_);
        EXPECT_LE(percent, 100);
        last_ = percent;
        if (events_.back() != "progress") events_.push_back("progress");
    }
    void EndWork() override { events_.push_back("end at " + std::to_string(last_)); }

private:
    std::vector<std::string>& events_;
    int last_ = 0;
};

TEST_F(ZipTasksTest, ProgressIsShownFromStartToEndBeforeTheOutcome) {
    std::vector<std::string> events;
    auto previous = platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        events.push_back("message " + r.Text.substr(0, r.Text.find('.')));
        return static_cast<int>(platform::ui::mrYes);
    });
    temp.Write("users/Anna/Big.txt", std::string(3000000, 'b'));
    const std::string zip = temp.path + "backups/anna.zip";
    {
        TRecordingDisplay display(events);
        EXPECT_TRUE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(zip), &display));
    }
    {
        TRecordingDisplay display(events);
        EXPECT_TRUE(supervisor::RestoreUserArchive(Users(), "Bert", "", Choose(zip), &display));
    }
    {
        // A cancelled choice and a refused archive show no work at all.
        TRecordingDisplay display(events);
        EXPECT_FALSE(supervisor::BackupUser(Users() + "Anna", Users() + "Anna/Dravona.ini", Choose(""), &display));
        std::ofstream(temp.path + "backups/wrong.zip") << "no archive";
        EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "", "", Choose(temp.path + "backups/wrong.zip"), &display));
    }
    platform::ui::SetMessagePresenter(previous);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "begin Files are being copied to the archive.", "progress", "end at 100",
                          "message A backup archive containing " + FileCount("Anna") + " files has been created",
                          "message You had selected to restore the files for user \"Bert\", however you have selected the "
                          "zip-file for user \"Anna\"",
                          "message The folder of user \"Anna\" holds " + FileCount("Anna") + " of the files in the archive",
                          "begin Data files for user Anna are being restored.", "progress", "end at 100",
                          "message The database for user Anna has been restored",
                          "message The chosen file is not a zip archive, or its end is missing"}));
}

TEST_F(ZipTasksTest, DamagedOrWrongArchiveShowsOnlyItsMessage) {
    const std::string zip = temp.path + "backups/wrong.zip";
    std::ofstream(zip) << "no archive";
    TMessages messages;
    EXPECT_FALSE(supervisor::RestoreUserArchive(Users(), "Anna", Users() + "Anna/Dravona.ini", Choose(zip)));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{supervisor::kNotAnArchiveText});
    EXPECT_EQ(IniFolder("Anna"), "<none>");
}

}  // namespace
