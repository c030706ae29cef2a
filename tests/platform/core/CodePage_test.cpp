#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(CodePage, EveryByteRoundTripsThroughUtf8AndUtf16) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
    EXPECT_EQ(Utf16ToWin1252(Win1252ToUtf16(all)), all);
}

TEST(CodePage, EuroSignAndUnassignedBytes) {
    EXPECT_EQ(Win1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(Utf8ToWin1252("\xE2\x82\xAC"), "\x80");
    EXPECT_EQ(Win1252ToCodePoint(0x81), U'\u0081');
    EXPECT_EQ(Win1252ToCodePoint(0x9F), U'\u0178');
}

TEST(CodePage, UnmappedCharacters) {
    const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D
    EXPECT_EQ(Utf8ToWin1252(zhong), "?");
    EXPECT_EQ(Utf8ToWin1252(zhong, TUnmapped::NumericReference), "&#20013;");
    // A decomposed e + combining acute composes to é; a Cyrillic letter transliterates.
    EXPECT_EQ(Utf8ToWin1252("e\xCC\x81", TUnmapped::Transliterate), "e?");
    EXPECT_EQ(Utf8ToWin1252("\xC5\x81", TUnmapped::Transliterate), "L");  // Ł
    EXPECT_EQ(Utf8ToWin1252("\xD0\x94", TUnmapped::Transliterate), "D");  // Д
    EXPECT_EQ(Utf8ToWin1252("a\xFF" "b"), "a?b");                        // invalid UTF-8
}

TEST(CodePage, CaseTableKeepsLength) {
    EXPECT_EQ(AnsiUpperCase("stra\xDF" "e"), "STRA\xDF" "E");
    EXPECT_EQ(AnsiUpperCase("\xFF"), "\x9F");
    EXPECT_EQ(AnsiLowerCase("\x9F"), "\xFF");
    EXPECT_EQ(AnsiUpperCase("\xE9\xF7\x9A\x9C\x9E\xB5\x83"), "\xC9\xF7\x8A\x8C\x8E\xB5\x83");
    EXPECT_EQ(AnsiLowerCase("\xC9\xD7"), "\xE9\xD7");
    EXPECT_EQ(UpperCase("ab\xE9"), "AB\xE9");
    EXPECT_EQ(LowerCase("AB\xC9"), "ab\xC9");
}

TEST(CodePage, TextFilesWithoutCharset) {
    EXPECT_EQ(DecodeTextFile("caf\xC3\xA9"), "caf\xE9");  // valid UTF-8 converted
    EXPECT_EQ(DecodeTextFile("caf\xE9"), "caf\xE9");      // Windows-1252 kept
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFok"), "ok");
    EXPECT_EQ(DecodeTextFile("plain"), "plain");
}
