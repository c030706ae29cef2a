// What the outgoing page's parser is given of a stored text, which bounds its work: no attribute
// the page drops, no repeated one, no tag it might read with many attributes where the reading is
// in doubt, no reference past the last code point, and the text in pieces of about 64 KB that
// begin where the elements open there can be opened again as they were.
#include "mainapp/export/ParserInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mainapp::exporting::ParserInputOf;

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

std::string Attributes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i);
    return text;
}

TEST(ParserInput, TheParserIsGivenOnlyTheAttributesTheTagsKeep) {
    struct TCase {
        const char* Name;
        std::string Html;
        std::string Given;
    };
    const TCase cases[] = {
        {"a format with 2,000 attributes opened again in 5,000 paragraphs",
         "<p><b" + Attributes(2000) + ">" + Repeated("<p>x</p>", 5000), "<p><B>" + Repeated("<p>x</p>", 5000)},
        {"100,000 distinct attributes", "<a" + Attributes(100000) + ">x", "<A>x"},
        {"one attribute a million times", "<a" + Repeated(" b", 1000000) + ">x", "<A>x"},
        {"a tag never closed", "x<a" + Repeated(" b", 1000000), "x<A"},
        {"an end tag's attributes", "<b>x</b" + Attributes(1000) + ">", "<b>x</b>"},
        {"kept ones once each, the first, as typed", "<img src=owl.jpg SRC=x.png Width='2' alt=\"a\" width=3>",
         "<IMG SRC=\"owl.jpg\" WIDTH=\"2\">"},
        {"a double quote in a value written anew", "<font face='a\"b' class=c>", "<FONT FACE=\"a&quot;b\">"},
        {"a picture by its other name", "<image src=owl.jpg class=x>", "<IMAGE SRC=\"owl.jpg\">"},
        {"closed by its own tag", "<svg onload=\"x\"/>t<svg onload=x/>", "<SVG/>t<SVG>"},
        {"a value of no tag", "<td nowrap class=x>", "<TD>"},
        {"every kept attribute, as the editor writes them",
         "<FONT FACE=\"Arial\" SIZE=\"4\" COLOR=\"#FF0000\">r</FONT><IMG SRC=\"owl.jpg\" WIDTH=\"20\" HEIGHT=\"10\">",
         "<FONT FACE=\"Arial\" SIZE=\"4\" COLOR=\"#FF0000\">r</FONT><IMG SRC=\"owl.jpg\" WIDTH=\"20\" HEIGHT=\"10\">"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ParserInputOf(c.Html).Text, c.Given);
    }
}

// Where the reading is in doubt (here a comment a browser ends at "--!>"), a tag of up to 16
// attributes stays; one of 17 is text, also when its attributes run past the doubtful part.
TEST(ParserInput, ATagInDoubtHasAtMost16Attributes) {
    const std::string within = "<!-- --!><b" + Attributes(16) + ">x -->";
    EXPECT_EQ(ParserInputOf(within).Text, within);
    EXPECT_EQ(ParserInputOf("<!-- --!><b" + Attributes(17) + ">x -->").Text, "<!-- --!>&lt;b" + Attributes(17) + ">x -->");
    EXPECT_EQ(ParserInputOf("<!-- --!><b title=\"-->\"" + Attributes(20) + ">x").Text,
              "<!-- --!>&lt;b title=\"-->\"" + Attributes(20) + ">x");
    // In a value: the "<" read as a reference is the same value.
    EXPECT_EQ(ParserInputOf("<A HREF=\"https://example.org/<b" + Attributes(17) + ">\">x</A>").Text,
              "<A HREF=\"https://example.org/&lt;b" + Attributes(17) + ">\">x</A>");
}

TEST(ParserInput, ReferencesPastTheLastCodePointAreTheReplacementCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"&#x10FFFF;&#1114111;&#x10ffff", "&#x10FFFF;&#1114111;&#x10ffff"},
        {"&#x110000;&#1114112;", "&#xFFFD;&#xFFFD;"},
        {"x&#x80000000;/../x.png", "x&#xFFFD;/../x.png"},
        {"&#x10000002F;a", "&#xFFFD;a"},
        {"&#99999999999999999999999999x", "&#xFFFD;x"},
        {"&#0000000000000000000065;&#x;&#;&#xG", "&#0000000000000000000065;&#x;&#;&#xG"},
    };
    for (const auto& [html, given] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(ParserInputOf(html).Text, given);
    }
}

// A piece begins at the first start tag from 65,536 bytes on, with the blocks open there opened
// again before it.
TEST(ParserInput, TheTextIsReadInPiecesOf65536Bytes) {
    const std::string below = Repeated("<P>x", 16383) + "<P>y";  // the last tag at 65,532
    EXPECT_EQ(ParserInputOf(below).Pieces.size(), 1u);
    const auto input = ParserInputOf(Repeated("<P>x", 16384) + "<P>y");
    ASSERT_EQ(input.Pieces.size(), 2u);
    EXPECT_EQ(input.Pieces[1].Begin, 65536u);
    EXPECT_EQ(input.Pieces[1].Context, "<p>");
    EXPECT_EQ(input.Pieces[0].Context, "");

    const auto table = ParserInputOf("<TABLE><TR><TD><B>" + Repeated("x<BR>", 20000));
    ASSERT_EQ(table.Pieces.size(), 2u);
    EXPECT_EQ(table.Pieces[1].Context, "<table><tr><td><b>");
    const auto spans = ParserInputOf("<DIV><SPAN><X-DREAM>" + Repeated("<P>x", 20000));
    ASSERT_EQ(spans.Pieces.size(), 2u);
    EXPECT_EQ(spans.Pieces[1].Context, "<div><span><x-dream><p>");
    // Inside vector graphics, a selection list or a form a piece never begins.
    EXPECT_EQ(ParserInputOf("<svg>" + Repeated("<P>x", 20000)).Pieces.size(), 1u);
    EXPECT_EQ(ParserInputOf("<SELECT>" + Repeated("<P>x", 20000)).Pieces.size(), 1u);
    EXPECT_EQ(ParserInputOf("<FORM>" + Repeated("<P>x", 20000)).Pieces.size(), 1u);
    // 10 MB of paragraphs: some 160 pieces.
    EXPECT_EQ(ParserInputOf(Repeated("<P>x", 2500000)).Pieces.size(), 153u);
}

}  // namespace
