// The files the preview writes: the web page's name and bytes, and the safe write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "mainapp/export/PreviewLogic.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ReadFile;

TEST(PreviewFiles, WebPageNamesGetHtmlUnlessTheyHoldHtm) {
    EXPECT_EQ(mainapp::exporting::WebPageName("export"), "export.html");
    EXPECT_EQ(mainapp::exporting::WebPageName("a.HTM"), "a.HTM");
    EXPECT_EQ(mainapp::exporting::WebPageName("x.html.bak"), "x.html.bak");
    EXPECT_EQ(mainapp::exporting::WebPageName("notes.txt"), "notes.txt.html");
}

TEST(PreviewFiles, TheWebPageIsAsciiWithPicturesAsFileUrls) {
    testsupport::TTempFolder folder("webpage");
    const std::string pictures = folder.path + "Pictures/";
    std::filesystem::create_directories(pictures + "sub dir");
    std::ofstream(pictures + "sub dir/m\xC3\xBCt.png") << "png";  // the picture's name in UTF-8 on disk
    std::ofstream(pictures + "cat.gif") << "gif";
    const std::string html =
        "<H2>Caf\xE9 \x80</H2>\r\n<P><IMG SRC=\"cat.gif\"> <img alt=x src=\"sub dir/m\xFCt.png\" width=3>"
        "<IMG SRC=\"gone.gif\"><IMGX SRC=\"cat.gif\"></P>";
    const std::string page = mainapp::exporting::WebPageOf(html, pictures);
    for (unsigned char c : page) ASSERT_LT(c, 128);
    EXPECT_EQ(page, "<H2>Caf&#233; &#8364;</H2>\r\n<P><IMG SRC=\"file://" + pictures +
                        "cat.gif\"> <img alt=x src=\"file://" + pictures +
                        "sub%20dir/m%C3%BCt.png\" width=3><IMG SRC=\"gone.gif\"><IMGX SRC=\"cat.gif\"></P>");
}

// The viewer shows a document of up to 500,000 bytes whole; of a longer one the first
// 500,000 bytes under a line that says so. What is saved, flattened or mailed is the buffer.
TEST(PreviewFiles, ThePreviewShowsAtMost500000BytesOfTheDocument) {
    const std::string whole = "<P>" + std::string(500000 - 3, 'x');
    EXPECT_EQ(mainapp::exporting::ShownDocument(whole), whole);
    EXPECT_EQ(mainapp::exporting::ShownDocument(whole + "y"),
              "<P><B>This document is too long for the preview: it shows the first 500,000 characters. Save the "
              "document as a web page or as flat text, or mail it, to have all of it.</B></P><HR>\r\n" +
                  whole);
}

TEST(PreviewFiles, ASafeWriteReplacesTheFileAndLeavesNoTemporary) {
    testsupport::TTempFolder folder("safewrite");
    const std::string target = folder.path + "out.html";
    std::ofstream(target) << "old and longer";
    mainapp::exporting::WriteFileSafely(target, "new");
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
    // A target in a missing folder fails and leaves nothing behind.
    EXPECT_ANY_THROW(mainapp::exporting::WriteFileSafely(folder.path + "missing/out.html", "x"));
}

// Saving touches nothing but the file chosen: a file of the user's named like a temporary file
// stays, a link planted there or at the chosen name is never written through, the saved file
// keeps the permissions the user gave it, and no temporary file is left.
TEST(PreviewFiles, ASaveTouchesNoOtherFileAndWritesThroughNoLink) {
    namespace fs = std::filesystem;
    testsupport::TTempFolder folder("savelinks");
    const std::string out = folder.path + "out/";
    const std::string elsewhere = folder.path + "elsewhere/";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    std::ofstream(out + "dream.html.tmp") << "the user's own";
    std::ofstream(elsewhere + "victim") << "victim";
    std::ofstream(elsewhere + "other") << "other";
    fs::create_symlink(elsewhere + "victim", out + "page.html.tmp");
    fs::create_symlink(elsewhere + "other", out + "linked.html");
    std::ofstream(out + "shared.html") << "old";
    fs::permissions(out + "shared.html", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    mainapp::exporting::WriteFileSafely(out + "dream.html", "<P>dream</P>");
    mainapp::exporting::WriteFileSafely(out + "page.html", "<P>page</P>");
    mainapp::exporting::WriteFileSafely(out + "linked.html", "<P>linked</P>");
    mainapp::exporting::WriteFileSafely(out + "shared.html", "<P>shared</P>");

    EXPECT_EQ(ReadFile(out + "dream.html"), "<P>dream</P>");
    EXPECT_EQ(ReadFile(out + "dream.html.tmp"), "the user's own");
    EXPECT_EQ(ReadFile(out + "page.html"), "<P>page</P>");
    EXPECT_TRUE(fs::is_symlink(out + "page.html.tmp"));
    EXPECT_EQ(ReadFile(elsewhere + "victim"), "victim");
    EXPECT_FALSE(fs::is_symlink(out + "linked.html"));
    EXPECT_EQ(ReadFile(out + "linked.html"), "<P>linked</P>");
    EXPECT_EQ(ReadFile(elsewhere + "other"), "other");
    EXPECT_EQ(ReadFile(out + "shared.html"), "<P>shared</P>");
    EXPECT_EQ(fs::status(out + "shared.html").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::status(out + "dream.html").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"dream.html", "dream.html.tmp", "page.html", "page.html.tmp", "linked.html",
                                            "shared.html"}));
}

}  // namespace
