// A second process for the file-handler tests: it holds a table file through the engine's own
// file handler and locks byte ranges on command, so a test can see what its handlers meet when
// another program has the file.
//
// Commands, one per line on standard input:
//   open shared|exclusive <path>   lock <offset> <length>   unlock <offset> <length>
//   write <offset> <text>          close                          quit
// Each answer is one line: "ok", "err <engine code in decimal>", or for lock and unlock "yes" /
// "no". The program announces "ready" when it starts.

#include <iostream>
#include <sstream>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/files/FileHandler.h"

int main() {
    engine::TFileHandler handler;
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        try {
            if (command == "open") {
                std::string share;
                std::string path;
                in >> share;
                std::getline(in >> std::ws, path);
                handler.Close();
                handler.SetExclusive(share == "exclusive");
                handler.SetFileName(path);
                handler.Open();
                std::cout << "ok" << std::endl;
            } else if (command == "lock" || command == "unlock") {
                std::int32_t offset = 0;
                std::int32_t length = 0;
                in >> offset >> length;
                std::cout << (handler.LockRegion(offset, length, command == "lock") ? "yes" : "no") << std::endl;
            } else if (command == "write") {
                std::int32_t offset = 0;
                std::string text;
                in >> offset >> text;
                handler.Seek(offset, 0);
                handler.Write(text.data(), static_cast<std::int32_t>(text.size()));
                std::cout << "ok" << std::endl;
            } else if (command == "close") {
                handler.Close();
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
