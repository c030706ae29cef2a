#pragma once
// TLinkRouter decides what a clicked link in a manual page does:
// - a link to a page of the contents tree selects that node (the tree follows the view);
// - a link to any other file is followed by the view, the tree staying as it is;
// - a link to an anchor of the page shown scrolls there;
// - web and mail addresses (http, https, mailto) go to the desktop and are never loaded in the
//   view; links of any other scheme are ignored.
// Link targets and tree pages are compared in capitals (the fixed Windows-1252 table), after
// both are made absolute and given their on-disk spelling.

#include <string>
#include <vector>

namespace manualviewer {

enum class TLinkAction { SelectNode, Follow, ScrollToAnchor, OpenOutside, Ignore };

struct TLinkRoute {
    TLinkAction Action = TLinkAction::Ignore;
    int Node = -1;        // SelectNode: the index of the node in the tree's index order
    std::string Target;   // SelectNode, Follow: the full file name; OpenOutside: the address
    std::string Anchor;   // the part after "#", empty when none
};

class TLinkRouter {
public:
    // NodeFiles: the page file of every tree node in index order (each manual followed by its
    // pages).
    explicit TLinkRouter(std::vector<std::string> NodeFiles = {});

    void SetNodeFiles(std::vector<std::string> NodeFiles);

    // What Link, clicked in the page PageShown (empty when none), does.
    TLinkRoute Route(const std::string& Link, const std::string& PageShown) const;

    // The index of the first node whose page is File, or -1.
    int FindNode(const std::string& File) const;

private:
    static std::string CompareForm(const std::string& File);

    std::vector<std::string> nodeKeys_;  // CompareForm of each node's file
};

}  // namespace manualviewer
