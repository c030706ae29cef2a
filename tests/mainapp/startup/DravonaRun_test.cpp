// The start-up runner's choice of user, with recording fakes for everything outside it, and the
// administration program started for real from a folder with a blank in its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/ProgramStart.h"
#include "journal/shared/Folders.h"
#include "mainapp/startup/DravonaRun.h"
#include "platform/core/files/FolderReplacement.h"
#include "platform/instance/ComLineParser.h"
#include "tests/support/KilledReplacement.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TDravonaRun;
using mainapp::TRunServices;
using testsupport::TTempFolder;

// Stands in for the users folder, the administration program and the dialogs, and records what the
// runner asks of them. The services keep a pointer to this object, so it must outlive the runner
// that uses them.
struct TFakeWorld {
    std::vector<std::string> users;              // what the users folder holds
    std::vector<std::string> usersAfterLaunch;   // what it holds once the stub ran
    bool supervisor = true;
    std::vector<std::string> launched;           // program + arguments, joined by "|"
    std::vector<std::string> offered;            // the list the user dialog got
    std::optional<std::string> pick;             // the dialog's answer
    std::vector<std::string> errors;
    std::vector<std::string> steps;

    // Takes the command line's file arguments, already split. Tests replace or add single services
    // on the returned object before moving it into the runner.
    TRunServices Services(std::vector<std::string> files) {
        TRunServices s;
        s.ProgramFolder = "/opt/x/";
        s.Files = std::move(files);
        // Clears first, because the runner may list the users a second time after a launch.
        s.ListUsers = [this](platform::TStrings& list) {
            list.Clear();
            for (const std::string& u : users) list.Add(u);
        };
        // An empty path means that the program was not found.
        s.FindProgramFile = [this](const std::string& name) {
            return supervisor ? "/opt/x/" + name : std::string();
        };
        // The separator shows where one argument ends, so a path and argument run together with a
        // blank would give a different line. Swapping in usersAfterLaunch plays the part of the
        // program having created a user.
        s.LaunchAndWait = [this](const std::string& program, const std::vector<std::string>& args) {
            std::string line = program;
            for (const std::string& a : args) line += "|" + a;
            launched.push_back(line);
            users = usersAfterLaunch;
        };
        // The list is noted only when the dialog is asked for, so an empty offered list proves
        // that no dialog came up. A pick without a value stands for Cancel.
        s.PickUser = [this](const platform::TStrings& list) {
            for (int i = 0; i < list.Count(); ++i) offered.push_back(list.Strings(i));
            return pick;
        };
        s.ShowError = [this](const std::string& text) { errors.push_back(text); };
        s.ShowSplash = [this] { steps.push_back("splash"); };
        s.FreeSplash = [this] { steps.push_back("free splash"); };
        s.SetUser = [this](const std::string& user) { steps.push_back("user " + user); };
        // True means that there is a journal to go on with; a test replaces this service to return
        // false.
        s.RestoreState = [this] {
            steps.push_back("restore");
            return true;
        };
        return s;
    }
};

// Uses the real command line parser, so the cases also cover how the program path and the switches
// are kept out of the user names.
std::vector<std::string> FilesOf(const std::string& commandLine) {
    platform::instance::TComLineParser parser;
    parser.Parse(commandLine);
    return parser.Files();
}

// When chosen is false, user is expected to stay empty.
struct TChooseCase {
    const char* what;
    std::vector<std::string> users;
    const char* commandLine;
    std::optional<std::string> pick;
    bool chosen;
    const char* user;
    std::vector<std::string> offered;  // empty: no dialog
};

TEST(ChooseUser, TableOfCases) {
    // The users are given with bert first, yet the dialog gets Anna first, so the runner sorts
    // them. A match returns the folder's spelling: BERT gives bert. The order of the arguments
    // decides between two matches, not the order of the folders: "anna BERT" gives Anna. A single
    // user is taken even if the argument names somebody else.
    const std::vector<TChooseCase> cases = {
        {"one user, any arguments", {"Anna"}, "/opt/x/Dravona carl /y", std::nullopt, true, "Anna", {}},
        {"argument names bert in other case", {"bert", "Anna"}, "/opt/x/Dravona BERT", std::nullopt, true, "bert", {}},
        {"a switch is never a user", {"bert", "Anna"}, "/opt/x/Dravona /x BERT", std::nullopt, true, "bert", {}},
        {"no match: the list, Anna first and chosen", {"bert", "Anna"}, "/opt/x/Dravona carl", "Anna", true, "Anna", {"Anna", "bert"}},
        {"no match, list cancelled", {"bert", "Anna"}, "/opt/x/Dravona carl", std::nullopt, false, "", {"Anna", "bert"}},
        {"two matching arguments: the first wins", {"bert", "Anna"}, "/opt/x/Dravona anna BERT", std::nullopt, true, "Anna", {}},
        {"the program path is not an argument", {"bert", "Anna"}, "/opt/x/Dravona bert", std::nullopt, true, "bert", {}},
        // Only a to z are compared without case: \xC4 (A umlaut) is not \xE4 (a umlaut).
        {"capital umlaut against small", {"\xE4nne", "Anna"}, "/opt/x/Dravona \xC4NNE", "Anna", true, "Anna", {"Anna", "\xE4nne"}},
    };
    for (const TChooseCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeWorld world;
        world.users = c.users;
        world.pick = c.pick;
        TDravonaRun run(world.Services(FilesOf(c.commandLine)));
        std::string user;
        EXPECT_EQ(run.ChooseUser(user), c.chosen);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(world.offered, c.offered);
        // As long as one user exists, the administration program must not be started.
        EXPECT_TRUE(world.launched.empty());
    }
}

TEST(ChooseUser, NoUserRunsTheAdministrationProgramOnce) {
    TFakeWorld world;
    // The users folder is empty at first and holds one user after the launch, so the second
    // listing settles the choice without a dialog.
    world.usersAfterLaunch = {"Demo"};
    TDravonaRun run(world.Services({}));
    std::string user;
    EXPECT_TRUE(run.ChooseUser(user));
    EXPECT_EQ(user, "Demo");
    // The argument is a word of its own, never "path NEWUSER" as one unquoted string.
    EXPECT_EQ(world.launched, (std::vector<std::string>{"/opt/x/Supervisor|NEWUSER"}));

    // Here the launch creates nobody. The runner gives up after that one start instead of asking
    // again, and shows no error.
    TFakeWorld none;
    TDravonaRun nothing(none.Services({}));
    // The variable still holds Demo from the first half, which would spoil the check that it stays
    // empty.
    user.clear();
    EXPECT_FALSE(nothing.ChooseUser(user));
    EXPECT_EQ(none.launched.size(), 1u);
    EXPECT_TRUE(none.errors.empty());
    EXPECT_TRUE(user.empty());
}

TEST(ChooseUser, NoUserAndNoAdministrationProgram) {
    TFakeWorld world;
    world.supervisor = false;
    TDravonaRun run(world.Services({}));
    std::string user;
    EXPECT_FALSE(run.ChooseUser(user));
    EXPECT_TRUE(world.launched.empty());
    // A missing program is reported, unlike a program that ran and created no user.
    EXPECT_EQ(world.errors, (std::vector<std::string>{"Can not find needed Supervisor application."}));
}

TEST(DravonaRun, StepsInOrderAndNoJournalEndsAfterTheRestore) {
    TFakeWorld world;
    world.users = {"Demo"};
    {
        TRunServices s = world.Services({});
        bool tour = false;
        // The tour is left out of the recorded steps and has its own flag; the steps below
        // therefore show only that the splash goes away after the restore.
        s.ShowTourAtStartup = [] { return true; };
        s.ShowTour = [&] { tour = true; };
        TDravonaRun run(std::move(s));
        EXPECT_TRUE(run.Run());
        EXPECT_TRUE(tour);
        EXPECT_EQ(world.steps, (std::vector<std::string>{"splash", "user Demo", "restore", "free splash"}));
    }
    // The same world serves both halves, so the steps of the first must go before the second is
    // compared.
    world.steps.clear();
    {
        TRunServices s = world.Services({});
        // This replaces the fake's own service, so it has to record the step itself.
        s.RestoreState = [&] {
            world.steps.push_back("restore");
            return false;
        };
        bool tour = false;
        s.ShowTourAtStartup = [] { return true; };
        s.ShowTour = [&] { tour = true; };
        TDravonaRun run(std::move(s));
        EXPECT_TRUE(run.Run());  // a user was chosen; the program block sees no journal
        EXPECT_FALSE(tour);
        // The splash is freed even though the restore found no journal; only the tour is left out.
        EXPECT_EQ(world.steps, (std::vector<std::string>{"splash", "user Demo", "restore", "free splash"}));
    }
}

TEST(DravonaRun, ATourErrorIsShownAndStartUpGoesOn) {
    TFakeWorld world;
    world.users = {"Demo"};
    TRunServices s = world.Services({});
    bool notified = false;
    s.ShowTourAtStartup = [] { return true; };
    // The runner catches the exception and passes its text to ShowError. The test driver's notice
    // is expected all the same, which shows that the start-up went on past the tour.
    s.ShowTour = [] { throw std::runtime_error("Tour page missing"); };
    s.NotifyTestDriver = [&] { notified = true; };
    TDravonaRun run(std::move(s));
    EXPECT_TRUE(run.Run());
    EXPECT_EQ(world.errors, (std::vector<std::string>{"Tour page missing"}));
    EXPECT_TRUE(notified);
}

// A restore that the administration program was killed in, between setting the user's old folder
// aside and moving the new one in, has left the user missing from the users folder: the start-up
// completes it before it lists the users, and the user is chosen.
TEST(DravonaRun, AnInterruptedRestoreIsCompletedBeforeTheUsersAreListed) {
    TTempFolder folder("dravona-run");
    folder.Write("users/Anna/Journal/Journal.dat", "set aside");
    // The records lie beside the users folder, not in it. The interrupted replacement and its
    // completion below must be given the same place, since the second works from what the first
    // left there.
    const std::string records = folder.path + "records";
    ASSERT_TRUE(testsupport::ReplaceFolderKilledAt(folder.path + "users/Anna", records,
                                                   {{"Journal/Journal.dat", "restored"}}, "set-aside", false));
    // Makes sure that the user is really missing at this point; otherwise the listing would find
    // Anna without any completion.
    ASSERT_FALSE(folder.Exists("users/Anna"));
    TFakeWorld world;
    TRunServices s = world.Services({});
    s.ReadSearchPaths = [&] { world.steps.push_back("paths"); };
    // Records the step and then does the real work on the disk, because the listing that follows
    // reads the real folders and not the fake's users.
    s.FinishInterruptedRestores = [&] {
        world.steps.push_back("finish restores");
        platform::FinishFolderReplacements(folder.path + "users", records);
    };
    s.ListUsers = [&](platform::TStrings& list) {
        world.steps.push_back("list");
        journal::ListUserFolders(list, folder.path + "users/");
    };
    TDravonaRun run(std::move(s));
    EXPECT_TRUE(run.Run());
    EXPECT_EQ(run.UserName(), "Anna");
    // The search paths come first, then the completion, then the listing. Listing before the
    // completion would find no user and lead to the administration program.
    EXPECT_EQ(world.steps, (std::vector<std::string>{"paths", "finish restores", "list", "splash", "user Anna", "restore",
                                                     "free splash"}));
    // The new content must be there, not the old one: the replacement is carried forward, not
    // undone.
    EXPECT_EQ(folder.Read("users/Anna/Journal/Journal.dat"), "restored");
    // No entry beginning with a dot may be left over among the users after the completion.
    for (const auto& e : std::filesystem::directory_iterator(folder.path + "users"))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// The administration program is started for real with an argument vector, also from a folder
// whose name holds a blank.
TEST(DravonaRun, StubAdministrationProgramInAFolderWithABlank) {
    TTempFolder folder("dravona-run");
    // The script succeeds only with exactly one argument, NEWUSER, and then makes the folder
    // made-NEWUSER beside itself. Its own path is quoted inside the script because the folder name
    // holds a blank.
    const std::string program = folder.Script("Program Files/Supervisor",
                                              "[ \"$1\" = NEWUSER ] && [ $# -eq 1 ] && mkdir -p \"$(dirname \"$0\")/made-$1\"");
    TFakeWorld world;
    TRunServices s = world.Services({});
    s.FindProgramFile = [&](const std::string&) { return program; };
    // Starts the script for real in place of the recording fake. The call has to wait for the
    // script's end, as the users are listed again afterwards.
    s.LaunchAndWait = [](const std::string& p, const std::vector<std::string>& args) { journal::WinExecAndWait(p, args); };
    // The folder made by the script is the only sign of success: the first listing is empty and
    // causes the launch, and the second finds Demo if the argument arrived whole.
    s.ListUsers = [&](platform::TStrings& list) {
        list.Clear();
        if (folder.Exists("Program Files/made-NEWUSER")) list.Add("Demo");
    };
    TDravonaRun run(std::move(s));
    std::string user;
    EXPECT_TRUE(run.ChooseUser(user));
    EXPECT_EQ(user, "Demo");
}

}  // namespace
