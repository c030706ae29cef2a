#pragma once
// The tables of contents and the chart's category list: button-face rows in the
// object-inspector style, reporting which chapter and which line the user chose. A report comes
// with a mouse press or Enter, only when the current line differs from the one last reported;
// arrow keys alone and lines chosen by code report nothing.

#include "controls/lists/DravonaList.h"

namespace controls {

// Index: the line's place among the chapter's members from 0; -1 for the title.
using TChapterIndexEvent = std::function<void(QObject* sender, TChapter* chapter, int index)>;

class TIntelliList : public TDravonaList {
public:
    explicit TIntelliList(QWidget* parent = nullptr);

    TChapterIndexEvent OnSelChanged;

    // Reports the current line when it is not the one last reported.
    void CheckSelChange();

protected:
    void MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    int lastIndex_ = -1;  // the line at the last report
};

}  // namespace controls
