#pragma once
// TChapterConfig: what the chapter configuration dialog edits, without widgets. It holds copies
// of a serial control's items (name, detail record by value, check state in AlwaysShow), the
// deleted items, the list being edited and the changed and loading flags; its commands are the
// dialog's buttons, and ApplyChanges writes the result in one pass, each item's list position
// becoming its Index. Questions go through journal::UiHooks().
//
// Guarantees:
// - Nothing reaches the table before ApplyChanges.
// - Check marks set while loading or by New never count as the user's change.
// - A command that cannot act (no selection, Up on the first, Down on the last, an empty or
//   duplicate name) changes nothing, the changed flag included.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journal/CustomSerialDBControl.h"
#include "journal/OrderedNames.h"

namespace journal {

class TChapterModule;

class TChapterConfig
    : public TOrderedNames<TCustomSerialDBControl::TItem, &TCustomSerialDBControl::TItem::Caption> {
public:
    using TItem = TCustomSerialDBControl::TItem;  // Data.AlwaysShow is the check state
    enum class TOKAction { Close, Apply, StayOpen };

    TChapterConfig() : TOrderedNames("Add new textfield", "Rename textfield") {}

    // Copies the items; selects the first; the changed flag stays clear.
    void LoadItems(const std::vector<TItem>& items, std::int32_t sectionID, std::int32_t chapterID);

    const std::vector<TItem>& Deleted() const noexcept { return deleted_; }
    bool Loading() const noexcept { return loading_; }
    std::int32_t SectionID() const noexcept { return sectionID_; }
    std::int32_t ChapterID() const noexcept { return chapterID_; }

    // A check mark changed: the user's change unless the list itself is being filled.
    void StateChange(int index, bool checked);
    // "Add new textfield": a trimmed name not yet in the list (letter case ignored) is appended
    // checked, with member ID 0, and selected. True when appended. Rename asks under "Rename
    // textfield".
    bool New();
    // Deletes the selected item when isUnused(its member ID) says so, else shows "This chapter
    // can not be deleted as you are using it in one or more of your entries.".
    bool Delete(const std::function<bool(std::int32_t memberID)>& isUnused);
    // What OK does: nothing changed: close; something checked: apply, close; else ask "You need
    // to have at least one chapter checked. ..." (Yes: close without applying, No: stay open).
    TOKAction OKAction() const;
    // Deletes the deleted items' rows, then adds (member ID 0) or updates every item at its
    // position. An engine error propagates; rows already written stay written.
    void ApplyChanges(TChapterModule& module) const;

    // Called by the widget around its own changes of the check marks.
    void SetLoading(bool loading) noexcept { loading_ = loading; }

private:
    std::vector<TItem> deleted_;
    std::int32_t sectionID_ = 0;
    std::int32_t chapterID_ = 0;
    bool loading_ = false;
};

}  // namespace journal
