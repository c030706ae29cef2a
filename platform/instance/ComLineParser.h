#pragma once
// Splits a command line into file arguments and switches.
//
// Arguments that begin with "/" are switches (stored without the "/"; a lone "/" is dropped),
// every other argument is a file argument. The program path, the first argument of a command
// line, is removed before the arguments are classified: an absolute path begins with "/" and
// would otherwise count as a switch.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::instance {

class TComLineParser {
public:
    TComLineParser() = default;

    // Test hook (the programs classify their argument vector with FromArgs): parses a whole
    // command line as the system reports it: program path first, then the arguments, blanks
    // between them, double quotes around runs that hold blanks.
    void Parse(std::string_view commandLine);
    // Classifies an argument vector as the system passes it to main: argv[0] is the program
    // path and is dropped, empty arguments are skipped.
    void FromArgs(const std::vector<std::string>& args);

    // The position after the next argument of Line starting at Pos; the argument goes to Param
    // (empty when the line holds no further argument).
    static size_t NextParam(std::string_view line, size_t pos, std::string& param);

    const std::vector<std::string>& Files() const { return files_; }
    const std::vector<std::string>& Switches() const { return switches_; }  // test hook

private:
    void Classify(const std::string& param);

    std::vector<std::string> files_;     // arguments not beginning with "/", in order
    std::vector<std::string> switches_;  // arguments that began with "/", without it
};

// Joins an argument vector into one command line that Parse splits back into the same
// arguments: arguments holding blanks or control characters are enclosed in double quotes,
// empty ones become "". Double quotes inside an argument cannot be represented and are dropped.
std::string JoinCommandLine(const std::vector<std::string>& args);

}  // namespace platform::instance
