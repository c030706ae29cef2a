/*
 * Shows the label values of one category in a grid and lets the user add, rename, delete or choose
 * one. The rows belong to values_; labelSource_ links its table to the grid, and the buttons act
 * on the table's current row. OpenLabels must run before the commands have rows to work on, and
 * SetSelectMode only changes which buttons show and how they read.
 */
#include "mainapp/dialogs/LabelForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/LabelValues.h"
#include "platform/db/DataSource.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace mainapp {

using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

TLabelForm::TLabelForm(QWidget* parent)
    : QDialog(parent),
      values_(std::make_unique<journal::TLabelValues>()),
      labelSource_(std::make_unique<platform::TDataSource>(nullptr)) {
    setWindowTitle(QStringLiteral("Themes"));
    // OpenLabels disables Rename for an empty range; the first posted row makes it available
    // again, so NewBtnClick need not do it. The button is created further down, which is fine as
    // the handler runs only on a post.
    LabelTable().AfterPost = [this](platform::TDataSet*) { renameBtn_->setEnabled(true); };
    labelSource_->SetDataSet(&LabelTable());

    auto* layout = new QHBoxLayout(this);
    smoothScroller1_ = new controls::TViewGridPanel(this);
    smoothScroller1_->SetName("SmoothScroller1");
    smoothScroller1_->SetSections({{"Name", "Name", 220}});
    smoothScroller1_->SetDataSource(labelSource_.get());
    layout->addWidget(smoothScroller1_, 1);
    auto* buttons = new QVBoxLayout;
    closeBtn_ = new QPushButton(QStringLiteral("Close"), this);
    newBtn_ = new QPushButton(QStringLiteral("&New"), this);
    renameBtn_ = new QPushButton(QStringLiteral("&Rename"), this);
    deleteBtn_ = new QPushButton(QStringLiteral("&Delete"), this);
    cancelBtn_ = new QPushButton(QStringLiteral("&Cancel"), this);
    setObjectName(QStringLiteral("LabelForm"));
    closeBtn_->setObjectName(QStringLiteral("CloseBtn"));
    newBtn_->setObjectName(QStringLiteral("NewBtn"));
    renameBtn_->setObjectName(QStringLiteral("RenameBtn"));
    deleteBtn_->setObjectName(QStringLiteral("DeleteBtn"));
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    closeBtn_->setDefault(true);
    cancelBtn_->setVisible(false);
    for (QPushButton* b : {closeBtn_, newBtn_, renameBtn_, deleteBtn_, cancelBtn_}) buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(360, 300);

    // Close accepts in both modes, so a caller that lets the user choose can tell OK from Cancel
    // by the dialog's result.
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(newBtn_, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(renameBtn_, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    connect(deleteBtn_, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    // The Delete key takes the same path as the button, with the same in-use test and question.
    smoothScroller1_->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Delete) DeleteBtnClick();
    };
    smoothScroller1_->OnDblClick = [this](QObject*) { accept(); };
}

TLabelForm::~TLabelForm() {
    // The grid lets go of the source before the table closes with the window.
    smoothScroller1_->SetDataSource(nullptr);
    // Members are destroyed before Qt deletes the child widgets, so the grid outlives both
    // labelSource_ and values_. Undoing the links from the grid inwards leaves neither holding a
    // pointer to something already gone.
    labelSource_->SetDataSet(nullptr);
}

engine::TStrataTable& TLabelForm::LabelTable() const noexcept { return values_->Table(); }

void TLabelForm::OpenLabels(const std::string& labelsFolder, std::int32_t firstLabelID, std::int32_t lastLabelID) {
    // Only the first ID is kept: for a range of 3 to 5, DeleteBtnClick asks about category 3
    // whichever row is current.
    labelID_ = firstLabelID;
    values_->Open(labelsFolder, firstLabelID, lastLabelID);
    renameBtn_->setEnabled(!values_->IsEmpty());
}

void TLabelForm::SetSelectMode() {
    closeBtn_->setText(QStringLiteral("OK"));
    cancelBtn_->setVisible(true);
}

std::int32_t TLabelForm::SelectedID() const { return values_->CurrentID(); }

void TLabelForm::NewBtnClick() {
    std::string name;
    if (!platform::ui::InputQuery("Add new label", "Please enter the new label:", name, this)) return;
    values_->AddValue(name);
}

void TLabelForm::RenameBtnClick() {
    // The button's state is not enough here: it is not updated when the last row is deleted, so a
    // click can still arrive with an empty list.
    if (values_->IsEmpty()) return;
    // The current name is passed in as the starting text, and cancelling leaves the row unchanged.
    std::string name = values_->CurrentName();
    if (!platform::ui::InputQuery("Change the label", "Please enter the name for this label:", name, this)) return;
    values_->RenameValue(name);
}

void TLabelForm::DeleteBtnClick() {
    if (values_->IsEmpty()) return;
    const std::int32_t ownID = values_->CurrentID();
    // The first half guards the call, since calling an empty std::function throws. An unset test
    // and a value in use both end in the refusal below, and the user is asked to confirm only once
    // the value is known to be free.
    if (OnIsLabelFree && OnIsLabelFree(labelID_, ownID)) {
        if (MessageDlg("You are about to delete this label. Continue?", TMsgDlgType::mtConfirmation,
                       platform::ui::mbYes | platform::ui::mbNo, this) == platform::ui::mrYes) {
            values_->DeleteValue();
        }
    } else {
        MessageDlg("This label value can not be deleted because it is referenced by at least one dream.",
                   TMsgDlgType::mtInformation, platform::ui::mbOK, this);
    }
}

}  // namespace mainapp
