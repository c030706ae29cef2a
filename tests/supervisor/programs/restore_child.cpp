// A restore in a process of its own, for the tests that kill it:
//   restore_child <archive> <users folder> [<step>] [no-exchange]
// Restores the archive into the users folder as Supervisor does (every table the archive brings
// checked). With a step, prints "step <step>" when the restore reaches it and is killed there at
// once; otherwise prints "done <outcome> <files>" at the end (outcome: the number of
// supervisor::TUnzipOutcome). With "no-exchange" the file system is taken for one that cannot
// exchange two folders.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/core/files/FolderReplacement.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    platform::TFolderReplaceFaults faults;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "no-exchange") {
            faults.NoExchange = true;
            continue;
        }
        faults.AtStep = [wanted = arg](const std::string& reached) {
            if (reached != wanted) return;
            std::printf("step %s\n", reached.c_str());
            std::fflush(stdout);
            std::raise(SIGKILL);
        };
    }
    platform::SetFolderReplaceFaults(std::move(faults));
    const supervisor::TUnzipResult result = supervisor::RestoreUser(argv[1], argv[2], {}, supervisor::repair::CheckTableFile);
    std::printf("done %d %d\n", static_cast<int>(result.Outcome), result.Files);
    return 0;
}
