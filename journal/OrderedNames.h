#pragma once
// TOrderedNames: the list a configuration dialog edits before anything is stored: named items in
// the user's order, the selected one and whether the user changed anything. A derived list
// (TChapterConfig, TLabelConfig) adds its items' other data, the rules of adding and deleting,
// and the write. Item is the item type, Name its member that holds the shown name. Questions go
// through journal::UiHooks().
//
// Guarantees:
// - The selection is -1 (none) or a valid position.
// - A command that cannot act (no selection, Up on the first, Down on the last, an empty answer)
//   changes nothing, the changed flag included.

#include <string>
#include <utility>
#include <vector>

#include "journal/shared/UiHooks.h"
#include "platform/core/CodePage.h"

namespace journal {

template <typename Item, std::string Item::*Name>
class TOrderedNames {
public:
    const std::vector<Item>& Items() const noexcept { return items_; }
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    int ItemIndex() const noexcept { return itemIndex_; }
    void SetItemIndex(int index) noexcept { itemIndex_ = index >= 0 && index < Count() ? index : -1; }
    bool Changed() const noexcept { return changed_; }

    // Asks for a new name of the selected item under the rename caption; a trimmed, non-empty
    // answer replaces it (no duplicate check).
    bool Rename() {
        if (itemIndex_ < 0) return false;
        Item& item = items_[static_cast<std::size_t>(itemIndex_)];
        const std::string name = AskName(renameCaption_, "Please enter the new name:", item.*Name);
        if (name.empty()) return false;
        item.*Name = name;
        changed_ = true;
        return true;
    }
    // Moves the selected item one place up or down; it stays selected.
    bool Up() { return itemIndex_ >= 1 && Exchange(itemIndex_, itemIndex_ - 1); }
    bool Down() { return itemIndex_ >= 0 && itemIndex_ < Count() - 1 && Exchange(itemIndex_, itemIndex_ + 1); }

protected:
    // newCaption and renameCaption head the questions for a new and a changed name.
    TOrderedNames(const char* newCaption, const char* renameCaption)
        : newCaption_(newCaption), renameCaption_(renameCaption) {}

    // Asks for the name of a new item under the new caption: the trimmed answer, or "" when
    // none was given or an item has it already (letter case ignored).
    std::string AskNewName() const {
        const std::string name = AskName(newCaption_, "Please enter the name:", "");
        if (name.empty()) return {};
        const std::string upper = platform::AnsiUpperCase(name);
        for (const Item& item : items_)
            if (platform::AnsiUpperCase(item.*Name) == upper) return {};
        return name;
    }
    // Removes the selected item; the selection stays at its position, or moves to the new last
    // item. REQUIRES a selection.
    void RemoveSelected() {
        items_.erase(items_.begin() + itemIndex_);
        if (itemIndex_ >= Count()) itemIndex_ = Count() - 1;
    }

    std::vector<Item> items_;
    int itemIndex_ = -1;
    bool changed_ = false;

private:
    bool Exchange(int from, int to) {
        std::swap(items_[static_cast<std::size_t>(from)], items_[static_cast<std::size_t>(to)]);
        itemIndex_ = to;
        changed_ = true;
        return true;
    }

    const char* newCaption_;
    const char* renameCaption_;
};

}  // namespace journal
