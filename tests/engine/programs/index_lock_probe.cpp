// A second process for the index-file tests: it opens a table's index file (shared) through
// the engine and takes or releases its locks on command, so a test sees how its own handles and
// another program's meet.
//
// Commands, one per line on standard input:
//   open <path of the .DAT>   lockwrite [attempts]   unlockwrite   lockread   unlockread
//   find <value> <key size>   close   quit
// Answers: "ok", "yes" / "no" (find), or "err <engine code in decimal>". "ready" at the start.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/IndexFile.h"

int main() {
    engine::StartEngineSession();
    engine::TPlainIndexOwner owner;
    engine::TIndexFile file(&owner);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        try {
            if (command == "open") {
                std::string path;
                std::getline(in >> std::ws, path);
                file.Close();
                file.SetFileName(path);
                file.Open();
                std::cout << "ok" << std::endl;
            } else if (command == "lockwrite") {
                int attempts = engine::kIndexLockAttempts;
                in >> attempts;
                file.SetLockAttempts(attempts);
                file.LockIndexFile();
                file.CheckHeaderChanged();
                std::cout << "ok" << std::endl;
            } else if (command == "unlockwrite") {
                file.UnlockIndexFile();
                std::cout << "ok" << std::endl;
            } else if (command == "lockread") {
                file.LockIndexRead();
                file.CheckHeaderChanged();
                std::cout << "ok" << std::endl;
            } else if (command == "unlockread") {
                file.UnlockIndexRead();
                std::cout << "ok" << std::endl;
            } else if (command == "find") {
                std::uint32_t value = 0;
                std::size_t size = 0;
                in >> value >> size;
                std::vector<std::uint8_t> key(size, 0);
                for (std::size_t i = 0; i < 4 && i < size; ++i) key[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
                std::cout << (file.FindExactKey(key.data()) ? "yes" : "no") << std::endl;
            } else if (command == "close") {
                file.Close();
                std::cout << "ok" << std::endl;
            } else if (command == "quit") {
                return 0;
            } else {
                std::cout << "unknown " << command << std::endl;
            }
        } catch (const engine::EStrataEngineError& e) {
            std::cout << "err " << e.Code() << std::endl;
        }
    }
    return 0;
}
