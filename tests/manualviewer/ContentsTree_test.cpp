// The contents tree as THelpState builds it from manual folders written by the tests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ManualFolder.h"
#include "manualviewer/FileLinks.h"
#include "manualviewer/HelpState.h"
#include "platform/core/Exceptions.h"
#include "tests/support/AsUser.h"

using namespace manualviewer;

namespace {

// The tree as text: one line per node, pages indented under their manual.
std::string Outline(const TNodeList& nodes) {
    std::string text;
    // A node with a Parent below zero is a manual and starts at the margin; any other node gets
    // the same two blanks. A node without text still gives a line of its own, so an untitled
    // manual shows as a bare line break.
    for (const auto& item : nodes.Items()) text += (item->Parent >= 0 ? "  " : "") + item->Text + "\n";
    return text;
}

// The node list ends with this call, so this suits only tests that compare the text. Tests that
// look at file names, or at what a failed build left behind, keep a list of their own.
std::string OutlineOf(const std::string& manualFolder) {
    TNodeList nodes;
    THelpState().Build(manualFolder, nodes);
    return Outline(nodes);
}

// The three manuals that a test does not look at, each with one page.
void WriteOtherManuals(const TManualFolder& folder) {
    for (const std::string manual : {"Tessaly", "Supervisor", "Vivovida"}) {
        // The titles written here, "Tessaly" for the index and "Tessaly one" for its page, are the
        // texts that kOtherManuals expects, so the two must change together.
        folder.Write(manual + "/Index.html", TManualFolder::Page(manual, "<A HREF=\"One.html\">one</A>"));
        folder.Write(manual + "/One.html", TManualFolder::Page(manual + " one"));
    }
}

// These lines stand in the order in which Build lists the manuals, and always follow whatever
// Dravona gives.
const char* const kOtherManuals = "Tessaly\n  Tessaly one\nSupervisor\n  Supervisor one\nVivovida\n  Vivovida one\n";

TEST(ContentsTree, IndexLinksGiveOneNodePerExistingPageAtItsFirstLink) {
    TManualFolder folder;
    WriteOtherManuals(folder);
    // Beta is linked twice and Alpha in three spellings, yet each gives one node at its first
    // link. The index linking to itself does get a node. The links to another manual, the folder
    // above, anchors, web and mail addresses and the missing page give none.
    folder.Write("Dravona/Index.html",
                 TManualFolder::Page("Dravona Manual",
                                     "<A HREF=\"Beta.html\">b</A>\r\n"
                                     "<A HREF=\"alpha.html\">a</A> <A HREF=\"./Alpha.html\">a</A> "
                                     "<a href=\"ALPHA.HTML\">a</a>\r\n"
                                     "<A HREF=\"Beta.html\">again</A>\r\n"
                                     "<A HREF=\"Index.html\">self</A>\r\n"
                                     "<A HREF=\"sub\\Gamma.html\">backslash</A>\r\n"
                                     "<A HREF=\"../Tessaly/Index.html\">other manual</A>\r\n"
                                     "<A HREF=\"..\">up</A> <A HREF=\"#top\">top</A>\r\n"
                                     "<A HREF=\"Beta.html#part\">anchor</A>\r\n"
                                     "<A HREF=\"http://example.org/Beta.html\">web</A>\r\n"
                                     "<A HREF=\"mailto:someone@example.org\">mail</A>\r\n"
                                     "<A HREF=\"Missing.html\">missing</A>\r\n"
                                     "<A HREFLANG=\"en\" HREF=\"Delta.html\">language first</A>\r\n"
                                     "<A NAME=\"x\">no link</A>"));
    // Deep.html exists but is linked only from Alpha. It has no line in the expected outline,
    // which shows that Build takes links from the index page and not from the pages below it.
    folder.Write("Dravona/Alpha.html", TManualFolder::Page("Alpha", "<A HREF=\"Deep.html\">deeper</A>"));
    folder.Write("Dravona/Beta.html", TManualFolder::Page("Beta"));
    folder.Write("Dravona/sub/Gamma.html", TManualFolder::Page("Gamma"));
    // Delta exists on disk, so its absence from the outline comes from the HREFLANG in front of
    // its HREF, not from a missing file.
    folder.Write("Dravona/Delta.html", TManualFolder::Page("Delta"));
    folder.Write("Dravona/Deep.html", TManualFolder::Page("Deep"));

    TNodeList nodes;
    THelpState().Build(folder.path, nodes);
    EXPECT_EQ(Outline(nodes), std::string("Dravona Manual\n  Beta\n  Alpha\n  Dravona Manual\n  Gamma\n") + kOtherManuals);
    // The three spellings of Alpha name the file as it is on disk.
    ASSERT_GE(nodes.Items().size(), 3u);
    // Item 2 is Alpha, after the manual at 0 and Beta at 1. Its first link says "alpha.html", but
    // the node keeps the spelling on disk.
    EXPECT_EQ(nodes.Items()[2]->Info->FileName, folder.path + "Dravona/Alpha.html");
    EXPECT_EQ(nodes.Items()[0]->Info->FileName, folder.path + "Dravona/Index.html");
    // A page's Parent is the position of its manual in the same list, here 0 for Dravona.
    EXPECT_EQ(nodes.Items()[1]->Parent, 0);
}

TEST(ContentsTree, PagesCarryTheirDescriptionAndKeywords) {
    TManualFolder folder;
    folder.Write("Dravona/Index.html",
                 "<HTML><HEAD><TITLE>Start</TITLE><META NAME=\"description\" CONTENT=\"Where to begin\">"
                 "<META NAME=\"keywords\" CONTENT=\"start, users\"></HEAD><BODY></BODY></HTML>\r\n");
    TNodeList nodes;
    THelpState().Build(folder.path, nodes);
    // The checks below index the first item, so the test must stop here if the list is empty.
    ASSERT_FALSE(nodes.Items().empty());
    EXPECT_EQ(nodes.Items()[0]->Info->Description, "Where to begin");
    EXPECT_EQ(nodes.Items()[0]->Info->Keywords, "start, users");
}

TEST(ContentsTree, AMissingIndexPageGivesAnEmptyTopNodeThatNamesIt) {
    TManualFolder folder;
    WriteOtherManuals(folder);
    TNodeList nodes;
    THelpState().Build(folder.path, nodes);
    // The Dravona folder was never written, yet its node keeps the first place with an empty text,
    // and the other manuals follow as usual.
    EXPECT_EQ(Outline(nodes), std::string("\n") + kOtherManuals);
    EXPECT_EQ(nodes.Items()[0]->Info->FileName, folder.path + "Dravona/Index.html");
}

TEST(ContentsTree, ATitleBeyondTheHeadGivesAnEmptyText) {
    TManualFolder folder;
    // The opening tags take 17 characters and the comment pushes the title past offset 4100. It is
    // still inside the head, but too far in to be found.
    folder.Write("Dravona/Index.html", "<HTML><HEAD><!-- " + std::string(4100, 'x') +
                                           " --><TITLE>Too late</TITLE></HEAD><BODY></BODY></HTML>");
    // The first empty line is Dravona, whose title was not found; the other three are the manuals
    // this test did not write.
    EXPECT_EQ(OutlineOf(folder.path), "\n\n\n\n");
}

TEST(ContentsTree, FoldersAndIndexPagesAreFoundIgnoringLetterCase) {
    TManualFolder folder;
    folder.Write("manual/dravona/index.html", TManualFolder::Page("Lower case", "<A HREF=\"Page.html\">p</A>"));
    folder.Write("manual/dravona/page.html", TManualFolder::Page("A page"));
    TNodeList nodes;
    // The folder is asked for as "Manual/" but lies on disk as "manual/", so the folder given to
    // Build is matched ignoring case as well as the names below it.
    THelpState().Build(folder.path + "Manual/", nodes);
    EXPECT_EQ(Outline(nodes), "Lower case\n  A page\n\n\n\n");
    EXPECT_EQ(nodes.Items()[0]->Info->FileName, folder.path + "manual/dravona/index.html");
    EXPECT_EQ(nodes.Items()[1]->Info->FileName, folder.path + "manual/dravona/page.html");
}

TEST(ContentsTree, AnIndexPageThatFailsToReadStopsTheBuildKeepingTheNodesSoFar) {
    // Reading a process's memory at offset 0 fails with an input/output error, even for the
    // superuser, while the file itself opens.
    TManualFolder folder;
    WriteOtherManuals(folder);
    std::filesystem::create_directories(folder.path + "Dravona");
    std::filesystem::create_symlink("/proc/self/mem", folder.path + "Dravona/Index.html");
    // Declared outside the try block so that the nodes added before the exception can still be
    // checked after it.
    TNodeList nodes;
    try {
        THelpState().Build(folder.path, nodes);
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_NE(e.Message().find("Dravona/Index.html"), std::string::npos) << e.Message();
    }
    // Dravona's node is added before its page is read, so it stays with an empty text. The other
    // manuals exist but come later and are never reached.
    EXPECT_EQ(Outline(nodes), "\n");
}

TEST(ContentsTree, AnUnreadablePageStopsTheBuildKeepingTheNodesSoFar) {
    TManualFolder folder;
    WriteOtherManuals(folder);
    folder.Write("Dravona/Index.html", TManualFolder::Page("Dravona", "<A HREF=\"Locked.html\">x</A>"));
    folder.Write("Dravona/Locked.html", TManualFolder::Page("Locked"));
    ::chmod(folder.path.c_str(), 0755);
    ::chmod((folder.path + "Dravona/Locked.html").c_str(), 0);
    // Run by root, the build runs as the user nobody, whom the missing permission stops.
    const std::string result = testsupport::AsOrdinaryUser([&] {
        // The list is built and turned into text inside the callback; only the string leaves it,
        // carrying both the outcome and the tree.
        TNodeList nodes;
        std::string outcome = "no error";
        try {
            THelpState().Build(folder.path, nodes);
        } catch (const platform::EInOutError&) {
            outcome = "EInOutError";
        }
        return outcome + "|" + Outline(nodes);
    });
    // The index was read, so its title is there. The locked page adds no node, and the three
    // manuals after Dravona are not reached.
    EXPECT_EQ(result, "EInOutError|Dravona\n");
}

// The base is the path of the page that holds the link, not of its folder; the part after its last
// slash is dropped.
struct TRelativeCase {
    const char* link;
    const char* base;
    const char* expected;
};

TEST(RelativeToAbsolute, TakesLinksFromTheFolderOfThePage) {
    // A leading slash does not mean the root: "/page.html" stays in /m/D/. Each dot beyond the
    // first climbs one folder, so ".../x.html" goes from /m/D/ past /m/ to "/x.html". Anchors are
    // kept, links with a scheme come back unchanged, and a relative base gives a relative result.
    const TRelativeCase cases[] = {
        {"page.html", "/m/D/Index.html", "/m/D/page.html"},
        {"./page.html", "/m/D/Index.html", "/m/D/page.html"},
        {"sub\\page.html", "/m/D/Index.html", "/m/D/sub/page.html"},
        {"/page.html", "/m/D/Index.html", "/m/D/page.html"},
        {"../T/Index.html", "/m/D/Index.html", "/m/T/Index.html"},
        {".../x.html", "/m/D/Index.html", "/x.html"},
        {"..", "/m/D/Index.html", "/m/"},
        {"#top", "/m/D/Index.html", "/m/D/#top"},
        {"p.v2.html#a", "/m/D/Index.html", "/m/D/p.v2.html#a"},
        {"http://example.org/a.html", "/m/D/Index.html", "http://example.org/a.html"},
        {"mailto:a@example.org", "/m/D/Index.html", "mailto:a@example.org"},
        {"x.html", "D/Index.html", "D/x.html"},
        {"../x.html", "D/Index.html", "x.html"},
        {"x.html", "Index.html", "x.html"},
    };
    // None of these paths is created, so the results come from the text alone.
    for (const auto& c : cases)
        EXPECT_EQ(RelativeToAbsolute(c.link, c.base), c.expected) << c.link << " from " << c.base;
}

}  // namespace
