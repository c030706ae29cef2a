// The phrase check in place: on every text it accepts it answers what the text's words, as the
// index takes them (journal::HTMLWords, folded, cut), answer; and it refuses the texts where the
// two could part (a numeric reference, a tag left open at the end).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "search/query/PhraseScan.h"

namespace search {
namespace {

constexpr std::size_t kCut = 20;

std::string Fold(const std::string& word) { return platform::AnsiUpperCase(word.substr(0, kCut)); }

// The phrase as the words of the index's tokenizer hold it.
bool ReferenceHolds(const std::string& html, const std::vector<std::string>& phrase) {
    std::vector<std::string> words;
    for (const std::string& w : journal::HTMLWords(html)) words.push_back(Fold(w));
    for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i)
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
}

// Near by its definition: two occurrences, one of each word, one right after the other among
// the occurrences of both, at most nearWord - 1 words apart (nearWord - 2 words between). A word
// that is both counts as the second.
bool ReferenceNear(const std::string& html, const std::string& first, const std::string& second, int nearWord) {
    int lastAt = -1, lastKind = -1, index = 0;
    for (const std::string& w : journal::HTMLWords(html)) {
        const std::string folded = Fold(w);
        const int kind = folded == second ? 1 : folded == first ? 0 : -1;
        if (kind >= 0) {
            if (lastKind >= 0 && lastKind != kind && index - lastAt <= nearWord - 1) return true;
            lastAt = index;
            lastKind = kind;
        }
        ++index;
    }
    return false;
}

// A text, a phrase (cut and folded) and whether the text holds it.
struct TPhraseCase {
    const char* html;
    std::vector<std::string> phrase;
    bool holds;
};

TEST(PhraseScan, FixturesAsTheIndexReadsThem) {
    const TPhraseCase cases[] = {
        {"<p>The big dog barks</p>", {"BIG", "DOG"}, true},
        {"<p>big <b>dog</b></p>", {"BIG", "DOG"}, true},
        {"<p>big, dog</p>", {"BIG", "DOG"}, true},
        {"<p>big <a title=\"cat\">dog</a></p>", {"BIG", "DOG"}, true},       // a tag's text is no word
        {"<p>big <a title=\"cat\">cat dog</a></p>", {"BIG", "DOG"}, false},
        {"<p>bigdog</p>", {"BIG", "DOG"}, false},
        {"<p>big_dog</p>", {"BIG", "DOG"}, false},                          // "_" joins a word
        {"<p>BIG big dog</p>", {"BIG", "DOG"}, true},                       // a start inside a partial match
        {"<p>a a b</p>", {"A", "A", "B"}, true},
        {"<p>Caf\xE9 \xE0 Meer</p>", {"CAF\xC9", "\xC0", "MEER"}, true},     // Windows-1252 letters fold
        {"<p>abcdefghijklmnopqrstuvwxyz dog</p>", {"ABCDEFGHIJKLMNOPQRST", "DOG"}, true},  // cut to 20
        {"<p>big</p><p>dog</p>", {"BIG", "DOG"}, true},                     // paragraphs do not part words
        {"big dog", {"BIG", "DOG"}, true},
        {"big dog>", {"BIG", "DOG"}, true},
        {"<p>big < dog > cat</p>", {"BIG", "CAT"}, true},                   // "<" outside a tag opens one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        ASSERT_TRUE(PhraseScannable(c.html));
        EXPECT_EQ(HoldsPhrase(c.html, c.phrase, kCut), c.holds);
        EXPECT_EQ(ReferenceHolds(c.html, c.phrase), c.holds) << "the fixture itself";
    }
    // Where a word needs decoding, or the last character would be taken out of an open tag.
    EXPECT_FALSE(PhraseScannable("<p>big &#100;og</p>"));
    EXPECT_FALSE(PhraseScannable("<p>big dog <b"));
    EXPECT_TRUE(PhraseScannable("<p>Tom &amp; Jerry</p>"));
}

// The check looks at sixteen or thirty-two bytes at a time: a phrase, a near pair or a tag found
// at every place of a long text, the first word's two looked-for bytes on either side of a block's
// end included.
TEST(PhraseScan, FindsAtEveryPlaceOfALongText) {
    for (std::size_t at = 0; at < 80; ++at) {
        SCOPED_TRACE(at);
        const std::string before(at, 'x');
        const std::string text = "<p>" + before + " of the sea and zz</p>";
        EXPECT_TRUE(HoldsPhrase(text, {"OF", "THE"}, kCut));
        EXPECT_FALSE(HoldsPhrase(text, {"OF", "SEA"}, kCut));
        EXPECT_TRUE(HoldsNear(text, "OF", "SEA", 3, kCut));
        EXPECT_FALSE(HoldsNear(text, "OF", "ZZ", 4, kCut));
        // A tag at the place hides a word inside it.
        EXPECT_FALSE(HoldsPhrase("<p>" + before + "<b title=\"of the\">sea</b></p>", {"OF", "THE"}, kCut));
    }
}

// The fixtures of a phrase at every place of a long text (the check compares thirty-two bytes
// at a time only where thirty-three remain), at its start, its end, and across a block's end.
TEST(PhraseScan, CasesAtEveryPlaceOfALongText) {
    const TPhraseCase cases[] = {
        {"of <b>the</b> sea", {"OF", "THE"}, true},                 // across tags
        {"of<br>the", {"OF", "THE"}, true},
        {"<a title=\"of the\">sea</a>", {"OF", "THE"}, false},       // a tag's text is no word
        {"of &amp; the", {"OF", "THE"}, false},                     // a named entity's letters stand between
        {"of &nbsp;the", {"OF", "THE"}, false},
        {"of, the.", {"OF", "THE"}, true},                          // punctuation
        {"of_the", {"OF", "THE"}, false},                           // "_" joins a word
        {"Of THE", {"OF", "THE"}, true},                            // case folded
        {"Caf\xE9 \xE0 meer", {"CAF\xC9", "\xC0", "MEER"}, true},   // accents folded
        {"caf\xC9 meer", {"CAF\xC9", "MEER"}, true},
        {"off the", {"OF", "THE"}, false},                          // a word that a looked-for one begins
        {"of there", {"OF", "THE"}, false},
        {"proof of the", {"OF", "THE"}, true},
        {"of of the", {"OF", "THE"}, true},                         // overlapping repeats
        {"of of of", {"OF", "OF"}, true},
        {"a a a b", {"A", "A", "B"}, true},
        {"1999 of\r\nthe", {"1999", "OF", "THE"}, true},
        {"1999 x of the", {"1999", "OF"}, false},
    };
    for (const auto& c : cases) {
        for (const std::string& after : {std::string(), std::string(" zz ") + std::string(40, 'y') + "</p>"}) {
            for (std::size_t at = 0; at < 72; ++at) {
                const std::string html = (at == 0 ? std::string() : std::string(at - 1, 'x') + " ") + c.html + after;
                SCOPED_TRACE(html);
                ASSERT_TRUE(PhraseScannable(html));
                ASSERT_EQ(HoldsPhrase(html, c.phrase, kCut), c.holds);
                ASSERT_EQ(ReferenceHolds(html, c.phrase), c.holds) << "the fixture itself";
            }
        }
    }
}

TEST(PhraseScan, AnswersAsTheIndexsWordsOnRandomTexts) {
    std::mt19937 random(20261216);
    const std::vector<std::string> pieces = {"dog", "Dog", "DOG", "big", "the", "of", "a", "_", "#x", "caf\xE9", "1999",
                                             "<b>", "</b>", "<p>", "</p>", "<a href=\"the dog\">", "</a>", ", ", ". ",
                                             " ", " ", " ", "\r\n", "&amp;", "&nbsp;", "\xA0", "<", ">", "x;y",
                                             "abcdefghijklmnopqrstuvwxyzdog"};
    int checked = 0, held = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string html;
        const int n = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < n; ++i) html += pieces[random() % pieces.size()];
        if (!PhraseScannable(html)) continue;
        // Phrases from the text's own words, and made up ones.
        std::vector<std::string> words;
        for (const std::string& w : journal::HTMLWords(html)) {
            const std::string folded = Fold(w);
            if (!folded.empty() && std::all_of(folded.begin(), folded.end(), [](char c) {
                    return journal::IsHTMLWordChar(static_cast<unsigned char>(c));
                }))
                words.push_back(folded);
        }
        std::vector<std::string> phrase;
        const std::size_t length = 2 + random() % 2;
        for (std::size_t k = 0; k < length; ++k)
            phrase.push_back(!words.empty() && random() % 4 != 0 ? words[random() % words.size()] : Fold(pieces[random() % 10]));
        if (std::any_of(phrase.begin(), phrase.end(), [](const std::string& w) {
                return w.empty() || !std::all_of(w.begin(), w.end(), [](char c) { return journal::IsHTMLWordChar(static_cast<unsigned char>(c)); });
            }))
            continue;
        const bool expected = ReferenceHolds(html, phrase);
        ASSERT_EQ(HoldsPhrase(html, phrase, kCut), expected) << html;
        ++checked;
        held += expected ? 1 : 0;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(held, 100);
}

TEST(PhraseScan, NearAnswersByItsDefinition) {
    // Six words between: found; seven: not; either order; a word near itself never.
    EXPECT_TRUE(HoldsNear("<p>sea 1 2 3 4 5 6 boat</p>", "SEA", "BOAT", 8, kCut));
    EXPECT_FALSE(HoldsNear("<p>sea 1 2 3 4 5 6 7 boat</p>", "SEA", "BOAT", 8, kCut));
    EXPECT_TRUE(HoldsNear("<p>boat <b>x</b> sea</p>", "SEA", "BOAT", 8, kCut));
    EXPECT_FALSE(HoldsNear("<p>dog dog dog</p>", "DOG", "DOG", 8, kCut));
    std::mt19937 random(20261217);
    const std::vector<std::string> pieces = {"sea", "Boat", "x", "y", "<b>", "</b>", " ", " ", ", ", "<a title=\"sea\">",
                                             "</a>", "zz_sea", "SEA"};
    int held = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string html;
        const int n = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) html += pieces[random() % pieces.size()];
        if (!PhraseScannable(html)) continue;
        const int nearWord = 1 + static_cast<int>(random() % 9);
        const bool same = random() % 10 == 0;
        const std::string second = same ? "SEA" : "BOAT";
        const bool expected = ReferenceNear(html, "SEA", second, nearWord);
        ASSERT_EQ(HoldsNear(html, "SEA", second, nearWord, kCut), expected) << html << " near " << nearWord;
        held += expected ? 1 : 0;
    }
    EXPECT_GT(held, 100);
}

}  // namespace
}  // namespace search
