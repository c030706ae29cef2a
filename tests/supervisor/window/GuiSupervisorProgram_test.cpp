// Supervisor as a new user meets it: the real program in real windows on a private X server, on a
// copy of the program folder without users. Dravona's first start runs "Supervisor NEWUSER"; the
// wizard makes the first user, the program then lists it, backs it up and restores it, with the
// archive's path typed into the file dialogs. A user with a damaged journal is repaired from the
// program's Repair window.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/settings/IniFile.h"
#include "supervisor/archive/UserArchive.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FolderNames.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tests/supervisor/support/FolderSnapshot.h"
#include "tests/supervisor/support/SupervisorProgramTest.h"

namespace {

namespace fs = std::filesystem;
using supervisortest::ReadFile;

class GuiSupervisorProgram : public supervisortest::TSupervisorProgramTest {
protected:
    GuiSupervisorProgram() : TSupervisorProgramTest("supervisor-gui") {}
    // Makes the user name in the users folder with the data generator, from this program folder.
    void MakeUser(const std::string& users, const std::string& name) {
        const std::string made = testsupport::CommandOutput("'" + std::string(DRAVONA_DIST_DIR) + "/../tools/dravona-datagen' user '" +
                                                            users + "' " + name + " --dist '" + folder_.path + "' 2>&1");
        ASSERT_TRUE(fs::exists(users + name + "/Journal/Journal.DAT")) << made;
    }
};

TEST_F(GuiSupervisorProgram, NewUserThenListBackupAndRestore) {
    const std::string users = folder_.path + "Dreamers/";
    {
        auto wizard = Start({"NEWUSER"});
        ASSERT_NE(Told(*wizard, "shown New User Wizard"), "");
        const std::string window = FindWindow("New User Wizard");
        ASSERT_NE(window, "");
        MakeActive(*wizard, window, "New User Wizard");
        // Next on the folder page (the folder proposed), the name, Next; on the language page
        // the list (space presses the focused "Select From List"), where typing finds Dutch;
        // then Next and Finish.
        Keys("Return");
        Type("Anna");
        Screenshot(*wizard, "new-user-wizard.png");
        Keys("Return");
        Keys("space");
        ASSERT_NE(Told(*wizard, "shown Languages"), "");
        const std::string languages = FindWindow("Languages");
        ASSERT_NE(languages, "");
        MakeActive(*wizard, languages, "Languages");  // the list has the dialog's focus
        Type("DUTCH");
        Screenshot(*wizard, "new-user-language.png");
        Keys("Return");
        ASSERT_NE(Told(*wizard, "hidden Languages"), "");
        Screenshot(*wizard, "new-user-language-chosen.png");
        MakeActive(*wizard, window, "New User Wizard");
        Keys("Return Return");
        const std::string installed = Told(*wizard, "message ");
        EXPECT_EQ(installed.rfind("message The database for the new user is installed.  (", 0), 0u) << installed;
        AnswerMessage(*wizard);
        EXPECT_EQ(wizard->Wait(30000), 0);
    }
    EXPECT_TRUE(fs::is_directory(users + "Anna"));
    EXPECT_EQ(platform::TIniFile(folder_.path + "Dravona.cfg").ReadString("SearchPath", "DreamFolder", ""), users);
    EXPECT_NE(ReadFile(users + "Anna/Dravona.ini").find("InstalledLanguages=DUTCH,2;"), std::string::npos);

    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    Screenshot(*supervisor, "supervisor-users.png");

    // Backup of the selected user, into a file named in the save dialog (which proposes the
    // user's name and the date).
    const std::string zip = folder_.path + "backups/anna.zip";
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+b");
    ChooseFile(*supervisor, "Save As", zip, "backup-save-as.png");
    const std::string created = Told(*supervisor, "message ");
    EXPECT_EQ(created.rfind("message A backup archive containing ", 0), 0u) << created;
    AnswerMessage(*supervisor, main);
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);
    // The next backup's save dialog opens in the folder the last one went to.
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+b");
    ChooseFile(*supervisor, "Save As", folder_.path + "backups/anna-2.zip", "backup-save-as-remembered.png");
    EXPECT_EQ(Told(*supervisor, "message ").rfind("message A backup archive containing ", 0), 0u);
    AnswerMessage(*supervisor, main);
    EXPECT_NE(ReadFile(users + "Anna/Dravona.ini").find("Folder=" + folder_.path + "backups/"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder_.path + "backups/anna-2.zip"));

    // The user goes on working; the restore brings back the state of the backup.
    const std::string before = ReadFile(users + "Anna/Dravona.ini");
    std::ofstream(users + "Anna/Dravona.ini", std::ios::app) << "[Later]\nChanged=1\n";
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+r");
    ChooseFile(*supervisor, "Open", zip);
    // Anna's folder holds the archive's files: they are replaced once she says Yes.
    const std::string question = Told(*supervisor, "message ");
    EXPECT_EQ(question.rfind("message The folder of user \"Anna\" holds ", 0), 0u) << question;
    Screenshot(*supervisor, "restore-question.png");
    AnswerMessage(*supervisor, main);
    const std::string restored = Told(*supervisor, "message ");
    EXPECT_EQ(restored.rfind("message The database for user Anna has been restored.  (", 0), 0u) << restored;
    Screenshot(*supervisor, "restore-done.png");
    AnswerMessage(*supervisor, main);
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    EXPECT_EQ(ReadFile(users + "Anna/Dravona.ini"), before);

    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);
}

// A new user named outside ASCII, as a new user meets the suite: the wizard makes "Zoë Brandt",
// and Dravona's first start on that user builds the word index. There is one user folder, named
// in UTF-8 as the file system lists it, and every folder in the users folder is the user's alone.
TEST_F(GuiSupervisorProgram, AUserNamedOutsideAsciiGetsOneFolderWhichDravonaIndexes) {
    // A character outside the keyboard map is typed by lending it a key for the moment; typed
    // slowly, and again until the name field holds it.
    constexpr int kSlowTyping = 150;
    auto typeName = [&](testsupport::TChildProcess& program, const std::string& name) {
        testsupport::TProgramLink* link = Link(program);
        ASSERT_NE(link, nullptr);
        std::string held;
        EXPECT_TRUE(testsupport::TypeInto(*link, *x_, "WelcomeDlg/NameEdit", name, held, kSlowTyping))
            << "the name field holds \"" << held << "\"";
    };
    const std::string users = folder_.path + "Dreamers/";
    const std::string zoe = "Zo\xC3\xAB Brandt";  // UTF-8
    {
        auto wizard = Start({"NEWUSER"});
        ASSERT_NE(Told(*wizard, "shown New User Wizard"), "");
        const std::string window = FindWindow("New User Wizard");
        ASSERT_NE(window, "");
        MakeActive(*wizard, window, "New User Wizard");
        Keys("Return");
        typeName(*wizard, zoe);
        Screenshot(*wizard, "new-user-zoe.png");
        Keys("Return Return Return");
        const std::string installed = Told(*wizard, "message ");
        EXPECT_EQ(installed.rfind("message The database for the new user is installed.  (", 0), 0u) << installed;
        AnswerMessage(*wizard);
        EXPECT_EQ(wizard->Wait(30000), 0);
    }
    ASSERT_TRUE(fs::is_directory(users + zoe));

    testsupport::TChildProcess dravona(folder_.path + "Dravona", {},
                                       {{"DISPLAY", server_->Display()},
                                        {"QT_QPA_PLATFORM", "xcb"},
                                        {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                        {"XDG_CONFIG_HOME", folder_.path + "config"}});
    x_->Watch(dravona.Pid());
    ASSERT_TRUE(x_->WaitFor("Dravona's word index of the new user",
                            [&] { return fs::exists(users + zoe + "/Text index/Textfield_index.DAT"); }, 120000));
    // A new user's first start offers the demo tour; closed, it leaves the main window.
    const std::string tour = server_->FindOtherWindow("^Try A Demo!$", "", 60000);
    ASSERT_NE(tour, "") << x_->WindowList();
    x_->ClickIn(tour, 4, 4);
    Keys("Escape");
    ASSERT_NE(server_->FindOtherWindow("^Dravona$", "", 60000), "") << x_->WindowList();
    ASSERT_FALSE(x_->SaveScreen("dravona-zoe.png").isNull());

    EXPECT_EQ(testsupport::SortedEntryNames(users), std::vector<std::string>{zoe});
    EXPECT_EQ(testsupport::FoldersNotPrivate(users), std::vector<std::string>{});
    dravona.End(20000);

    // Add User with a name in a script the code page lacks: the name page shows the stored form
    // once Next took it, and the list shows that user beside the first.
    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Zo\xC3\xAB Brandt");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+a");
    ASSERT_NE(Told(*supervisor, "shown New User Wizard"), "");
    const std::string wizard = FindWindow("New User Wizard");
    ASSERT_NE(wizard, "");
    MakeActive(*supervisor, wizard, "New User Wizard");
    Keys("Return");
    typeName(*supervisor, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2");  // Иван Петров
    Keys("Return");
    ASSERT_TRUE(WaitShown(*supervisor, "LangListBtn"));
    Click(*supervisor, "PreviousBtn");  // back to the name page
    ASSERT_TRUE(WaitShown(*supervisor, "NameEdit"));
    Screenshot(*supervisor, "new-user-stored-name.png");
    Keys("Return Return Return");
    const std::string installed = Told(*supervisor, "message ");
    EXPECT_EQ(installed.rfind("message The database for the new user is installed.  (", 0), 0u) << installed;
    AnswerMessage(*supervisor, main);
    EXPECT_EQ(Told(*supervisor, "users "), "users Ivan Petrov,Zo\xC3\xAB Brandt");
    Screenshot(*supervisor, "supervisor-users-outside-ascii.png");
    EXPECT_TRUE(fs::is_directory(users + "Ivan Petrov"));
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);
}

// Another user's archive, restored with Anna selected, is restored after a question; Supervisor is
// killed while the restore removes the old folder, its last step. The next start leaves the
// restored folder and nothing of the restore's work.
TEST_F(GuiSupervisorProgram, ARestoreKilledAtItsLastStepIsCompletedByTheNextStart) {
    const std::string users = folder_.path + "Dreamers/";
    ::mkdir(users.c_str(), 0700);
    for (const char* name : {"Anna", "Bert"}) ASSERT_NO_FATAL_FAILURE(MakeUser(users, name));
    std::ofstream(users + "Bert/notes.txt") << "at the backup";
    const std::string zip = folder_.path + "backups/bert.zip";
    ASSERT_TRUE(supervisor::WriteBackup(users + "Bert", zip).Ok);
    std::ofstream(users + "Bert/notes.txt") << "later";
    std::ofstream(users + "Bert/extra.txt") << "mine";

    {
        auto supervisor = Start({}, {{"SUPERVISOR_TEST_KILL_AT", "removing-old"}});
        EXPECT_EQ(Told(*supervisor, "users "), "users Anna,Bert");
        const std::string main = FindWindow("Supervisor");
        ASSERT_NE(main, "");
        MakeActive(*supervisor, main, "Supervisor");
        Keys("alt+r");
        ChooseFile(*supervisor, "Open", zip);
        const std::string other = Told(*supervisor, "message ");
        EXPECT_EQ(other.rfind("message You had selected to restore the files for user \"Anna\"", 0), 0u) << other;
        Screenshot(*supervisor, "restore-other-user.png");
        AnswerMessage(*supervisor, main);
        const std::string replace = Told(*supervisor, "message ");
        EXPECT_EQ(replace.rfind("message The folder of user \"Bert\" holds ", 0), 0u) << replace;
        AnswerMessage(*supervisor, main);
        EXPECT_EQ(Told(*supervisor, "step "), "step removing-old");
        EXPECT_EQ(supervisor->Wait(30000), -SIGKILL);
    }
    bool workLeft = false;
    for (const auto& e : fs::directory_iterator(users)) workLeft = workLeft || e.path().filename().string().starts_with(".replace-");
    EXPECT_TRUE(workLeft);

    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna,Bert");
    for (const auto& e : fs::recursive_directory_iterator(users)) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with(".replace-") || name.starts_with(".unzip-")) << e.path();
    }
    EXPECT_EQ(ReadFile(users + "Bert/notes.txt"), "at the backup");
    EXPECT_EQ(ReadFile(users + "Bert/extra.txt"), "mine");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);
    const std::string check =
        testsupport::CommandOutput(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_check '" + users + "Bert/Journal/Journal'");
    EXPECT_EQ(check, "sound\n");
}

// Supervisor on a full disk (a limit on the size of a file it may write, below the backup's size),
// handed an archive with a name outside the user's folder: the restore is refused saying why and
// that nothing was changed, the backup fails saying where; the user's folder, the ini file
// included, stays byte for byte as it was, and no archive is left.
TEST_F(GuiSupervisorProgram, ARefusedRestoreAndABackupOnAFullDiskChangeNothing) {
    const std::string users = folder_.path + "Dreamers/";
    ::mkdir(users.c_str(), 0700);
    ASSERT_NO_FATAL_FAILURE(MakeUser(users, "Anna"));
    std::string noise(1 << 20, '\0');
    std::uint32_t seed = 7;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);  // does not deflate
    std::ofstream(users + "Anna/photo.jpg", std::ios::binary) << noise;
    fs::create_directories(folder_.path + "backups");
    const std::string unsafe = folder_.path + "backups/unsafe.zip";
    {
        int error = 0;
        zip_t* z = zip_open(unsafe.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(z);
        for (const char* name : {"Anna/notes.txt", "/etc/notes.txt"})
            ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, "notes", 5, 0), 0), 0) << name;
        ASSERT_EQ(zip_close(z), 0);
    }
    const auto before = supervisortest::FolderSnapshot(users, true);

    std::unique_ptr<testsupport::TChildProcess> supervisor;
    {
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 256 * 1024;
        const auto handler = ::signal(SIGXFSZ, SIG_IGN);  // the program inherits both: its writes fail with EFBIG
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        supervisor = Start({});
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");

    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+r");
    ChooseFile(*supervisor, "Open", unsafe);
    EXPECT_EQ(Told(*supervisor, "message "),
              "message The chosen file doesn't look right. There is 1 file in the archive that can not be restored "
              "safely. Please verify if this is the correct file. Nothing was changed.");
    Screenshot(*supervisor, "restore-refused.png");
    AnswerMessage(*supervisor, main);

    const std::string zip = folder_.path + "backups/anna.zip";
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+b");
    ChooseFile(*supervisor, "Save As", zip);
    const std::string failed = Told(*supervisor, "message ");
    EXPECT_NE(failed.find("anna.zip"), std::string::npos) << failed;
    // The screen once the message box takes the keys: the progress window it replaced is gone.
    const std::string box = FindWindow("Supervisor", main);
    ASSERT_NE(box, "");
    MakeActive(*supervisor, box, "Supervisor");
    Screenshot(*supervisor, "backup-full-disk.png");
    Keys("Return");

    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);
    EXPECT_EQ(supervisortest::FolderSnapshot(users, true), before);
    std::vector<std::string> backups;
    for (const auto& e : fs::directory_iterator(folder_.path + "backups")) backups.push_back(e.path().filename().string());
    EXPECT_EQ(backups, std::vector<std::string>{"unsafe.zip"});
}

TEST_F(GuiSupervisorProgram, RepairMendsTheSelectedUsersDamagedJournal) {
    // A user with the demo dreams, as scripts/run makes one, whose journal's record-ID counter
    // fell below the IDs it handed out: the next new entry would repeat an ID.
    const std::string users = folder_.path + "Dreamers/";
    ::mkdir(users.c_str(), 0700);
    const std::string made = testsupport::CommandOutput(
        "'" + std::string(DRAVONA_DIST_DIR) + "/../tools/dravona-datagen' user '" + users + "' Anna --entries '" +
        DRAVONA_SOURCE_DIR + "/data/demo/entries.txt' --dist '" + folder_.path + "' 2>&1");
    const std::string user = users + "Anna/";
    const std::string journal = user + "Journal/Journal";
    ASSERT_TRUE(fs::exists(journal + ".DAT")) << made;
    {
        std::fstream dat(journal + ".DAT", std::ios::binary | std::ios::in | std::ios::out);
        dat.seekp(17);
        const char counter[4] = {3, 0, 0, 0};  // the last record ID handed out, little-endian
        dat.write(counter, sizeof counter);
        ASSERT_TRUE(dat.good());
    }

    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    std::string repaired;
    RepairAndExit(*supervisor, main, "supervisor-repaired.png", repaired);
    EXPECT_EQ(repaired, "message The database files have been repaired.  1 correction was written to " + user +
                            "Repair.log.");

    const std::string log = ReadFile(user + "Repair.log");
    EXPECT_NE(log.find("Journal/Journal: Invalid next available record ID (auto-increment), error fixed\r\n"),
              std::string::npos)
        << log;
    // The engine's own checker, in a process of its own, finds the journal sound.
    const std::string check =
        testsupport::CommandOutput(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_check '" + journal + "'");
    EXPECT_EQ(check, "sound\n");
}

// A user's folder that holds a link and a pipe besides its files: the backup keeps every file and
// says that it is not complete, naming what it left out.
TEST_F(GuiSupervisorProgram, ABackupThatLeavesOutALinkAndAPipeSaysSo) {
    const std::string users = folder_.path + "Dreamers/";
    ::mkdir(users.c_str(), 0700);
    ASSERT_NO_FATAL_FAILURE(MakeUser(users, "Anna"));
    fs::create_symlink("Dravona.ini", users + "Anna/settings link");
    ASSERT_EQ(::mkfifo((users + "Anna/Journal/pipe").c_str(), 0600), 0);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(users + "Anna"))
        if (e.symlink_status().type() == fs::file_type::regular && !e.path().filename().string().ends_with(".lock")) ++files;

    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    const std::string zip = folder_.path + "backups/anna.zip";
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+b");
    ChooseFile(*supervisor, "Save As", zip);
    EXPECT_EQ(Told(*supervisor, "message "),
              "message A backup archive containing " + std::to_string(files) +
                  " files has been created, but it is not complete. Links, pipes and devices cannot be kept in an "
                  "archive, and these were left out:  " + users + "Anna/Journal/pipe  " + users + "Anna/settings link");
    const std::string box = FindWindow("Supervisor", main);
    ASSERT_NE(box, "");
    MakeActive(*supervisor, box, "Supervisor");
    Screenshot(*supervisor, "backup-not-complete.png");
    Keys("Return");
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);

    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);
}

}  // namespace
