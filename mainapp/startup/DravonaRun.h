#pragma once
// TDravonaRun: the main program's start-up between the creation of the main window and the
// message loop. It records where the program lives, reads the shared configuration, finishes an
// interrupted restore in the users folder, chooses the user (running the administration program when there is none), shows the splash window, points
// the folder model at the user, restores the state and sets up the menu contexts.
//
// The runner decides; everything it touches outside itself comes in through TRunServices, so the
// choice of user is tested with recording fakes and the program fills the services with the real
// registry, folders, dialogs and processes. An empty service is skipped.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/text/StringList.h"

namespace mainapp {

// The message when the administration program is not beside the main program.
extern const char* const SNoSupervisor;  // "Can not find needed Supervisor application."

struct TRunServices {
    // The program's folder, with a trailing "/".
    std::string ProgramFolder;
    // The file arguments of the command line, in order (switches left out).
    std::vector<std::string> Files;

    // Writes the program's location to the registry store; a failure is ignored by the caller.
    std::function<void()> WriteLocation;
    // Reads the program folder and "Dravona.cfg".
    std::function<void()> ReadSearchPaths;
    // Completes or undoes a restore of a user's folder that ended before it was done (the
    // administration program killed), so that every user listed is whole.
    std::function<void()> FinishInterruptedRestores;
    // The user folders, in the order the folder model lists them.
    std::function<void(platform::TStrings& users)> ListUsers;
    // The file in the program folder of that name (letter case ignored), empty when none.
    std::function<std::string(const std::string& name)> FindProgramFile;
    // Runs a program with an argument vector and waits until it ends.
    std::function<void(const std::string& program, const std::vector<std::string>& args)> LaunchAndWait;
    // Re-reads the users folder setting after the administration program ran.
    std::function<void()> ReadDreamFolder;
    // The user list dialog: the names in order, the first selected; the chosen name or nothing.
    std::function<std::optional<std::string>(const platform::TStrings& users)> PickUser;
    // An error message box with one OK button.
    std::function<void(const std::string& text)> ShowError;
    std::function<void()> ShowSplash;
    std::function<void()> FreeSplash;
    // Points the folder model at the user's folder.
    std::function<void(const std::string& user)> SetUser;
    // Restores the state; answers whether the journal data module exists afterwards.
    std::function<bool()> RestoreState;
    std::function<void()> SetUpMenuContexts;
    // Whether the demo tour is to be shown, and showing it.
    std::function<bool()> ShowTourAtStartup;
    std::function<void()> ShowTour;
    // Tells a listening test driver that the main window is ready.
    std::function<void()> NotifyTestDriver;
    // Set true while the runner works, false when it is done.
    std::function<void(bool)> SetStartingUp;
};

class TDravonaRun {
public:
    explicit TDravonaRun(TRunServices services) : s_(std::move(services)) {}

    // The whole start-up: true when a user was chosen (the journal may still have stayed closed).
    bool Run();

    // Chooses the user: none listed runs the administration program once; exactly one is taken
    // whatever the command line says; more than one are sorted (case-insensitively), matched
    // against the file arguments in order, else offered in the user list. False: no user.
    bool ChooseUser(std::string& userName);
    // The first file argument that names a user (ASCII letters compared without case); false and
    // userName unchanged when none does.
    bool MatchCommandLine(const platform::TStrings& users, std::string& userName) const;
    const std::string& UserName() const noexcept { return userName_; }

private:
    bool StartFirstUser();

    TRunServices s_;
    std::string userName_;
};

}  // namespace mainapp
