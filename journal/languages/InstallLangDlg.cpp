/*
 * Shows the languages of Codes.DAT in a list and answers which one was picked. LoadLanguages
 * copies the table into rows that carry their LanguageID, so SelectedLanguage needs no open table.
 * Closing with OK does not prove a choice: the caller still has to check what SelectedLanguage
 * returns.
 */
#include "journal/languages/InstallLangDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "platform/ui/QtText.h"

namespace journal::languages {

using platform::ui::FromQString;
using platform::ui::ToQString;

TInstallLangDlg::TInstallLangDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Languages"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available languages:"), this));
    listBox_ = new QListWidget(this);
    listBox_->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(listBox_);
    auto* buttons = new QDialogButtonBox(this);
    okBtn_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancelBtn_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    okBtn_->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click chooses, as OK does.
    connect(listBox_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TInstallLangDlg::LoadLanguages(const std::string& folder) {
    listBox_->clear();
    auto languageTable = engine::OpenSharedTable({.Folder = folder, .File = "Codes.DAT"});
    languageTable->First();
    while (!languageTable->Eof()) {
        // Passing listBox_ to the constructor appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(ToQString(languageTable->FieldByName("Language")->AsString()), listBox_);
        item->setData(Qt::UserRole, languageTable->FieldByName("LanguageID")->AsInteger());
        languageTable->Next();
    }
    languageTable->Close();
}

// Row 0 gives false and row 1 is the first that can be chosen, so the rows must stay in table
// order; sorting the list box could put another language in row 0. On false, name and languageID
// keep their values.
bool TInstallLangDlg::SelectedLanguage(std::string& name, std::int32_t& languageID) const {
    const QList<QListWidgetItem*> selected = listBox_->selectedItems();
    // The first row is the table's placeholder language.
    if (selected.isEmpty() || listBox_->row(selected.front()) <= 0) return false;
    name = FromQString(selected.front()->text());
    languageID = selected.front()->data(Qt::UserRole).toInt();
    return true;
}

}  // namespace journal::languages
