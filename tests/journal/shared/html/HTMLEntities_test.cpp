#include "journal/shared/html/HTMLEntities.h"
#include "tests/support/AllocationWindow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace journal;

namespace {

struct TTextCase {
    std::string input;
    std::string expected;
};

std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

}  // namespace

TEST(TextToHTML, WritesReferencesLineBreaksAndDropsControls) {
    const std::vector<TTextCase> cases = {
        {"caf\xE9", "caf&#233;"},
        {"<", "&lt;"},
        {"a\r\nb", "a<br>\r\nb"},
        {"a\nb", "a<br>\r\nb"},
        {"\"x\" & <y>", "&quot;x&quot; &amp; &lt;y&gt;"},
        {Bytes({0, 1, 2, 3, '\t', '\r'}), ""},
        {Bytes({4, 11, 12, 31, 127, 128, 255}), "&#4;&#11;&#12;&#31;&#127;&#128;&#255;"},
        {" ~AZaz09", " ~AZaz09"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToHTML(c.input), c.expected) << c.input;
}

TEST(EscapeHTMLText, WritesOnlyTheThreeMarkupCharactersAsReferences) {
    const std::vector<TTextCase> cases = {
        {"<b> & </b>", "&lt;b&gt; &amp; &lt;/b&gt;"},
        {"&amp;", "&amp;amp;"},
        {"\"caf\xE9\"\r\n\t", "\"caf\xE9\"\r\n\t"},
        {Bytes({0, 1, 127, 255}), Bytes({0, 1, 127, 255})},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeHTMLText(c.input), c.expected) << c.input;
}

TEST(DecodeNumericEntities, ThreeDigitByteReferencesAndWindows1252Characters) {
    const std::vector<TTextCase> cases = {
        {"caf&#233;", "caf\xE9"},
        {"&#233;&#233;x", "\xE9\xE9x"},
        {"&&#233;", "&\xE9"},
        // Three digits from 1 to 255: the character after the digits goes with the reference, also
        // when the text ends right after the digits.
        {"&#233", "\xE9"},
        {"&#233x", "\xE9"},
        {"&#065;", "A"},
        {"&#146;", "\x92"},
        // Other digit counts name a character; it must end with ";" and exist in Windows-1252.
        {"&#8217;", "\x92"},
        {"&#338;", "\x8C"},
        {"&#8364;", "\x80"},
        {"&#65;", "A"},
        {"&#00233;", "\xE9"},
        {"it&#8217;s", "it\x92s"},
    };
    for (const auto& c : cases) {
        std::string s = c.input;
        DecodeNumericEntities(s);
        EXPECT_EQ(s, c.expected) << c.input;
    }
}

TEST(DecodeNumericEntities, LeavesReferencesItCannotDecodeAsWritten) {
    const std::vector<std::string> unchanged = {
        "&#337;",   // not in Windows-1252: must not become "Q" (337 mod 256)
        "&#256;",   // must not become a NUL byte
        "&#000;",   // value 0
        "&#0;",
        "&#2345;",  // four digits: no digit may get lost
        "&#8217",   // no ";" after a long reference
        "&#65",
        "&#23",
        "&#",
        "&",
        "&#;",
        "&#x41;",
        "a&#12345678901234567890123456789;b",
    };
    for (const auto& s : unchanged) {
        std::string copy = s;
        DecodeNumericEntities(copy);
        EXPECT_EQ(copy, s);
    }
    std::string huge = "&#" + std::string(400, '9') + ";";
    const std::string before = huge;
    DecodeNumericEntities(huge);
    EXPECT_EQ(huge, before);
}

TEST(HTMLDecode, NamedAndNumericReferences) {
    const std::vector<TTextCase> cases = {
        {"&#233;", "\xE9"},
        {"&#65;", "A"},
        {"&AMP;", "&"},
        {"&lt;b&Gt; &quot;x&QUOT;", "<b> \"x\""},
        {"a&nbsp;b", "ab"},       // unknown names are dropped
        {"a&x;b&;c", "abc"},      // so are names of fewer than two characters
        {"a & b", "a "},          // the name runs to the end of the text
        {"&#8217;", "\x92"},
        {"&#233", "\xE9"},
        {"&#65", "A"},            // a short reference without ";" at the very end
        // Nothing for value 0 or for a character that Windows-1252 lacks.
        {"a&#337;b", "ab"},
        {"a&#256;b", "ab"},
        {"a&#000;b", "ab"},
        {"a&#2345;b", "ab"},
        {"a&#12a;b", "ab"},
        {"&amp;#233;", "&#233;"},  // an encoded ampersand is decoded once only
    };
    for (const auto& c : cases) EXPECT_EQ(HTMLDecode(c.input), c.expected) << c.input;
}

TEST(HTMLDecode, GivesBackEveryTextThatTextToHTMLWrites) {
    // Codes 0-3, tab and CR are dropped and LF becomes "<br>" CR LF, so those stay out.
    std::vector<char> alphabet;
    for (int c = 4; c <= 255; ++c)
        if (c != 9 && c != 10 && c != 13) alphabet.push_back(static_cast<char>(c));

    for (char a : alphabet) {
        for (char b : alphabet) {
            const std::string s{a, b, '1'};  // a digit after a reference must stay a digit
            ASSERT_EQ(HTMLDecode(TextToHTML(s)), s) << static_cast<int>(static_cast<unsigned char>(a)) << ","
                                                    << static_cast<int>(static_cast<unsigned char>(b));
        }
    }

    const unsigned seed = 16121;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 5000; ++round) {
        std::string s;
        for (int k = length(random); k > 0; --k) s += alphabet[pick(random)];
        ASSERT_EQ(HTMLDecode(TextToHTML(s)), s);
    }
}

TEST(NextHTMLWord, SkipsTagsAndDecodesReferencesInTheWord) {
    std::string text = "<b>caf&#233;</b> second";
    std::string word;
    ASSERT_TRUE(NextHTMLWord(word, text));
    EXPECT_EQ(word, "caf\xE9");
    EXPECT_EQ(text, "</b> second");
    ASSERT_TRUE(NextHTMLWord(word, text));
    EXPECT_EQ(word, "second");
    EXPECT_EQ(text, "");
    EXPECT_FALSE(NextHTMLWord(word, text));
    EXPECT_EQ(word, "second");  // an empty text leaves the word alone
}

TEST(NextHTMLWord, OneCallPerText) {
    struct TCase {
        std::string text;
        std::string word;
        std::string rest;
    };
    const std::vector<TCase> cases = {
        // The last character is never tested while skipping: it is the word even when it is none.
        {"<br>", ">", ""},
        {"...", ".", ""},
        {"</p>", ">", ""},
        {"  <b", "b", ""},           // an unclosed tag stops the skipping at the last character
        {"<b ", " ", ""},
        {"x", "x", ""},
        {"word. more", "word", ". more"},
        {"a\xD7" "b", "a", "\xD7" "b"},  // the multiplication sign ends a word
        {"\xC0\xF8\xFF!", "\xC0\xF8\xFF", "!"},
        {"Tom_2#x", "Tom_2#x", ""},
        // Numeric references only: named ones stay in the word.
        {"a&amp;b c", "a&amp;b", " c"},
        {"rock&nbsp;n", "rock&nbsp;n", ""},
        {"it&#8217;s", "it\x92s", ""},
        {"a&#337;b", "a&#337;b", ""},
        {"a&#256;b", "a&#256;b", ""},
        {"a&#000;b", "a&#000;b", ""},
        {"a&#2345;b", "a&#2345;b", ""},
        {"end&#233", "end\xE9", ""},
        {"&#233;t&#233; x", "\xE9t\xE9", " x"},  // a reference at the word's start
        {" &#8217;", "\x92", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        std::string word = "old";
        ASSERT_TRUE(NextHTMLWord(word, text)) << c.text;
        EXPECT_EQ(word, c.word) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// The letters of the upper half: 192..255 except the multiplication (215) and division (247)
// signs; written out by hand rather than derived from the rule.
TEST(NextHTMLWord, LettersOfTheUpperHalf) {
    const std::vector<std::pair<int, bool>> cases = {
        {191, false}, {192, true}, {200, true}, {214, true}, {215, false}, {216, true}, {217, true},
        {222, true},  {223, true}, {224, true}, {245, true}, {246, true},  {247, false}, {248, true},
        {249, true},  {254, true}, {255, true},
    };
    for (const auto& [code, letter] : cases) {
        std::string text = std::string("a") + static_cast<char>(code) + "b c";
        std::string word;
        ASSERT_TRUE(NextHTMLWord(word, text)) << code;
        EXPECT_EQ(word, letter ? std::string("a") + static_cast<char>(code) + "b" : std::string("a")) << code;
    }
    // Every byte from 192 up is a letter but the two signs.
    for (int code = 192; code <= 255; ++code) {
        std::string text = std::string(1, static_cast<char>(code)) + " x";
        std::string word;
        ASSERT_TRUE(NextHTMLWord(word, text)) << code;
        EXPECT_EQ(word, (code == 215 || code == 247) ? std::string("x") : std::string(1, static_cast<char>(code)))
            << code;
    }
}

// Long words and long gaps are scanned many bytes at a time: every byte value, at every place
// of the first few such blocks, ends a word or is taken into it, and is skipped before one, as
// the rule says byte by byte (written out here: ASCII letters and digits, "#&;_", and the upper
// half but the multiplication and division signs).
TEST(NextHTMLWord, EveryByteAtEveryPlaceOfALongWordOrGap) {
    auto wordChar = [](int c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '&' ||
               c == ';' || c == '_' || (c >= 192 && c != 215 && c != 247);
    };
    for (int code = 0; code <= 255; ++code) {
        const char byte = static_cast<char>(code);
        for (std::size_t at = 1; at <= 40; ++at) {
            // In a word: the byte ends it or belongs to it.
            const std::string run = std::string(at, 'a') + byte + std::string(40, 'b');
            std::string text = run + " z";
            std::string word;
            ASSERT_TRUE(NextHTMLWord(word, text)) << code << " at " << at;
            EXPECT_EQ(word, wordChar(code) ? run : std::string(at, 'a')) << code << " at " << at;
            // In a gap: skipped, or the word's first character ("<" opens a tag, below).
            if (code == '<') continue;
            text = std::string(at, ' ') + byte + std::string(40, 'c') + " z";
            ASSERT_TRUE(NextHTMLWord(word, text)) << code << " at " << at;
            EXPECT_EQ(word, wordChar(code) ? byte + std::string(40, 'c') : std::string(40, 'c')) << code << " at " << at;
        }
    }
    for (std::size_t at = 0; at <= 40; ++at) {
        const std::string pad(at, 'a');
        std::vector<std::pair<std::string, std::string>> cases = {
            // a reference anywhere in a long word is decoded
            {pad + "&#233;" + std::string(20, 'b') + " z", pad + "\xE9" + std::string(20, 'b')},
            // a long tag is skipped whole, its words with it
            {std::string(at, ' ') + "<p class=\"" + pad + " x y\">" + std::string(30, ' ') + "Hello there",
             "Hello"},
            // an unclosed long tag ends the skipping at the last character
            {std::string(at, ' ') + "<p class=\"" + pad + std::string(20, ' ') + "k", "k"},
        };
        for (auto& [input, expected] : cases) {
            std::string text = input;
            std::string word;
            ASSERT_TRUE(NextHTMLWord(word, text)) << input;
            EXPECT_EQ(word, expected) << input;
        }
    }
}

TEST(NextHTMLWord, WalksAWholeText) {
    std::string text = "<p class=\"x\">Hello, w&#246;rld!</p>";
    std::vector<std::string> words;
    std::string word;
    while (NextHTMLWord(word, text)) words.push_back(word);
    EXPECT_EQ(words, (std::vector<std::string>{"Hello", "w\xF6rld", ">"}));
}

TEST(StripTags, TrimsThenRemovesTags) {
    const std::vector<TTextCase> cases = {
        {"  one <b>two</b> three <i unclosed  ", "one two three "},
        {"<p>a</p>", "a"},
        {"<a><b>x<c>", "x"},
        {"a > b", "a > b"},
        {"<>", ""},
        {"<", ""},
        {"\t\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.input;
        StripTags(s);
        EXPECT_EQ(s, c.expected) << c.input;
    }
}

// The journal's word count: every word NextHTMLWord hands out, except a last token without a
// word character (closing markup, a final full stop, a final line break).
TEST(CountHTMLWords, DropsAFinalTokenWithoutAWordCharacter) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"a <b>bold</b> word", {"a", "bold", "word"}},
        {"<p>a <b>bold</b> word</p>", {"a", "bold", "word"}},
        {"It rained.", {"It", "rained"}},
        {"It rained<br>\r\n", {"It", "rained"}},
        {"It rained ", {"It", "rained"}},
        {"caf&#233; au lait", {"caf\xE9", "au", "lait"}},
        {"caf\xE9!", {"caf\xE9"}},
        {"x", {"x"}},
        {"a;", {"a;"}},
        {"", {}},
        {"<p></p>", {}},
        {".", {}},
        {"<p>", {}},
        {"<b", {"b"}},  // an unclosed tag: its last character is the last token
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(journal::HTMLWords(c.text), c.words);
        EXPECT_EQ(journal::CountHTMLWords(c.text), static_cast<int>(c.words.size()));
    }
}

// The count keeps no word: an imported description of 100,000 one-letter lines (700 KB stored)
// is counted in less room than its own size, where a list of its words takes some 32 bytes each.
TEST(CountHTMLWords, KeepsNoRoomPerWord) {
    std::string text = "<P>x";
    for (int i = 1; i < 100000; ++i) text += "<BR>\r\nx";
    text += "</P>";
    int count = 0;
    std::size_t bytes = 0;
    {
        testsupport::TAllocationWindow window;
        count = journal::CountHTMLWords(text);
        bytes = window.Bytes();
    }
    EXPECT_EQ(count, 100000);
    EXPECT_LE(bytes, text.size());
}
