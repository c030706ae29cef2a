/*
 * Edits the category list in memory: LoadCategories fills items_, New and Delete change it, and
 * Delete also collects stored IDs in deleted_. ApplyChanges then replays the result on the module,
 * deletions before additions and updates. A LabelID of 0 marks an item with no stored row, which
 * decides the path in both Delete and ApplyChanges.
 */
#include "journal/LabelConfig.h"

#include "journal/CategoryModule.h"
#include "journal/shared/UiHooks.h"

namespace journal {

void TLabelConfig::LoadCategories(const platform::TStrings& categories) {
    items_.clear();
    for (int i = 0; i < categories.Count(); ++i)
        items_.push_back({categories.Strings(i), platform::IdFromObject(categories.Objects(i))});
    itemIndex_ = items_.empty() ? -1 : 0;
}

bool TLabelConfig::New() {
    const std::string name = AskNewName();
    if (name.empty()) return false;
    items_.push_back({name, 0});
    itemIndex_ = Count() - 1;
    changed_ = true;
    return true;
}

bool TLabelConfig::Delete(const TDeleteChecks& checks) {
    if (itemIndex_ < 0) return false;
    const std::int32_t id = items_[static_cast<std::size_t>(itemIndex_)].LabelID;
    if (id == 0) {
        RemoveSelected();
        return true;
    }
    if (id < 0 || !checks.CategoryExists || !checks.CategoryExists(id)) return false;
    // A missing test counts as a category that has values, so the deletion is refused with the
    // message.
    if (!checks.CategoryIsEmpty || !checks.CategoryIsEmpty(id)) {
        if (UiHooks().ShowMessage)
            UiHooks().ShowMessage("This label category can not be deleted because it has values.\r\n"
                                  "To see the values for this category, go to the Options | Label Values menu.",
                                  false);
        return false;
    }
    deleted_.push_back(id);
    changed_ = true;
    RemoveSelected();
    return true;
}

void TLabelConfig::ApplyChanges(TCategoryModule& module) const {
    for (const std::int32_t id : deleted_) module.DeleteCategory(id);
    for (int i = 0; i < Count(); ++i) {
        const TItem& item = items_[static_cast<std::size_t>(i)];
        // The list position becomes the stored order: an unstored item third in the list is added
        // with index 2.
        if (item.LabelID == 0) module.AddCategory(item.Name, i);
        else module.UpdateCategory(item.LabelID, item.Name, i);
    }
}

}  // namespace journal
