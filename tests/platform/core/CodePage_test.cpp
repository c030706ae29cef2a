#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>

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

// Every byte against ICU's own windows-1252 converter, an independent table: a round trip
// alone cannot see a byte that maps to the wrong character both ways.
TEST(CodePage, EveryByteMatchesIcusWindows1252) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> icu(ucnv_open("windows-1252", &status), &ucnv_close);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // The five bytes Windows leaves unassigned pass through as the C1 controls of the same number.
    const std::string unassigned = "\x81\x8D\x8F\x90\x9D";
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar out[4] = {};
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(icu.get(), out, 4, &byte, 1, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << b;
        ASSERT_EQ(length, 1) << b;
        if (unassigned.find(byte) != std::string::npos) {
            EXPECT_EQ(Win1252ToCodePoint(static_cast<unsigned char>(b)), char32_t(b)) << b;
            continue;
        }
        EXPECT_EQ(Win1252ToCodePoint(static_cast<unsigned char>(b)), char32_t(out[0])) << "byte " << b;
        EXPECT_EQ(Win1252ToUtf16(std::string(1, byte)), std::u16string(1, char16_t(out[0]))) << "byte " << b;
        ++compared;
    }
    EXPECT_EQ(compared, 251);
}

TEST(CodePage, UnmappedCharacters) {
    const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D
    EXPECT_EQ(Utf8ToWin1252(zhong), "?");
    EXPECT_EQ(Utf8ToWin1252(zhong, TUnmapped::NumericReference), "&#20013;");
    // A decomposed e + combining acute composes to é; a Cyrillic letter transliterates.
    EXPECT_EQ(Utf8ToWin1252("e\xCC\x81", TUnmapped::Transliterate), "\xE9");
    EXPECT_EQ(Utf8ToWin1252("\xC5\x81", TUnmapped::Transliterate), "L");  // Ł
    EXPECT_EQ(Utf8ToWin1252("\xD0\x94", TUnmapped::Transliterate), "D");  // Д
    EXPECT_EQ(Utf8ToWin1252("a\xFF" "b"), "a?b");                        // invalid UTF-8
}

// What a user's name typed in any script is stored as: the closest Windows-1252 form of its
// composed text. The expected forms follow the romanisations of ISO 9 (Cyrillic) and ISO 843
// (Greek), with a letter that keeps a mark Windows-1252 lacks in its plain form.
TEST(CodePage, NamesInOtherScriptsTakeTheirClosestForm) {
    struct TCase {
        const char* utf8;
        const char* stored;
    } const cases[] = {
        {"Zo\xC3\xAB Brandt", "Zo\xEB Brandt"},                   // Zoë, precomposed
        {"Zoe\xCC\x88 Brandt", "Zo\xEB Brandt"},                  // e + U+0308: the same name
        {"Fran\xC3\xA7" "ois", "Fran\xE7" "ois"},                   // François
        {"\xC5\xA0" "ime Ku\xC5\xA1", "\x8Aime Ku\x9A"},             // Šime Kuš: beyond Latin-1, in the code page
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
         "Ivan Petrov"},                                               // Иван Петров
        {"\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0", "\x8E" "anna"},  // Жанна: Ж is Ž
        {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82 \xCE\xA0\xCE\xB1\xCF\x80\xCF\x80\xCE\xAC\xCF\x82",
         "N\xEDkos Papp\xE1s"},                                      // Νίκος Παππάς
        {"\xCE\x96\xCF\x89\xCE\xAE", "Zoe"},                          // Ζωή: ō and ḗ have no mark here
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Utf8ToWin1252(c.utf8, TUnmapped::Transliterate), c.stored) << c.utf8;
        const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(c.utf8);
        EXPECT_EQ(Utf16ToWin1252(std::u16string_view(utf16.getBuffer(), static_cast<size_t>(utf16.length())),
                                 TUnmapped::Transliterate),
                  c.stored)
            << c.utf8;
    }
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
