/*
 * Maps a point to a chapter in two steps, point to line index and index to chapter, and uses that
 * to turn a right release into OnRMouseUp. Releases that hit no chapter go on to the base class.
 */
#include "controls/lists/DravonaList.h"

namespace controls {

bool TDravonaList::ChapterAtPos(int x, int y, TChapter*& chapter) const {
    chapter = nullptr;
    const int index = ItemAtPos(QPoint(x, y), false);
    if (index < 0) return false;
    return ChapterOfItem(index, chapter);
}

void TDravonaList::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    TChapter* chapter = nullptr;
    if (button == TMouseButton::mbRight && ChapterAtPos(x, y, chapter)) {
        if (OnRMouseUp) OnRMouseUp(this, chapter);
        return;
    }
    TListsListbox::MouseUp(button, shift, x, y);
}

void TDravonaList::showEvent(QShowEvent* event) {
    TListsListbox::showEvent(event);
    if (!shown_) {
        // Set once, so hiding and showing the list again does not rebuild its lines.
        shown_ = true;
        RebuildItems();
    }
}

}  // namespace controls
