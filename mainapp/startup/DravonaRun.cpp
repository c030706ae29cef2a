/*
 * Runs the start-up as a fixed sequence of service calls, in which later steps rely on earlier
 * ones. Run asks ChooseUser for a name, which may go through StartFirstUser or MatchCommandLine,
 * and only then touches the splash, the user's folder and the state. Two scope guards lower the
 * starting-up flag and free the splash on early returns and exceptions alike.
 */
#include "mainapp/startup/DravonaRun.h"

#include <exception>

#include "platform/core/ScopeExit.h"

namespace mainapp {

const char* const SNoSupervisor = "Can not find needed Supervisor application.";

namespace {

// Upper case of a user name as the user list compares it: the letters a to z only.
std::string AsciiUpper(std::string s) {
    // Other bytes stay as they are, so accented letters must match exactly.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

bool TDravonaRun::Run() {
    if (s_.SetStartingUp) s_.SetStartingUp(true);
    // Declared before the splash guard and so destroyed after it: the flag falls last.
    platform::TScopeExit done{[this] {
        if (s_.SetStartingUp) s_.SetStartingUp(false);
    }};
    if (s_.WriteLocation) {
        // The location is a courtesy to other tools; start-up never stops for it.
        try {
            s_.WriteLocation();
        } catch (const std::exception&) {
        }
    }
    if (s_.ReadSearchPaths) s_.ReadSearchPaths();
    // Must come before ChooseUser, which lists the user folders.
    if (s_.FinishInterruptedRestores) s_.FinishInterruptedRestores();
    std::string user;
    if (!ChooseUser(user)) return false;
    userName_ = user;
    if (s_.ShowSplash) s_.ShowSplash();
    bool splashShown = true;
    platform::TScopeExit splash{[&] {
        if (splashShown && s_.FreeSplash) s_.FreeSplash();
    }};
    if (s_.SetUser) s_.SetUser(user);
    // Without a RestoreState service the journal counts as open.
    const bool journal = s_.RestoreState ? s_.RestoreState() : true;
    // Still true, since a user was chosen; menus, tour and test driver are skipped, and the guard
    // frees the splash.
    if (!journal) return true;
    if (s_.SetUpMenuContexts) s_.SetUpMenuContexts();
    // Cleared before the call, so the guard does not free the splash a second time.
    splashShown = false;
    if (s_.FreeSplash) s_.FreeSplash();
    if (s_.ShowTourAtStartup && s_.ShowTourAtStartup() && s_.ShowTour) {
        // A tour that fails to show is reported; the program still starts.
        try {
            s_.ShowTour();
        } catch (const std::exception& e) {
            if (s_.ShowError) s_.ShowError(e.what());
        }
    }
    if (s_.NotifyTestDriver) s_.NotifyTestDriver();
    return true;
}

bool TDravonaRun::ChooseUser(std::string& userName) {
    platform::TStringList users;
    if (s_.ListUsers) s_.ListUsers(users);
    if (users.Count() == 0) {
        if (!StartFirstUser()) return false;
        if (s_.ListUsers) s_.ListUsers(users);
        // The administration program may have ended without creating a user.
        if (users.Count() == 0) return false;
    }
    if (users.Count() == 1) {
        userName = users.Strings(0);
        return true;
    }
    users.Sort();
    if (MatchCommandLine(users, userName)) return true;
    if (!s_.PickUser) return false;
    const std::optional<std::string> picked = s_.PickUser(users);
    if (!picked) return false;
    userName = *picked;
    return true;
}

bool TDravonaRun::MatchCommandLine(const platform::TStrings& users, std::string& userName) const {
    // Arguments form the outer loop, so their order decides: "zoe" then "anna" picks Zoe although
    // Anna sorts first.
    for (const std::string& file : s_.Files) {
        if (!file.empty() && file[0] == '/') continue;
        const std::string wanted = AsciiUpper(file);
        for (int i = 0; i < users.Count(); ++i) {
            if (AsciiUpper(users.Strings(i)) == wanted) {
                // Takes the list's spelling, not the typed one.
                userName = users.Strings(i);
                return true;
            }
        }
    }
    return false;
}

bool TDravonaRun::StartFirstUser() {
    const std::string path = s_.FindProgramFile ? s_.FindProgramFile("Supervisor") : std::string();
    if (path.empty()) {
        if (s_.ShowError) s_.ShowError(SNoSupervisor);
        return false;
    }
    // The argument goes as its own word, so a program folder with blanks still works.
    if (s_.LaunchAndWait) s_.LaunchAndWait(path, {"NEWUSER"});
    // Needed before ChooseUser lists the users again, as the folder setting may have changed.
    if (s_.ReadDreamFolder) s_.ReadDreamFolder();
    return true;
}

}  // namespace mainapp
