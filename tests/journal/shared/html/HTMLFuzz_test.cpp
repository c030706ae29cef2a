// Random and mutated HTML through every HTML helper: nothing may crash, loop forever or read
// outside its input. The texts handed to the tag finder sit in buffers of their exact size, so the
// sanitizer build reports any read past the end.

#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/HTMLTagTools.h"
#include "journal/shared/html/PTagSearch.h"
#include "journal/shared/html/ShellHTMLModify.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/StringList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace journal;

namespace {

// Delimiters, cut-off or out-of-range references and whole tags, so that random joins often give
// unclosed tags, open quotes and half references. No piece holds a NUL.
const std::vector<std::string> kPieces = {
    "<", ">", "&", "&#", "#", ";", "=", "\"", "'", " ", "  ", "\r\n", "\n", "\t", "/", "<>", "</",
    "<T", "</T", "&#233;", "&#233", "&#8217;", "&#337;", "&#256;", "&#000;", "&#2345;", "&#65",
    "&#99999999999999999999;", "&amp;", "&AMP;", "&lt;", "&nbsp;", "&;", "<TITLE>", "</TITLE>",
    "<title>", "</title >", "<BODY>", "<BODY BGCOLOR=#FF8000 TEXT=\"#000000\">", "<TABLE>", "<TD>",
    "</TD>", "<META NAME=\"Author\" CONTENT=\"A B\">", "<META name=keywords content=x>",
    "<META NAME=\"Description\" CONTENT=\"\">", "CONTENTS=\"", "<A HREF=\"x.html\">", "</A>", "caf",
    "word", "Dream", "123", "\xE9", "\xD7", "\xFF", "\x80", "#FF8000", "\"#0000FF\"",
};

std::string RandomHTML(std::mt19937& random, int maxPieces) {
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> count(0, maxPieces);
    // Starts at 1, so RandomHTML never yields a NUL; only Mutate, whose range starts at 0, can put
    // one into a text.
    std::uniform_int_distribution<int> byte(1, 255);
    std::string s;
    for (int k = count(random); k > 0; --k) {
        if (random() % 8 == 0)
            s += static_cast<char>(byte(random));
        else
            s += kPieces[piece(random)];
    }
    return s;
}

// Makes 0 to 5 edits on its own copy, each at a position from 0 up to and including the size.
// Inserting at the size appends; overwriting needs an existing character, hence its guard.
std::string Mutate(std::string s, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = static_cast<int>(random() % 6); k > 0; --k) {
        const std::size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        switch (random() % 4) {
        case 0: if (at < s.size()) s[at] = static_cast<char>(byte(random)); break;
        case 1: s.insert(at, 1, static_cast<char>(byte(random))); break;
        case 2: if (at < s.size()) s.erase(at, 1 + random() % 8); break;
        // The position is never above the size, so this only shortens the text, often in the
        // middle of a tag or reference.
        default: s.resize(at); break;
        }
    }
    return s;
}

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Checks properties that hold for every input instead of exact results: decoding never lengthens a
// text, and the word walk ends.
void ExerciseEntities(const std::string& s) {
    (void)TextToHTML(s);

    std::string decoded = s;
    DecodeNumericEntities(decoded);
    EXPECT_LE(decoded.size(), s.size());
    // A NUL in the result counts as an error only if the input had none. References such as 256
    // would give one if their value were cut to a byte.
    if (!HasNul(s)) {
        EXPECT_FALSE(HasNul(decoded));
    }

    const std::string html = HTMLDecode(s);
    EXPECT_LE(html.size(), s.size());
    if (!HasNul(s)) {
        EXPECT_FALSE(HasNul(html));
    }

    std::string text = s;
    std::string word;
    std::size_t calls = 0;
    while (NextHTMLWord(word, text)) {
        // Bounds the loop: a call that returned true without taking a character would repeat
        // forever, and this assertion leaves the function instead.
        ASSERT_LE(++calls, s.size()) << "every word takes at least one character";
        EXPECT_FALSE(word.empty());
    }

    std::string stripped = s;
    StripTags(stripped);
    EXPECT_EQ(stripped.find('<'), std::string::npos);
}

void ExerciseTags(const std::string& s, std::mt19937& random) {
    // A buffer of exactly the text and its NUL: any read beyond it is outside the allocation.
    auto buffer = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(buffer.get(), s.data(), s.size());
    buffer[s.size()] = '\0';
    TPTagSearch finder;
    // Sizes from 1 to 64 are small enough that many found tags do not fit and must be cut; size 1
    // leaves room for no character.
    finder.SetWorkSize(1 + static_cast<int>(random() % 64));
    finder.SetText(buffer.get());
    const int length = finder.TextLength();
    std::uniform_int_distribution<int> offset(-3, length + 3);

    for (int k = 0; k < 8; ++k) {
        const int from = offset(random);
        if (finder.FindNextTag(from)) {
            ASSERT_GE(finder.FoundPos(), from);
            ASSERT_LE(finder.FoundPos() + finder.TagSize(), length);
            EXPECT_EQ(buffer[finder.FoundPos()], '<');
            EXPECT_EQ(buffer[finder.FoundPos() + finder.TagSize() - 1], '>');
            // Strictly less: a copy holds at most the work size minus one character, even when
            // TagSize is larger.
            EXPECT_LT(static_cast<int>(finder.GetFoundTag().size()), finder.WorkSize());
        }
        finder.SetEndTag(random() % 2 == 0);
        finder.SetUpChar(static_cast<char>('A' + random() % 26));
        // 32 is the ASCII distance from a capital to its small letter, so both settings name the
        // same letter.
        finder.SetLowChar(static_cast<char>(finder.UpChar() + 32));
        if (finder.FindTag(from)) {
            ASSERT_LE(finder.FoundPos() + finder.TagSize(), length);
        }
        // Runs from -5 to 74, so negative counts, which must give an empty text, and counts above
        // the work size both occur.
        const int count = static_cast<int>(random() % 80) - 5;
        EXPECT_LE(static_cast<int>(finder.GetSubText(offset(random), count).size()), std::max(count, 0));
    }

    int pos = 0;
    platform::TStringList tokens;
    while (finder.FindNextTag(pos)) {
        // A found tag has at least its two brackets, so the position grows by 2 or more each time
        // and the walk ends.
        pos = finder.FoundPos() + finder.TagSize();
        ParseTagAttributes(finder.GetFoundTag(), tokens);
    }
    // The whole text is parsed as if it were one tag. This replaces the tokens of the walk above,
    // so the loop below checks pieces of s.
    ParseTagAttributes(s, tokens);
    for (int index = 0; index < tokens.Count(); ++index) {
        std::string token = tokens.Strings(index);
        EXPECT_NE(s.find(token), std::string::npos) << "a token is a piece of the tag";
        // The name looked up is the token's first 0 to size + 1 characters; substr clips the
        // excess, so the empty name and the whole token both come up.
        std::string value;
        (void)FindTagAttribute(tokens, token.substr(0, random() % (token.size() + 2)), value);
        // Random tokens are rarely colours, so a conversion error is an accepted outcome here; an
        // exception of another type still fails the test.
        TColor color = 0;
        try {
            (void)HTMLColorToColor(token, color);
        } catch (const platform::EConvertError&) {
        }
        (void)StripQuotes(token);
    }
}

}  // namespace

TEST(HTMLFuzz, RandomAndMutatedTextsThroughEveryHelper) {
    const unsigned seed = 20161215;
    // Printed before the work starts, since the trace below appears only with a failed assertion
    // and not after a crash.
    std::printf("HTMLFuzz seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string page =
        "<HTML><HEAD><META NAME=\"Author\" CONTENT=\"A\"><TITLE>T &#233; &#8217;</TITLE></HEAD>"
        "<BODY BGCOLOR=#FFFFFF><P>caf&#233; <B>word</B> &amp; more&#2345;</P></BODY></HTML>";
    for (int round = 0; round < 4000; ++round) {
        // Mutate takes the page by value, so each even round starts from the intact page and edits
        // do not pile up.
        const std::string s = round % 2 ? RandomHTML(random, 40) : Mutate(page, random);
        ExerciseEntities(s);
        ExerciseTags(s, random);
        // A failed ASSERT in a helper only returns from that helper; without this check the
        // remaining rounds would go on.
        if (HasFatalFailure()) return;
    }
}

TEST(HTMLFuzz, ReadPropertiesOnGeneratedFiles) {
    const unsigned seed = 4096;
    std::printf("HTMLFuzz seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("dravona-htmlfuzz-" + std::to_string(::getpid()) + ".html");
    TShellHTMLModify reader;
    reader.SetFileName(file.string());
    for (int round = 0; round < 300; ++round) {
        // Every third round may join up to 1200 pieces, enough to pass the 4096 characters used as
        // the limit below.
        std::string content = RandomHTML(random, round % 3 == 0 ? 1200 : 60);
        if (round % 5 == 0) content = Mutate(content, random);
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before ReadProperties opens it. Binary mode keeps the line ends as generated.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        ASSERT_NO_THROW(reader.ReadProperties());
        EXPECT_LT(reader.Title().size(), 4096u);
        EXPECT_LT(reader.MetaAuthor().size() + reader.MetaDescription().size() + reader.MetaKeywords().size(),
                  3 * 4096u);
    }
    std::filesystem::remove(file);
}
