/*
 * Pins down the string helpers: padding, repeating, searching, trimming and path handling. Most
 * return a new string, with results cut at 255 characters where tested; TrimTrailingBlanks changes
 * its argument in place.
 */
#include "engine/base/ShortString.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(ShortString, PaddingAndRepeating) {
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
    EXPECT_EQ(PadLeft("abcd", 2, '0'), "abcd");  // not shorter: unchanged
    EXPECT_EQ(PadRight("", 0, 'x'), "");
    EXPECT_EQ(ReplicateString("ab", 3), "ababab");
    EXPECT_EQ(ReplicateString("ab", 0), "");
    EXPECT_EQ(LeftString("abc", 2), "ab");
    EXPECT_EQ(LeftString("abc", 9), "abc");
}

TEST(ShortString, ResultsNeverExceed255Characters) {
    // 200 times three characters would be 600; the result stops at 255.
    EXPECT_EQ(ReplicateString("abc", 200).size(), 255u);
    EXPECT_EQ(PadLeft("x", 255, ' ').size(), 255u);
    EXPECT_EQ(LeftString(std::string(300, 'a'), 300).size(), 255u);
}

TEST(ShortString, LastPos) {
    // Positions count from 1 and the last match wins: "ab" stands at 2 and 5 here. 0 means not
    // found, also for an empty search text.
    EXPECT_EQ(LastPos("ab", "xabyab"), 5u);
    EXPECT_EQ(LastPos("ab", "ab"), 1u);
    EXPECT_EQ(LastPos("q", "ab"), 0u);
    EXPECT_EQ(LastPos("", "ab"), 0u);
    EXPECT_EQ(LastPos("abc", "ab"), 0u);
}

TEST(ShortString, TrimmingCharacters) {
    EXPECT_EQ(TrimChar("**a*b**", '*'), "a*b");
    EXPECT_EQ(TrimLeftChar("**a*", '*'), "a*");
    EXPECT_EQ(TrimRightChar("**a*", '*'), "**a");
    EXPECT_EQ(TrimChar("****", '*'), "");
    // An array rather than a literal, because the call writes into it.
    char text[] = "word   ";
    TrimTrailingBlanks(text);
    EXPECT_STREQ(text, "word");
    char tabs[] = "a\t ";
    TrimTrailingBlanks(tabs);
    EXPECT_STREQ(tabs, "a\t");  // blanks only
    char empty[] = "   ";
    TrimTrailingBlanks(empty);
    EXPECT_STREQ(empty, "");
}

TEST(ShortString, PathHelpers) {
    EXPECT_EQ(StripExtension("/data/Journal.DAT"), "/data/Journal");
    EXPECT_EQ(StripExtension("a.b/Journal"), "a.b/Journal");  // the dot is in a folder name
    EXPECT_EQ(StripExtension("Journal"), "Journal");
    EXPECT_EQ(StripExtension("x.tar.gz"), "x.tar");
    // The separator added is a forward slash, after blanks are trimmed.
    EXPECT_EQ(AddBackslash("  /data/users "), "/data/users/");
    EXPECT_EQ(AddBackslash("/data/"), "/data/");
    // A blank path stays empty; adding a separator would turn it into the root folder.
    EXPECT_EQ(AddBackslash("   "), "");
}
