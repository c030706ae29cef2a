// What a word is: caret notation of the delimiter setting, cutting text into words, likeness
// codes, the wildcard matcher and the record sort of the search's rank list.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/CodePage.h"
#include "search/words/WiDictionary.h"
#include "search/words/WildMatcher.h"
#include "search/words/WordRules.h"

namespace search {
namespace {

// A caret followed by a character from 'A' to '_' stands for the control code 64 below it, so ^M
// is 77 - 64 = 13 and ^_ is 95 - 64 = 31. A doubled caret gives one caret, and a pair outside that
// range is kept as it stands, caret included.
TEST(CaretNotation, DecodesAndEncodes) {
    const struct {
        const char* encoded;
        std::string decoded;
    } cases[] = {
        {"^M^J^I", "\r\n\t"},
        {"^^", "^"},
        {"^[", "\x1b"},
        {"^_", "\x1f"},
        {"a^", "a^"},        // a lone caret at the end stands for itself
        {"^a", "^a"},        // lower case is not in 'A'..'_'
        {"^@", "^@"},        // '@' is below 'A'
        {"x^^y", "x^y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(CaretDecode(c.encoded), c.decoded);
    }
    EXPECT_EQ(CaretEncode(std::string("\r\n\t^", 4)), "^M^J^I^^");
    // The explicit length is needed because a plain "\0" literal would make an empty string. Code
    // 0 does not survive a round trip: it is encoded as ^@, which CaretDecode leaves as two
    // characters.
    EXPECT_EQ(CaretEncode(std::string("\0", 1)), "^@");
}

TEST(WordDelims, DefaultSettingIsStoredByteForByte) {
    EXPECT_EQ(kDefaultWordDelims.size(), 40u);
    TWordDelims delims;
    EXPECT_EQ(delims.Get(), kDefaultWordDelims);
    // The caret, carriage return, line feed and tab each take two characters in the stored
    // setting, so 40 stored characters decode to 36.
    EXPECT_EQ(delims.Decoded().size(), 36u);
    for (const char c : std::string(" ,.;:?![]{}()<>/+-*=\\|_&#%$@^~`\"'\r\n\t"))
        EXPECT_TRUE(InSet(delims.Delimiters(), c)) << int(c);
    // The 36 characters looped over above are all different, so an equal count shows that the set
    // holds nothing else.
    EXPECT_EQ(delims.Delimiters().count(), 36u);
    EXPECT_FALSE(InSet(delims.Delimiters(), 'a'));
    // Where char is signed this value is negative, yet it must be looked up as code 233.
    EXPECT_FALSE(InSet(delims.Delimiters(), '\xe9'));
}

TEST(WordDelims, SettingsAndTheirSets) {
    TWordDelims delims;
    // An empty setting brings back the default instead of leaving text without delimiters.
    delims.Set("");
    EXPECT_EQ(delims.Get(), kDefaultWordDelims);

    delims.Set("^^");
    EXPECT_EQ(delims.Delimiters().count(), 1u);
    EXPECT_TRUE(InSet(delims.Delimiters(), '^'));
    // Get returns the setting in caret notation, as it was given, not the decoded character.
    EXPECT_EQ(delims.Get(), "^^");

    // Three '<' in a row add the codes 0 to 31 besides '<' itself, so the set holds 1 + 1 + 32 =
    // 34 characters.
    delims.Set(",<<<");
    EXPECT_EQ(delims.Delimiters().count(), 34u);  // comma, '<' and codes 0 to 31
    EXPECT_TRUE(InSet(delims.Delimiters(), '<'));
    EXPECT_TRUE(InSet(delims.Delimiters(), '\0'));
    EXPECT_TRUE(InSet(delims.Delimiters(), '\x1f'));
    EXPECT_FALSE(InSet(delims.Delimiters(), ' '));

    // The mirror case adds the codes 128 to 255 to '>', giving 129; code 127 stays outside.
    delims.Set(">>>");
    EXPECT_EQ(delims.Delimiters().count(), 129u);
    EXPECT_TRUE(InSet(delims.Delimiters(), '\xff'));
    EXPECT_FALSE(InSet(delims.Delimiters(), '\x7f'));
}

TEST(NextWord, WalksTheText) {
    const TCharSet comma = [] {
        TCharSet s;
        s.set(',');
        return s;
    }();
    // Positions count from 1 and are left just after the word found: "abc" fills 3 to 5, so the
    // next call starts at 6. After "def" the position is 11, one past the text, and a further call
    // empties the word and stays there.
    int position = 1;
    std::string word;
    NextWord(position, ",,abc,,def", comma, word);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(position, 6);
    NextWord(position, ",,abc,,def", comma, word);
    EXPECT_EQ(word, "def");
    EXPECT_EQ(position, 11);
    NextWord(position, ",,abc,,def", comma, word);
    EXPECT_EQ(word, "");
    EXPECT_EQ(position, 11);

    position = 0;  // taken as 1
    NextWord(position, "x", comma, word);
    EXPECT_EQ(word, "x");
}

TEST(SplitWords, DropsTheEmptyWordAfterTrailingDelimiters) {
    TWordDelims delims;
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"a b ", {"a", "b"}},
        {"", {}},
        {" ,. ", {}},
        {"The dog, (barking)\r\nloudly!", {"The", "dog", "barking", "loudly"}},
        {"caf\xe9 na\xefve", {"caf\xe9", "na\xefve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The old entry shows that the list is replaced, not appended to, even when the text has
        // no words.
        std::vector<std::string> list{"stale"};
        SplitWords(c.text, list, delims.Delimiters());
        EXPECT_EQ(list, c.words);
    }
}

TEST(LeadingPart, StopsAtTheFirstStopCharacter) {
    EXPECT_EQ(LeadingPart("drea*m?", "*?"), "drea");
    EXPECT_EQ(LeadingPart("*dream", "*?"), "");
    EXPECT_EQ(LeadingPart("dream", "*?"), "dream");
    EXPECT_EQ(LeadingPart("", "*?"), "");
}

// The first two characters are kept in their own case and the rest become digits, padded with
// zeros; vowels give none and a repeated digit is dropped. In PFISTER, S, T and R give 236. The
// kept letters do not count as a repeat: in TTTT the third T still gives 3 and the fourth is
// dropped. An empty word gives four zeros, not five characters.
TEST(LikenessCode, GivesFiveCharacters) {
    const struct {
        const char* word;
        const char* code;
    } cases[] = {
        {"", "0000"},         {"A", "A0000"},       {"AEIOU", "AE000"},   {"PFISTER", "PF236"},
        {"TTTT", "TT300"},    {"ROBERT", "RO163"},  {"TABLE", "TA140"},   {"SCHMIDT", "SC530"},
        {"BOOKKEEPER", "BO216"}, {"robert", "ro163"}, {"AB", "AB000"},    {"\xc9LAN", "\xc9L500"},
        {"ABCDEFGHIJ", "AB231"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(LikenessCode(c.word), c.code);
    }
}

// Text is matched only up to a \xff character, so "AB" matches "AB\xff" "C" while "A?" finds
// nothing for its '?' in "A\xff". "*bc" on "abcbc" needs a second try, since the first "bc" is not
// at the end of the text.
TEST(WildMatcher, MatchesMasks) {
    const struct {
        const char* mask;
        bool caseSensitive;
        const char* text;
        bool matches;
    } cases[] = {
        {"A**B", true, "AxyB", true},   {"A**B", true, "AxyC", false}, {"*", true, "", true},
        {"*", true, "anything", true},  {"A?C", true, "ABC", true},    {"A?C", true, "AC", false},
        {"ab*", false, "ABC", true},    {"ab*", true, "ABC", false},   {"", true, "", true},
        {"", true, "a", false},         {"*b", true, "aab", true},     {"*bc", true, "abcbc", true},
        {"a*c", true, "abcd", false},   {"*?", true, "", false},       {"dr?am*", false, "DREAMING", true},
        {"\xe9t\xe9", false, "\xc9T\xc9", true}, {"A*", true, "A\xff" "B", true},
        {"AB", true, "AB\xff" "C", true}, {"A?", true, "A\xff", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
        EXPECT_EQ(TWildMatcher(c.mask, c.caseSensitive).Matches(c.text), c.matches);
    }
    // A run of '*' is reduced to one in the kept mask.
    EXPECT_EQ(TWildMatcher("A**B", true).Mask(), "A*B");
    EXPECT_TRUE(TWildMatcher("a%b", true, '%', '_').Matches("axxb"));
}

// The longest mask accepted is 127 characters, and the two wildcards must differ. The try blocks
// are there to check the message; ADD_FAILURE catches the case where nothing is thrown.
TEST(WildMatcher, RefusesUnusableMasks) {
    EXPECT_NO_THROW(TWildMatcher(std::string(127, 'a'), true));
    try {
        TWildMatcher(std::string(128, 'a'), true);
        ADD_FAILURE() << "128 characters accepted";
    } catch (const EWildCard& e) {
        EXPECT_EQ(e.Message(), "Mask length too long");
    }
    try {
        TWildMatcher("a", true, '*', '*');
        ADD_FAILURE() << "AnyChar = OneChar accepted";
    } catch (const EWildCard& e) {
        EXPECT_EQ(e.Message(), "AnyChar = OneChar");
    }
}

TEST(SortRecords, SortsTheRankListByCountThenOrdinal) {
    // The first field is the ordinal and the second the count. Higher counts come first, and equal
    // counts go by rising ordinal. The two extreme ordinals would overflow a comparison done by
    // 32-bit subtraction.
    std::vector<TRankRecord> list = {{5, 2, 0}, {1, 9, 0}, {3, 2, 0}, {-2147483647, 2, 0}, {2147483647, 9, 0}};
    SortRecords(list.data(), list.size(), sizeof(TRankRecord), CompareByRank);
    std::vector<std::int32_t> ordinals;
    for (const auto& r : list) ordinals.push_back(r.Ordinal);
    EXPECT_EQ(ordinals, (std::vector<std::int32_t>{1, 2147483647, -2147483647, 3, 5}));
    SortRecords(list.data(), list.size(), sizeof(TRankRecord), CompareByOrdinal);
    EXPECT_EQ(list.front().Ordinal, -2147483647);
    EXPECT_EQ(list.back().Ordinal, 2147483647);
}

TEST(FoundWords, HalvesOfTheWordValues) {
    TwiDictionary words(20, 10);
    // The high half of each value is a count and the low half a signed 16-bit word number, so
    // 0xFFFF is word number -1 with a count of 0.
    words.Add("DOG", (3u << 16) | 1u);
    words.Add("CAT", (2u << 16) | 2u);
    words.Add("OLD", 0xFFFFu);  // a word number of -1 is not collected
    std::vector<std::pair<std::string, int>> list;
    CollectWords(words, list);
    // Sorted here so that the test does not depend on the order in which the words are collected.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::pair<std::string, int>>{{"CAT", 2}, {"DOG", 1}}));
    std::int64_t total = 10;
    SumHighHalves(words, total);
    // The sum is added to what total already holds: 10 + 3 + 2 + 0 = 15.
    EXPECT_EQ(total, 15);
    ClearHighHalves(words);
    total = 0;
    SumHighHalves(words, total);
    EXPECT_EQ(total, 0);
    TNodeData data = 0;
    ASSERT_TRUE(words.Exists("DOG", data));
    // Clearing the counts must keep the word numbers in the low halves.
    EXPECT_EQ(data, 1u);
}

// Taking 0x20 off each accented letter would not do: \xe9 does become \xc9, but \xff would become
// \xdf, which is ß, where the table gives \x9f. The split literals keep the following 'e' or 'E'
// from being read as another hex digit.
TEST(Folding, AccentedLettersFoldWithTheFixedTable) {
    // Indexing and searching fold alike, so the folded words are what the index holds.
    const struct {
        const char* word;
        const char* folded;
    } cases[] = {
        {"\xe9t\xe9", "\xc9T\xc9"},  // été
        {"\xff", "\x9f"},            // ÿ -> Ÿ
        {"stra\xdf" "e", "STRA\xdf" "E"},  // ß stays
        {"\xb5m", "\xb5M"},          // µ stays
    };
    for (const auto& c : cases) EXPECT_EQ(platform::AnsiUpperCase(c.word), c.folded);
}

}  // namespace
}  // namespace search
