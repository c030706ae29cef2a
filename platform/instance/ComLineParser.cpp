/*
 * Turns a command line or an argument vector into lists of files and switches, and joins a vector
 * back into a line. Parse calls NextParam repeatedly, each time from the position the last call
 * returned, while FromArgs takes arguments already split; both clear the lists, drop the program
 * path and leave the sorting to Classify.
 */
#include "platform/instance/ComLineParser.h"

namespace platform::instance {

size_t TComLineParser::NextParam(std::string_view line, size_t pos, std::string& param) {
    param.clear();
    // Past the end this gives 0, which is neither a blank nor above 32, so the loops below stop
    // there.
    auto at = [&](size_t i) -> unsigned char {
        return i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
    };
    for (;;) {
        while (at(pos) >= 1 && at(pos) <= 32) ++pos;
        // Empty pairs are skipped because Parse takes an empty param as the end of the line.
        if (at(pos) == '"' && at(pos + 1) == '"') {
            pos += 2;  // an empty quoted argument
            continue;
        }
        break;
    }
    while (at(pos) > 32) {
        if (at(pos) == '"') {
            // Quotes may open inside an argument: a"b c"d gives the single argument ab cd.
            ++pos;
            while (pos < line.size() && line[pos] != '"') param += line[pos++];
            if (pos < line.size()) ++pos;  // the closing quote
        } else {
            param += line[pos++];
        }
    }
    return pos;
}

void TComLineParser::Classify(const std::string& param) {
    if (!param.empty() && param[0] == '/') {
        if (param.size() > 1) switches_.push_back(param.substr(1));
    } else {
        files_.push_back(param);
    }
}

void TComLineParser::Parse(std::string_view commandLine) {
    files_.clear();
    switches_.clear();
    std::string param;
    size_t pos = NextParam(commandLine, 0, param);  // the program path
    if (param.empty()) return;
    for (;;) {
        pos = NextParam(commandLine, pos, param);
        if (param.empty()) break;
        Classify(param);
    }
}

void TComLineParser::FromArgs(const std::vector<std::string>& args) {
    files_.clear();
    switches_.clear();
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty()) Classify(args[i]);
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty()) line += ' ';
        std::string clean;
        bool quote = arg.empty();
        for (char c : arg) {
            if (c == '"') continue;
            if (static_cast<unsigned char>(c) <= 32) quote = true;
            clean += c;
        }
        if (quote)
            line += '"' + clean + '"';
        else
            line += clean;
    }
    return line;
}

}  // namespace platform::instance
