// The flat text of the export's HTML, converted in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mainapp/export/FlatText.h"

namespace {

// The conversion run in place on a zero-terminated copy; the result and the buffer after it.
struct TRun {
    std::string Text;
    int Length;
    std::vector<char> Buffer;
};
// The length returned by the conversion decides the text, not the size of the buffer, which keeps
// its original size with the zero byte included.
TRun ConvertInPlace(const std::string& html) {
    TRun run;
    run.Buffer.assign(html.begin(), html.end());
    run.Buffer.push_back('\0');
    run.Length = mainapp::exporting::HTMLToFlatText(run.Buffer.data());
    run.Text.assign(run.Buffer.data(), static_cast<std::size_t>(run.Length));
    return run;
}

TEST(FlatText, CasesConvertAsWritten) {
    struct TCase {
        const char* Html;
        std::string Flat;
    } cases[] = {
        {"<p>One</p><P>Two", "\r\nOne\r\nTwo"},
        {"a<b>b", "ab"},
        {"text<", "text"},
        {"end<b", "end"},
        {"", ""},
        {"<PRE>code</PRE>", "\r\ncode"},
        {"x &amp; y", "x &amp; y"},
        {"</p></P></B>", ""},
        {"<H2>T</H2>\r\n<I>3/7/2025</I><BR>\r\n", "T\r\n3/7/2025\r\n"},
        {"<p", "\r\n"},
    };
    // An opening P or PRE gives a line break, even when cut off as "<p", while closing tags give
    // none. Entities stay as they are, and a BR followed by \r\n yields one break, not two.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Html);
        EXPECT_EQ(ConvertInPlace(c.Html).Text, c.Flat);
        EXPECT_EQ(mainapp::exporting::FlatTextOf(c.Html), c.Flat);
    }
}

TEST(FlatText, TheExampleHasLengthTenAndEndsWithAZeroByte) {
    const TRun run = ConvertInPlace("<p>One</p><P>Two");
    // Sixteen characters shrink to ten: two line breaks of two characters each and two words of
    // three.
    EXPECT_EQ(run.Length, 10);
    EXPECT_EQ(run.Buffer[10], '\0');
}

TEST(FlatText, NullAndUnchangedTextsKeepTheirBuffer) {
    EXPECT_EQ(mainapp::exporting::HTMLToFlatText(nullptr), 0);
    // An array and not a pointer to a literal, because the conversion may write into its argument.
    char plain[] = "plain";
    EXPECT_EQ(mainapp::exporting::HTMLToFlatText(plain), 5);
    EXPECT_STREQ(plain, "plain");
}

}  // namespace
