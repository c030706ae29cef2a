/*
 * Shows a list of names in a modal dialog and hands back the text of the chosen line. The
 * constructor fills the list and ties its buttons and the double-click to accept and reject;
 * PickUser runs the dialog and turns the outcome into an optional name.
 */
#include "mainapp/startup/UserDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;

TUserDlg::TUserDlg(const platform::TStrings& users, QWidget* parent) : QDialog(parent) {
    setObjectName("UserDlg");
    setWindowTitle("Users");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Choose from the list:", this);
    label->setObjectName("Label1");
    layout->addWidget(label);
    listBox_ = new QListWidget(this);
    listBox_->setObjectName("ListBox1");
    for (int i = 0; i < users.Count(); ++i) listBox_->addItem(ToQString(users.Strings(i)));
    // An empty list has no current row, so Selected then gives an empty string.
    if (listBox_->count() > 0) listBox_->setCurrentRow(0);
    layout->addWidget(listBox_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(listBox_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

std::string TUserDlg::Selected() const {
    return listBox_->currentItem() ? FromQString(listBox_->currentItem()->text()) : std::string();
}

std::optional<std::string> PickUser(const platform::TStrings& users) {
    TUserDlg dialog(users);
    // OK without a current line counts as a cancel. The list can still be read after exec, because
    // the dialog lives until PickUser returns.
    if (dialog.exec() != QDialog::Accepted || dialog.Selected().empty()) return std::nullopt;
    return dialog.Selected();
}

}  // namespace mainapp
