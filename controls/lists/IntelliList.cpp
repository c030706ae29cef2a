/*
 * Compares the current line with lastIndex_ on a mouse press or Enter and reports a difference as
 * a chapter and a member index.
 */
#include "controls/lists/IntelliList.h"

namespace controls {

TIntelliList::TIntelliList(QWidget* parent) : TDravonaList(parent) {
    SetLineIndent(16);
    SetPainterKind(TPainterKind::OI);
    SetColor(platform::clBtnFace);
}

void TIntelliList::CheckSelChange() {
    const int index = ItemIndex();
    if (index == lastIndex_) return;
    TChapter* chapter = nullptr;
    if (index >= 0 && ChapterOfItem(index, chapter) && OnSelChanged) {
        const int line = index - ChapterModel().TitleRowOf(chapter) - 1;
        // Stored before the handler runs, so a nested check does not report the same line twice.
        lastIndex_ = index;
        OnSelChanged(this, chapter, line);
        return;
    }
    lastIndex_ = index;
}

void TIntelliList::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    CheckSelChange();
    TDravonaList::MouseDown(button, shift, x, y);
}

void TIntelliList::KeyDown(int& key, Qt::KeyboardModifiers shift) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ItemIndex() >= 0) CheckSelChange();
    TDravonaList::KeyDown(key, shift);
}

}  // namespace controls
