// Supervisor as a new user meets it: the real program in real windows on a private X server, on a
// copy of the program folder without users. Dravona's first start runs "Supervisor NEWUSER"; the
// wizard makes the first user, the program then lists it, backs it up and restores it, with the
// archive's path typed into the file dialogs. A user with a damaged journal is repaired from the
// program's Repair window.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuiSupervisorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
        // A copy of the program folder as it ships: no users, no users folder in the configuration.
        std::system(("cp -r '" + std::string(DRAVONA_DIST_DIR) + "/.' '" + folder_.path + "'").c_str());
        std::system(("rm -rf '" + folder_.path + "Dreamers'").c_str());
        std::system(("cp '" + std::string(DRAVONA_SOURCE_DIR) + "/data/Dravona.cfg' '" + folder_.path + "Dravona.cfg'").c_str());
        ::mkdir((folder_.path + "run").c_str(), 0700);
        ::mkdir((folder_.path + "backups").c_str(), 0700);
        server_ = std::make_unique<testsupport::TXServer>(folder_.path + "fb");
        ASSERT_FALSE(server_->Display().empty());
    }

    std::unique_ptr<testsupport::TChildProcess> Start(const std::vector<std::string>& args) {
        return std::make_unique<testsupport::TChildProcess>(
            folder_.path + "Supervisor", args,
            std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                               {"XDG_CONFIG_HOME", folder_.path + "config"},
                                               {"SUPERVISOR_TEST_DRIVER", "1"}});
    }
    std::string Xdotool(const std::string& arguments) const {
        return testsupport::CommandOutput("DISPLAY=" + server_->Display() + " xdotool " + arguments + " 2>/dev/null");
    }
    // The program's first notice starting with PREFIX that no earlier call took, waiting for it
    // as long as the program says more within LIMIT ms; "" when none comes. Notices passed over
    // stay for later calls, so a notice is found whichever came first.
    std::string Told(testsupport::TChildProcess& program, const std::string& prefix, int limitMs = 60000) {
        std::vector<std::string>& heard = heard_[&program];
        for (auto it = heard.begin(); it != heard.end(); ++it)
            if (it->rfind(prefix, 0) == 0) {
                const std::string line = *it;
                heard.erase(it);
                return line;
            }
        for (std::string said = program.ReadLine(limitMs); !said.empty(); said = program.ReadLine(limitMs)) {
            if (said.rfind(prefix, 0) == 0) return said;
            heard.push_back(said);
        }
        return "";
    }
    // A visible window titled exactly TITLE other than NOT (the main window shares the message
    // boxes' title); "" when none shows within a minute.
    std::string FindWindow(const std::string& title, const std::string& notWindow = {}) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            std::istringstream ids(Xdotool("search --onlyvisible --name '^" + title + "$'"));
            for (std::string id; std::getline(ids, id);)
                if (!id.empty() && id != notWindow) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return "";
    }
    // There is no window manager to give a new window the focus: a click into its corner does.
    // Returns once the program says the window takes the keys (it may have said so already).
    void MakeActive(testsupport::TChildProcess& program, const std::string& window, const std::string& title) {
        std::vector<std::string>& heard = heard_[&program];
        for (std::string said = program.ReadLine(0); !said.empty(); said = program.ReadLine(0)) heard.push_back(said);
        std::string last;
        for (const std::string& line : heard)
            if (line.rfind("active ", 0) == 0) last = line;
        std::erase_if(heard, [](const std::string& line) { return line.rfind("active ", 0) == 0; });
        const std::string active = "active " + title + " #" + window;
        Xdotool("mousemove --window " + window + " 4 4 click 1");
        if (last != active) {
            ASSERT_EQ(Told(program, active), active);
        }
    }
    void Keys(const std::string& keys) const { Xdotool("key --delay 30 " + keys); }
    void Type(const std::string& text) const { Xdotool("type --delay 20 '" + text + "'"); }
    // Answers the message box that the program announced with Enter.
    void AnswerMessage(testsupport::TChildProcess& program, const std::string& mainWindow = {}) {
        const std::string box = FindWindow("Supervisor", mainWindow);
        ASSERT_NE(box, "");
        MakeActive(program, box, "Supervisor");
        Keys("Return");
    }
    // Saves the screen once the program has painted every window.
    void Screenshot(testsupport::TChildProcess& program, const std::string& name) {
        program.WriteLine("paint");
        ASSERT_NE(Told(program, "painted"), "");
        const QImage screen = server_->Screen();
        ASSERT_FALSE(screen.isNull());
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/supervisor";
        QDir().mkpath(QString::fromStdString(artifacts));
        screen.save(QString::fromStdString(artifacts + "/" + name));
    }
    // Types PATH into the file dialog TITLE once it shows and takes the keys, and accepts it with
    // Enter.
    void ChooseFile(testsupport::TChildProcess& program, const std::string& title, const std::string& path) {
        ASSERT_NE(Told(program, "shown " + title), "");
        const std::string dialog = FindWindow(title);
        ASSERT_NE(dialog, "");
        MakeActive(program, dialog, title);
        Type(path);
        Keys("Return");
        // The name field's completion list may take the first Enter for itself.
        if (Told(program, "hidden " + title, 15000).empty()) {
            Keys("Return");
            ASSERT_NE(Told(program, "hidden " + title), "");
        }
    }

    testsupport::TTempFolder folder_{"supervisor-gui"};
    std::unique_ptr<testsupport::TXServer> server_;
    std::map<const testsupport::TChildProcess*, std::vector<std::string>> heard_;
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

    // Backup of the selected user, into a file named in the save dialog.
    const std::string zip = folder_.path + "backups/anna.zip";
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+b");
    ChooseFile(*supervisor, "Save As", zip);
    const std::string created = Told(*supervisor, "message ");
    EXPECT_EQ(created.rfind("message A backup archive containing ", 0), 0u) << created;
    AnswerMessage(*supervisor, main);
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);

    // The user goes on working; the restore brings back the state of the backup.
    const std::string before = ReadFile(users + "Anna/Dravona.ini");
    std::ofstream(users + "Anna/Dravona.ini", std::ios::app) << "[Later]\nChanged=1\n";
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+r");
    ChooseFile(*supervisor, "Open", zip);
    const std::string restored = Told(*supervisor, "message ");
    EXPECT_EQ(restored.rfind("message The database for user Anna has been restored.  (", 0), 0u) << restored;
    AnswerMessage(*supervisor, main);
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    EXPECT_EQ(ReadFile(users + "Anna/Dravona.ini"), before);

    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);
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
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+p");
    ASSERT_NE(Told(*supervisor, "shown Repair Database"), "");
    const std::string repair = FindWindow("Repair Database");
    ASSERT_NE(repair, "");
    MakeActive(*supervisor, repair, "Repair Database");
    Keys("alt+r");
    const std::string repaired = Told(*supervisor, "message ");
    EXPECT_EQ(repaired, "message The database files have been repaired.  1 corrections were written to " + user +
                            "Repair.log.");
    Screenshot(*supervisor, "supervisor-repaired.png");
    AnswerMessage(*supervisor, main);
    MakeActive(*supervisor, repair, "Repair Database");
    Keys("Escape");
    ASSERT_NE(Told(*supervisor, "hidden Repair Database"), "");
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);

    const std::string log = ReadFile(user + "Repair.log");
    EXPECT_NE(log.find("Journal/Journal: Invalid next available record ID (auto-increment), error fixed\r\n"),
              std::string::npos)
        << log;
    // The engine's own checker, in a process of its own, finds the journal sound.
    const std::string check =
        testsupport::CommandOutput(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_check '" + journal + "'");
    EXPECT_EQ(check, "sound\n");
}

}  // namespace
