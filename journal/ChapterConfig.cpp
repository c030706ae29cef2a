/*
 * Holds a dialog's chapter edits in memory until they are confirmed. LoadItems sets the working
 * list, the editing methods alter it and set changed_, OKAction picks what the OK button leads to,
 * and ApplyChanges writes the result through the module. An ID of 0 marks a chapter not stored
 * yet.
 */
#include "journal/ChapterConfig.h"

#include "journal/ChapterModule.h"
#include "journal/shared/UiHooks.h"

namespace journal {

void TChapterConfig::LoadItems(const std::vector<TItem>& items, std::int32_t sectionID, std::int32_t chapterID) {
    sectionID_ = sectionID;
    chapterID_ = chapterID;
    loading_ = true;
    items_ = items;
    deleted_.clear();
    itemIndex_ = items_.empty() ? -1 : 0;
    loading_ = false;
}

void TChapterConfig::StateChange(int index, bool checked) {
    // Changes reported while loading_ is set do not count as edits.
    if (loading_ || index < 0 || index >= Count()) return;
    items_[static_cast<std::size_t>(index)].Data.AlwaysShow = checked;
    changed_ = true;
}

bool TChapterConfig::New() {
    const std::string name = AskNewName();
    if (name.empty()) return false;
    loading_ = true;
    TItem item;
    item.Caption = name;
    item.Data.ID = 0;
    item.Data.AlwaysShow = true;
    item.Data.Empty = true;
    // Read before the push, so it equals the new item's index: 3 when three items exist.
    item.Data.Order = Count();
    items_.push_back(item);
    itemIndex_ = Count() - 1;
    changed_ = true;
    loading_ = false;
    return true;
}

bool TChapterConfig::Delete(const std::function<bool(std::int32_t memberID)>& isUnused) {
    if (itemIndex_ < 0) return false;
    const TItem& item = items_[static_cast<std::size_t>(itemIndex_)];
    if (!isUnused(item.Data.ID)) {
        if (UiHooks().ShowMessage)
            UiHooks().ShowMessage("This chapter can not be deleted as you are using it in one or more of your entries.",
                                  false);
        return false;
    }
    changed_ = true;
    // item refers into items_, so it is copied before RemoveSelected changes the selection's
    // entry.
    deleted_.push_back(item);
    RemoveSelected();
    return true;
}

TChapterConfig::TOKAction TChapterConfig::OKAction() const {
    // An unchanged list closes without a question, even with nothing checked. Otherwise one
    // checked chapter is enough to apply, and without an AskYesNo hook the dialog stays open.
    if (!changed_) return TOKAction::Close;
    for (const TItem& item : items_)
        if (item.Data.AlwaysShow) return TOKAction::Apply;
    const bool close = UiHooks().AskYesNo &&
                       UiHooks().AskYesNo("You need to have at least one chapter checked. If you close this dialog now "
                                          "all changes you made will be ignored. Close this dialog?");
    return close ? TOKAction::Close : TOKAction::StayOpen;
}

void TChapterConfig::ApplyChanges(TChapterModule& module) const {
    for (const TItem& item : deleted_) module.DeleteMember(item.Data.ID);
    // The loop index is stored as the order, closing gaps left by deletions: after item 2 is
    // removed, the former item 3 is written with 2.
    for (int i = 0; i < Count(); ++i) {
        const TItem& item = items_[static_cast<std::size_t>(i)];
        if (item.Data.ID == 0)
            module.AddMember(item.Caption, item.Data.AlwaysShow, sectionID_, chapterID_, i);
        else
            module.UpdateMember(item.Data.ID, item.Caption, item.Data.AlwaysShow, i);
    }
}

}  // namespace journal
