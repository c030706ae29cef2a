#pragma once
// The chaptered list of the journal windows: it derives its lines from the chapters when it is
// first shown, and reports a right click with the chapter under the pointer (a point below the
// last line counts as the last chapter).

#include "controls/lists/ListsListbox.h"

namespace controls {

using TChapterEvent = std::function<void(QObject* sender, TChapter* chapter)>;

class TDravonaList : public TListsListbox {
public:
    using TListsListbox::TListsListbox;

    // The chapter whose rows reach past line index; for index = the number of rows, the last
    // chapter. False without chapters.
    bool ChapterOfItem(int index, TChapter*& chapter) const { return ChapterModel().ChapterOfItem(index, chapter); }
    // The chapter of the line at a point of the viewport, counting a point below the last line
    // as the line count. Drops use it too.
    bool ChapterAtPos(int x, int y, TChapter*& chapter) const;

    // A right button released over a chapter; the inherited OnMouseUp does not fire then.
    TChapterEvent OnRMouseUp;

protected:
    void MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void showEvent(QShowEvent* event) override;

private:
    bool shown_ = false;
};

}  // namespace controls
