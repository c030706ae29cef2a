// A rebuild of the word index killed while the new index moves in: argv[1] is the user's folder
// (its "Journal" and "Text index" folders, the index in use built), argv[2] a private folder,
// argv[3] the number of files the switch-over moves before the program kills itself (SIGKILL,
// as a crash or a logout would end it). It says "building" once the rebuild starts; it never
// gets to say more when the kill comes.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "platform/db/base/Component.h"
#include "search/IndexModule.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string user = argv[1];
    const int killAfter = std::stoi(argv[3]);
    engine::TStrataEngine engine;
    engine::StartEngineSession();
    std::filesystem::create_directories(argv[2]);
    engine::SetPrivateDirectory(argv[2]);
    platform::TComponent owner(nullptr);
    auto* module = new search::TIndexModule(&owner);
    module->OpenTables(user + "Journal", user + "Text index");
    int moves = 0;
    search::IndexSwitchStepHook() = [&moves, killAfter] {
        if (++moves == killAfter) ::kill(::getpid(), SIGKILL);
    };
    std::printf("building\n");
    std::fflush(stdout);
    module->RebuildIndex();
    std::printf("rebuilt after %d moves\n", moves);
    std::fflush(stdout);
    return 0;
}
