/*
 * Checks how the program reads its arguments: the command word picked from an argument list, and a
 * line cut into tokens at spaces and double quotes.
 */
#include "supervisor/window/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandWordTest, FirstArgumentUpperCasedWithoutQuotes) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Word;
    };
    // The first element is the program's name and never the word; arguments that are empty or hold
    // only a pair of quotes are passed over, so NEWUSER is still found behind them.
    const std::vector<TCase> cases = {
        {{"Supervisor", "newuser"}, "NEWUSER"},
        {{"Supervisor", "NewUser", "x"}, "NEWUSER"},
        {{"Supervisor", "\"NEWUSER\""}, "NEWUSER"},
        {{"Supervisor", "\"\"", "NEWUSER"}, "NEWUSER"},
        {{"Supervisor", "", "NEWUSER"}, "NEWUSER"},
        {{"Supervisor", "\"\" NEWUSER"}, "NEWUSER"},
        {{"Supervisor", "NEWUSERS"}, "NEWUSERS"},
        {{"Supervisor", "\"NEW USER\""}, "NEW USER"},
        {{"Supervisor", "  "}, ""},
        {{"Supervisor"}, ""},
        {{}, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(supervisor::GetCommandWord(c.Args), c.Word) << c.Args.size();
}

TEST(ParamTokenTest, TokensOfALine) {
    const std::string line = "  a\"b c\"d \"\" \"\"e  \"open";
    std::vector<std::string> tokens;
    std::string token;
    // An empty token ends the loop, so the lone "" must be skipped, not returned, or "e" and
    // "open" would not be reached.
    for (const char* p = line.c_str();;) {
        p = supervisor::GetParamToken(p, token);
        if (token.empty()) break;
        tokens.push_back(token);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"ab cd", "e", "open"}));
}

}  // namespace
