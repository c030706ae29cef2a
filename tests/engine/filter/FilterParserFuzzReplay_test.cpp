// Replays the filter parser's fuzz check over the texts of the language's edge cases, over
// fixed-seed random token sequences and over byte mutations of valid texts, so every test run
// (and the sanitizer build) covers what the fuzz target explores.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/core/time/RegionalSettings.h"
#include "tests/engine/fuzz/FilterParserFuzzCheck.h"

namespace {

// The cases for all three tests: the first replays them as they are, the second random test
// mutates them, and the third parses them into buffers. Some are refused by the parser on purpose,
// so a text here need not be a valid filter. The random tests pick by index modulo the list's
// size, so adding, removing or moving an entry changes what their fixed seeds produce.
const std::vector<std::string>& Seeds() {
    static const std::vector<std::string> seeds = {
        "Name = 'O''Brien'", "5 < Count", "NULL = Name", "Name > NULL", "Name = ''",
        "Name = 'Ab*'", "Name = '*'", "Name > 'abc'", "Active", "NOT Active", "Count", "1",
        "[First Name] = 'Ann'", "[NOT] = 1", "NOT NOT Active", "Count = 1 = 2",
        "Small = 40000", "WordField = -1", "Count = 1-2", "Amount = 1e5", "", "caf\xE9 = 1",
        "(Count > 5 AND Name = 'x*') OR NOT Active", "Price = 2.5", "Born = '1/2/2000'",
        "Stamp >= '1/2/2000 12:00'", "At < '12:30'", "Amount = Price OR Small < WordField",
        "Born = Stamp AND Id <> NULL", "Pay <= -0.5", "Notes = NULL", "Notes = 'x'",
        "Name = [First Name]", "Name <> Count",
    };
    return seeds;
}

// Puts the flags byte that CheckFilterParserInput reads in front of the text. An empty text still
// gives one byte, so it reaches the parser instead of the check's early return for size 0.
std::vector<std::uint8_t> Input(std::uint8_t flags, const std::string& text) {
    std::vector<std::uint8_t> input(1 + text.size());
    input[0] = flags;
    std::copy(text.begin(), text.end(), input.begin() + 1);
    return input;
}

std::string Check(const std::vector<std::uint8_t>& input) {
    return engine::fuzz::CheckFilterParserInput(input.data(), input.size());
}

// For failure messages only: the first character is the raw flags byte, and the text follows
// unescaped.
std::string Describe(const std::vector<std::uint8_t>& input) {
    return std::string(input.begin(), input.end());
}

class FilterParserFuzzReplay : public ::testing::Test {
protected:
    // A member, so the default format settings are in force before a test's body starts and until
    // it has ended.
    platform::TFormatSettingsScope settings_{platform::TFormatSettings{}};
};

TEST_F(FilterParserFuzzReplay, EdgeCaseTextsUnderEveryOptionAndLocale) {
    // Flags 0 to 7 run through every mix of the two options and the locale while bit 3 stays
    // clear; 5, for example, is case-insensitive under the German table.
    for (const std::string& text : Seeds())
        for (std::uint8_t flags = 0; flags < 8; ++flags) {  // texts, not buffers
            const auto input = Input(flags, text);
            EXPECT_EQ(Check(input), "") << int(flags) << " " << text;
        }
}

TEST_F(FilterParserFuzzReplay, RandomTokenSequences) {
    // Whole tokens beside broken ones: a lone bracket or quote, stray bytes, and Nobody, which is
    // no column of FuzzColumns.
    static const char* const tokens[] = {
        "Name", "Count", "Active", "Small", "WordField", "Amount", "Price", "Born", "At",
        "Stamp", "[First Name]", "Notes", "Id", "Pay", "Nobody", "AND", "OR", "NOT", "NULL",
        "True", "False", "=", "<>", "<", ">", "<=", ">=", "(", ")", "'abc'", "'Ab*'", "'*'",
        "''", "'\xE4pfel'", "5", "-1", "2.5", "1e5", "1-2", "65535", "40000", "'1/2/2000'",
        "'12:30'", "[", "]", "'", "#", "\x80", "_x",
    };
    const unsigned seed = 20261214;
    // The standard fixes this generator's output, and plain modulo is used instead of library
    // distributions, so a seed gives the same inputs everywhere. To reach input i again, run the
    // loop from 0, as each input continues the same sequence.
    std::mt19937 random(seed);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int t = 0; t < length; ++t) {
            text += tokens[random() % std::size(tokens)];
            // About one token in four is glued to the next, so "<" and "=" can become "<=", and
            // "Count" and "5" become "Count5".
            if (random() % 4 != 0) text += ' ';
        }
        const auto input = Input(static_cast<std::uint8_t>(random() % 8), text);
        ASSERT_EQ(Check(input), "") << "seed " << seed << " input " << i << ": " << Describe(input);
    }
}

TEST_F(FilterParserFuzzReplay, ByteMutationsOfValidTexts) {
    const unsigned seed = 1214;
    std::mt19937 random(seed);
    for (int i = 0; i < 4000; ++i) {
        std::string text = Seeds()[random() % Seeds().size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            // The position may equal the size, so an insert can append; erase and overwrite then
            // do nothing. For "Count" it is 0 to 5, and 5 is the end.
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 3) {
                case 0: text.insert(at, 1, static_cast<char>(random() % 256)); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = static_cast<char>(random() % 256); break;
            }
        }
        const auto input = Input(static_cast<std::uint8_t>(random() % 8), text);
        ASSERT_EQ(Check(input), "") << "seed " << seed << " input " << i << ": " << Describe(input);
    }
}

TEST_F(FilterParserFuzzReplay, MutatedExpressionBuffers) {
    const unsigned seed = 5;
    std::mt19937 random(seed);
    filtertest::TFieldsDataSet dataSet(engine::fuzz::FuzzColumns());
    std::vector<std::vector<std::uint8_t>> buffers;
    for (const std::string& text : Seeds()) {
        // Seeds the parser refuses are dropped. The kind of exception is not judged here, since
        // the edge case test puts the same texts through the check.
        try {
            buffers.push_back(engine::TExprParser(dataSet, text, 0).Buffer());
        } catch (const std::exception&) {
        }
    }
    // Stops the test if too few seeds parse to be worth mutating; an empty list would also make
    // the modulo below divide by zero.
    ASSERT_GT(buffers.size(), 20u);
    static const std::uint16_t interesting[] = {0, 1, 2, 3, 5, 8, 10, 12, 0xFF, 0x100, 0xFFFF};
    for (int i = 0; i < 4000; ++i) {
        std::vector<std::uint8_t> buffer = buffers[random() % buffers.size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % buffer.size();
            switch (random() % 3) {
                case 0: buffer[at] = static_cast<std::uint8_t>(random()); break;
                case 1:
                    // A 16-bit value needs two bytes, so a position on the last byte leaves the
                    // buffer unchanged. The low byte goes first: 0x100 is written as 00 01.
                    if (at + 1 < buffer.size()) {
                        const std::uint16_t v = interesting[random() % std::size(interesting)];
                        buffer[at] = static_cast<std::uint8_t>(v);
                        buffer[at + 1] = static_cast<std::uint8_t>(v >> 8);
                    }
                    break;
                // Cuts the buffer to between 0 and its present size, never longer. An emptied
                // buffer gets one zero byte back, because the next change takes a position modulo
                // the size.
                default: buffer.resize(random() % (buffer.size() + 1)); if (buffer.empty()) buffer.push_back(0); break;
            }
        }
        std::vector<std::uint8_t> input(1 + buffer.size());
        // Bit 3 is always set, giving 8 to 15, so the bytes go straight to CheckFilterBuffer,
        // which accepts a refusal with either of its two error codes. Of the lower bits only bit
        // 2, the locale, matters there: 9 checks the same as 8, and 12 uses the German table.
        input[0] = static_cast<std::uint8_t>(8 | (random() % 8));
        std::copy(buffer.begin(), buffer.end(), input.begin() + 1);
        ASSERT_EQ(Check(input), "") << "seed " << seed << " input " << i;
    }
}

}  // namespace
