#include "engine/datafile/values/FilterText.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

struct Case {
    const char* field;
    const char* constant;
    bool caseInsensitive;
    std::size_t length;
    int expected;
};

void Check(std::uint8_t language, std::uint8_t sort, std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(CompareFilterText(language, sort, c.field, c.constant, c.caseInsensitive, c.length),
                  c.expected)
            << "'" << c.field << "' against '" << c.constant << "' language " << int(language)
            << " ignore case " << c.caseInsensitive << " length " << c.length;
    }
}

}  // namespace

TEST(CompareFilterText, WithoutLocaleIsByteOrder) {
    Check(0, 0, {
        // Name > 'ab': true for abc and b, false for ab and AB.
        {"abc", "ab", false, 0, 1},
        {"b", "ab", false, 0, 1},
        {"ab", "ab", false, 0, 0},
        {"AB", "ab", false, 0, -1},
        // Only a-z are folded; accented letters keep their bytes.
        {"AB", "ab", true, 0, 0},
        {"\xC9", "\xE9", true, 0, -1},
        {"", "", false, 0, 0},
        {"", "a", false, 0, -1},
        // A prefix of 3 against a shorter field: the missing byte reads as zero.
        {"Ab", "Abc", false, 3, -1},
        {"Abx", "Abc", false, 3, 1},
        {"Abcdef", "Abc", false, 3, 0},
        {"abcdef", "ABC", true, 3, 0},
    });
}

TEST(CompareFilterText, NeverChangesItsArguments) {
    std::string field = "abc";
    std::string constant = "ABC";
    EXPECT_EQ(CompareFilterText(0, 0, field, constant, true, 0), 0);
    EXPECT_EQ(field, "abc");
    EXPECT_EQ(constant, "ABC");
}

TEST(CompareFilterText, WithLocaleFollowsTheLanguage) {
    for (const std::uint8_t language : {0x09, 0x13, 0x07}) {
        Check(language, 0, {
            {"abc", "ABC", false, 0, -1},
            {"abc", "ABC", true, 0, 0},
            {"\xE9", "e", true, 0, 1},       // accents count when case does not
            {"\xE9", "f", false, 0, -1},     // é before f, unlike byte order
            {"abcdef", "ABCxyz", true, 3, 0},
            {"Ab", "Abc", false, 3, -1},
            {"ab", "ab", false, 0, 0},
        });
    }
}

TEST(CompareFilterText, ValueAreasEndAtTheirZeroByte) {
    const std::string area1("ab\0zz", 5);
    const std::string area2("ab\0yy", 5);
    EXPECT_EQ(CompareFilterText(0, 0, area1, area2, false, 0), 0);
    EXPECT_EQ(CompareFilterText(0, 0, area1, area2, false, 5), 0);
    EXPECT_EQ(CompareFilterText(0x09, 0, area1, area2, false, 5), 0);
}
