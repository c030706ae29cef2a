/*
 * Builds data-aware property dialogs whose controls are bound to the current record of a data
 * source. The TEntryDlg constructor makes and binds the common controls but gives the dialog no
 * layout of its own; the derived constructors add their parts and arrange the whole, relying on
 * the form layout the base put in mainGroup_. Prepare must run before the dialog is shown, since
 * it loads the language choices, and in TJournalDlg it also takes the time that showEvent later
 * offers to the record.
 */
#include "journal/dialogs/EntryDlgs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/DreamModule.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBControls.h"

namespace journal {

using namespace platform::ui;

namespace {

constexpr int kTitleLettersShown = 40;

// The control types need nothing in common but a Binding() with these two setters; the source is
// set before the field is named.
template <class TControl>
void BindControl(TControl* control, platform::TDataSource& source, const char* field) {
    control->Binding().SetDataSource(&source);
    control->Binding().SetDataField(field);
}

}  // namespace

TEntryDlg::TEntryDlg(TDreamModule& module, platform::TDataSource& source, const char* titleLabel, QWidget* parent)
    : QDialog(parent), module_(module), source_(source) {
    auto* group = new QGroupBox("Main", this);
    group->setObjectName("MainGroup");
    mainGroup_ = group;
    dateEdit_ = new TDBDateEdit(group);
    dateEdit_->setObjectName("DateEdit");
    timeEdit_ = new TDBEdit(group);
    timeEdit_->setObjectName("TimeEdit");
    titleEdit_ = new TDBEdit(group);
    titleEdit_->setObjectName("TitleEdit");
    languageCombo_ = new TDBComboBox(group);
    languageCombo_->setObjectName("LanguageCombo");
    // Child of the dialog and not of the group, because each derived constructor places it:
    // TDreamDlg in a Privacy box, TJournalDlg as the last form row.
    hiddenCheck_ = new TDBCheckBox("Hidden for guests", this);
    hiddenCheck_->setObjectName("HiddenCheck");
    BindControl(dateEdit_, source, "Date");
    BindControl(timeEdit_, source, "Time");
    BindControl(titleEdit_, source, "Title");
    BindControl(languageCombo_, source, "LanguageID");
    BindControl(hiddenCheck_, source, "Hidden");
    // A title of some forty letters shows whole; a longer one scrolls within the edit.
    titleEdit_->setMinimumWidth(titleEdit_->fontMetrics().averageCharWidth() * kTitleLettersShown);
    auto* form = new QFormLayout(group);
    form->addRow("Date:", dateEdit_);
    form->addRow("Time:", timeEdit_);
    form->addRow(titleLabel, titleEdit_);
    form->addRow("Language:", languageCombo_);

    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKBtn");
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

// Clears both combo lists before filling them, so calling it again does not double the entries.
void TEntryDlg::Prepare() {
    TEntryLanguages languages;
    languages.Prepare(module_);
    languageCombo_->Names().clear();
    languageCombo_->Values().clear();
    // Name and stored ID share an index: the name at i stands for the ID at i, so both lists must
    // grow together.
    for (int i = 0; i < languages.Names.Count(); ++i) {
        languageCombo_->Names().push_back(languages.Names.Strings(i));
        languageCombo_->Values().push_back(languages.IDs.Strings(i));
    }
    // A count of 0 or less becomes 1, so at least one line drops down.
    languageCombo_->setMaxVisibleItems(languages.DropDownCount > 0 ? languages.DropDownCount : 1);
    languageCombo_->SetEnableValues(true);
}

TDreamDlg::TDreamDlg(TDreamModule& module, QWidget* parent)
    : TEntryDlg(module, module.DreamSource(), "Title:", parent) {
    setWindowTitle("Dream Properties");
    setObjectName("DreamDlg");
    incubatedCheck_ = new TDBCheckBox("Incubated", mainGroup_);
    incubatedCheck_->setObjectName("IncubatedCheck");
    psiCheck_ = new TDBCheckBox("Psi (ie precognitive)", mainGroup_);
    psiCheck_->setObjectName("PsiCheck");
    BindControl(incubatedCheck_, source_, "IncubationRating");
    BindControl(psiCheck_, source_, "PsiRating");
    // The cast holds because the base constructor installed a QFormLayout on mainGroup_.
    auto* form = static_cast<QFormLayout*>(mainGroup_->layout());
    // The base rows are Date 0, Time 1, Title 2 and Language 3; inserting at 3 and then at 4
    // pushes Language down to row 5.
    form->insertRow(3, incubatedCheck_);
    form->insertRow(4, psiCheck_);
    lucidityGroup_ = new TDBRadioGroup(
        "Lucidity",
        {"Not lucid", "Pre lucid", "Aware of the dream", "Lucid and in control", "Intense, bright, pulsating"}, this);
    lucidityGroup_->setObjectName("LucidityGroup");
    BindControl(lucidityGroup_, source_, "LucidRating");
    auto* privacy = new QGroupBox("Privacy", this);
    privacy->setObjectName("PrivacyGroup");
    hiddenCheck_->setParent(privacy);
    (new QVBoxLayout(privacy))->addWidget(hiddenCheck_);

    auto* right = new QVBoxLayout;
    right->addWidget(lucidityGroup_);
    right->addWidget(privacy);
    auto* top = new QHBoxLayout;
    top->addWidget(mainGroup_);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

TJournalDlg::TJournalDlg(TDreamModule& module, QWidget* parent)
    : TEntryDlg(module, module.DiarySource(), "Summary:", parent) {
    setWindowTitle("Journal Entry Properties");
    setObjectName("JournalDlg");
    hiddenCheck_->setLayoutDirection(Qt::RightToLeft);  // caption at the left
    static_cast<QFormLayout*>(mainGroup_->layout())->addRow(hiddenCheck_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainGroup_);
    layout->addLayout(buttons);
    dateEdit_->setFocus();
}

// Hides the base version, which is not virtual: called through a TEntryDlg pointer, Prepare would
// fill the languages but leave time_ unchanged.
void TJournalDlg::Prepare() {
    time_ = CurrentTimeText();
    TEntryDlg::Prepare();
}

void TJournalDlg::showEvent(QShowEvent* event) {
    // time_ is empty until Prepare has run, and the source may have no data set; in both cases the
    // record is left alone. The time goes in before the base handles the event.
    if (!time_.empty() && source_.DataSet() != nullptr) ApplyNewEntryTime(*source_.DataSet(), time_);
    TEntryDlg::showEvent(event);
}

}  // namespace journal
