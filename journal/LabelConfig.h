#pragma once
// TLabelConfig: what the label configuration dialog edits, without widgets: the category names
// with their LabelIDs (0 for a category not yet stored), the LabelIDs deleted, the selection and
// the changed flag. ApplyChanges writes everything in one pass through TCategoryModule, each
// category's list position becoming its Index. Questions go through journal::UiHooks().
//
// Guarantees:
// - Nothing reaches Category.DAT before ApplyChanges.
// - A category with label values is never deleted; one not yet stored is removed without the
//   values test and never reaches the deleted list.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/text/StringList.h"

namespace journal {

class TCategoryModule;

class TLabelConfig {
public:
    struct TItem {
        std::string Name;
        std::int32_t LabelID = 0;  // 0: not stored yet
    };
    // The tests Delete asks of the tables: does the row exist, does the category have no values.
    struct TDeleteChecks {
        std::function<bool(std::int32_t labelID)> CategoryExists;
        std::function<bool(std::int32_t labelID)> CategoryIsEmpty;
    };

    // Copies names and IDs (the lines' objects); selects the first.
    void LoadCategories(const platform::TStrings& categories);

    const std::vector<TItem>& Items() const noexcept { return items_; }
    const std::vector<std::int32_t>& Deleted() const noexcept { return deleted_; }
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    int ItemIndex() const noexcept { return itemIndex_; }
    void SetItemIndex(int index) noexcept { itemIndex_ = index >= 0 && index < Count() ? index : -1; }
    bool Changed() const noexcept { return changed_; }

    // "Add new label category": a trimmed name not yet in the list (letter case ignored).
    bool New();
    // "Rename label category" of the selected item; no duplicate check.
    bool Rename();
    bool Up();
    bool Down();
    // Removes the selected category when it may go (see the class comment); a category with
    // values shows the two-line message and stays; a stored ID without its row changes nothing.
    bool Delete(const TDeleteChecks& checks);
    // When changed: DeleteCategory for each deleted ID, then AddCategory or UpdateCategory for
    // every item at its position.
    void ApplyChanges(TCategoryModule& module) const;

private:
    bool Exchange(int from, int to);
    void RemoveSelected();

    std::vector<TItem> items_;
    std::vector<std::int32_t> deleted_;
    int itemIndex_ = -1;
    bool changed_ = false;
};

}  // namespace journal
