#pragma once
// THelpState builds the contents tree of the suite's manuals: one top node per manual, titled
// with the TITLE of its index page, and below it one node per page the index page links to, in
// the order of the links. The tree is built into a node sink, so the building needs no widgets;
// the main form adapts the sink to its tree view.

#include <memory>
#include <string>
#include <vector>

#include "manualviewer/HtmlToc.h"
#include "manualviewer/PageInfo.h"

namespace manualviewer {

// Where the tree's nodes go. A node is known by the handle AddNode returns.
class TNodeSink {
public:
    using TNode = void*;
    virtual ~TNodeSink() = default;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // Appends a node with Text and Info as the last child of Parent (nullptr: a new top node after
    // the existing ones) and returns its handle.
    virtual TNode AddNode(TNode Parent, const std::string& Text, std::unique_ptr<TPageInfo> Info) = 0;
};

// A sink that keeps the nodes in a plain list, in the tree's index order (each manual followed by
// its pages).
class TNodeList : public TNodeSink {
public:
    struct TItem {
        int Parent = -1;  // index of the parent node, -1 for a top node
        std::string Text;
        std::unique_ptr<TPageInfo> Info;
    };
    TNode AddNode(TNode Parent, const std::string& Text, std::unique_ptr<TPageInfo> Info) override;
    const std::vector<std::unique_ptr<TItem>>& Items() const { return items_; }

private:
    std::vector<std::unique_ptr<TItem>> items_;
};

// The manuals' folders under the manual folder, in the tree's order.
inline const char* const kManuals[] = {"Dravona", "Tessaly", "Supervisor", "Vivovida"};
// The page each manual begins with.
inline constexpr const char* kIndexPage = "Index.html";

class THelpState {
public:
    // Adds the four manuals under ManualFolder (ending with "/", or empty for the current folder)
    // to Nodes. A manual whose index page is missing gets a top node with an empty text and no
    // children. A page that exists but cannot be read raises platform::EInOutError; the nodes
    // added until then stay, and Nodes gets its EndUpdate.
    void Build(const std::string& ManualFolder, TNodeSink& Nodes);

private:
    void AddManual(const std::string& StartFile);
    void TocFound(THtmlToc& Toc);

    THtmlToc toc_;
    TNodeSink* nodes_ = nullptr;
    TNodeSink::TNode manualNode_ = nullptr;  // the top node of the manual being walked
};

}  // namespace manualviewer
