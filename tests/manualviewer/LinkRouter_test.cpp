// What a clicked link does: select a tree node, let the view follow, open outside or nothing.
#include <gtest/gtest.h>

#include "ManualFolder.h"
#include "manualviewer/LinkRouter.h"

using namespace manualviewer;

namespace {

// Feeds links to a TLinkRouter built from a list of tree pages and checks the action, node and
// anchor of the route it answers. The pages are written to a temporary folder first, and a second
// test changes the working folder to cover a tree page given as a relative path. Node is an index
// into the list handed to the router; the table expects -1 with every action but SelectNode.
struct TRouteCase {
    const char* link;
    TLinkAction action;
    int node;
    const char* anchor;
};

TEST(LinkRouter, RoutesLinksByTargetAndScheme) {
    TManualFolder folder;
    // Other.html is written here but left out of the router's list, so it expects Follow, the same
    // as Nowhere.html, which is neither written nor listed.
    for (const char* page : {"Dravona/Index.html", "Dravona/Page.html", "Dravona/Other.html", "Tessaly/Index.html"})
        folder.Write(page, TManualFolder::Page(page));
    const TLinkRouter router({folder.path + "Dravona/Index.html", folder.path + "Dravona/Page.html",
                              folder.path + "Tessaly/Index.html"});
    const std::string shown = folder.path + "Dravona/Index.html";
    const TRouteCase cases[] = {
        {"Page.html", TLinkAction::SelectNode, 1, ""},
        {"PAGE.HTML", TLinkAction::SelectNode, 1, ""},
        {"./page.html", TLinkAction::SelectNode, 1, ""},
        {"Page.html#part", TLinkAction::SelectNode, 1, "part"},
        {"../tessaly/INDEX.html", TLinkAction::SelectNode, 2, ""},
        {"Index.html", TLinkAction::SelectNode, 0, ""},
        {"#top", TLinkAction::ScrollToAnchor, -1, "top"},
        {"Other.html", TLinkAction::Follow, -1, ""},
        {"Nowhere.html", TLinkAction::Follow, -1, ""},
        {"http://example.org/Page.html", TLinkAction::OpenOutside, -1, ""},
        {"HTTPS://example.org/", TLinkAction::OpenOutside, -1, ""},
        {"mailto:someone@example.org", TLinkAction::OpenOutside, -1, ""},
        {"ftp://example.org/", TLinkAction::Ignore, -1, ""},
        {"javascript:alert(1)", TLinkAction::Ignore, -1, ""},
        {"", TLinkAction::Ignore, -1, ""},
    };
    for (const auto& c : cases) {
        const TLinkRoute route = router.Route(c.link, shown);
        EXPECT_EQ(route.Action, c.action) << c.link;
        EXPECT_EQ(route.Node, c.node) << c.link;
        EXPECT_EQ(route.Anchor, c.anchor) << c.link;
    }
    // Target is a full path for a page to follow, but the link's own text for an address opened
    // outside.
    EXPECT_EQ(router.Route("Other.html", shown).Target, folder.path + "Dravona/Other.html");
    EXPECT_EQ(router.Route("mailto:someone@example.org", shown).Target, "mailto:someone@example.org");
}

TEST(LinkRouter, ComparesTreePagesGivenRelativeToTheCurrentFolder) {
    TManualFolder folder;
    folder.Write("Dravona/Page.html", TManualFolder::Page("Page"));
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.path);
    const TLinkRouter router({"Dravona/page.html"});
    const TLinkRoute route = router.Route("Page.html", folder.path + "Dravona/Index.html");
    // The working folder belongs to the whole process, so it is put back before the check and
    // before the temporary folder is removed.
    std::filesystem::current_path(previous);
    EXPECT_EQ(route.Action, TLinkAction::SelectNode);
}

}  // namespace
