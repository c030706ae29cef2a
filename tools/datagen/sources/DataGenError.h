#pragma once
// EDataGenError: a source file of the shipped data breaks one of its rules, or the generator could
// not make what it was asked for. The message names the file, the line (when there is one) and
// the rule, so the build log says what to mend:
//   data/dictionary/en.txt:12: headword "DOG" appears twice in the file

#include <stdexcept>
#include <string>

namespace datagen {

class EDataGenError : public std::runtime_error {
public:
    // A broken rule at line (from 1) of file; line 0 for the file as a whole.
    EDataGenError(const std::string& file, int line, const std::string& rule)
        : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + rule),
          file_(file), line_(line) {}
    // A failure that belongs to no line.
    explicit EDataGenError(const std::string& message) : std::runtime_error(message) {}

    const std::string& File() const noexcept { return file_; }
    int Line() const noexcept { return line_; }

private:
    std::string file_;
    int line_ = 0;
};

}  // namespace datagen
