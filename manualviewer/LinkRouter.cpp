/*
 * Sorts a clicked link into one action by tests in a fixed order: empty link, outside address,
 * other scheme, bare anchor, then file. File links are made absolute and looked up among the node
 * keys, which keep the order of the files given, so the index found is also the caller's.
 */
#include "manualviewer/LinkRouter.h"

#include "platform/core/CodePage.h"
#include "platform/ui/html/HTMLLinks.h"

namespace manualviewer {

TLinkRouter::TLinkRouter(std::vector<std::string> NodeFiles) { SetNodeFiles(std::move(NodeFiles)); }

void TLinkRouter::SetNodeFiles(std::vector<std::string> NodeFiles) {
    nodeKeys_.clear();
    for (const std::string& file : NodeFiles) nodeKeys_.push_back(CompareForm(file));
}

std::string TLinkRouter::CompareForm(const std::string& File) {
    return platform::AnsiUpperCase(platform::ui::ExpandPageFile(File));
}

int TLinkRouter::FindNode(const std::string& File) const {
    const std::string key = CompareForm(File);
    for (std::size_t i = 0; i < nodeKeys_.size(); ++i)
        if (nodeKeys_[i] == key) return static_cast<int>(i);
    return -1;
}

TLinkRoute TLinkRouter::Route(const std::string& Link, const std::string& PageShown) const {
    TLinkRoute route;
    if (Link.empty()) return route;
    const std::string scheme = platform::ui::LinkScheme(Link);
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        route.Action = TLinkAction::OpenOutside;
        route.Target = Link;
        return route;
    }
    // Returns with the default action, Ignore.
    if (!scheme.empty()) return route;
    std::string path;
    platform::ui::SplitLinkAnchor(Link, path, route.Anchor);
    // A link such as "#top" has an anchor but no path.
    if (path.empty()) {
        route.Action = TLinkAction::ScrollToAnchor;
        route.Target = PageShown;
        return route;
    }
    // With no page shown, the link is taken relative to the current folder.
    route.Target = platform::ui::ExpandLink(Link, PageShown.empty() ? std::string("./") : PageShown);
    route.Node = FindNode(route.Target);
    route.Action = route.Node >= 0 ? TLinkAction::SelectNode : TLinkAction::Follow;
    return route;
}

}  // namespace manualviewer
