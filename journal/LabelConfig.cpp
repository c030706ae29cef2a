#include "journal/LabelConfig.h"

#include "journal/CategoryModule.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"

namespace journal {

void TLabelConfig::LoadCategories(const platform::TStrings& categories) {
    items_.clear();
    for (int i = 0; i < categories.Count(); ++i)
        items_.push_back({categories.Strings(i), platform::IdFromObject(categories.Objects(i))});
    itemIndex_ = items_.empty() ? -1 : 0;
}

bool TLabelConfig::New() {
    const std::string name = AskName("Add new label category", "Please enter the name:", "");
    if (name.empty()) return false;
    const std::string upper = platform::AnsiUpperCase(name);
    for (const TItem& item : items_)
        if (platform::AnsiUpperCase(item.Name) == upper) return false;
    items_.push_back({name, 0});
    itemIndex_ = Count() - 1;
    changed_ = true;
    return true;
}

bool TLabelConfig::Rename() {
    if (itemIndex_ < 0) return false;
    TItem& item = items_[static_cast<std::size_t>(itemIndex_)];
    const std::string name = AskName("Rename label category", "Please enter the new name:", item.Name);
    if (name.empty()) return false;
    item.Name = name;
    changed_ = true;
    return true;
}

bool TLabelConfig::Exchange(int from, int to) {
    std::swap(items_[static_cast<std::size_t>(from)], items_[static_cast<std::size_t>(to)]);
    itemIndex_ = to;
    changed_ = true;
    return true;
}

bool TLabelConfig::Up() { return itemIndex_ >= 1 && Exchange(itemIndex_, itemIndex_ - 1); }

bool TLabelConfig::Down() { return itemIndex_ >= 0 && itemIndex_ < Count() - 1 && Exchange(itemIndex_, itemIndex_ + 1); }

void TLabelConfig::RemoveSelected() {
    items_.erase(items_.begin() + itemIndex_);
    if (itemIndex_ >= Count()) itemIndex_ = Count() - 1;
}

bool TLabelConfig::Delete(const TDeleteChecks& checks) {
    if (itemIndex_ < 0) return false;
    const std::int32_t id = items_[static_cast<std::size_t>(itemIndex_)].LabelID;
    if (id == 0) {
        RemoveSelected();
        return true;
    }
    if (id < 0 || !checks.CategoryExists || !checks.CategoryExists(id)) return false;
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
        if (item.LabelID == 0) module.AddCategory(item.Name, i);
        else module.UpdateCategory(item.LabelID, item.Name, i);
    }
}

}  // namespace journal
