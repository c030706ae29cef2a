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

#include "journal/OrderedNames.h"
#include "platform/core/text/StringList.h"

namespace journal {

class TCategoryModule;

// A label category as the configuration lists it.
struct TLabelCategory {
    std::string Name;
    std::int32_t LabelID = 0;  // 0: not stored yet
};

class TLabelConfig : public TOrderedNames<TLabelCategory, &TLabelCategory::Name> {
public:
    using TItem = TLabelCategory;
    // The tests Delete asks of the tables: does the row exist, does the category have no values.
    struct TDeleteChecks {
        std::function<bool(std::int32_t labelID)> CategoryExists;
        std::function<bool(std::int32_t labelID)> CategoryIsEmpty;
    };

    TLabelConfig() : TOrderedNames("Add new label category", "Rename label category") {}

    // Copies names and IDs (the lines' objects); selects the first.
    void LoadCategories(const platform::TStrings& categories);

    const std::vector<std::int32_t>& Deleted() const noexcept { return deleted_; }

    // "Add new label category": a trimmed name not yet in the list (letter case ignored). Rename
    // asks under "Rename label category".
    bool New();
    // Removes the selected category when it may go (see the class comment); a category with
    // values shows the two-line message and stays; a stored ID without its row changes nothing.
    bool Delete(const TDeleteChecks& checks);
    // When changed: DeleteCategory for each deleted ID, then AddCategory or UpdateCategory for
    // every item at its position.
    void ApplyChanges(TCategoryModule& module) const;

private:
    std::vector<std::int32_t> deleted_;
};

}  // namespace journal
