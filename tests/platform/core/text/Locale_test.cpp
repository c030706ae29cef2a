#include "platform/core/text/Locale.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

constexpr TLocaleId kEnglishUS = MakeLocaleId(0x0409, 0);
constexpr TLocaleId kDutch = MakeLocaleId(0x0413, 0);
constexpr TLocaleId kGerman = MakeLocaleId(0x0407, 0);
constexpr TLocaleId kGermanPhoneBook = MakeLocaleId(0x0407, 1);

}  // namespace

TEST(Locale, InstalledLocales) {
    struct Case {
        std::uint16_t language;
        std::uint16_t sort;
        bool installed;
    };
    const Case cases[] = {
        {0x0409, 0, true}, {0x0809, 0, true}, {0x0413, 0, true}, {0x0813, 0, true},
        {0x0407, 0, true}, {0x0807, 0, true}, {0x0C07, 0, true}, {0x0407, 1, true},
        // The filter's low-byte identifiers: primary languages.
        {0x0009, 0, true}, {0x0013, 0, true}, {0x0007, 0, true}, {0x0007, 1, true},
        // An unlisted sublanguage falls back to its primary language.
        {0x3C09, 0, true},
        // Not in the table: other code pages, unknown sorts, garbage.
        {0x0419, 0, false}, {0x0411, 0, false}, {0x0804, 0, false}, {0x0409, 5, false},
        {0x0000, 0, false}, {0xFFFF, 0xFFFF, false}, {0x03FF, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLocaleInstalled(c.language, c.sort), c.installed)
            << std::hex << c.language << " sort " << c.sort;
    EXPECT_EQ(LocaleIcuName(kGermanPhoneBook), "de_DE@collation=phonebook");
    EXPECT_EQ(LocaleIcuName(MakeLocaleId(0x0419, 0)), "");
}

TEST(Locale, CaseAndAccentsUnderEveryLanguage) {
    for (const TLocaleId locale : {kEnglishUS, kDutch, kGerman, MakeLocaleId(0x09, 0),
                                   MakeLocaleId(0x13, 0), MakeLocaleId(0x07, 0)}) {
        SCOPED_TRACE(testing::Message() << std::hex << locale);
        // Case counts only when asked to.
        EXPECT_NE(CompareLocaleText(locale, "abc", "ABC", false), 0);
        EXPECT_EQ(CompareLocaleText(locale, "abc", "ABC", true), 0);
        // Accents count even when case does not.
        EXPECT_NE(CompareLocaleText(locale, "\xE9", "e", true), 0);
        EXPECT_EQ(CompareLocaleText(locale, "\xE9", "\xC9", true), 0);
        // é sorts between e and f, not after z as its byte would.
        EXPECT_EQ(CompareLocaleText(locale, "e", "\xE9", false), -1);
        EXPECT_EQ(CompareLocaleText(locale, "\xE9", "f", false), -1);
        EXPECT_EQ(CompareLocaleText(locale, "\xE9", "z", false), -1);
        // Results are exactly -1, 0, 1 and antisymmetric.
        EXPECT_EQ(CompareLocaleText(locale, "apple", "banana", false), -1);
        EXPECT_EQ(CompareLocaleText(locale, "banana", "apple", false), 1);
        EXPECT_EQ(CompareLocaleText(locale, "same", "same", false), 0);
        // Punctuation and blanks are not ignored.
        EXPECT_NE(CompareLocaleText(locale, "a-b", "ab", false), 0);
        EXPECT_NE(CompareLocaleText(locale, "a b", "ab", true), 0);
    }
}

TEST(Locale, TextsEndAtTheirFirstZeroByte) {
    EXPECT_EQ(CompareLocaleText(kEnglishUS, std::string_view("ab\0zz", 5), "ab", false), 0);
    EXPECT_EQ(CompareLocaleText(kEnglishUS, "", std::string_view("\0x", 2), false), 0);
    EXPECT_EQ(CompareLocaleText(kEnglishUS, "", "a", false), -1);
    const std::string longText(2000, 'a');
    EXPECT_EQ(CompareLocaleText(kGerman, longText, longText + "b", false), -1);
}

TEST(Locale, UnknownIdentifierComparesWithoutFailing) {
    for (const TLocaleId locale : {MakeLocaleId(0x0419, 0), MakeLocaleId(0x7FFF, 0x99), TLocaleId{0}}) {
        EXPECT_EQ(CompareLocaleText(locale, "abc", "abd", false), -1);
        EXPECT_EQ(CompareLocaleText(locale, "abc", "ABC", true), 0);
    }
}

TEST(Locale, PhoneBookOrderDiffersFromDictionaryOrder) {
    // The dictionary order reads ü as u, so "Müller" comes after "Muffe" (l > f); the phone-book
    // order reads it as ue and puts it before (e < f).
    EXPECT_EQ(CompareLocaleText(kGerman, "M\xFCller", "Muffe", false), 1);
    EXPECT_EQ(CompareLocaleText(kGermanPhoneBook, "M\xFCller", "Muffe", false), -1);
}

TEST(Locale, KeyTextMappingKeepsLengths) {
    // ß has no single-letter capital; the mapping keeps it.
    EXPECT_EQ(MapLocaleKeyText(kGerman, "stra\xDF" "e", true), "STRA\xDF" "E");
    EXPECT_EQ(MapLocaleKeyText(kGerman, "\xE9\xC9", true), "\xC9\xC9");
    EXPECT_EQ(MapLocaleKeyText(kGerman, "\xE9\xC9", false), "\xE9\xC9");  // half-width: identity
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(MapLocaleKeyText(kDutch, all, true).size(), 256u);
    EXPECT_EQ(MapLocaleKeyText(kDutch, all, false), all);
}

TEST(Locale, LetterTest) {
    for (const char c : {'a', 'Z', '\xE9', '\xDF', '\x8A'}) EXPECT_TRUE(IsCharAlpha(c)) << int(c);
    for (const char c : {'1', '_', ' ', '\xD7', '\xF7', '\0'}) EXPECT_FALSE(IsCharAlpha(c)) << int(c);
}
