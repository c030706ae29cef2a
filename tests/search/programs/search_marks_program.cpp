// Another copy of the main program's word search on a user's files (the index built): argv[1] is
// the user's folder, argv[2] a private folder, argv[3] the query (dreams).
//   ... <query> rounds <n>         searches n times; after each search, while the search still
//                                  holds the journal's lock, it reads the dreams' marks through a
//                                  table of its own and prints "marks <id> <id> ..." (ascending);
//                                  "error <message>" and exit code 1 when a search fails.
//   ... <query> kill <step> <k>    searches once and ends itself with SIGKILL at step k: "mark"
//                                  after the k-th mark changed in the marks' transaction, or
//                                  "killat", "killafter", "killatsync", "killaftersync" at the
//                                  k-th file write or flush (before or after it). Prints
//                                  "searching" first and "done" when no kill came.

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/Field.h"
#include "platform/db/base/Component.h"
#include "search/DravSearchMed.h"
#include "search/SearchMarks.h"

namespace {

constexpr std::int32_t kDescription = 1;

void Kill() { ::kill(::getpid(), SIGKILL); }

platform::TFileFaults KillFaults(const std::string& step, std::uint64_t at) {
    platform::TFileFaults faults;
    if (step == "killat") faults.BeforeWrite = [at](std::uint64_t n) { if (n == at) Kill(); };
    if (step == "killafter") faults.AfterWrite = [at](std::uint64_t n) { if (n == at) Kill(); };
    if (step == "killatsync" || step == "killaftersync") {
        const bool after = step == "killaftersync";
        faults.AroundFlush = [at, after](std::uint64_t n, bool done) { if (n == at && done == after) Kill(); };
    }
    return faults;
}

std::string Marks(const std::string& journal) {
    engine::TStrataTable dreams;
    dreams.SetDatabaseName(journal);
    dreams.SetTableName("Journal.DAT");
    dreams.Open();
    std::set<std::int32_t> ids;
    for (dreams.First(); !dreams.Eof(); dreams.Next())
        if (dreams.FieldByName("JournalType")->AsInteger() == 1 && dreams.FieldByName("SearchResult")->AsInteger() == 1)
            ids.insert(dreams.FieldByName("JournalID")->AsInteger());
    std::string line = "marks";
    for (std::int32_t id : ids) line += " " + std::to_string(id);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const std::string user = argv[1];
    const std::string query = argv[3];
    const std::string mode = argv[4];
    engine::TStrataEngine engine;
    engine::StartEngineSession();
    std::filesystem::create_directories(argv[2]);
    engine::SetPrivateDirectory(argv[2]);
    platform::TComponent owner(nullptr);
    auto* search = new search::TDravSearchMed(&owner);
    search->Open(user + "Journal", user + "Labels", user + "Text index", kDescription);
    int status = 0;
    if (mode == "rounds") {
        const int rounds = std::stoi(argv[5]);
        search->JournalHooks.ApplyListFilter = [&user](bool, bool) {
            std::printf("%s\n", Marks(user + "Journal").c_str());
        };
        for (int i = 0; i < rounds && status == 0; ++i) {
            try {
                search->Search(query, false);
            } catch (const std::exception& e) {
                std::printf("error %s\n", e.what());
                status = 1;
            }
            std::fflush(stdout);
        }
    } else if (mode == "kill" && argc >= 7) {
        const std::string step = argv[5];
        const int at = std::stoi(argv[6]);
        int changed = 0;
        if (step == "mark") search::MarkStepHook() = [&changed, at] { if (++changed == at) Kill(); };
        std::printf("searching\n");
        std::fflush(stdout);
        {
            platform::TFileFaultScope faults(KillFaults(step, static_cast<std::uint64_t>(at)));
            search->Search(query, false);
        }
        std::printf("done\n");
    } else {
        status = 2;
    }
    std::fflush(stdout);
    delete search;
    engine::EndEngineSession();
    return status;
}
