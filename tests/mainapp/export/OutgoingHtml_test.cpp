// The HTML that leaves the program is rebuilt from what a browser reads: a table of ways to pass
// script or a foreign link past a filter (the tags themselves, letter case, character references,
// slashes, blanks and control characters inside names and addresses, tags left open, comments),
// each with the exact text that leaves; what the editor, the export and the symbol pages write
// passes byte for byte. A real browser then reads the rebuilt page of every case.
#include "mainapp/export/OutgoingHtml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "journal/shared/html/LinkTargets.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::exporting::OutgoingHtml;

struct TCase {
    const char* Name;
    std::string Html;
    std::string Out;
};

// With full paths kept, as the export writes.
const TCase kBypasses[] = {
    {"slash for a blank", "<a/href=\"javascript:alert(1)\">x</a>", "<A>x</a>"},
    {"upper case and a reference", "<A/HREF=\"jav&#x61;script:alert(1)\">x</A>", "<A>x</A>"},
    {"image map area", "<area href=javascript:alert(1)>x", "x"},
    {"form action", "<form action=javascript:alert(1)><button>go</button></form>", "go"},
    {"inline frame", "<iframe src=\"data:text/html,<script>alert(1)</script>\"></iframe>after", "after"},
    {"event handler", "<img src=x onerror=alert(1)>", "<IMG SRC=\"x\">"},
    {"base address", "<base href=\"http://evil.example/\"><P>t</P>", "<P>t</P>"},
    {"refresh", "<meta http-equiv=refresh content=\"0;url=javascript:alert(1)\">t", "t"},
    {"script", "a<script>alert(1)</script>b", "ab"},
    {"script in mixed case", "<ScRiPt>alert(1)</sCrIpT>", ""},
    {"object", "<object data=\"file:///etc/passwd\">fallback</object>", ""},
    {"tab between slashes", "<A HREF=\"/\t/evil.example/\">x</A>", "<A>x</A>"},
    {"tab as a reference", "<A HREF=\"/&#9;/evil.example/\">x</A>", "<A>x</A>"},
    {"scheme in mixed case", "<A HREF=\"JaVaScRiPt:alert(1)\">x</A>", "<A>x</A>"},
    {"leading blank", "<a href=\" javascript:alert(1)\">x</a>", "<A>x</a>"},
    {"leading control", "<a href=\"\x01javascript:alert(1)\">x</a>", "<A>x</a>"},
    {"line break in the scheme", "<a href=\"java\r\nscript:alert(1)\">x</a>", "<A>x</a>"},
    {"tab reference in the scheme", "<a href=\"jav&#x09;ascript:alert(1)\">x</a>", "<A>x</a>"},
    {"named colon", "<a href=\"javascript&colon;alert(1)\">x</a>", "<A>x</a>"},
    {"control inside the scheme", "<a href=\"java\x01script:alert(1)\">x</a>", "<A>x</a>"},
    {"web address written as references is one", "<A HREF=\"&#x68;ttps://example.org/\">x</A>",
     "<A HREF=\"&#x68;ttps://example.org/\">x</A>"},
    {"data picture", "<IMG SRC=\"data:image/svg+xml,<svg onload=alert(1)>\">", "<IMG>"},
    {"file picture", "<IMG SRC=\"file:///etc/x.png\">", "<IMG>"},
    {"picture outside the folder", "<IMG SRC=\"../../.ssh/id.png\"><IMG SRC=\"a\\..\\..\\b.png\">", "<IMG><IMG>"},
    {"picture with a broken scheme", "<img src=\"java\nscript:alert(1)\">", "<IMG>"},
    {"picture out of the folder in percent signs", "<IMG SRC=\"%2e%2e/%2e%2e/x.png\"><IMG SRC=\".%2e/x.png\">",
     "<IMG><IMG>"},
    {"picture out of the folder behind a reference past the last code point",
     "<IMG SRC=\"x&#x80000000;/../../x.png\">", "<IMG>"},
    {"picture named by a reference past the last code point", "<IMG SRC=\"&#x10000002F;x.png\">",
     "<IMG SRC=\"&#xFFFD;x.png\">"},
    {"slashes around attributes", "<img/src=\"x.png\"/onerror=alert(1)>", "<IMG SRC=\"x.png\">"},
    {"handler on a kept tag", "<p/onclick=alert(1)>t</p>", "<P>t</p>"},
    {"style attribute", "<b style=\"background:url(javascript:alert(1))\">b</b>", "<B>b</b>"},
    {"font with a handler", "<font color=red face=\"x\" onmouseover=alert(1)>f</font>",
     "<FONT COLOR=\"red\" FACE=\"x\">f</font>"},
    {"other link attributes", "<A\r\nhref=mailto:ann@example.org target=_blank>Ann</A>",
     "<A HREF=\"mailto:ann@example.org\">Ann</A>"},
    {"blank inside a tag name", "<scr ipt>alert(1)</scr ipt>", "alert(1)"},
    {"style sheet", "<style>@import url(javascript:alert(1));</style>t", "t"},
    {"vector graphics", "<svg><a xlink:href=\"javascript:alert(1)\">x</a><script>alert(1)</script></svg>", ""},
    {"formula", "<math><mtext><a href=\"javascript:alert(1)\">x</a></mtext></math>", ""},
    {"fallback of no script", "<noscript><img src=x onerror=alert(1)></noscript>", ""},
    {"template", "<template><script>alert(1)</script></template>", ""},
    {"text area", "<textarea><script>alert(1)</script></textarea>", ""},
    {"tag open at the end", "<P>one<img src=x onerror=alert(1)", "<P>one"},
    {"link open at the end", "t<a href=\"javascript:x", "t"},
    {"formats never closed", "<P>one<B>two", "<P>one<B>two"},
    {"comment", "<!-- <script>alert(1)</script> -->t", "t"},
    {"conditional comment", "<!--[if IE]><script>alert(1)</script><![endif]-->t", "t"},
    {"processing instruction", "<?xml-stylesheet href=\"evil.xsl\"?>t", "t"},
    {"document type and page", "<!DOCTYPE html><HTML><HEAD><TITLE>x</TITLE></HEAD><BODY BGCOLOR=\"#FFFFFF\">t</BODY></HTML>",
     "t"},
    {"a less-than sign in text", "<P>1 < 2 &amp; 3</P>", "<P>1 &lt; 2 &amp; 3</P>"},
    {"escaped markup stays text", "<P>&lt;script&gt;</P>", "<P>&lt;script&gt;</P>"},
    {"a character the code page lacks", "<P>&Omega; 1 < 2</P>", "<P>&#937; 1 &lt; 2</P>"},
};

TEST(OutgoingHtml, NoScriptOrForeignLinkPassesWhateverItsForm) {
    for (const TCase& c : kBypasses) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OutgoingHtml(c.Html, true), c.Out);
    }
}

TEST(OutgoingHtml, WhatTheEditorTheExportAndTheSymbolPagesWritePassesByteForByte) {
    const std::string kept[] = {
        // The editor's fragment: blocks, breaks, formats, a font, a link, a picture, an empty block.
        "<P>A\xA0 b <B>bold</B> <I>it</I> <U>u</U> <FONT FACE=\"Arial\" SIZE=\"4\" COLOR=\"#FF0000\">red</FONT> "
        "<A HREF=\"https://example.org/?a=1&amp;b=2\">site</A> <IMG SRC=\"owl.jpg\" WIDTH=\"20\" HEIGHT=\"10\">\r\n"
        "<BR>caf\xE9 &#937; \x80\r\n</P>\r\n<P>\xA0\r\n</P>",
        // A sound of the Pictures folder, a mail address, a picture from the web.
        "<P><A HREF=\"/home/ann/Dreamers/Ann/Pictures/owl.wav\">owl.wav</A> <A HREF=\"mailto:ann@example.org\">Ann</A> "
        "<IMG SRC=\"https://example.org/a.png\"></P>",
        // The export's own lines and the symbol explanations' rule and headings.
        "<H2>A&lt;B &amp; C</H2>\r\n<I>3/7/2025</I><BR>\r\n\r\n<BR><HR align=center width=\"90%\">\r\n\r\n"
        "<HR align=center width=\"100%\">\r\n\r\n<HR align=center width=\"90%\"><BR>\r\n<H3>Notes</H3>\r\n"
        "<H3 align=center>Dreams - WATER</H3>\r\n\r\n<P>feelings</P>",
        // Older texts: lower case, single quotes, formats crossing, paragraphs never closed, lists.
        "<p>x<b>a<i>b</b>c</i></p><A HREF='https://example.org/?a=\"b\"'>q</A><P>one<P>two"
        "<UL><LI>a<LI>b</UL><TABLE BORDER=\"1\" CELLPADDING=\"2\"><TR><TD>c</TD></TR></TABLE><PRE>p</PRE><TT>t</TT>",
        "",
    };
    for (const std::string& html : kept) {
        SCOPED_TRACE(html);
        EXPECT_EQ(OutgoingHtml(html, true), html);
    }
}

TEST(OutgoingHtml, TheMailDropsFullPathsAndBrowserCorrectionsAreWrittenAsABrowserReadsThem) {
    EXPECT_EQ(OutgoingHtml("<A HREF=\"/home/ann/Pictures/owl.wav\">owl.wav</A>", false), "<A>owl.wav</A>");
    EXPECT_EQ(OutgoingHtml("<A HREF=\"https://example.org/\">site</A>", false), "<A HREF=\"https://example.org/\">site</A>");
    // "</br>" is a break and "<image>" a picture to a browser.
    EXPECT_EQ(OutgoingHtml("a</br>b<image src=owl.jpg>", true), "a<BR>b<IMG SRC=\"owl.jpg\">");
    // An unquoted value a browser would read differently from a filter is quoted.
    EXPECT_EQ(OutgoingHtml("<FONT FACE=a\"b>x</FONT>", true), "<FONT FACE=\"a&quot;b\">x</FONT>");
}

// Every element of the list, given the attributes it keeps among attributes no element keeps and
// those other elements keep: only its own stay. TABLE comes first: a background is a picture from
// anywhere.
TEST(OutgoingHtml, EveryListedElementKeepsOnlyItsListedAttributes) {
    struct TElement {
        const char* Name;
        std::set<std::string> Kept;
        const char* Around;  // where the tag stands; %s is the tag
    };
    const TElement elements[] = {
        {"TABLE", {"BORDER", "CELLPADDING"}, "%s<TR><TD>x</TD></TR></TABLE>"},
        {"P", {}, "%sx</P>"},
        {"BR", {}, "x%s"},
        {"B", {}, "%sx</B>"},
        {"I", {}, "%sx</I>"},
        {"U", {}, "%sx</U>"},
        {"FONT", {"FACE", "SIZE", "COLOR"}, "%sx</FONT>"},
        {"A", {"HREF"}, "%sx</A>"},
        {"IMG", {"SRC", "WIDTH", "HEIGHT"}, "x%s"},
        {"H1", {"ALIGN"}, "%sx</H1>"},
        {"H2", {"ALIGN"}, "%sx</H2>"},
        {"H3", {"ALIGN"}, "%sx</H3>"},
        {"HR", {"ALIGN", "WIDTH"}, "x%s"},
        {"UL", {}, "%s<LI>x</LI></UL>"},
        {"OL", {}, "%s<LI>x</LI></OL>"},
        {"LI", {}, "<UL>%sx</LI></UL>"},
        {"TT", {}, "%sx</TT>"},
        {"PRE", {}, "%sx</PRE>"},
        {"TR", {}, "<TABLE>%s<TD>x</TD></TR></TABLE>"},
        {"TD", {}, "<TABLE><TR>%sx</TD></TR></TABLE>"},
        {"TH", {}, "<TABLE><TR>%sx</TH></TR></TABLE>"},
    };
    const char* const attributes[] = {"BACKGROUND", "FACE",   "SIZE",  "COLOR", "HREF",        "SRC",
                                      "WIDTH",      "HEIGHT", "ALIGN", "BORDER", "CELLPADDING", "BGCOLOR",
                                      "STYLE",      "CLASS",  "ID",    "ONCLICK", "DYNSRC",     "LOWSRC"};
    const auto value = [](const std::string& name) -> std::string {
        if (name == "HREF") return "https://example.org/";
        if (name == "SRC" || name == "BACKGROUND" || name == "DYNSRC" || name == "LOWSRC") return "owl.jpg";
        return "1";
    };
    const auto placed = [](const char* around, const std::string& tag) {
        std::string text = around;
        return text.replace(text.find("%s"), 2, tag);
    };
    for (const TElement& element : elements) {
        SCOPED_TRACE(element.Name);
        std::string given = std::string("<") + element.Name, kept = given;
        for (const std::string name : attributes) {
            const std::string attribute = " " + name + "=\"" + value(name) + "\"";
            given += attribute;
            if (element.Kept.count(name)) kept += attribute;
        }
        EXPECT_EQ(OutgoingHtml(placed(element.Around, given + ">"), true), placed(element.Around, kept + ">"));
    }
}

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// A stored text may nest elements 512 deep; a tag that would open one deeper is written as text,
// so 100,000 nested tags are read in one go instead of keeping an export or a mail busy for a
// long while.
TEST(OutgoingHtml, ElementsNestUpTo512DeepAndDeeperTagsAreWrittenAsText) {
    EXPECT_EQ(OutgoingHtml(Repeated("<UL>", 512) + "x", true), Repeated("<UL>", 512) + "x");
    EXPECT_EQ(OutgoingHtml(Repeated("<UL>", 513) + "x", true), Repeated("<UL>", 512) + "&lt;UL>x");
    EXPECT_EQ(OutgoingHtml(Repeated("<div>", 100000) + "x", true), Repeated("&lt;div>", 100000 - 512) + "x");
    // Identical formats count too, though a browser opens only three of them again.
    EXPECT_EQ(OutgoingHtml(Repeated("<B>", 20000) + "x", true), Repeated("<B>", 512) + Repeated("&lt;B>", 20000 - 512) + "x");
    // Closed elements make room again, and what closes a paragraph, a list item or a cell
    // without its end tag does too.
    const std::string closed = Repeated("<UL><LI>", 200) + Repeated("</UL>", 200) + Repeated("<UL><LI>a<LI>b</UL>", 600) +
                               Repeated("<P>one<B>two</B>", 600) + Repeated("<TABLE><TR><TD>a<TD>b<TR><TD>c</TABLE>", 600) +
                               Repeated("<UL>", 500) + "x";
    EXPECT_EQ(OutgoingHtml(closed, true), closed);
}

// Where a browser may read markup that the count reads otherwise (a comment a browser ends at
// "--!>", the value of an attribute), each tag in it is counted as one that stays open.
TEST(OutgoingHtml, TagsACommentOrAValueMayHideCountAsOpen) {
    EXPECT_EQ(OutgoingHtml("<!-- --!>" + Repeated("<div>", 600) + "x", true), Repeated("&lt;div>", 600 - 512) + "x");
    const std::string face = Repeated("<div>", 511) + Repeated("&lt;div>", 600 - 511);
    EXPECT_EQ(OutgoingHtml("<FONT FACE=\"" + Repeated("<div>", 600) + "\">" + Repeated("<UL>", 10) + "x", true),
              "<FONT FACE=\"" + face + "\">" + Repeated("&lt;UL>", 10) + "x");
    // An attribute the element does not keep is gone before the parser reads it: it hides nothing.
    EXPECT_EQ(OutgoingHtml("<B TITLE=\"" + Repeated("<div>", 600) + "\">" + Repeated("<UL>", 10) + "x", true),
              "<B>" + Repeated("<UL>", 10) + "x");
}

// A format a paragraph closed is opened again before the next text, as many times as the text
// has paragraphs: at most 32 formats are kept open, and after 50,000 formats opened again every
// later tag of the text is written as text.
TEST(OutgoingHtml, FormatsOpenedAgainAreBounded) {
    std::string fonts;
    for (int size = 1; size <= 33; ++size) fonts += "<FONT SIZE=\"" + std::to_string(size) + "\">";
    const std::string within = fonts.substr(0, fonts.find("<FONT SIZE=\"33\">"));
    EXPECT_EQ(OutgoingHtml("<P>" + within + "x", true), "<P>" + within + "x");
    EXPECT_EQ(OutgoingHtml("<P>" + fonts + "x", true), "<P>" + within + "&lt;FONT SIZE=\"33\">x");

    // Two formats opened again in each of 25,000 paragraphs are 50,000; one paragraph more is past.
    const std::string opened = "<P><B><I>";
    EXPECT_EQ(OutgoingHtml(opened + Repeated("<P>x", 25000) + "<BR>", true), opened + Repeated("<P>x", 25000) + "<BR>");
    EXPECT_EQ(OutgoingHtml(opened + Repeated("<P>x", 25001) + "<BR>", true),
              opened + Repeated("<P>x", 25001) + "&lt;BR>");

    // A thousand formats, each of its own, over two thousand paragraphs.
    std::string many = "<P>";
    for (int size = 0; size < 1000; ++size) many += "<FONT SIZE=\"" + std::to_string(size) + "\">";
    const std::string out = OutgoingHtml(many + Repeated("<P>x", 2000), true);
    EXPECT_EQ(out.find("<FONT SIZE=\"32\">"), std::string::npos);
    EXPECT_NE(out.find("&lt;FONT SIZE=\"32\">"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "&lt;P>x");
}

// A format opened again copies its attributes each time: at most 4,000,000 bytes of them are
// copied in the whole text, and past that every later tag is written as text.
TEST(OutgoingHtml, FormatsOpenedAgainCopyAtMost4000000BytesOfAttributes) {
    // The parser is given FACE="..." and a blank: 1,000 bytes for each paragraph after the first.
    const std::string opened = "<P><FONT FACE=\"" + std::string(992, 'a') + "\">";
    EXPECT_EQ(OutgoingHtml(opened + Repeated("<P>x", 4000) + "<BR>", true), opened + Repeated("<P>x", 4000) + "<BR>");
    EXPECT_EQ(OutgoingHtml(opened + Repeated("<P>x", 4001) + "<BR>", true),
              opened + Repeated("<P>x", 4001) + "&lt;BR>");
}

// Attributes the outgoing page drops are gone before the parser reads them, however many a tag
// has or however often a format holding them is opened again; the tags stay as they were.
TEST(OutgoingHtml, TagsWithManyAttributesLoseThoseNotKept) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += " a" + std::to_string(i);
    EXPECT_EQ(OutgoingHtml("<p><b" + many + ">" + Repeated("<p>x</p>", 5000), true), "<p><B>" + Repeated("<p>x</p>", 5000));
    EXPECT_EQ(OutgoingHtml("<A" + Repeated(" b", 1000000) + " HREF=\"https://example.org/\">x</A>", true),
              "<A HREF=\"https://example.org/\">x</A>");
    EXPECT_EQ(OutgoingHtml("t<a" + Repeated(" b", 1000000), true), "t");
    // A repeated attribute counts once, the first, as a browser reads it.
    EXPECT_EQ(OutgoingHtml("<img src=owl.jpg SRC=\"../x.png\" onerror=x>", true), "<IMG SRC=\"owl.jpg\">");
    EXPECT_EQ(OutgoingHtml("<IMG SRC=\"../x.png\" src=owl.jpg>", true), "<IMG>");
}

// What the editor writes passes whole however long the text.
TEST(OutgoingHtml, ALongTextOfTheEditorPassesByteForByte) {
    const std::string html = Repeated("<P>A line <B>bold</B> <I>it</I> <FONT FACE=\"Arial\" SIZE=\"4\">f</FONT> "
                                      "<A HREF=\"https://example.org/\">site</A><BR>\r\n</P>\r\n",
                                      5000);
    EXPECT_EQ(OutgoingHtml(html, true), html);
    // Older texts too, read in pieces that begin inside lists, tables, paragraphs and formats.
    const std::string older = Repeated("<p>x<b>a<i>b</b>c</i></p><A HREF='https://example.org/?a=\"b\"'>q</A><P>one<P>two"
                                       "<UL><LI>a<LI>b<B>c</B></UL><TABLE BORDER=\"1\"><TR><TD>c<TD>d<BR>e</TD></TR></TABLE>"
                                       "<PRE>p</PRE><TT>t</TT>\r\n",
                                       3000) +
                              "<UL><LI>" + Repeated("<FONT SIZE=\"2\">a</FONT><BR>", 10000) + "</UL><TABLE><TR><TD>" +
                              Repeated("<I>c</I><BR>", 10000) + "</TD></TR></TABLE>";
    EXPECT_EQ(OutgoingHtml(older, true), older);
}

// ---- a real browser reads what leaves ----

const char* const kBrowser = "/usr/bin/chromium-headless-shell";

// The document as the browser holds it once the page has loaded and its scripts have run.
std::string BrowserDocument(const std::string& folder, const std::string& page) {
    const std::string file = folder + "page.html";
    std::ofstream(file, std::ios::binary) << "<!DOCTYPE html><html><head><meta charset=\"windows-1252\"></head><body>"
                                          << page << "</body></html>";
    return testsupport::CommandOutput("timeout 120 " + std::string(kBrowser) + " --no-sandbox --disable-gpu --user-data-dir='" + folder +
                    "profile' --virtual-time-budget=2000 --dump-dom 'file://" + file + "' 2>/dev/null");
}

std::string Unescape(std::string value) {
    for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"},
                                    {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}}) {
        for (std::size_t at; (at = value.find(entity)) != std::string::npos;) value.replace(at, std::strlen(entity), c);
    }
    return value;
}

// Scripts that run mark the page; the browser's own document of the rebuilt page of them and of
// every case above is unmarked and holds only the listed elements and attributes, and only kept
// targets.
TEST(OutgoingHtml, ABrowserFindsNothingButTheListInTheRebuiltPage) {
    if (!std::filesystem::exists(kBrowser)) GTEST_SKIP() << "chromium-headless-shell is not installed";
    testsupport::TTempFolder folder("outgoingbrowser");
    const std::string mark = "document.documentElement.setAttribute('data-ran','yes')";
    std::string page = "<P><IMG SRC=x onerror=\"" + mark + "\"></P><svg onload=\"" + mark + "\"></svg><script>" + mark +
                       "</script><iframe srcdoc=\"<script>parent." + mark + "</script>\"></iframe>";
    // Without the rebuild the marks show that such scripts do run in this browser.
    ASSERT_NE(BrowserDocument(folder.path, page).find("data-ran=\"yes\""), std::string::npos);
    for (const TCase& c : kBypasses) page += "<P>" + c.Html + "</P>\r\n";
    const std::string document = BrowserDocument(folder.path, OutgoingHtml(page, true));
    ASSERT_NE(document.find("<body>"), std::string::npos) << document;
    EXPECT_EQ(document.find("data-ran"), std::string::npos);
    const std::set<std::string> elements = {"html", "head", "meta", "body", "tbody", "p",  "br", "b",  "i",
                                            "u",    "font", "a",    "img",  "h1",    "h2", "h3", "hr", "ul",
                                            "ol",   "li",   "tt",   "pre",  "table", "tr", "td", "th"};
    const std::set<std::string> attributes = {"charset", "href",  "src",   "face",   "size",  "color",
                                              "width",   "height", "align", "border", "cellpadding"};
    const std::regex tag("<([a-z0-9]+)((?:\\s+[^\\s=>]+(?:=\"[^\"]*\")?)*)\\s*/?>");
    const std::regex attribute("([^\\s=]+)(?:=\"([^\"]*)\")?");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        EXPECT_TRUE(elements.count(name)) << name;
        const std::string list = (*it)[2];
        for (auto a = std::sregex_iterator(list.begin(), list.end(), attribute); a != std::sregex_iterator(); ++a) {
            const std::string attributeName = (*a)[1], value = Unescape((*a)[2]);
            EXPECT_TRUE(attributes.count(attributeName)) << name << " " << attributeName;
            if (attributeName == "href") {
                EXPECT_TRUE(journal::IsKeptLinkTarget(value, true)) << value;
            }
            if (attributeName == "src") {
                EXPECT_TRUE(journal::IsKeptPictureSource(value)) << value;
            }
        }
    }
}

}  // namespace
