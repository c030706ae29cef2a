#pragma once
// The administration program's command line: its first argument selects the mode ("NEWUSER"
// runs only the first-run wizard; anything else, or none, the main window).

#include <string>
#include <vector>

namespace supervisor {

// Takes the next token of text starting at p: characters of code 32 or less are skipped (and
// pairs of double quotes before a token with them); a token is a run of characters above 32, a
// double quote opening a stretch (blanks included) up to the next one, both quotes dropped.
// Answers the position just behind the token; token is empty at the end of the text.
const char* GetParamToken(const char* p, std::string& token);

// The first non-empty token of the arguments after the program path (args[0]), upper-cased
// (letters a-z only); empty when there is none. Each argument is read with GetParamToken, so a
// quoted "NEWUSER" and an argument "" before it count as the plain word.
std::string GetCommandWord(const std::vector<std::string>& args);

// The word that runs the first-run wizard alone.
inline constexpr const char* kNewUserWord = "NEWUSER";

}  // namespace supervisor
