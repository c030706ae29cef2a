#pragma once
// The command loop of the small programs that cross-process tests start as real processes
// (tests/engine/programs): each program names its commands and what they do; the loop reads and
// answers them the same way for all of them, so a test speaks to every peer alike.
//
// The conversation, one line each way:
// - the program announces "ready" when it starts;
// - each line of standard input is a command word followed by its arguments;
// - each command is answered with exactly one line: "ok" followed by the values the command
//   adds (each after a blank), "err <engine code in decimal>" when the engine raised an error,
//   "fail <message>" for any other failure (a data-set error of the framework, for instance),
//   or "unknown <word>" for a command the program does not have;
// - "quit" or the end of input ends the loop without an answer.
// Answers are flushed at once, so a test waiting for one line never waits for a buffer.
// Programs include PeerCommands.cpp (they link only the engine libraries).

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

namespace enginetest {

// One command: reads its arguments from args and appends its values to answer, which holds
// "ok" already (write ' ' before each value). Raising an engine error answers "err <code>".
using TPeerCommand = std::function<void(std::istream& args, std::ostream& answer)>;
using TPeerCommands = std::map<std::string, TPeerCommand>;

// Runs the conversation above until "quit" or the end of input; returns 0 (the exit code).
int RunPeerCommands(const TPeerCommands& commands, std::istream& in, std::ostream& out);
int RunPeerCommands(const TPeerCommands& commands);

// The rest of the argument line without leading blanks (a path may hold blanks).
std::string RestOfLine(std::istream& args);

}  // namespace enginetest
