// A restore, or the clean-up after one, in a process of its own, for the tests that kill it:
//   restore_child <archive> <users folder> [<step>] [no-exchange] [powerloss <n> before|after <log>]
//   restore_child finish <users folder> <step>
// Restores the archive into the users folder as Supervisor does (every table the archive brings
// checked). With a step, prints "step <step>" when the restore reaches it and is killed there at
// once; otherwise prints "done <outcome> <files>" at the end (outcome: the number of
// supervisor::TUnzipOutcome). With "no-exchange" the file system is taken for one that cannot
// exchange two folders. With "powerloss" every write, name and sync is logged for a simulated
// power loss (platform::DiscardUnsyncedWrites) and the restore is killed just before or just
// after its n-th sync, printing "sync <n>". "finish" runs the clean-up that Supervisor runs as it
// starts, killed at the step.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/core/files/FolderReplacement.h"
#include "platform/core/files/WinFile.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"

namespace {

void Killed(const std::string& said) {
    std::printf("%s\n", said.c_str());
    std::fflush(stdout);
    std::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool finish = std::string(argv[1]) == "finish";
    platform::TFolderReplaceFaults faults;
    platform::TFileFaults fileFaults;
    for (int i = finish ? 2 : 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "no-exchange") {
            faults.NoExchange = true;
        } else if (arg == "powerloss" && i + 3 < argc) {
            const std::uint64_t wanted = std::stoull(argv[i + 1]);
            const bool after = std::string(argv[i + 2]) == "after";
            fileFaults.UnsyncedLog = argv[i + 3];
            fileFaults.AroundFlush = [wanted, after](std::uint64_t number, bool done) {
                if (number == wanted && done == after) Killed("sync " + std::to_string(number));
            };
            i += 3;
        } else if (i > 2) {
            faults.AtStep = [wanted = arg](const std::string& reached) {
                if (reached == wanted) Killed("step " + reached);
            };
        }
    }
    platform::SetFolderReplaceFaults(std::move(faults));
    if (finish) {
        supervisor::FinishInterruptedRestores(argv[2]);
        std::printf("done\n");
        return 0;
    }
    if (!fileFaults.UnsyncedLog.empty()) platform::SetFileFaults(std::move(fileFaults));
    const supervisor::TUnzipResult result = supervisor::RestoreUser(argv[1], argv[2], {}, supervisor::repair::CheckTableFile);
    std::printf("done %d %d\n", static_cast<int>(result.Outcome), result.Files);
    return 0;
}
