#pragma once
// A family of three: the two entry property dialogs on their shared base TEntryDlg, kept
// together because they differ only in their source, their caption and a few controls.
//
// The property dialogs of one journal entry, on the journal module's current record: TDreamDlg
// ("Dream Properties", DreamSource) and TJournalDlg ("Journal Entry Properties", DiarySource).
// Every control is data-aware; the dialogs post nothing: the caller appends or edits the record,
// calls Prepare, shows the dialog and posts on OK or cancels.

#include <QDialog>
#include <string>

#include "journal/EntryDialogLogic.h"

class QPushButton;

namespace platform::ui {
class TDBCheckBox;
class TDBComboBox;
class TDBDateEdit;
class TDBEdit;
class TDBRadioGroup;
}  // namespace platform::ui

namespace platform {
class TDataSource;
}

namespace journal {

class TDreamModule;

// The controls both dialogs share, bound to one data source.
class TEntryDlg : public QDialog {
public:
    // Fills the language combo (names, stored IDs, visible lines) and switches the mapping on.
    void Prepare();

    platform::ui::TDBDateEdit* DateEdit() const noexcept { return dateEdit_; }
    platform::ui::TDBEdit* TimeEdit() const noexcept { return timeEdit_; }
    platform::ui::TDBEdit* TitleEdit() const noexcept { return titleEdit_; }
    platform::ui::TDBComboBox* LanguageCombo() const noexcept { return languageCombo_; }
    platform::ui::TDBCheckBox* HiddenCheck() const noexcept { return hiddenCheck_; }
    QPushButton* OKBtn() const noexcept { return okBtn_; }
    QPushButton* CancelBtn() const noexcept { return cancelBtn_; }

protected:
    TEntryDlg(TDreamModule& module, platform::TDataSource& source, const char* titleLabel, QWidget* parent);

    TDreamModule& module_;
    platform::TDataSource& source_;
    platform::ui::TDBDateEdit* dateEdit_;
    platform::ui::TDBEdit* timeEdit_;
    platform::ui::TDBEdit* titleEdit_;
    platform::ui::TDBComboBox* languageCombo_;
    platform::ui::TDBCheckBox* hiddenCheck_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    QWidget* mainGroup_;
};

class TDreamDlg : public TEntryDlg {
public:
    explicit TDreamDlg(TDreamModule& module, QWidget* parent = nullptr);

    platform::ui::TDBCheckBox* IncubatedCheck() const noexcept { return incubatedCheck_; }
    platform::ui::TDBCheckBox* PsiCheck() const noexcept { return psiCheck_; }
    platform::ui::TDBRadioGroup* LucidityGroup() const noexcept { return lucidityGroup_; }

private:
    platform::ui::TDBCheckBox* incubatedCheck_;
    platform::ui::TDBCheckBox* psiCheck_;
    platform::ui::TDBRadioGroup* lucidityGroup_;
};

class TJournalDlg : public TEntryDlg {
public:
    explicit TJournalDlg(TDreamModule& module, QWidget* parent = nullptr);

    // Keeps the current time and fills the language combo.
    void Prepare();
    // Test hook: the time text Prepare kept.
    const std::string& PreparedTime() const noexcept { return time_; }

protected:
    // A new entry without a time gets the time kept by Prepare.
    void showEvent(QShowEvent* event) override;

private:
    std::string time_;
};

}  // namespace journal
