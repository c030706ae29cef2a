/*
 * Turns the Delete key on a current line into a report of that line's chapter; other keys go on.
 */
#include "controls/lists/DreamList.h"

namespace controls {

void TDreamList::KeyDown(int& key, Qt::KeyboardModifiers shift) {
    TChapter* chapter = nullptr;
    if (key == Qt::Key_Delete && ItemIndex() >= 0 && ChapterOfItem(ItemIndex(), chapter)) {
        if (OnDelete) OnDelete(this, chapter);
        return;
    }
    TDravonaList::KeyDown(key, shift);
}

}  // namespace controls
