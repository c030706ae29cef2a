/*
 * Checks the search for tags in a text, the splitting of a tag into tokens, the lookup of an
 * attribute, and the small helpers for quotes, colours and markup, mostly through tables of inputs
 * and expected results. A TPTagSearch keeps its text, letter pair, end-tag switch and work size
 * between calls, so the order of the setters matters within a test. A successful search records a
 * position and a size, from which GetFoundTag copies the tag. The splitting and lookup tests work
 * on literal tags and tokens, so they do not depend on the search.
 */
#include "journal/shared/html/HTMLTagTools.h"
#include "journal/shared/html/PTagSearch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/StringList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace journal;

namespace {

using TTokens = std::vector<std::string>;

// Every tag FindTag finds from the start, as text.
TTokens FoundTags(TPTagSearch& finder) {
    // The letters and the end-tag switch are the caller's; the walk starts again at 0, so one
    // finder can be walked several times.
    TTokens tags;
    int pos = 0;
    while (finder.FindTag(pos)) {
        tags.push_back(finder.GetFoundTag());
        // Going on behind the tag keeps it from being found again: the title tag at 6 with size 7
        // continues the search at 13.
        pos = finder.FoundPos() + finder.TagSize();
    }
    return tags;
}

TTokens Lines(const platform::TStrings& list) {
    TTokens lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    return lines;
}

}  // namespace

TEST(PTagSearch, FindTagComparesTheFirstLetterOnly) {
    const char* page = "<HTML><title>x</title><BODY><TABLE><TR><td>y</TD></TR></TABLE><T></BODY>";
    TPTagSearch finder;
    finder.SetText(page);
    finder.SetUpChar('T');
    finder.SetLowChar('t');
    EXPECT_EQ(FoundTags(finder), (TTokens{"<title>", "<TABLE>", "<TR>", "<td>", "<T>"}));

    // Only the switch changes; text and letters stay set. Now opening tags are passed over, and
    // the closing BODY tag is still left out for its letter.
    finder.SetEndTag(true);
    EXPECT_EQ(FoundTags(finder), (TTokens{"</title>", "</TD>", "</TR>", "</TABLE>"}));
}

TEST(PTagSearch, FindNextTagStaysInsideTheText) {
    struct TCase {
        const char* text;
        int from;
        bool found;
        int foundPos;
        int tagSize;
    };
    // The start position itself is searched: from 2 the tag at 2 is found, from 3 it is missed. A
    // tag runs from the first "<" to the next ">", so a doubled "<" belongs to it and makes the
    // size 4.
    const std::vector<TCase> cases = {
        {"ab<c>d", 0, true, 2, 3},
        {"ab<c>d", 2, true, 2, 3},
        {"ab<c>d", 3, false, 0, 0},
        {"<a> <b>", 1, true, 4, 3},
        {"<<a>", 0, true, 0, 4},
        {"ab<c>d", -1, false, 0, 0},
        {"ab<c>d", 6, false, 0, 0},   // at the end
        {"ab<c>d", 99, false, 0, 0},  // past the end
        {"ab<c", 0, false, 0, 0},     // unclosed
        {"a>b", 0, false, 0, 0},
        {"", 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        // A new finder for each row, so the zeros expected after a failed search cannot be mixed
        // with a position from an earlier row.
        TPTagSearch finder;
        finder.SetText(c.text);
        EXPECT_EQ(finder.FindNextTag(c.from), c.found) << c.text << " from " << c.from;
        EXPECT_EQ(finder.FoundPos(), c.foundPos) << c.text;
        EXPECT_EQ(finder.TagSize(), c.tagSize) << c.text;
    }

    // Without SetText there is no text at all, and searches and copies must still return quietly.
    TPTagSearch unset;
    EXPECT_FALSE(unset.FindNextTag(0));
    EXPECT_FALSE(unset.FindTag(0));
    EXPECT_EQ(unset.GetSubText(0, 5), "");
}

TEST(PTagSearch, NeverReadsPastTheRecordedLength) {
    // The ">" after the NUL is not part of the text.
    const char raw[] = {'x', '<', 'a', '\0', '>', '\0'};
    TPTagSearch finder;
    finder.SetText(raw);
    // The length ends at the first NUL, after three characters, which leaves the "<" unclosed for
    // the search below.
    EXPECT_EQ(finder.TextLength(), 3);
    EXPECT_FALSE(finder.FindNextTag(0));
    EXPECT_EQ(finder.GetSubText(0, 10), "x<a");
}

TEST(PTagSearch, CopiesAreCutToTheWorkBuffer) {
    const char* text = "<A HREF=\"somewhere.html\">0123456789";
    TPTagSearch finder;
    finder.SetText(text);
    EXPECT_EQ(finder.GetFoundTag(), "");  // nothing found yet
    ASSERT_TRUE(finder.FindNextTag(0));
    EXPECT_EQ(finder.GetFoundTag(), "<A HREF=\"somewhere.html\">");

    // Sizes below 1 are ignored and the default of 4096 stays.
    for (int ignored : {0, -1}) {
        finder.SetWorkSize(ignored);
        EXPECT_EQ(finder.WorkSize(), 4096);
    }
    finder.SetWorkSize(8);
    EXPECT_EQ(finder.WorkSize(), 8);
    // Size 8 leaves room for 7 characters. The recorded position and size are unchanged; the tag
    // is copied anew at each call, so the new limit applies without another search.
    EXPECT_EQ(finder.GetFoundTag(), "<A HREF");
    EXPECT_EQ(finder.GetSubText(25, 100), "0123456");
    finder.SetWorkSize(1);
    EXPECT_EQ(finder.GetSubText(25, 100), "");

    struct TCase {
        int offset;
        int count;
        std::string expected;
    };
    // Back to a large buffer, so that the cuts below come from the end of the text: the tag takes
    // 0 to 24, the digits 25 to 34, and 35 is the end.
    finder.SetWorkSize(4096);
    const std::vector<TCase> cases = {
        {25, 3, "012"}, {30, 100, "56789"}, {34, 1, "9"}, {35, 1, ""},
        {99, 1, ""},    {-1, 5, ""},        {25, 0, ""},  {25, -4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder.GetSubText(c.offset, c.count), c.expected) << c.offset << "," << c.count;

    // Found-tag values written by the caller are clipped as well.
    finder.SetFoundPos(30);
    // Position 30 plus 50 would reach 80, but the text ends at 35, so five characters remain.
    finder.SetTagSize(50);
    EXPECT_EQ(finder.GetFoundTag(), "56789");
    finder.SetFoundPos(-3);
    EXPECT_EQ(finder.GetFoundTag(), "");
}

TEST(ParseTagAttributes, SplitsTagsIntoNameAndAttributes) {
    struct TCase {
        std::string tag;
        TTokens tokens;
    };
    // Blanks separate tokens except inside quotes, and a closing quote ends a token even without a
    // blank after it. The tag name is kept without an equals sign, as the TITLE rows show.
    const std::vector<TCase> cases = {
        {"<META NAME=\"Author\" CONTENT=\"John Smith\">", {"META", "NAME=\"Author\"", "CONTENT=\"John Smith\""}},
        {"<TITLE>", {"TITLE"}},
        {"<BODY BGCOLOR=#FFFFFF TEXT=#000000>", {"BODY", "BGCOLOR=#FFFFFF", "TEXT=#000000"}},
        {" \r\n<A HREF=x>", {"A", "HREF=x"}},
        {"<TD   WIDTH=10   >", {"TD", "WIDTH=10"}},
        {"<A HREF=\"x.html\"NAME=y>", {"A", "HREF=\"x.html\"", "NAME=y"}},
        {"<P ALIGN=\"left>", {"P", "ALIGN=\"left"}},  // unclosed quote runs to the end
        {"<IMG SRC=\"a.gif\" BORDER>", {"IMG", "SRC=\"a.gif\""}},  // a trailing lone word is dropped
        {"<A B=>", {"A", "B="}},
        {"</TITLE>", {"/TITLE"}},
        {"<>", {}},
        {"<", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        platform::TStringList tokens;
        // An old entry that must be gone afterwards, even when the tag yields no tokens.
        tokens.Add("left over");
        ParseTagAttributes(c.tag, tokens);
        EXPECT_EQ(Lines(tokens), c.tokens) << c.tag;
    }
}

TEST(FindTagAttribute, MatchesThePrefixInAnyCaseAndKeepsQuotes) {
    platform::TStringList tokens;
    tokens.AddStrings({"META", "NAME=\"Author\"", "CONTENTS=\"x\"", "content=\"y\"", "BORDER"});
    struct TCase {
        std::string name;
        bool found;
        std::string value;
    };
    // The value is what follows the matched name and one more character, meant for the equals
    // sign. "Content" has 7 characters, so 8 are skipped in the CONTENTS token and its equals sign
    // stays in the value. A name longer than the token does not match.
    const std::vector<TCase> cases = {
        {"Name", true, "\"Author\""},
        {"Content", true, "=\"x\""},  // CONTENTS= comes first and matches too
        {"border", true, ""},
        {"meta", true, ""},
        {"HREF", false, "untouched"},
        {"CONTENTS=\"x\"+", false, "untouched"},
    };
    for (const auto& c : cases) {
        // Shows that a failed lookup leaves the caller's value alone, while a match without a
        // value empties it.
        std::string value = "untouched";
        EXPECT_EQ(FindTagAttribute(tokens, c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(StripQuotes, RemovesOneQuoteAtEachEnd) {
    struct TCase {
        std::string text;
        std::string stripped;
        bool remains;
    };
    // The two ends are treated separately, so the quotes need not be of the same kind or both be
    // there. The result tells whether any text remains, not whether a quote was removed.
    const std::vector<TCase> cases = {
        {"\"Author\"", "Author", true}, {"'a'", "a", true},   {"a\"", "a", true},
        {"\"a", "a", true},             {"''x''", "'x'", true}, {"\"'", "", false},
        {"\"\"", "", false},            {"\"", "", false},    {"", "", false},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        EXPECT_EQ(StripQuotes(s), c.remains) << c.text;
        EXPECT_EQ(s, c.stripped) << c.text;
    }
}

TEST(HTMLColorToColor, ReadsRedGreenBlueIntoTheStoredOrder) {
    struct TCase {
        std::string value;
        bool ok;
        TColor color;
    };
    // Its top byte is set, which no converted colour in the table has, so a value left alone
    // cannot pass for a result.
    const TColor untouched = 0x12345678;
    // Red goes into the lowest byte, then green, then blue: FF, 80, 00 becomes 0x000080FF. A value
    // of the wrong form returns false and leaves the colour unchanged.
    const std::vector<TCase> cases = {
        {"#FF8000", true, 0x000080FF},
        {"#ff8000", true, 0x000080FF},
        {"\"#0000FF\"", true, 0x00FF0000},
        {"\"FF8000\"", true, 0x000080FF},  // quoted, without "#": 8 characters
        {"FF8000", false, untouched},      // only 6 characters
        {"#FF800", false, untouched},
        {"#FF80001", false, untouched},
        {"FF80001", false, untouched},
    };
    for (const auto& c : cases) {
        TColor color = untouched;
        EXPECT_EQ(HTMLColorToColor(c.value, color), c.ok) << c.value;
        EXPECT_EQ(color, c.color) << c.value;
    }
    // These have the right length and the "#", so they pass the check of the form and fail at the
    // digits, with an exception instead of false. The minus sign must not be read as part of a
    // number.
    for (const std::string bad : {"#GG8000", "#FF 800", "#-12345"}) {
        TColor color = untouched;
        EXPECT_THROW(HTMLColorToColor(bad, color), platform::EConvertError) << bad;
        EXPECT_EQ(color, untouched);
    }
}

// Both builders insert the text as it stands, so a caller with plain text has to escape it first.
// The level is a character and appears in both the opening and the closing tag.
TEST(HTMLBuilders, HeadingAndItalicLine) {
    EXPECT_EQ(HTMLHeading("Dreams & more", '2'), "<H2>Dreams & more</H2>\r\n");
    EXPECT_EQ(HTMLItalicLine("<b>"), "<I><b></I><BR>\r\n");
}
