/*
 * Checks how a command line is split into files and switches, whether it comes as one string or as
 * separate arguments, and that joining arguments into a string and parsing it gives the same
 * result.
 */
#include "platform/instance/ComLineParser.h"

#include <gtest/gtest.h>

using platform::instance::TComLineParser;
using Lines = std::vector<std::string>;

TEST(ComLineParser, ParseTable) {
    // Quotes keep blanks together and may sit inside a word: "  " is a file of two blanks, "" is
    // no file, and ab""cd becomes abcd.
    struct Case {
        const char* line;
        Lines files;
        Lines switches;
    } cases[] = {
        {"C:\\Dravona\\Dravona.exe Anna /b \"two words\"", {"Anna", "two words"}, {"b"}},
        {"prog MiXeD /CaSe", {"MiXeD"}, {"CaSe"}},
        {"\"C:\\Program Files\\Dravona.exe\" bert", {"bert"}, {}},
        {"prog \"\" bert", {"bert"}, {}},
        {"prog \"  \"", {"  "}, {}},
        {"prog", {}, {}},
        {"", {}, {}},
        {"/opt/x/Dravona bert", {"bert"}, {}},
        {"prog / a", {"a"}, {}},
        {"prog ab\"\"cd", {"abcd"}, {}},
        {"prog \"unclosed run", {"unclosed run"}, {}},
    };
    for (const auto& c : cases) {
        TComLineParser parser;
        parser.Parse(c.line);
        EXPECT_EQ(parser.Files(), c.files) << c.line;
        EXPECT_EQ(parser.Switches(), c.switches) << c.line;
    }
}

TEST(ComLineParser, ArgumentVectorDropsProgramAndEmptyArguments) {
    TComLineParser parser;
    parser.FromArgs({"/opt/x/Dravona", "bert", "", "/min", "/"});
    EXPECT_EQ(parser.Files(), Lines{"bert"});
    EXPECT_EQ(parser.Switches(), Lines{"min"});
}

TEST(ComLineParser, HandOverRoundTrip) {
    const Lines args{"/opt/my programs/Dravona", "Anna Maria", "/x", "plain", "", "tab\there"};
    TComLineParser direct, handed;
    direct.FromArgs(args);
    // The program path holds a blank: joined without quotes, its second half would be parsed as a
    // file.
    handed.Parse(platform::instance::JoinCommandLine(args));
    EXPECT_EQ(handed.Files(), direct.Files());
    EXPECT_EQ(handed.Switches(), direct.Switches());
}
