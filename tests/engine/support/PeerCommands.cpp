/*
 * Looks up the first word of each input line in the caller's map and runs that handler on the rest
 * of the line, turning engine and standard exceptions into answers so that the loop goes on.
 */
#include "tests/engine/support/PeerCommands.h"

#include <exception>
#include <iostream>
#include <sstream>

#include "engine/base/EngineError.h"

namespace enginetest {

// Trailing blanks are kept; when only blanks remain, the result is empty.
std::string RestOfLine(std::istream& args) {
    std::string rest;
    std::getline(args >> std::ws, rest);
    return rest;
}

int RunPeerCommands(const TPeerCommands& commands, std::istream& in, std::ostream& out) {
    out << "ready" << std::endl;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream args(line);
        std::string word;
        // A blank line leaves word empty and still gets its one answer.
        args >> word;
        if (word == "quit") break;
        std::ostringstream answer;
        answer << "ok";
        const auto command = commands.find(word);
        if (command == commands.end()) {
            answer.str("unknown " + word);
        } else {
            try {
                command->second(args, answer);
            } catch (const engine::EStrataEngineError& e) {
                // Replaces the whole buffer, so "ok" and values written before the throw are
                // dropped.
                answer.str("err " + std::to_string(e.Code()));
            } catch (const std::exception& e) {
                // One line per answer: a message with line breaks would split it.
                std::string text = e.what();
                for (char& c : text)
                    if (c == '\n' || c == '\r') c = ' ';
                answer.str("fail " + text);
            }
        }
        out << answer.str() << std::endl;
    }
    return 0;
}

int RunPeerCommands(const TPeerCommands& commands) { return RunPeerCommands(commands, std::cin, std::cout); }

}  // namespace enginetest
