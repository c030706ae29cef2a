// The links an entry's text keeps: web and mail addresses, and, where the program shows them, the
// full path of a sound; every other target loses its link and keeps its text.
#include "journal/shared/LinkTargets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LinkTargets, OnlyWebMailAndFullPathsAreKept) {
    struct TCase {
        const char* Target;
        bool Kept;      // anywhere
        bool AsAPath;   // where full paths are kept
    };
    const TCase cases[] = {
        {"http://example.org/", true, true},
        {"HTTPS://example.org/a?b=1&amp;c=2", true, true},
        {"mailto:ann@example.org", true, true},
        {"/home/ann/Dreamers/Ann/Pictures/owl.wav", false, true},
        {"javascript:alert(1)", false, false},
        {"JavaScript:alert(1)", false, false},
        {" javascript:alert(1)", false, false},
        {"java\tscript:alert(1)", false, false},
        {"&#104;ttp://example.org", false, false},
        {"data:text/html,<script>x</script>", false, false},
        {"vbscript:x", false, false},
        {"file:///etc/passwd", false, false},
        {"//evil.example.org/", false, false},
        {"/\\evil.example.org/", false, false},
        {"/&#47;evil.example.org/", false, false},
        {"owl.wav", false, false},
        {"#top", false, false},
        {"", false, false},
        {"/", false, false},
        {"http", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Target);
        EXPECT_EQ(journal::IsKeptLinkTarget(c.Target, false), c.Kept);
        EXPECT_EQ(journal::IsKeptLinkTarget(c.Target, true), c.AsAPath);
    }
}

TEST(LinkTargets, LinkTagsAreWrittenAnewWithTheirTargetOrWithout) {
    const std::string html =
        "<P>See <a href=\"javascript:alert(1)\" onclick=\"x()\">this</a>, <A HREF='https://example.org/?a=\"b\"'>that</A>, "
        "<A\r\nhref=mailto:ann@example.org target=_blank>Ann</A>, <A HREF=\"/home/ann/Pictures/owl.wav\">owl.wav</A>, "
        "<A NAME=\"top\">top</A><ABBR title=\"x\">abbr</ABBR> <a>bare</a> <B>bold</B></P>";
    EXPECT_EQ(journal::KeepLinkTargets(html, true),
              "<P>See <A>this</a>, <A HREF=\"https://example.org/?a=&quot;b&quot;\">that</A>, "
              "<A HREF=\"mailto:ann@example.org\">Ann</A>, <A HREF=\"/home/ann/Pictures/owl.wav\">owl.wav</A>, "
              "<A>top</A><ABBR title=\"x\">abbr</ABBR> <A>bare</a> <B>bold</B></P>");
    EXPECT_NE(journal::KeepLinkTargets(html, false).find("<A>owl.wav</A>"), std::string::npos);
    // A tag that never closes ends the text as a bare link; text without links stays as it is.
    EXPECT_EQ(journal::KeepLinkTargets("<P>x</P><A HREF=\"javascript:y\"", true), "<P>x</P><A>");
    EXPECT_EQ(journal::KeepLinkTargets("<P>3 &lt; 4</P><", true), "<P>3 &lt; 4</P><");
    EXPECT_EQ(journal::KeepLinkTargets("", false), "");
}

}  // namespace
