/*
 * Keeps a chapter's member lines in step with the items of a serial control, and turns a chosen
 * line back into the control's current item. Items flow one way: Rebuild copies the shown ones,
 * SynchronizeNavigator compares them with the lines and rebuilds on a difference, and
 * ItemStateChanged updates the copies in place. The member lines hold bare pointers into copies_,
 * so a copy has to live as long as its line. Lines are counted with the title as 0, members from
 * 0, hence the "line - 1" when a line is looked up.
 */
#include "mainapp/editor/DravNavMediator.h"

#include <algorithm>

#include "controls/lists/ChapterList.h"
#include "controls/lists/ListsListbox.h"

namespace mainapp::editor {

namespace {

// The cast relies on each member's object being a TDetailData, as Rebuild and AddChapter store
// them; member must be a valid index.
journal::TDetailData* CopyOf(const controls::TChapter& chapter, int member) {
    return static_cast<journal::TDetailData*>(chapter.Members.Objects(member));
}

}  // namespace

TDravNavMediator::TDravNavMediator(QObject* owner) : QObject(owner) {}

TDravNavMediator::~TDravNavMediator() {
    if (serial_ != nullptr && serial_->NavMediator() == this) serial_->SetNavMediator(nullptr);
    // The chapter may outlive this mediator: it must not keep pointers to the copies.
    if (CheckAssigned()) chapter_->Members.Clear();
}

void TDravNavMediator::SetSerialDB(journal::TCustomSerialDBControl* serial) {
    if (serial_ != nullptr && serial_->NavMediator() == this) serial_->SetNavMediator(nullptr);
    serial_ = serial;
    if (serial_ != nullptr) serial_->SetNavMediator(this);
}

void TDravNavMediator::SetDetailID(std::int32_t id) {
    detailID_ = id;
    if (serial_ != nullptr) serial_->SetDetailID(id);
}

// Setting one kind of navigator drops the other. When the list box is destroyed, Navigator
// therefore returns null and CheckAssigned fails.
void TDravNavMediator::SetNavigator(controls::TCustomListsListbox* listbox) {
    listbox_ = listbox;
    list_ = nullptr;
}

void TDravNavMediator::SetNavigatorList(controls::TChapterList* list) {
    listbox_ = nullptr;
    list_ = list;
}

controls::TChapterList* TDravNavMediator::Navigator() const {
    if (listbox_ != nullptr) return &listbox_->ChapterModel();
    return list_;
}

bool TDravNavMediator::CheckAssigned() const { return serial_ != nullptr && Navigator() != nullptr && chapter_ != nullptr; }

int TDravNavMediator::SelectedLine() const { return listbox_ != nullptr ? listbox_->ItemIndex() : selected_; }

void TDravNavMediator::SelectLine(int line) {
    if (listbox_ != nullptr) listbox_->SetItemIndex(line);
    else selected_ = line;
}

int TDravNavMediator::LineCount() const {
    const controls::TChapterList* list = Navigator();
    return list == nullptr ? 0 : list->ItemCount();
}

void TDravNavMediator::RebuildLines() {
    if (listbox_ != nullptr) listbox_->RebuildItems();
    else if (list_ != nullptr) list_->RebuildItems();
}

void TDravNavMediator::Repaint() {
    if (listbox_ != nullptr) listbox_->viewport()->update();
}

// The lines go first because they point at the copies. The caller must have made sure that
// chapter_ is set.
void TDravNavMediator::ClearMembers() {
    chapter_->Members.Clear();
    copies_.clear();
}

// An empty item that AddChapter had listed loses its line here, unless it is always shown or has
// gained text.
void TDravNavMediator::Rebuild() {
    if (!CheckAssigned()) return;
    ClearMembers();
    for (const journal::TCustomSerialDBControl::TItem& item : serial_->ItemList()) {
        if (!item.Data.AlwaysShow && item.Data.Empty) continue;
        // Each copy is a separate heap object, so growth of the vector does not move it and the
        // pointers in the lines stay valid.
        copies_.push_back(std::make_unique<journal::TDetailData>(item.Data));
        chapter_->Members.AddObject(item.Caption, copies_.back().get());
    }
    RebuildLines();
}

// Walks the shown items and the members side by side, with j as the member index. A differing ID
// or caption, or a missing member, calls for a rebuild; a differing Empty flag is corrected in the
// copy and needs only a repaint. selectedID is changed only after a rebuild that leaves at least
// one member line.
void TDravNavMediator::SynchronizeNavigator(std::int32_t& selectedID) {
    if (!CheckAssigned()) return;
    bool changed = false;
    bool stateChanged = false;
    int j = 0;
    for (const journal::TCustomSerialDBControl::TItem& item : serial_->ItemList()) {
        if (!item.Data.AlwaysShow && item.Data.Empty) continue;
        if (j >= chapter_->Members.Count()) {
            changed = true;
            break;
        }
        journal::TDetailData* member = CopyOf(*chapter_, j);
        if (member->ID != item.Data.ID) {
            changed = true;
            break;
        }
        if (member->Empty != item.Data.Empty) {
            member->Empty = item.Data.Empty;
            stateChanged = true;
        }
        if (chapter_->Members.Strings(j) != item.Caption) {
            changed = true;
            break;
        }
        ++j;
    }
    // Counts every item, hidden ones too.
    if (serial_->Count() > j + 1) changed = true;
    if (changed) {
        const int old = SelectedLine();
        Rebuild();
        const int lines = LineCount();
        if (lines > 1) {
            int line = old;
            if (old < 1) line = 1;
            else if (old > lines - 1) line = lines - 1;
            SelectLine(line);
            selectedID = CopyOf(*chapter_, line - 1)->ID;
        }
    } else if (stateChanged) {
        Repaint();
    }
}

// The copies are not linked to the control's records, so the flag has to be carried over by ID.
void TDravNavMediator::ItemStateChanged(const journal::TDetailData& data) {
    if (!CheckAssigned()) return;
    for (int i = 0; i < chapter_->Members.Count(); ++i)
        if (CopyOf(*chapter_, i)->ID == data.ID) CopyOf(*chapter_, i)->Empty = data.Empty;
    Repaint();
}

void TDravNavMediator::AddChapter(std::int32_t id) {
    if (!CheckAssigned()) return;
    for (int i = 0; i < chapter_->Members.Count(); ++i)
        if (CopyOf(*chapter_, i)->ID == id) return;
    const auto& items = serial_->ItemList();
    const auto item = std::find_if(items.begin(), items.end(), [id](const auto& it) { return it.Data.ID == id; });
    if (item == items.end()) return;
    // The new line goes before the first member with a greater Order, so it follows those of equal
    // Order: among 10, 20 and 30, a new 20 lands at index 2. Without a greater one it goes to the
    // end.
    int at = chapter_->Members.Count();
    for (int i = 0; i < chapter_->Members.Count(); ++i) {
        if (CopyOf(*chapter_, i)->Order > item->Data.Order) {
            at = i;
            break;
        }
    }
    copies_.push_back(std::make_unique<journal::TDetailData>(item->Data));
    chapter_->Members.InsertObject(at, item->Caption, copies_.back().get());
    RebuildLines();
}

// The title line and lines past the last member are ignored. The ID goes straight to the control,
// so detailID_ keeps its value.
void TDravNavMediator::LineChosen(int line) {
    if (!CheckAssigned() || line < 1 || line > chapter_->Members.Count()) return;
    serial_->SetDetailID(CopyOf(*chapter_, line - 1)->ID);
}

}  // namespace mainapp::editor
