// Plain text as a stored entry text: the form the word index and the word count read.
#include "journal/shared/html/Paragraphs.h"

#include "journal/shared/html/HTMLEntities.h"
#include "tests/support/AllocationWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextToEntryHTML, ParagraphsLineBreaksAndEscapes) {
    struct Case {
        const char* text;
        const char* html;
    };
    const Case cases[] = {
        {"", ""},
        {"\r\n\r\n  \r\n", ""},
        {"one", "<P>one</P>"},
        {"<3 & love\r\n\r\nbye >", "<P>&lt;3 &amp; love</P>\r\n\r\n<P>bye &gt;</P>"},
        {"a\r\nb", "<P>a<BR>\r\nb</P>"},
        {"a\nb\n\nc", "<P>a<BR>\r\nb</P>\r\n\r\n<P>c</P>"},
        {"a\rb", "<P>a<BR>\r\nb</P>"},
        {"\r\n\r\na\r\n\r\n\r\n\r\nb\r\n\r\n", "<P>a</P>\r\n\r\n<P>b</P>"},
        {"a   \r\n   \r\nb", "<P>a</P>\r\n\r\n<P>b</P>"},
        {"  indented", "<P>  indented</P>"},
        {"caf\xE9 \"quoted\"", "<P>caf\xE9 \"quoted\"</P>"},
        {"&#8594;", "<P>&amp;#8594;</P>"},
    };
    for (const Case& c : cases) EXPECT_EQ(journal::TextToEntryHTML(c.text), c.html) << c.text;
}

TEST(TextToEntryHTML, Utf8TextKeepsWhatWindows1252LacksAsReferences) {
    EXPECT_EQ(journal::TextToEntryHTML("caf\xC3\xA9 \xE2\x86\x92 <", true), "<P>caf\xE9 &#8594; &lt;</P>");
    // The markup stays ASCII, so converting the result never touches it.
    EXPECT_EQ(journal::TextToEntryHTML("a\n\nb", true), "<P>a</P>\r\n\r\n<P>b</P>");
}

TEST(TextToEntryHTML, TheStoredFormEndsWithTheClosingTagWhichIsNoWord) {
    const std::string html = journal::TextToEntryHTML("one two\r\n\r\nthree");
    EXPECT_EQ(html.back(), '>');
    EXPECT_EQ(journal::CountHTMLWords(html), 3);
}

// Parts between blank lines, a run of blank lines counting once, except that a last blank line
// of its own stays a part (the rest after a cut is dropped only while it is longer than one).
TEST(TextToParagraphs, PartsBetweenBlankLines) {
    struct Case {
        const char* text;
        const char* html;
    };
    const Case cases[] = {
        {"", "<P></P>\r\n\r\n"},
        {"a", "<P>a</P>\r\n\r\n"},
        {"a\r\n\r\nb", "<P>a</P>\r\n\r\n<P>b</P>\r\n\r\n"},
        {"a\r\n\r\n\r\n\r\n\r\n\r\nb", "<P>a</P>\r\n\r\n<P>b</P>\r\n\r\n"},
        {"a\r\n\r\n\r\nb", "<P>a</P>\r\n\r\n<P>\r\nb</P>\r\n\r\n"},
        {"a\r\n\r\n", "<P>a</P>\r\n\r\n<P></P>\r\n\r\n"},
        {"a\r\n\r\n\r\n\r\n", "<P>a</P>\r\n\r\n<P></P>\r\n\r\n<P></P>\r\n\r\n"},
        {"\r\n\r\na", "<P></P>\r\n\r\n<P>a</P>\r\n\r\n"},
        {"a\r\nb\n\nc", "<P>a\r\nb\n\nc</P>\r\n\r\n"},
        {"<b>&</b>", "<P><b>&</b></P>\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(journal::TextToParagraphs(c.text), c.html) << c.text;
}

// Each part costs its own bytes: the rest of the text is never copied per part, so a text of
// 20,000 paragraphs (a long description or an imported document) asks for a few times its size,
// where a copy of the rest per part would ask for some 20,000 / 2 times it.
TEST(TextToParagraphs, AskForAFewTimesTheTextNotTheRestPerPart) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "word\r\n\r\n\r\n\r\n";
    text += "end";
    std::string html;
    std::size_t bytes = 0;
    {
        testsupport::TAllocationWindow window;
        html = journal::TextToParagraphs(text);
        bytes = window.Bytes();
    }
    EXPECT_EQ(html.size(), 20000 * std::string("<P>word</P>\r\n\r\n").size() + std::string("<P>end</P>\r\n\r\n").size());
    EXPECT_EQ(html.substr(0, 15), "<P>word</P>\r\n\r\n");
    EXPECT_LE(bytes, 4 * text.size());
}

// The stored form is built in one piece of its own size: lines are looked at where they stand,
// never copied into a list of their own, so a document of 100,000 short lines (which the form
// makes some 2.3 times longer) asks for little more than its result.
TEST(TextToEntryHTML, ShortLinesAskForLittleMoreThanTheResult) {
    std::string lines, paragraphs;
    for (int i = 0; i < 100000; ++i) {
        lines += "x\r\n";
        paragraphs += "x\r\n\r\n";
    }
    for (const std::string* text : {&lines, &paragraphs}) {
        std::string html;
        std::size_t bytes = 0;
        {
            testsupport::TAllocationWindow window;
            html = journal::TextToEntryHTML(*text);
            bytes = window.Bytes();
        }
        const bool breaks = text == &lines;
        EXPECT_EQ(html.size(), breaks ? std::size_t{100000} * 7 - 6 + 7 : std::size_t{100000} * 12 - 4);
        EXPECT_EQ(html.substr(0, 10), breaks ? "<P>x<BR>\r\n" : "<P>x</P>\r\n");
        EXPECT_LE(bytes, 2 * html.size()) << (breaks ? "lines" : "paragraphs");
    }
}

}  // namespace
