// The language rules: stop words and the other forms each language tries.

#include "journal/dictionary/GeneralLanguage.h"

#include <gtest/gtest.h>

using namespace journal;

TEST(Languages, Variants) {
    TAmericanLanguage english;
    TDutchLanguage dutch;
    TGermanLanguage german;
    // A false result goes with an empty list; true with an empty list is a word that has no other
    // form to try. BOMMEN loses EN, then one M of the doubled pair, and gives BOM. HUISEN loses EN
    // and stops at HUIS, without taking the S off as well.
    const struct {
        TGeneralLanguage* language;
        const char* word;
        bool result;
        std::vector<std::string> variants;
    } cases[] = {
        {&english, "BUS", true, {}},           // three letters: no variant
        {&english, "GLASS", true, {"GLAS"}},
        {&english, "DOGS", true, {"DOG"}},
        {&english, "DOG", true, {}},
        {&english, "THE", false, {}},
        {&english, "A", false, {}},
        {&english, "ONE", false, {}},
        {&dutch, "BOMMEN", true, {"BOM"}},     // doubled letter taken off
        {&dutch, "HUIZEN", true, {"HUIZ"}},
        {&dutch, "BEEN", true, {"BE"}},        // two letters left: no doubled-letter step
        {&dutch, "HUIS", true, {"HUI"}},
        {&dutch, "ZEN", true, {}},             // three letters: no rule
        {&dutch, "HUISEN", true, {"HUIS"}},
        {&dutch, "DE", false, {}},
        {&dutch, "TROUWENS", false, {}},
        {&german, "EIN", false, {}},
        {&german, "ICH", false, {}},
        {&german, "HAUS", true, {}},
        {&german, "HUNDEN", true, {}},
    };
    for (const auto& c : cases) {
        platform::TStringList words;
        words.Add(c.word);
        c.language->SetWords(&words);
        platform::TStringList variants;
        // The leftover entry must be gone afterwards, also for a stop word such as THE, so
        // GetVariants has to clear the list even when it returns false.
        variants.Add("stale");
        EXPECT_EQ(c.language->GetVariants(0, variants), c.result) << c.word;
        std::vector<std::string> got;
        for (int i = 0; i < variants.Count(); ++i) got.push_back(variants.Strings(i));
        EXPECT_EQ(got, c.variants) << c.word;
    }
}

// With one word in the list 0 is the sole valid index, so -1 and 1 sit just outside it on either
// side.
TEST(Languages, IndexOutsideTheWordsIsFalse) {
    TAmericanLanguage english;
    platform::TStringList variants;
    EXPECT_FALSE(english.GetVariants(0, variants));  // no word list at all
    platform::TStringList words;
    words.Add("DOGS");
    english.SetWords(&words);
    EXPECT_FALSE(english.GetVariants(-1, variants));
    EXPECT_FALSE(english.GetVariants(1, variants));
    // The same word at a valid index succeeds, so the false results above come from the index.
    EXPECT_TRUE(english.GetVariants(0, variants));
}
