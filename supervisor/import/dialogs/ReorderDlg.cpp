/*
 * Lets the user reorder the wizard's part names in a list box. A button asks the list to move its
 * selected row, the list reports the two row numbers through OnSwitched, and ListBox1Switched
 * makes the same exchange in the wizard. SetNames has to come first: until then the list is empty
 * and no wizard is attached.
 */
#include "supervisor/import/dialogs/ReorderDlg.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/lists/BaseListBox.h"
#include "supervisor/import/WordWizard.h"

namespace supervisor {

namespace {

// The list's font and rows: Arial, 15 pixels high, rows 17 pixels.
constexpr int kListFontPixels = 15;
constexpr int kListRowPixels = 17;

}  // namespace

TReorderDlg::TReorderDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("ReorderDlg");
    setWindowTitle("Reorder Dream Elements");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* label1 = new QLabel("Elements:", this);
    listBox1_ = new controls::TBaseListBox(this);
    listBox1_->setObjectName("ListBox1");
    QFont listFont("Arial");
    listFont.setPixelSize(kListFontPixels);
    listBox1_->setFont(listFont);
    listBox1_->setUniformItemSizes(true);
    // Room for five rows and 8 pixels more: 5 * 17 + 8 = 93 pixels high.
    listBox1_->setMinimumSize(160, 5 * kListRowPixels + 8);
    upBtn_ = new QPushButton("Up", this);
    upBtn_->setObjectName("UpBtn");
    downBtn_ = new QPushButton("Down", this);
    downBtn_->setObjectName("DownBtn");
    close_ = new QPushButton("Close", this);
    close_->setObjectName("Close");
    label1->setBuddy(listBox1_);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(upBtn_);
    buttons->addWidget(downBtn_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    auto* list = new QVBoxLayout;
    list->addWidget(label1);
    list->addWidget(listBox1_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);

    connect(upBtn_, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    connect(downBtn_, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    connect(close_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // The wizard is updated from this callback and not in the button handlers, so it follows what
    // the list really exchanged.
    listBox1_->OnSwitched = [this](QObject*, int oldItemIndex, int newItemIndex) {
        ListBox1Switched(oldItemIndex, newItemIndex);
    };
}

void TReorderDlg::SetNames(TWordWizard& Wizard) {
    names_ = &Wizard;
    // Emptied first, so that a second call does not list the names twice; row numbers must match
    // the wizard's name positions.
    listBox1_->Clear();
    for (const TPartName& name : Wizard.PartNames()) {
        const int row = listBox1_->AddItem(name.Name);
        listBox1_->item(row)->setSizeHint(QSize(0, kListRowPixels));
    }
    if (listBox1_->Count() > 0) listBox1_->SetItemIndex(0);
}

void TReorderDlg::UpBtnClick() { listBox1_->MoveUp(); }

void TReorderDlg::DownBtnClick() { listBox1_->MoveDown(); }

// Nothing sets changed_ back: a name moved down and up again still counts as a change.
void TReorderDlg::ListBox1Switched(int OldItemIndex, int NewItemIndex) {
    if (names_ != nullptr) names_->SwitchPartNames(OldItemIndex, NewItemIndex);
    changed_ = true;
}

}  // namespace supervisor
