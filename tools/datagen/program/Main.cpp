// dravona-datagen: makes the tables and files the suite ships, and new users.
//
//   dravona-datagen system DIST [--data FOLDER]
//   dravona-datagen template DIST [--data FOLDER]
//   dravona-datagen user USERSFOLDER NAME [--language NAME] [--entries FILE] [--dist DIST]
//
// DIST is the program folder (the build's is build/dist); FOLDER the source data (data/ of the
// source tree by default). Arguments are UTF-8. Exit code 0 on success, 1 on a failure (named
// on the error output), 2 on a wrong command line.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "tools/datagen/DataGen.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: dravona-datagen system DIST [--data FOLDER]\n"
                 "       dravona-datagen template DIST [--data FOLDER]\n"
                 "       dravona-datagen user USERSFOLDER NAME [--language NAME] [--entries FILE] [--dist DIST]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string data = datagen::SourceDataFolder();
    datagen::TNewUserOptions user;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) data = platform::Utf8ToWin1252(argv[++i]);
        else if (arg == "--language" && hasValue) user.Language = platform::Utf8ToWin1252(argv[++i]);
        else if (arg == "--entries" && hasValue) user.EntriesFile = platform::Utf8ToWin1252(argv[++i]);
        else if (arg == "--dist" && hasValue) user.Dist = platform::Utf8ToWin1252(argv[++i]);
        else if (arg.rfind("--", 0) == 0) return Usage();
        else positional.push_back(platform::Utf8ToWin1252(arg));
    }
    if (positional.empty()) return Usage();
    try {
        const std::string& command = positional[0];
        if (command == "system" && positional.size() == 2) {
            datagen::MakeSystemTables(positional[1], data);
        } else if (command == "template" && positional.size() == 2) {
            datagen::MakeTemplate(positional[1], data);
        } else if (command == "user" && positional.size() == 3) {
            const std::string folder = datagen::CreateUser(positional[1], positional[2], user);
            std::printf("%s\n", platform::Win1252ToUtf8(folder).c_str());
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravona-datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
