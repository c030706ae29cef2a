#pragma once
// TDravNavMediator: mirrors a serial control's chapters in a table of contents (a chaptered
// list, controls::TChapterList, shown by a list box). The list has one chapter whose members
// are the shown items: every item that is always shown or has text, in the control's order,
// each member line carrying a copy of the item's detail record (the copies belong to this
// mediator). Line 0 is the chapter's title line, line k the member k - 1.
//
// The description editor's mediator has no navigator: with any of serial control, navigator
// and chapter missing (CheckAssigned false) the list operations do nothing, silently.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

#include "journal/CustomSerialDBControl.h"

namespace controls {
class TChapter;
class TChapterList;
class TCustomListsListbox;
}  // namespace controls

namespace mainapp::editor {

class TDravNavMediator : public QObject, public journal::INavMediator {
public:
    explicit TDravNavMediator(QObject* owner = nullptr);
    ~TDravNavMediator() override;

    // The serial control whose items are mirrored (null: none); this becomes its navigation
    // mediator.
    void SetSerialDB(journal::TCustomSerialDBControl* serial);
    // The chapter ID the mediator stands for; set, it also becomes the control's current item.
    std::int32_t DetailID() const noexcept { return detailID_; }
    void SetDetailID(std::int32_t id);

    // The list box shown; its removal clears the reference.
    void SetNavigator(controls::TCustomListsListbox* listbox);
    // Test hook: a list without widget (the selection is then kept here).
    void SetNavigatorList(controls::TChapterList* list);
    controls::TChapterList* Navigator() const;
    controls::TChapter* Chapter() const noexcept { return chapter_; }
    void SetChapter(controls::TChapter* chapter) noexcept { chapter_ = chapter; }

    bool CheckAssigned() const;
    // The members again from the control's items, then the list's lines.
    void Rebuild();
    // Inserts the item with that ID at its order position even while it is empty (the Context
    // menu's add-field items); nothing when it is listed already or no item has the ID.
    void AddChapter(std::int32_t id);
    // The user chose line `line` of the list: a member line makes its item the control's
    // current item (the old one saved first).
    void LineChosen(int line);

    // The list's selected line (-1: none).
    int SelectedLine() const;
    void SelectLine(int line);

    // ---- journal::INavMediator ----
    void SynchronizeNavigator(std::int32_t& selectedID) override;
    void ItemStateChanged(const journal::TDetailData& data) override;
    void NavigatorNotice() override {}

private:
    void ClearMembers();
    void RebuildLines();
    void Repaint();
    int LineCount() const;

    journal::TCustomSerialDBControl* serial_ = nullptr;
    std::int32_t detailID_ = 0;
    QPointer<controls::TCustomListsListbox> listbox_;
    controls::TChapterList* list_ = nullptr;  // set without a list box
    controls::TChapter* chapter_ = nullptr;
    int selected_ = -1;                       // the selection of a list without widget
    // The members' detail copies, owned here; the member lines point at them.
    std::vector<std::unique_ptr<journal::TDetailData>> copies_;
};

}  // namespace mainapp::editor
