// dravona-datagen: makes the tables and files the suite ships, and new users.
//
//   dravona-datagen system DIST [--data FOLDER]
//   dravona-datagen template DIST [--data FOLDER]
//   dravona-datagen user USERSFOLDER NAME [--language NAME] [--entries FILE] [--dist DIST]
//                        [--generate N [--seed S]]    N dreams over ten years, N/10 diary entries
//   dravona-datagen protect USERFOLDER           scrambles the Journal folder's tables
//   dravona-datagen guest-password INI           writes the guest login record
// The two last read their passwords from standard input, one a line.
//
// DIST is the program folder (the build's is build/dist); FOLDER the source data (data/ of the
// source tree by default). Arguments are UTF-8; a user's NAME is stored as the new-user wizard
// stores a typed one, composed and with each character Windows-1252 lacks in its closest form
// ("Иван" becomes "Ivan"). Exit code 0 on success, 1 on a failure (named on the error output),
// 2 on a wrong command line.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/core/text/Paths.h"
#include "journal/shared/GuestRecord.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: dravona-datagen system DIST [--data FOLDER]\n"
                 "       dravona-datagen template DIST [--data FOLDER]\n"
                 "       dravona-datagen user USERSFOLDER NAME [--language NAME] [--entries FILE] [--dist DIST]\n"
                 "                                [--generate N [--seed S]]\n"
                 "       dravona-datagen protect USERFOLDER        (the table password on standard input)\n"
                 "       dravona-datagen guest-password INI        (guest password, then table password,\n"
                 "                                                  one a line, on standard input)\n");
    return 2;
}

// One line of standard input, without its line end; passwords never come as arguments, where
// other users could read them.
std::string ReadSecretLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string text = platform::Utf8ToWin1252(line);
    journal::WipeString(line);
    return text;
}

// A whole number from 0 to HIGH written in decimal digits only; false for anything else.
bool ParseCount(const std::string& text, std::uint64_t high, std::uint64_t& value) {
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    std::vector<std::string> positional;
    std::string data = datagen::SourceDataFolder();
    datagen::TNewUserOptions user;
    bool seedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) data = platform::FromSystemPath(argv[++i]);
        else if (arg == "--language" && hasValue) user.Language = platform::Utf8ToWin1252(argv[++i]);
        else if (arg == "--entries" && hasValue) user.EntriesFile = platform::FromSystemPath(argv[++i]);
        else if (arg == "--dist" && hasValue) user.Dist = platform::FromSystemPath(argv[++i]);
        else if (arg == "--generate" && hasValue) {
            std::uint64_t n = 0;
            if (!ParseCount(argv[++i], 10000000, n)) return Usage();
            user.GenerateDreams = static_cast<int>(n);
        } else if (arg == "--seed" && hasValue) {
            std::uint64_t seed = 0;
            if (!ParseCount(argv[++i], 0xFFFFFFFFu, seed)) return Usage();
            user.Seed = static_cast<std::uint32_t>(seed);
            seedGiven = true;
        }
        else if (arg.rfind("--", 0) == 0) return Usage();
        else positional.push_back(arg);
    }
    if (positional.empty()) return Usage();
    // A seed without a journal to generate is a mistake on the command line.
    if (seedGiven && user.GenerateDreams < 0) return Usage();
    try {
        const std::string& command = positional[0];
        // A path names a file as the system spells it; a user's name is stored text, kept as the
        // new-user wizard keeps a typed name: a character Windows-1252 lacks in its closest form.
        const std::string path = positional.size() > 1 ? platform::FromSystemPath(positional[1]) : std::string();
        if (command == "system" && positional.size() == 2) {
            datagen::MakeSystemTables(path, data);
        } else if (command == "template" && positional.size() == 2) {
            datagen::MakeTemplate(path, data);
        } else if (command == "user" && positional.size() == 3) {
            const std::string folder = datagen::CreateUser(
                path, platform::Utf8ToWin1252(positional[2], platform::TUnmapped::Transliterate), user);
            std::printf("%s\n", platform::ToSystemPath(folder).c_str());
        } else if (command == "protect" && positional.size() == 2) {
            std::string password = ReadSecretLine();
            datagen::ProtectJournal(path, password);
            journal::WipeString(password);
        } else if (command == "guest-password" && positional.size() == 2) {
            std::string guest = ReadSecretLine();
            std::string database = ReadSecretLine();
            datagen::WriteGuestPassword(path, guest, database);
            journal::WipeString(guest);
            journal::WipeString(database);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravona-datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
