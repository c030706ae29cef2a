#pragma once
// TCategoryModule: the user's label categories (Category.DAT in the Labels folder) for one
// start-up step or one configuration command. It fills the main window's category list
// (LabelHolder), rebuilds the three category menus (Services().Menus "Label1", "LabelValues1"
// and "AdvancedDreamListPopup") and writes what the label configuration dialog changed.
//
// Guarantees:
// - A menu rebuild first frees the category items it made before, so it can run any number of
//   times; the fixed items ("&Personal Theme...", ..., "DreamListPopupN2", "&Properties...")
//   are never touched.
// - CategoryExists selects the primary index again, also on error.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

class TCategoryModule {
public:
    TCategoryModule();
    ~TCategoryModule();
    TCategoryModule(const TCategoryModule&) = delete;
    TCategoryModule& operator=(const TCategoryModule&) = delete;

    void OpenTables(const std::string& labelsFolder);
    // Clears list, then adds every row in primary-index order: Label, LabelID as the object.
    void LoadCategories(platform::TStrings& list);
    // One item "<name>..." (Tag = LabelID) per category under "Label1" and into the popup
    // (CustomLabel) and under "LabelValues1" (LabelValues); the separators before them shown
    // only when there are categories.
    void BuildCategoryMenus(const platform::TStrings& categories);
    bool CategoryExists(std::int32_t labelID);
    void AddCategory(const std::string& label, std::int32_t index);
    // Nothing when no row has labelID.
    void UpdateCategory(std::int32_t labelID, const std::string& label, std::int32_t index);
    void DeleteCategory(std::int32_t labelID);

    engine::TStrataTable& CatTable() noexcept { return *catTable_; }

private:
    std::unique_ptr<engine::TStrataTable> catTable_;
};

}  // namespace journal
