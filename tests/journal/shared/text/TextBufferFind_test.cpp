// FindText against a brute-force search over the same std::string, on streams with small blocks
// (so that matches lie across block ends) and on texts longer than one search stretch.
#include "journal/shared/text/EditStream.h"
#include "journal/shared/text/TextStream.h"
#include "platform/core/files/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace journal;

namespace {

std::unique_ptr<platform::TStream> StreamOf(const std::string& text) {
    return std::make_unique<platform::TStringStream>(text);
}

// Independent of the code under test: word characters written out as the set they are.
bool ReferenceWordChar(unsigned char c) {
    static const std::string ascii = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
    if (ascii.find(static_cast<char>(c)) != std::string::npos) return true;
    // From 0xC0 up, Windows-1252 holds letters except for the multiplication sign 0xD7 and the
    // division sign 0xF7.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

bool ReferenceEqual(char a, char b, bool matchCase) {
    if (a == b) return true;
    if (matchCase) return false;
    const auto ua = static_cast<unsigned char>(a), ub = static_cast<unsigned char>(b);
    // The cases of an ASCII letter differ only in bit 0x20, 'A' being 0x41 and 'a' 0x61. Without
    // the letter test '@' (0x40) would equal '`' (0x60).
    const bool letters = std::isalpha(ua) && std::isalpha(ub) && ua < 128 && ub < 128;
    return letters && (ua ^ 0x20) == ub;
}

// The expected result of FindText: -1 for none.
int ReferenceFind(const std::string& text, int pos, const std::string& pattern, TFindOptions options) {
    const int size = static_cast<int>(text.size()), m = static_cast<int>(pattern.size());
    if (m == 0 || size == 0) return -1;
    // A start outside the text moves to its nearest character: 100 in a text of 6 becomes 5. The
    // empty text has returned already, as the range would be reversed.
    pos = std::clamp(pos, 0, size - 1);
    const bool forward = options & frDown, matchCase = options & frMatchCase, whole = options & frWholeWord;
    auto matchesAt = [&](int p) {
        // A candidate too close to the end is skipped, not an error. Searching "abcabc" backward
        // for "abc" from 5 passes over 5 and 4 and finds 3.
        if (p < 0 || p + m > size) return false;
        for (int i = 0; i < m; ++i)
            if (!ReferenceEqual(text[p + i], pattern[i], matchCase)) return false;
        // Only the neighbours of the match are looked at; the start and end of the text count as
        // word borders.
        if (whole) {
            if (p > 0 && ReferenceWordChar(static_cast<unsigned char>(text[p - 1]))) return false;
            if (p + m < size && ReferenceWordChar(static_cast<unsigned char>(text[p + m]))) return false;
        }
        return true;
    };
    if (forward) {
        for (int p = pos; p < size; ++p)
            if (matchesAt(p)) return p;
    } else {
        for (int p = pos; p >= 0; --p)
            if (matchesAt(p)) return p;
    }
    return -1;
}

// FindText writes the start of the match into its position argument. Here that is a local copy, so
// position and success become one number to compare.
int Find(TLinesBuffer& buffer, int pos, const std::string& pattern, TFindOptions options) {
    return buffer.FindText(pos, pattern, options) ? pos : -1;
}

}  // namespace

TEST(TextBufferFind, AgreesWithAPlainSearchAcrossBlockEnds) {
    std::mt19937 random(48);
    // Few letters so that near-matches abound; accented capitals and small letters, the
    // multiplication sign (not a word character) and a space.
    const std::string alphabet = std::string("aAbB _1") + "\xC9\xE9\xD7";
    // All eight combinations of the three options; a value without frDown searches backward.
    const std::vector<TFindOptions> optionSets = {
        frDown, 0, frDown | frMatchCase, frMatchCase, frDown | frWholeWord, frWholeWord,
        frDown | frMatchCase | frWholeWord, frMatchCase | frWholeWord};
    for (int round = 0; round < 24; ++round) {
        // Every fourth round uses a text of 9000 to 11999 characters, the others 1 to 700.
        const int length = round % 4 == 3 ? 9000 + static_cast<int>(random() % 3000)
                                           : 1 + static_cast<int>(random() % 700);
        std::string text;
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const auto blockSize = static_cast<std::uint16_t>(8 + random() % 57);  // 8 .. 64

        TTextStream plain(TBlockAllocation::Exact);
        TEditStream editable(TBlockAllocation::Exact);
        plain.LoadFromStream(StreamOf(text));
        // The editable copy holds the same text as two pieces of the file around an insertion.
        const int cut = length / 2;
        // Loads the text without its middle third, then inserts that third. For length 9, cut is
        // 4: characters 0..3 and 7..8 are loaded and 4..6 inserted at 4.
        editable.LoadFromStream(StreamOf(text.substr(0, cut) + text.substr(cut + length / 3)));
        editable.Insert(text.data() + cut, cut, length / 3);
        // Stops the test if the texts differ, because the search results below could not be
        // compared then.
        ASSERT_EQ(editable.GetString(0, length), text);
        plain.SetBufferSize(blockSize);
        editable.SetBufferSize(blockSize);

        for (int trial = 0; trial < 60; ++trial) {
            std::string pattern;
            // Every tenth pattern is 200 to 256 characters long, up to the longest accepted and
            // far longer than a block.
            const int m = trial % 10 == 0 ? 200 + static_cast<int>(random() % 57) : 1 + static_cast<int>(random() % 6);
            // Even trials copy the pattern from the text and flip the case of some letters, so
            // matches are likely. The length check keeps the modulo below above zero.
            if (trial % 2 == 0 && m <= length) {
                pattern = text.substr(random() % (length - m + 1), static_cast<std::size_t>(m));
                for (char& c : pattern)
                    if (random() % 3 == 0 && std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
            } else {
                for (int i = 0; i < m; ++i) pattern += alphabet[random() % alphabet.size()];
            }
            const int start = static_cast<int>(random() % (length + 20));  // sometimes past the end
            const TFindOptions options = optionSets[trial % optionSets.size()];
            const int expected = ReferenceFind(text, start, pattern, options);
            EXPECT_EQ(Find(plain, start, pattern, options), expected)
                << "round " << round << " block " << blockSize << " start " << start << " options " << options;
            EXPECT_EQ(Find(editable, start, pattern, options), expected)
                << "round " << round << " block " << blockSize << " start " << start << " options " << options;
        }
    }
}

TEST(TextBufferFind, ALongStringAcrossSeveralSmallBlocks) {
    std::string text(1000, '.');
    std::string pattern;
    for (int i = 0; i < 256; ++i) pattern += static_cast<char>('a' + i % 26);
    // Replaces as many characters as it inserts, so the text stays at 1000 and the pattern fills
    // 301..556, at least 32 blocks of 8.
    text.replace(301, pattern.size(), pattern);
    TTextStream stream(TBlockAllocation::Exact);
    stream.LoadFromStream(StreamOf(text));
    stream.SetBufferSize(8);
    EXPECT_EQ(Find(stream, 0, pattern, frDown), 301);
    EXPECT_EQ(Find(stream, 999, pattern, 0), 301);
    // The only match begins one character before this start; in the next check it begins one after
    // a backward start.
    EXPECT_EQ(Find(stream, 302, pattern, frDown), -1);
    EXPECT_EQ(Find(stream, 300, pattern, 0), -1);
}

TEST(TextBufferFind, SearchStringLengthLimit) {
    TTextStream stream;
    // Longer than both search strings, so the refusal of 257 characters comes from the limit and
    // not from a text that is too short.
    stream.LoadFromStream(StreamOf(std::string(300, 'x')));
    int pos = 0;
    EXPECT_TRUE(stream.FindText(pos, std::string(256, 'x'), frDown));
    EXPECT_EQ(pos, 0);
    pos = 0;
    try {
        stream.FindText(pos, std::string(257, 'x'), frDown);
        FAIL() << "a 257-character search string was accepted";
    } catch (const EFindStringError& e) {
        EXPECT_STREQ(e.what(), "Search String exceeds 256 characters");
    }
}

TEST(TextBufferFind, LettersFoldOnlyInAscii) {
    TTextStream stream;
    stream.LoadFromStream(StreamOf("Dream \xC9t\xC9 DREAM"));
    EXPECT_EQ(Find(stream, 0, "dream", frDown), 0);
    // From 1 the "Dream" at 0 is out of reach, and "DREAM" at 10 matches only because case is
    // ignored.
    EXPECT_EQ(Find(stream, 1, "dream", frDown), 10);
    EXPECT_EQ(Find(stream, 1, "dream", frDown | frMatchCase), -1);
    // "\xE9" (small e acute) does not match "\xC9" (capital E acute) without match case.
    EXPECT_EQ(Find(stream, 0, "\xE9t\xE9", frDown), -1);
    EXPECT_EQ(Find(stream, 0, "\xC9t\xC9", frDown), 6);
}

TEST(TextBufferFind, WholeWordsAndTheTextsEnds) {
    TTextStream stream;
    // "\xD7" (multiplication sign) separates words, "\xE9" does not.
    stream.LoadFromStream(StreamOf("fly flying fly_ \xE9" "fly fly\xD7" "fly"));
    EXPECT_EQ(Find(stream, 0, "fly", frDown | frWholeWord), 0);
    // Passes over 4 (followed by "i"), 11 (followed by "_") and 17 (preceded by the accented
    // letter) before the free-standing word at 21.
    EXPECT_EQ(Find(stream, 1, "fly", frDown | frWholeWord), 21);
    EXPECT_EQ(Find(stream, 22, "fly", frDown | frWholeWord), 25);  // at the very end
    EXPECT_EQ(Find(stream, 20, "fly", frWholeWord), 0);
}

TEST(TextBufferFind, StartsAndNothingToFind) {
    TTextStream stream;
    EXPECT_EQ(Find(stream, 0, "a", frDown), -1);  // empty text
    stream.LoadFromStream(StreamOf("abcabc"));
    EXPECT_EQ(Find(stream, 0, "", frDown), -1);
    EXPECT_EQ(Find(stream, 100, "c", frDown), 5);   // past the end: from the last character
    // The start becomes 5, the last character, and the search goes down to the match at 3.
    EXPECT_EQ(Find(stream, 100, "abc", 0), 3);
    EXPECT_EQ(Find(stream, -5, "c", frDown), 2);
    EXPECT_EQ(Find(stream, 0, "abcabcx", frDown), -1);
    // Bits other than the three options are ignored.
    EXPECT_EQ(Find(stream, 0, "B", static_cast<TFindOptions>(frDown | 0x0004 | 0x1000)), 1);
}

TEST(TextBufferFind, StatusReportsProgressAndCancels) {
    TTextStream stream;
    // The only match is the last character, so the search has to cross the whole text and must
    // report on the way.
    stream.LoadFromStream(StreamOf(std::string(20000, 'x') + "y"));
    std::vector<int> reached;
    stream.OnSearchStatus = [&](int Done, bool&) { reached.push_back(Done); };
    EXPECT_EQ(Find(stream, 0, "y", frDown), 20000);
    ASSERT_FALSE(reached.empty());
    // Positions must strictly rise in a forward search; a repeated one fails as well.
    for (std::size_t i = 1; i < reached.size(); ++i) EXPECT_GT(reached[i], reached[i - 1]);

    stream.OnSearchStatus = [](int, bool& Cancelled) { Cancelled = true; };
    // A cancelled search looks like one without a match: the caller gets -1 although "y" is there.
    EXPECT_EQ(Find(stream, 0, "y", frDown), -1);
    EXPECT_EQ(Find(stream, 19990, "y", frDown), 20000);  // found before any status
}
