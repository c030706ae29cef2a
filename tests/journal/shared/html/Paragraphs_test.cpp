// Plain text as a stored entry text: the form the word index and the word count read.
#include "journal/shared/html/Paragraphs.h"

#include "journal/shared/html/HTMLEntities.h"

#include <gtest/gtest.h>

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

}  // namespace
