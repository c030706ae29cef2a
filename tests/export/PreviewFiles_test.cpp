// The files the preview writes: the web page's name and bytes, and the safe write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mainapp/export/PreviewLogic.h"
#include "tests/support/TempFolder.h"

namespace {

// Checks three export functions by what they return or leave on disk: the web page's name, its
// bytes and the safe write. Pictures and targets live in temporary folders, so the tests share no
// state and run in any order. ReadFile reads in binary, so a comparison sees the exact bytes.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search for "htm" ignores case and looks anywhere in the name, so "x.html.bak" stays as it
// is, while "notes.txt" gets ".html" added behind its own extension.
TEST(PreviewFiles, WebPageNamesGetHtmlUnlessTheyHoldHtm) {
    EXPECT_EQ(exporting::WebPageName("export"), "export.html");
    EXPECT_EQ(exporting::WebPageName("a.HTM"), "a.HTM");
    EXPECT_EQ(exporting::WebPageName("x.html.bak"), "x.html.bak");
    EXPECT_EQ(exporting::WebPageName("notes.txt"), "notes.txt.html");
}

TEST(PreviewFiles, TheWebPageIsAsciiWithPicturesAsFileUrls) {
    testsupport::TTempFolder folder("webpage");
    const std::string pictures = folder.path + "Pictures/";
    std::filesystem::create_directories(pictures + "sub dir");
    std::ofstream(pictures + "sub dir/m\xC3\xBCt.png") << "png";  // the picture's name in UTF-8 on disk
    std::ofstream(pictures + "cat.gif") << "gif";
    // The input is Windows-1252: byte E9 becomes &#233; and byte 80, the euro sign, becomes
    // &#8364;. Byte FC in a picture's name has to find the UTF-8 name on disk and comes out as
    // %C3%BC. A missing picture and a tag that only starts like IMG keep their source.
    const std::string html =
        "<H2>Caf\xE9 \x80</H2>\r\n<P><IMG SRC=\"cat.gif\"> <img alt=x src=\"sub dir/m\xFCt.png\" width=3>"
        "<IMG SRC=\"gone.gif\"><IMGX SRC=\"cat.gif\"></P>";
    const std::string page = exporting::WebPageOf(html, pictures);
    for (unsigned char c : page) ASSERT_LT(c, 128);
    EXPECT_EQ(page, "<H2>Caf&#233; &#8364;</H2>\r\n<P><IMG SRC=\"file://" + pictures +
                        "cat.gif\"> <img alt=x src=\"file://" + pictures +
                        "sub%20dir/m%C3%BCt.png\" width=3><IMG SRC=\"gone.gif\"><IMGX SRC=\"cat.gif\"></P>");
}

TEST(PreviewFiles, ASafeWriteReplacesTheFileAndLeavesNoTemporary) {
    testsupport::TTempFolder folder("safewrite");
    const std::string target = folder.path + "out.html";
    // The old text is longer on purpose: a write over it without truncating would read back as
    // "new and longer".
    std::ofstream(target) << "old and longer";
    exporting::WriteFileSafely(target, "new");
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
    // A target in a missing folder fails and leaves nothing behind.
    EXPECT_ANY_THROW(exporting::WriteFileSafely(folder.path + "missing/out.html", "x"));
}

}  // namespace
