// The links an entry's text keeps: web and mail addresses, and, where the program shows them, the
// full path of a sound; the pictures it keeps: names in the Pictures folder and web addresses.
// Targets are judged as a browser reads them, blanks and controls at the ends and tabs and line
// breaks inside dropped.
#include "journal/shared/html/LinkTargets.h"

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
        {" https://example.org/\r\n", true, true},
        {"ht\ttp://example.org/", true, true},
        {"/home/ann/Dreamers/Ann/Pictures/owl.wav", false, true},
        {"javascript:alert(1)", false, false},
        {"JavaScript:alert(1)", false, false},
        {" javascript:alert(1)", false, false},
        {"\x01javascript:alert(1)", false, false},
        {"java\tscript:alert(1)", false, false},
        {"java\x01script:alert(1)", false, false},
        {"&#104;ttp://example.org", false, false},
        {"data:text/html,<script>x</script>", false, false},
        {"vbscript:x", false, false},
        {"file:///etc/passwd", false, false},
        {"//evil.example.org/", false, false},
        {"/\\evil.example.org/", false, false},
        {"/\t/evil.example.org/", false, false},
        {"/\r\n/evil.example.org/", false, false},
        {" //evil.example.org/", false, false},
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

TEST(LinkTargets, PicturesComeFromThePicturesFolderOrTheWeb) {
    const std::pair<const char*, bool> cases[] = {
        {"owl.jpg", true},
        {"sub dir/m\xFCt.png", true},
        {"a..b.png", true},
        {"https://example.org/a.png", true},
        {"HTTP://example.org/a.png", true},
        {"", false},
        {" ", false},
        {"/etc/x.png", false},
        {"\\\\host\\x.png", false},
        {"//evil.example.org/x.png", false},
        {"../x.png", false},
        {"sub/../../x.png", false},
        {"sub\\..\\x.png", false},
        {"..", false},
        {"file:///etc/x.png", false},
        {"data:image/png;base64,AAAA", false},
        {"javascript:alert(1)", false},
        {"java\nscript:alert(1)", false},
        {"C:\\Pictures\\owl.jpg", false},
        {"mailto:ann@example.org", false},
        // Percent signs as a browser decodes them in a file's address.
        {"a%20b.png", true},
        {"100%.png", true},
        {"%zz%2.png", true},
        {"%2e/x.png", true},
        {"%2e%2e.png", true},
        {"%2e%2e/%2e%2e/x.png", false},
        {".%2e/x.png", false},
        {"%2E./x.png", false},
        {"sub%2f..%2fx.png", false},
        {"sub%5C..%5Cx.png", false},
        {"%2fetc/x.png", false},
        {"%5Cetc/x.png", false},
        {"x\xEF\xBF\xBD/../../x.png", false},
    };
    for (const auto& [source, kept] : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(journal::IsKeptPictureSource(source), kept);
    }
}

}  // namespace
