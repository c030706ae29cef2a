/*
 * Lets the user pick the default language and extend the shortlist. LoadShortlist fills a
 * TLanguageShortlist, Refill copies it into the list box, and row changes go back through
 * SetItemIndex. The shortlist, not the list box, is what gets saved, so code that changes its
 * lines must call Refill afterwards.
 */
#include "journal/languages/LanguageDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/languages/InstallLangDlg.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/QtText.h"

namespace journal::languages {

using platform::ui::ToQString;

namespace {

const char* const kExplanation =
    "For multi-langual users Dravona can automatically link dreams to symbol dictionaries in the same "
    "language as the dream.<p>Above is a shortlist of available languages to enter dreams in. The selected "
    "one is the default language. To add more languages push the Add Language button.<p>";

}  // namespace

TLanguageDlg::TLanguageDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Languages"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Shortlist (selected is default):"), this);
    label->setFont(QFont(QStringLiteral("Arial")));
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    listBox_ = new QListWidget(this);
    listBox_->setObjectName(QStringLiteral("ListBox1"));
    row->addWidget(listBox_, 1);
    auto* buttons = new QVBoxLayout;
    button1_ = new QPushButton(QStringLiteral("Add Language"), this);
    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    okBtn_->setDefault(true);
    buttons->addWidget(button1_);
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    htmlViewer_ = new platform::ui::THTMLView(this);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    htmlViewer_->SetLoadImages(false);
    htmlViewer_->setMaximumHeight(120);
    htmlViewer_->LoadFromString(kExplanation);
    layout->addWidget(htmlViewer_);

    connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(listBox_, &QListWidget::currentRowChanged, this, [this](int index) {
        // SetItemIndex throws for an index out of range, so the row is checked first. A row of -1,
        // meaning no current row, passes and clears the selection.
        if (index >= -1 && index < shortlist_.Count()) shortlist_.SetItemIndex(index);
    });
}

void TLanguageDlg::LoadShortlist(const std::string& codesFolder, const std::string& iniFile) {
    codesFolder_ = codesFolder;
    shortlist_.Load(iniFile);
    Refill();
}

void TLanguageDlg::SaveShortlist(const std::string& iniFile) { shortlist_.Save(iniFile); }

void TLanguageDlg::Button1Click() {
    if (codesFolder_.empty()) return;
    TInstallLangDlg dialog(this);
    dialog.LoadLanguages(codesFolder_);
    if (dialog.exec() != QDialog::Accepted) return;
    std::string name;
    std::int32_t languageID = 0;
    // OK can be pressed with the placeholder row or no row selected; the shortlist then stays as
    // it was.
    if (!dialog.SelectedLanguage(name, languageID)) return;
    shortlist_.Add(name, languageID);
    // Add can sort the list and move the selection, so the rows are all rebuilt instead of one
    // being appended.
    Refill();
}

void TLanguageDlg::Refill() {
    const int selected = shortlist_.ItemIndex();
    // With signals held back, row changes caused by clearing and refilling do not reach
    // SetItemIndex as if the user had made them. The blocker lifts itself when the method ends.
    const QSignalBlocker block(listBox_);
    listBox_->clear();
    for (int i = 0; i < shortlist_.Count(); ++i) listBox_->addItem(ToQString(shortlist_.Name(i)));
    listBox_->setCurrentRow(selected);
}

}  // namespace journal::languages
