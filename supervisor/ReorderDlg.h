#pragma once
// TReorderDlg "Reorder Dream Elements": the order of a dream's parts in the import wizard. It
// works on the caller's list of part names (each line's object is the part's ID): Up and Down move
// the selected name, and every move exchanges the same two entries of the caller's list, so the
// list always holds the order shown. Changed tells whether anything moved.

#include <QDialog>

#include "platform/core/StringList.h"

class QPushButton;

namespace controls {
class TBaseListBox;
}

namespace supervisor {

class TReorderDlg : public QDialog {
public:
    explicit TReorderDlg(QWidget* parent = nullptr);

    // Shows a copy of Names, the first selected; moves exchange entries of Names itself.
    // REQUIRES: Names outlives the dialog.
    void SetNames(platform::TStrings& Names);
    void UpBtnClick();
    void DownBtnClick();
    void ListBox1Switched(int OldItemIndex, int NewItemIndex);

    bool Changed() const noexcept { return changed_; }
    controls::TBaseListBox* ListBox1() const noexcept { return listBox1_; }
    QPushButton* UpBtn() const noexcept { return upBtn_; }
    QPushButton* DownBtn() const noexcept { return downBtn_; }
    QPushButton* CloseBtn() const noexcept { return close_; }

private:
    bool changed_ = false;
    platform::TStrings* names_ = nullptr;  // the caller's list, none before SetNames
    controls::TBaseListBox* listBox1_;
    QPushButton* upBtn_;
    QPushButton* downBtn_;
    QPushButton* close_;
};

}  // namespace supervisor
