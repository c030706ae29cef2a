#pragma once
// TReorderDlg "Reorder Dream Elements": the order of a dream's parts in the import wizard. It
// lists the wizard's part names; Up and Down move the selected name, and every move exchanges
// the same two names in the wizard (TWordWizard::SwitchPartNames), so the wizard always holds the
// order shown. Changed tells whether anything moved.

#include <QDialog>

class QPushButton;

namespace controls {
class TBaseListBox;
}

namespace supervisor {

class TWordWizard;

class TReorderDlg : public QDialog {
public:
    explicit TReorderDlg(QWidget* parent = nullptr);

    // Lists Wizard's part names, the first selected. REQUIRES: Wizard outlives the dialog.
    void SetNames(TWordWizard& Wizard);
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
    TWordWizard* names_ = nullptr;  // whose part names are listed; none before SetNames
    controls::TBaseListBox* listBox1_;
    QPushButton* upBtn_;
    QPushButton* downBtn_;
    QPushButton* close_;
};

}  // namespace supervisor
