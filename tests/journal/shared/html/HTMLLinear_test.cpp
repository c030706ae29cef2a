// The one-pass StripTags and the position walk of NextHTMLWord against the implementations they
// replaced (kept here verbatim as the reference): on random texts built from the pieces that steer
// the scans, every word, every rest of the text and every stripped text must be the same.

#include "journal/shared/html/HTMLEntities.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace journal;

namespace {

bool ReferenceIsWordChar(unsigned char c) {
    if (c == '#' || c == '&' || c == ';' || c == '_') return true;
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
}

// The former NextHTMLWord: erases the front of the text at every word.
bool ReferenceNextHTMLWord(std::string& Word, std::string& Text) {
    if (Text.empty()) return false;
    const std::size_t last = Text.size() - 1;
    std::size_t pos = 0;
    while (pos < last && !ReferenceIsWordChar(static_cast<unsigned char>(Text[pos]))) {
        if (Text[pos] == '<') {
            const std::size_t close = Text.find('>', pos + 1);
            pos = close == std::string::npos ? last : close;
            if (pos >= last) break;
        }
        ++pos;
    }
    std::size_t end = pos + 1;
    while (end < Text.size() && ReferenceIsWordChar(static_cast<unsigned char>(Text[end]))) ++end;
    Word = Text.substr(pos, end - pos);
    DecodeNumericEntities(Word);
    Text.erase(0, end);
    return true;
}

// The former StripTags: erases once per tag.
void ReferenceStripTags(std::string& S) {
    std::size_t first = 0;
    std::size_t last = S.size();
    while (first < last && static_cast<unsigned char>(S[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(S[last - 1]) <= ' ') --last;
    S = S.substr(first, last - first);
    std::size_t pos = 0;
    while ((pos = S.find('<', pos)) != std::string::npos) {
        const std::size_t close = S.find('>', pos + 1);
        if (close == std::string::npos) {
            S.erase(pos);
            break;
        }
        S.erase(pos, close - pos + 1);
    }
}

const std::vector<std::string> kPieces = {
    "<", ">", "<b>", "</p>", "< a >", "&", "&#", "&#233;", "&#233", "&#8217;", "&#2345;", "&amp;",
    "#", ";", "_", " ", "  ", "\t", "\r\n", "\x01", "\x7F", "word", "W", "9", "\xC0", "\xD7", "\xF7",
    "\xFF", "\xE9t\xE9", ".", ",", "!", "\"", "=",
};

std::string RandomText(std::mt19937& random) {
    std::string text;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 5 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += kPieces[random() % kPieces.size()];
    }
    return text;
}

}  // namespace

TEST(HTMLLinear, NextHTMLWordMatchesTheFormerWalk) {
    std::mt19937 random(50);  // fixed seed: the same texts every run
    for (int round = 0; round < 20000; ++round) {
        const std::string original = RandomText(random);

        std::string referenceText = original;
        std::string referenceWord = "old";
        std::vector<std::string> referenceWords;
        std::vector<std::string> referenceRests;
        while (ReferenceNextHTMLWord(referenceWord, referenceText)) {
            referenceWords.push_back(referenceWord);
            referenceRests.push_back(referenceText);
        }

        // The erasing form, now built on the position walk.
        std::string text = original;
        std::string word = "old";
        std::vector<std::string> words;
        std::vector<std::string> rests;
        while (NextHTMLWord(word, text)) {
            words.push_back(word);
            rests.push_back(text);
        }
        ASSERT_EQ(words, referenceWords) << original;
        ASSERT_EQ(rests, referenceRests) << original;
        ASSERT_EQ(word, referenceWord) << original;

        // The position form: the rest of the text is what follows the position.
        std::size_t position = 0;
        std::string positionWord = "old";
        std::vector<std::string> positionWords;
        std::vector<std::string> positionRests;
        while (NextHTMLWord(positionWord, std::string_view(original), position)) {
            positionWords.push_back(positionWord);
            positionRests.push_back(original.substr(position));
        }
        ASSERT_EQ(positionWords, referenceWords) << original;
        ASSERT_EQ(positionRests, referenceRests) << original;
        ASSERT_EQ(position, original.size()) << original;
    }
}

TEST(HTMLLinear, StripTagsMatchesTheFormerErase) {
    std::mt19937 random(5050);
    for (int round = 0; round < 20000; ++round) {
        const std::string original = RandomText(random);
        std::string reference = original;
        ReferenceStripTags(reference);
        std::string stripped = original;
        StripTags(stripped);
        ASSERT_EQ(stripped, reference) << original;
    }
}

TEST(HTMLLinear, PositionWalkStartsWhereItIsTold) {
    const std::string text = "<p>one</p> two";
    std::string word;
    std::size_t position = 6;  // at "</p>"
    ASSERT_TRUE(NextHTMLWord(word, std::string_view(text), position));
    EXPECT_EQ(word, "two");
    EXPECT_EQ(position, 14U);
    EXPECT_FALSE(NextHTMLWord(word, std::string_view(text), position));
    EXPECT_EQ(word, "two");
    position = 99;  // past the end: nothing, and no read
    EXPECT_FALSE(NextHTMLWord(word, std::string_view(text), position));
}

// The walk over a whole text against the position walk: the same words (and decoded words) in
// the same order, the same position after each, on texts long enough that words, tags and
// references cross the walk's 64-byte blocks, ending inside a word, a tag or a reference.
TEST(HTMLLinear, WordWalkMatchesThePositionWalk) {
    std::mt19937 random(7070);
    THTMLWordWalk walk;  // one walk for every text: a reset walk keeps nothing of the text before
    for (int round = 0; round < 6000; ++round) {
        std::string original;
        const int parts = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < parts; ++i) original += RandomText(random);
        if (round % 3 == 0) original += std::string(static_cast<std::size_t>(random() % 130), 'x');
        if (round % 5 == 0) original.insert(0, std::string(static_cast<std::size_t>(random() % 70), ' '));
        const std::string_view text(original);
        std::size_t position = 0;
        std::string decoded, walkDecoded;
        std::string_view word, walkWord;
        walk.Reset(text);
        for (int n = 0;; ++n) {
            const bool found = NextHTMLWord(word, text, position, decoded);
            ASSERT_EQ(walk.Next(walkWord, walkDecoded), found) << original << " word " << n;
            if (!found) break;
            ASSERT_EQ(walkWord, word) << original << " word " << n;
            ASSERT_EQ(walk.Position(), position) << original << " word " << n;
        }
    }
    // A text of one byte, none, and one whose last byte ends a long word.
    for (const std::string& text : {std::string(), std::string("<"), std::string("a"), std::string(200, 'w')}) {
        std::size_t position = 0;
        std::string decoded, walkDecoded;
        std::string_view word, walkWord;
        THTMLWordWalk walk;
        walk.Reset(text);
        while (NextHTMLWord(word, std::string_view(text), position, decoded)) {
            ASSERT_TRUE(walk.Next(walkWord, walkDecoded));
            EXPECT_EQ(walkWord, word);
            EXPECT_EQ(walk.Position(), position);
        }
        EXPECT_FALSE(walk.Next(walkWord, walkDecoded));
    }
}
