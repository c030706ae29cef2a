/*
 * Turns the walk through each manual into tree nodes. Build hands every start page to the walker,
 * whose OnFound callback leads to TocFound, which copies the page's values into a new TPageInfo
 * and adds a node. The level 0 page is reported first and sets manualNode_, the parent of the
 * level 1 pages after it.
 */
#include "manualviewer/HelpState.h"

#include "platform/core/ScopeExit.h"

namespace manualviewer {

TNodeSink::TNode TNodeList::AddNode(TNode Parent, const std::string& Text, std::unique_ptr<TPageInfo> Info) {
    auto item = std::make_unique<TItem>();
    item->Text = Text;
    item->Info = std::move(Info);
    // A handle is the item's address, so the parent's index is found by comparing pointers; a null
    // Parent skips the loop and leaves -1.
    for (std::size_t i = 0; i < items_.size() && Parent; ++i)
        if (items_[i].get() == Parent) item->Parent = static_cast<int>(i);
    // Children follow their manual in index order; manuals are walked one after the other, so
    // appending keeps that order.
    items_.push_back(std::move(item));
    return items_.back().get();
}

void THelpState::Build(const std::string& ManualFolder, TNodeSink& Nodes) {
    nodes_ = &Nodes;
    manualNode_ = nullptr;
    Nodes.BeginUpdate();
    platform::TScopeExit update{[&Nodes] { Nodes.EndUpdate(); }};
    for (const char* manual : kManuals) AddManual(ManualFolder + manual + "/" + kIndexPage);
}

void THelpState::AddManual(const std::string& StartFile) {
    toc_.OnFound = [this](THtmlToc& toc) { TocFound(toc); };
    toc_.Execute(StartFile);
}

void THelpState::TocFound(THtmlToc& Toc) {
    auto info = std::make_unique<TPageInfo>();
    info->FileName = Toc.LinkFile();
    info->Keywords = Toc.Keywords();
    info->Description = Toc.Description();
    if (Toc.Level() == 0)
        manualNode_ = nodes_->AddNode(nullptr, Toc.Title(), std::move(info));
    else
        nodes_->AddNode(manualNode_, Toc.Title(), std::move(info));
}

}  // namespace manualviewer
